// The device's window on SDL's dummy video driver (no display needed): host
// events go through SDL's own queue into the window layer, which turns them
// into the device's pen and keys; the window shows the device's pixels.
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "device_fixture.h"
#include "harness/trelo.h"
#include "device_window.h"
#include "interactive.h"

namespace sim::testing {
namespace {

using frontend::DeviceWindow;
using frontend::Shortcut;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    return e;
}

SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NUM) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// The host's text for the key before it, or for no key at all (UTF-8).
SDL_Event TextInput(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    return e;
}

// Only the messages of these kinds, without their lParam where it is a key's.
std::vector<MessageRecord> Only(const std::vector<MessageRecord>& records, std::initializer_list<UINT> kinds) {
    std::vector<MessageRecord> out;
    for (MessageRecord r : records) {
        if (std::find(kinds.begin(), kinds.end(), r.message) == kinds.end()) continue;
        if (r.message == WM_KEYDOWN || r.message == WM_KEYUP || r.message == WM_CHAR) r.lParam = 0;
        out.push_back(r);
    }
    return out;
}

class DeviceWindowTest : public DeviceTest {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        window_.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        DeviceTest::TearDown();
    }

    DeviceWindow& Open(int scale = 2) {
        window_ = std::make_unique<DeviceWindow>(device(), scale, "Pocket PC");
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own arrival
        window_->Present(device(), true);
        return *window_;
    }

    // Puts the events in SDL's queue, hands what comes out to the window
    // layer, and runs the device until idle; the shortcuts they were.
    std::vector<Shortcut> Feed(std::initializer_list<SDL_Event> events) {
        for (SDL_Event e : events) SDL_PushEvent(&e);
        std::vector<Shortcut> shortcuts;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (Shortcut s = window_->Handle(e, device()); s != Shortcut::None) shortcuts.push_back(s);
        device().RunUntilIdle();
        return shortcuts;
    }

    // A program in front that records what its window gets.
    HWND StartRecordedProgram() {
        device().Install(u"\\Windows\\fake.exe", FakeProgramImage(&program_));
        device().Start(u"\\Windows\\fake.exe");
        device().RunUntilIdle();
        HWND hwnd = device().FindWindow(program_.className);
        device().RecordMessages(hwnd);
        return hwnd;
    }

    std::unique_ptr<DeviceWindow> window_;
    FakeProgram program_;
};

// The bar with its buttons, as the settings tool saves them by default.
std::string BarWithButtons() { return trelo::SettingsText().Dword("DisplayItems", trelo::kDisplaySaved).Buttons().Text(); }

TEST_F(DeviceWindowTest, AMousePressAndReleaseOnTheMenuButtonIsATapThatOpensTheTaskMenu) {
    BootWithBar({.registryText = BarWithButtons()});
    HWND bar = BarWindow();
    RECT r = ScreenRect(bar);
    device().RecordMessages(bar);
    Open(2);
    // The menu button, 5 pixels into the bar, at the taskbar's middle.
    int x = (r.left + 5) * 2, y = (r.top + 13) * 2;
    EXPECT_THAT(Feed({Mouse(SDL_MOUSEBUTTONDOWN, x, y), Mouse(SDL_MOUSEBUTTONUP, x + 1, y + 1)}),
                ::testing::IsEmpty());
    EXPECT_THAT(device().Messages(bar), Contains(MessageRecord{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 13)}));
    auto menu = device().Describe(device().FindWindow(u"MNU"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->visible);
    EXPECT_EQ(Text(menu->program), "Trelo.exe");
}

// The pen follows the mouse while its button is down: host pixels become
// device pixels (two to one), other buttons and moves without a press are
// nothing, and a lift outside the window lands on the screen's edge.
TEST_F(DeviceWindowTest, PressMoveAndLiftBecomeThePensInputAtDevicePixels) {
    Boot();
    HWND hwnd = StartRecordedProgram();
    RECT r = ScreenRect(hwnd);
    device().RecordMessages(Taskbar());
    Open(2);
    Feed({Mouse(SDL_MOUSEMOTION, 40, 300), Mouse(SDL_MOUSEBUTTONDOWN, 100, 200, SDL_BUTTON_RIGHT),
          Mouse(SDL_MOUSEBUTTONDOWN, 100, 201), Mouse(SDL_MOUSEMOTION, 121, 240), Mouse(SDL_MOUSEBUTTONUP, 100, 200, SDL_BUTTON_RIGHT),
          Mouse(SDL_MOUSEBUTTONUP, 9000, -50)});
    auto client = [&](int x, int y) { return MAKELPARAM(x - r.left, y - r.top); };
    EXPECT_THAT(Only(device().Messages(hwnd), {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}),
                ElementsAre(MessageRecord{WM_LBUTTONDOWN, MK_LBUTTON, client(50, 100)},
                            MessageRecord{WM_MOUSEMOVE, MK_LBUTTON, client(60, 120)}));
    // The lift far outside the window came down on the screen's top right
    // corner, on the taskbar (no bar runs here).
    EXPECT_THAT(device().Messages(Taskbar()), Contains(MessageRecord{WM_LBUTTONUP, 0, MAKELPARAM(239, 0)}));
    EXPECT_FALSE(window_->PenDown());

    // With the button still down the user turns to another window: no lift
    // will come, so the pen leaves the screen where it last was.
    SDL_Event focusLost{};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Feed({Mouse(SDL_MOUSEBUTTONDOWN, 20, 100), Mouse(SDL_MOUSEMOTION, 30, 110), focusLost});
    EXPECT_FALSE(window_->PenDown());
    EXPECT_THAT(Only(device().Messages(hwnd), {WM_LBUTTONUP}),
                ElementsAre(MessageRecord{WM_LBUTTONUP, 0, client(15, 55)}));
}

TEST_F(DeviceWindowTest, KeysBecomeKeyMessagesOfTheProgramInFrontAndFunctionKeysAreShortcuts) {
    Boot();
    HWND hwnd = StartRecordedProgram();
    Open(1);
    std::vector<Shortcut> shortcuts =
        Feed({Key(SDL_KEYDOWN, SDLK_a), Key(SDL_KEYUP, SDLK_a), Key(SDL_KEYDOWN, SDLK_LSHIFT), Key(SDL_KEYDOWN, SDLK_b),
              Key(SDL_KEYUP, SDLK_b), Key(SDL_KEYUP, SDLK_LSHIFT), Key(SDL_KEYDOWN, SDLK_RETURN),
              Key(SDL_KEYDOWN, SDLK_F2), Key(SDL_KEYUP, SDLK_F2), Key(SDL_KEYDOWN, SDLK_F3), Key(SDL_KEYDOWN, SDLK_F5),
              Key(SDL_KEYDOWN, SDLK_F6), Key(SDL_KEYDOWN, SDLK_F7), Key(SDL_KEYDOWN, SDLK_F8), Key(SDL_KEYDOWN, SDLK_F9),
              Key(SDL_KEYDOWN, SDLK_F10), Key(SDL_KEYDOWN, SDLK_PRINTSCREEN)});
    EXPECT_THAT(shortcuts, ElementsAre(Shortcut::Rotate, Shortcut::Screenshot, Shortcut::BatteryDown,
                                       Shortcut::BatteryUp, Shortcut::MemoryDown, Shortcut::MemoryUp, Shortcut::Reboot,
                                       Shortcut::Quit));
    EXPECT_THAT(Only(device().Messages(hwnd), {WM_KEYDOWN, WM_KEYUP, WM_CHAR}),
                ElementsAreArray(std::vector<MessageRecord>{
                    {WM_KEYDOWN, 'A', 0}, {WM_CHAR, 'a', 0}, {WM_KEYUP, 'A', 0},
                    {WM_KEYDOWN, VK_SHIFT, 0}, {WM_KEYDOWN, 'B', 0}, {WM_CHAR, 'B', 0}, {WM_KEYUP, 'B', 0},
                    {WM_KEYUP, VK_SHIFT, 0}, {WM_KEYDOWN, VK_RETURN, 0}, {WM_CHAR, '\r', 0}}));
    EXPECT_EQ(device().ScreenWidth(), 240);  // a shortcut alone changes nothing
    EXPECT_EQ(Feed({SDL_Event{.type = SDL_QUIT}}), std::vector<Shortcut>{Shortcut::Quit});  // closing the window
}

TEST_F(DeviceWindowTest, CharactersComeFromTheHostsTextAndKeysAsThePlatformsVirtualKeys) {
    Boot();
    HWND hwnd = StartRecordedProgram();
    Open(1);
    Feed({Key(SDL_KEYDOWN, SDLK_LSHIFT), Key(SDL_KEYDOWN, SDLK_1), TextInput("!"), Key(SDL_KEYUP, SDLK_1),
          Key(SDL_KEYUP, SDLK_LSHIFT),
          Key(SDL_KEYDOWN, SDLK_SEMICOLON), TextInput("\xc3\xb6"), Key(SDL_KEYUP, SDLK_SEMICOLON),  // a German o umlaut
          TextInput("\xc3\xa9"),                                                                   // composed, no key
          Key(SDL_KEYDOWN, SDLK_KP_MULTIPLY), TextInput("*"), Key(SDL_KEYUP, SDLK_KP_MULTIPLY),
          Key(SDL_KEYDOWN, SDLK_KP_7), TextInput("7"), Key(SDL_KEYDOWN, SDLK_KP_7, 0),  // Num Lock on, then off
          Key(SDL_KEYDOWN, SDLK_LCTRL), Key(SDL_KEYDOWN, SDLK_q), Key(SDL_KEYUP, SDLK_q), Key(SDL_KEYUP, SDLK_LCTRL),
          Key(SDL_KEYDOWN, SDLK_F1), Key(SDL_KEYDOWN, SDLK_F11), Key(SDL_KEYDOWN, SDLK_PAGEDOWN),
          Key(SDL_KEYDOWN, SDLK_DELETE)});
    EXPECT_THAT(Only(device().Messages(hwnd), {WM_KEYDOWN, WM_KEYUP, WM_CHAR}),
                ElementsAreArray(std::vector<MessageRecord>{
                    {WM_KEYDOWN, VK_SHIFT, 0}, {WM_KEYDOWN, '1', 0}, {WM_CHAR, '!', 0}, {WM_KEYUP, '1', 0},
                    {WM_KEYUP, VK_SHIFT, 0},
                    {WM_KEYDOWN, VK_OEM_1, 0}, {WM_CHAR, 0xF6, 0}, {WM_KEYUP, VK_OEM_1, 0},
                    {WM_KEYDOWN, VK_PACKET, 0}, {WM_CHAR, 0xE9, 0}, {WM_KEYUP, VK_PACKET, 0},
                    {WM_KEYDOWN, VK_MULTIPLY, 0}, {WM_CHAR, '*', 0}, {WM_KEYUP, VK_MULTIPLY, 0},
                    {WM_KEYDOWN, VK_NUMPAD7, 0}, {WM_CHAR, '7', 0}, {WM_KEYDOWN, VK_HOME, 0},
                    {WM_KEYDOWN, VK_CONTROL, 0}, {WM_KEYDOWN, 'Q', 0}, {WM_CHAR, 0x11, 0}, {WM_KEYUP, 'Q', 0},
                    {WM_KEYUP, VK_CONTROL, 0},
                    {WM_KEYDOWN, VK_F1, 0}, {WM_KEYDOWN, VK_F11, 0}, {WM_KEYDOWN, VK_NEXT, 0},
                    {WM_KEYDOWN, VK_DELETE, 0}}));
}

TEST_F(DeviceWindowTest, KeysHeldWhenTheWindowLosesTheKeyboardComeUp) {
    Boot();
    HWND hwnd = StartRecordedProgram();
    Open(1);
    SDL_Event focusLost{};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Feed({Key(SDL_KEYDOWN, SDLK_LSHIFT), Key(SDL_KEYDOWN, SDLK_x), Key(SDL_KEYDOWN, SDLK_x), focusLost,
          Key(SDL_KEYUP, SDLK_x)});  // its lift, later, is not a second one
    EXPECT_THAT(Only(device().Messages(hwnd), {WM_KEYDOWN, WM_KEYUP}),
                ElementsAreArray(std::vector<MessageRecord>{{WM_KEYDOWN, VK_SHIFT, 0}, {WM_KEYDOWN, 'X', 0},
                                                            {WM_KEYDOWN, 'X', 0}, {WM_KEYUP, VK_SHIFT, 0},
                                                            {WM_KEYUP, 'X', 0}}));
    EXPECT_EQ(device().Eval([] { return GetAsyncKeyState(VK_SHIFT); }), 0);
}

TEST_F(DeviceWindowTest, TheWindowShowsTheDevicesPixelsAndFollowsWhatChanges) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        BootWithBar();
        DeviceWindow& w = Open(scale);
        int width = 0, height = 0;
        SDL_GetWindowSize(w.Window(), &width, &height);
        EXPECT_EQ(width, 240 * scale);
        EXPECT_EQ(height, 320 * scale);
        EXPECT_EQ(w.WindowPixels(), device().ScreenPixels());
        EXPECT_FALSE(w.Present(device()));  // nothing changed: nothing drawn

        StartRecordedProgram();
        EXPECT_TRUE(w.Present(device()));
        EXPECT_EQ(w.WindowPixels(), device().ScreenPixels());
        window_.reset();
    }
}

TEST_F(DeviceWindowTest, TheRotationKeyTurnsTheDeviceAndTheWindowTurnsWithIt) {
    BootWithBar();
    DeviceWindow& w = Open(2);
    for (Shortcut s : Feed({Key(SDL_KEYDOWN, SDLK_F2)})) EXPECT_TRUE(frontend::ApplyToDevice(s, device()));
    device().RunUntilIdle();
    EXPECT_EQ(device().ScreenWidth(), 320);
    EXPECT_EQ(ScreenRect(BarWindow()).right, 320);  // the bar sits at the new right end
    EXPECT_TRUE(w.Present(device()));
    int width = 0, height = 0;
    SDL_GetWindowSize(w.Window(), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(w.WindowPixels(), device().ScreenPixels());
    // The pen lands where the turned screen shows it.
    EXPECT_EQ(w.DevicePoint(639, 479).x, 319);
    EXPECT_EQ(w.DevicePoint(639, 479).y, 239);
}

TEST_F(DeviceWindowTest, BatteryAndMemoryMoveInStepsOfTenWithinTheirRange) {
    struct Case {
        Shortcut shortcut;
        int battery, memory;  // before
        int batteryAfter, memoryAfter;
    };
    for (Case c : std::vector<Case>{{Shortcut::BatteryDown, 100, 50, 90, 50},
                                    {Shortcut::BatteryDown, 5, 50, 0, 50},
                                    {Shortcut::BatteryUp, 100, 50, 100, 50},
                                    {Shortcut::MemoryDown, 100, 50, 100, 40},
                                    {Shortcut::MemoryUp, 100, 96, 100, 100},
                                    {Shortcut::MemoryDown, 100, 3, 100, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.shortcut));
        Boot();
        device().SetBattery(c.battery);
        device().SetMemoryFree(c.memory);
        EXPECT_TRUE(frontend::ApplyToDevice(c.shortcut, device()));
        EXPECT_EQ(device().Power().batteryPercent, c.batteryAfter);
        MemoryStatus m = device().Memory();
        EXPECT_EQ(static_cast<int>((uint64_t{m.availPhys} * 100 + m.totalPhys / 2) / m.totalPhys), c.memoryAfter);
    }
    EXPECT_FALSE(frontend::ApplyToDevice(Shortcut::Screenshot, device()));
}

// The whole run with input already waiting (so no wall time matters): the
// screenshot key writes the device's picture, the reboot key boots the device
// again (with the files it had), and the quit key ends the run.
TEST_F(DeviceWindowTest, AScriptedRunTakesAScreenshotRebootsAndQuits) {
    std::string folder = ::testing::TempDir() + "window-run";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/files");
    int boots = 0;
    frontend::InteractiveOptions options;
    options.scale = 1;
    options.screenshotFolder = folder;
    options.boot = [&](bool reboot) {
        EXPECT_EQ(reboot, boots > 0);
        ++boots;
        auto device = std::make_unique<Device>(DeviceConfig{.registryFile = folder + "/registry.reg",
                                                            .fileSystemRoot = folder + "/files"});
        if (boots == 1) device->WriteFile(u"\\My Documents\\kept.txt", "kept");
        EXPECT_TRUE(std::filesystem::exists(device->HostPath(u"\\My Documents\\kept.txt")));
        return device;
    };
    for (SDL_Event e : {Key(SDL_KEYDOWN, SDLK_F2), Key(SDL_KEYDOWN, SDLK_F3), Key(SDL_KEYDOWN, SDLK_F9),
                        Key(SDL_KEYDOWN, SDLK_F3), Key(SDL_KEYDOWN, SDLK_F10)})
        SDL_PushEvent(&e);
    EXPECT_EQ(frontend::RunInteractive(options), 0);
    EXPECT_EQ(boots, 2);
    // Both pictures are of the turned screen: the turn is the hardware's and outlasts a reboot.
    for (auto [file, width] : {std::pair{"/screen-1.png", 320}, std::pair{"/screen-2.png", 320}}) {
        std::ifstream png(folder + file, std::ios::binary);
        ASSERT_TRUE(png) << file;
        unsigned char header[24] = {};
        png.read(reinterpret_cast<char*>(header), sizeof(header));
        EXPECT_EQ((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19], width) << file;
    }
}

}  // namespace
}  // namespace sim::testing

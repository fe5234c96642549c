// Runs the bar on a simulated Pocket PC and shows what a user would see.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "interactive.h"
#include "registry/registry.h"
#include "harness/sample_apps.h"
#include "harness/trelo.h"
#include "sim/device.h"
#include "winapi.h"

namespace {

const char* kUsage =
    "usage: pocketpc-run [options]\n"
    "Boots a simulated Pocket PC with its shell, installs Trelo beside its settings tool TreloSetup and\n"
    "the sample programs, and starts Trelo.\n"
    "With a display it shows the device in a window (the mouse is the pen, keys go to the program in\n"
    "front; F2 rotate, F3 screenshot, F5/F6 battery -/+, F7/F8 memory -/+, F9 reboot, F10 quit). A\n"
    "reboot runs the start-up folder again; battery, memory and the screen's turn stay as they were.\n"
    "Trelo is in the Start menu, to start it again after \"Exit Trelo\"; the runner says when it ends.\n"
    "without one, or with --headless, it prints the windows, writes a screenshot and ends Trelo.\n"
    "When no settings were ever saved, the bar first runs the settings tool and waits for it: in the\n"
    "window you answer its sheet; a headless run takes a screenshot of it and taps its ok button.\n"
    "\n"
    "  --headless        no window, even with a display\n"
    "  --window          the window, or fail when there is no display (SDL_VIDEODRIVER=dummy or\n"
    "                    offscreen give a window without one)\n"
    "  --scale N         1 or 2 host pixels per device pixel in the window; default 2 where it fits\n"
    "  --quit-after S    close the window by itself after S seconds of wall time\n"
    "  --print-windows   in the window: each screenshot (F3) also prints the device's windows\n"
    "  --dpi N           screen density: 96 (240x320), 144 (360x480) or 192 (480x640); default 96\n"
    "  --size WxH        screen size in pixels, instead of the density's usual one; each side 100 to 1024\n"
    "  --shell S         classic (Pocket PC 2003, version 4) or new (version 5); default classic\n"
    "  --rotate          turn the screen a quarter once the bar runs\n"
    "  --first-run       forget the saved settings first, so that the bar starts as on its first day and\n"
    "                    runs the settings tool before it shows itself\n"
    "  --menu            start four sample programs, open the bar's task menu with the pen on its\n"
    "                    second row, and take the screenshot then (a headless run)\n"
    "  --close-tasks     start Notes, Calculator and Windows Media, then choose Close All in the bar's\n"
    "                    task menu (a headless run)\n"
    "  --meter           show the battery and memory meter (turns it on in the stored settings; the\n"
    "                    settings tool's defaults on a first run show it anyway)\n"
    "  --battery L       the battery's charge in percent, or none (no battery) or unknown; a list such\n"
    "                    as 80,60,40 moves to the next value every device second (also in the window)\n"
    "  --ac              the device runs on the AC line (charging below 100 percent)\n"
    "  --memory-free L   free physical memory in percent of 64 MB; a list like --battery's\n"
    "  --seconds N       device seconds to let the bar run before \"Exit Trelo\"; default 3 (a headless run)\n"
    "  --device-dir DIR  folder of the device's files and registry (registry.reg); default build/device\n"
    "  --screenshot FILE PNG of the screen once the bar has started; default DIR/screen.png (in the\n"
    "                    window: F3 writes FILE's name numbered, FILE-1.png, ...; default\n"
    "                    DIR/screen-N.png); a headless first run also writes FILE's name with -setup,\n"
    "                    the settings tool's sheet\n"
    "  --fail CALL[:N]   make the next N calls (default 1) of CALL fail from the bar's start on, to see\n"
    "                    how the bar copes; repeatable. CALL is one of RegisterClass, CreateWindow,\n"
    "                    CreateDIBSection, CreateCompatibleDC, CreateMutex, CreatePopupMenu,\n"
    "                    RegistryWrite, RegistryOpen, ProcessSnapshot, OpenProcess\n"
    "  --help            this text\n";

struct Options {
    bool headless = false;
    bool window = false;
    int scale = 0;
    double quitAfter = 0;
    bool printWindows = false;
    bool secondsGiven = false;
    int dpi = 96;
    int width = 0;
    int height = 0;
    int shellVersion = 4;
    bool rotate = false;
    bool firstRun = false;
    bool menu = false;
    bool closeTasks = false;
    bool meter = false;
    std::vector<int> battery;     // percent; -1 no battery, -2 unknown
    bool acLine = false;
    std::vector<int> memoryFree;  // percent
    int seconds = 3;
    std::string deviceDir = "build/device";
    std::string screenshot;  // empty: screen.png in the device folder
    std::vector<std::pair<sim::Fault, int>> faults;
};

// The whole text for --help; one line for a mistake.
[[noreturn]] void Usage(const char* problem) {
    if (problem) {
        std::fprintf(stderr, "pocketpc-run: %s (see --help)\n", problem);
        std::exit(2);
    }
    std::fputs(kUsage, stdout);
    std::exit(0);
}

// The largest screens of the platform's devices are 480x800 (and turned,
// 800x480); a side of 1024 leaves room above them, 100 below the smallest.
constexpr int kSmallestSide = 100, kLargestSide = 1024;

int Number(const char* text, const char* option) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 100000) Usage((std::string("bad number for ") + option).c_str());
    return static_cast<int>(value);
}

// A comma-separated list of percentages; `words` may name other values.
std::vector<int> Levels(const std::string& text, const char* option,
                        std::initializer_list<std::pair<const char*, int>> words = {}) {
    std::vector<int> levels;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int value = -100;
        for (auto [word, meaning] : words)
            if (item == word) value = meaning;
        if (value == -100) {
            value = Number(item.c_str(), option);
            if (value > 100) Usage((std::string(option) + " takes percentages up to 100").c_str());
        }
        levels.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return levels;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) Usage((arg + " needs a value").c_str());
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            Usage(nullptr);
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--window") {
            o.window = true;
        } else if (arg == "--scale") {
            o.scale = Number(value(), "--scale");
            if (o.scale != 1 && o.scale != 2) Usage("--scale must be 1 or 2");
        } else if (arg == "--print-windows") {
            o.printWindows = true;
        } else if (arg == "--quit-after") {
            o.quitAfter = Number(value(), "--quit-after");
        } else if (arg == "--dpi") {
            o.dpi = Number(value(), "--dpi");
            if (o.dpi != 96 && o.dpi != 144 && o.dpi != 192) Usage("--dpi must be 96, 144 or 192");
        } else if (arg == "--size") {
            std::string size = value();
            size_t x = size.find('x');
            if (x == std::string::npos) Usage("--size takes WxH");
            o.width = Number(size.substr(0, x).c_str(), "--size");
            o.height = Number(size.substr(x + 1).c_str(), "--size");
            if (o.width < kSmallestSide || o.height < kSmallestSide || o.width > kLargestSide ||
                o.height > kLargestSide)
                Usage(("--size takes sides from " + std::to_string(kSmallestSide) + " to " +
                       std::to_string(kLargestSide) + " pixels")
                          .c_str());
        } else if (arg == "--shell") {
            std::string shell = value();
            if (shell == "classic")
                o.shellVersion = 4;
            else if (shell == "new")
                o.shellVersion = 5;
            else
                Usage("--shell takes classic or new");
        } else if (arg == "--rotate") {
            o.rotate = true;
        } else if (arg == "--first-run") {
            o.firstRun = true;
        } else if (arg == "--menu") {
            o.menu = true;
        } else if (arg == "--close-tasks") {
            o.closeTasks = true;
        } else if (arg == "--meter") {
            o.meter = true;
        } else if (arg == "--battery") {
            o.battery = Levels(value(), "--battery", {{"none", -1}, {"unknown", -2}});
        } else if (arg == "--ac") {
            o.acLine = true;
        } else if (arg == "--memory-free") {
            o.memoryFree = Levels(value(), "--memory-free");
        } else if (arg == "--seconds") {
            o.seconds = Number(value(), "--seconds");
            o.secondsGiven = true;
        } else if (arg == "--device-dir") {
            o.deviceDir = value();
            if (o.deviceDir.empty()) Usage("--device-dir needs a folder");
        } else if (arg == "--screenshot") {
            o.screenshot = value();
            if (o.screenshot.empty()) Usage("--screenshot needs a file");
        } else if (arg == "--fail") {
            std::string fault = value();
            size_t colon = fault.find(':');
            int count = colon == std::string::npos ? 1 : Number(fault.substr(colon + 1).c_str(), "--fail");
            auto which = sim::FaultNamed(fault.substr(0, colon));
            if (!which) Usage(("--fail: no call named " + fault.substr(0, colon)).c_str());
            o.faults.emplace_back(*which, count);
        } else {
            Usage(("unknown option " + arg).c_str());
        }
    }
    return o;
}

// The first day of the bar: no settings were ever saved.
void ForgetSettings(sim::Device& device) {
    if (device.Registry().KeyExists(trelo::kSettingsKey) && device.Registry().DeleteKey(trelo::kSettingsKey))
        std::printf("Saved settings forgotten: the bar starts as on its first day.\n");
}

// The settings tool's sheet, while it is up.
HWND FindSetupSheet(sim::Device& device) {
    for (const sim::WindowInfo& w : device.Windows())
        if (w.depth == 0 && w.title == u"Trelo Setup" && w.program == u"TreloSetup.exe") return w.hwnd;
    return nullptr;
}

// "file.png" -> "file-setup.png"
std::string SetupScreenshotPath(const std::string& screenshot) {
    std::filesystem::path path(screenshot);
    path.replace_filename(path.stem().string() + "-setup" + path.extension().string());
    return path.string();
}

// Writes a screenshot, making its folder first; says so when it cannot.
bool WriteScreenshot(sim::Device& device, const std::string& path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (device.Screenshot(path)) return true;
    std::fprintf(stderr, "pocketpc-run: cannot write the screenshot %s\n", path.c_str());
    return false;
}

// Whether settings were saved: the registry file holds them (the bar's
// test, "DisplayItems" other than 0).
bool SettingsStored(sim::Device& device) {
    const std::string& file = device.Config().registryFile;
    std::unique_ptr<sim::reg::Registry> stored = sim::reg::Registry::Open(file, nullptr);
    auto items = stored ? stored->Get(trelo::kSettingsKey, "DisplayItems") : std::nullopt;
    uint32_t value = 0;
    if (items && items->data.size() == 4) std::memcpy(&value, items->data.data(), 4);
    return value != 0;
}

// The bar's first run waits for the settings tool: the sheet is pictured,
// then the pen taps the ok button at the taskbar's right end, which accepts
// what the sheet shows (the settings tool's defaults on a first run).
void AnswerSettingsTool(sim::Device& device, const Options& o, const std::string& screenshot) {
    HWND sheet = FindSetupSheet(device);
    if (!sheet) return;
    std::printf("First run: the bar waits for the settings tool.\n");
    std::string shot = SetupScreenshotPath(screenshot);
    if (WriteScreenshot(device, shot)) std::printf("Screenshot of the settings tool: %s\n", shot.c_str());
    auto taskbar = device.Describe(device.FindWindow(u"HHTaskBar"));
    if (!taskbar) return;
    int okX = taskbar->rect.right - (o.dpi * 15 + 48) / 96;
    size_t boxesBefore = device.MessageBoxes().size();
    device.Tap(okX, (taskbar->rect.top + taskbar->rect.bottom) / 2);
    device.RunUntilIdle();
    if (!FindSetupSheet(device) && SettingsStored(device)) {
        std::printf("Tapped ok: the settings tool saved its settings and ended.\n");
        return;
    }
    // A save that failed: the tool says so and keeps its sheet, so that
    // nothing entered is lost. The run says so too, with a picture of it,
    // then answers the box and closes the sheet unsaved.
    std::string said;
    std::vector<sim::MessageBoxInfo> boxes = device.MessageBoxes();
    for (size_t i = boxesBefore; i < boxes.size(); ++i) said = sim::Narrow(boxes[i].text);
    std::fprintf(stderr, "pocketpc-run: the settings tool could not save its settings%s\n",
                 said.empty() ? "" : (" (it says \"" + said + "\")").c_str());
    std::filesystem::path failed(SetupScreenshotPath(screenshot));
    failed.replace_filename(failed.stem().string() + "-error" + failed.extension().string());
    if (WriteScreenshot(device, failed.string())) std::printf("Screenshot of the settings tool: %s\n", failed.c_str());
    if (boxes.size() > boxesBefore && !boxes.back().answered) device.AnswerMessageBox(IDOK);
    device.RunUntilIdle();
    if (FindSetupSheet(device)) {
        device.KeyDown(VK_ESCAPE);
        device.KeyUp(VK_ESCAPE);
        device.RunUntilIdle();
    }
}

// Turns the meter on in the stored settings, as the settings tool would.
// Settings never saved are left alone: the bar's first run is kept, and the
// settings tool's defaults show the meter.
void TurnMeterOn(sim::Device& device) {
    uint32_t items = 0;
    if (auto value = device.Registry().Get(trelo::kSettingsKey, "DisplayItems"); value && value->data.size() == 4)
        std::memcpy(&items, value->data.data(), 4);
    if (items == 0) return;
    std::string text = trelo::SettingsText().Dword("DisplayItems", items | trelo::kDisplayMeter).Text();
    std::string error;
    if (!device.Registry().Import(text, &error))
        std::fprintf(stderr, "pocketpc-run: cannot turn the meter on: %s\n", error.c_str());
}

// The device's battery and memory at second `second` of the lists given.
void SetPowerAndMemory(sim::Device& device, const Options& o, size_t second) {
    if (!o.battery.empty()) {
        int level = o.battery[std::min(second, o.battery.size() - 1)];
        if (level >= 0) {
            device.SetBattery(level, o.acLine);
        } else {
            sim::PowerStatus p;
            p.acLine = o.acLine ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
            p.batteryFlag = level == -1 ? BATTERY_FLAG_NO_BATTERY : BATTERY_FLAG_UNKNOWN;
            p.batteryPercent = BATTERY_PERCENTAGE_UNKNOWN;
            device.SetPower(p);
        }
    } else if (o.acLine) {
        device.SetBattery(device.Power().batteryPercent, true);
    }
    if (!o.memoryFree.empty()) device.SetMemoryFree(o.memoryFree[std::min(second, o.memoryFree.size() - 1)]);
}

void PrintPowerAndMemory(sim::Device& device) {
    sim::PowerStatus p = device.Power();
    sim::MemoryStatus m = device.Memory();
    char battery[32];
    if (p.batteryFlag == BATTERY_FLAG_NO_BATTERY)
        std::snprintf(battery, sizeof(battery), "no battery");
    else if (p.batteryPercent > 100)
        std::snprintf(battery, sizeof(battery), "battery unknown");
    else
        std::snprintf(battery, sizeof(battery), "battery %d%%", p.batteryPercent);
    // The percentage as it was set (rounded), then the bytes.
    unsigned percent =
        m.totalPhys ? static_cast<unsigned>((uint64_t{m.availPhys} * 100 + m.totalPhys / 2) / m.totalPhys) : 0u;
    std::printf("%s (flags 0x%02x, %s), memory %u%% free (%u of %u KB)\n", battery, p.batteryFlag,
                p.acLine == AC_LINE_ONLINE ? "on the AC line" : "on battery", percent, m.availPhys / 1024,
                m.totalPhys / 1024);
}

HWND FindBar(sim::Device& device) {
    HWND taskbar = device.FindWindow(u"HHTaskBar");
    for (const sim::WindowInfo& w : device.Windows())
        if (w.parent == taskbar && w.className == u"NuvikClass") return w.hwnd;
    return nullptr;
}

// Four programs a user might have open, then the bar's task menu with the
// pen held on its second row, so that the picture shows a selected row.
void OpenTaskMenu(sim::Device& device, int dpi) {
    for (const char16_t* program :
         {u"\\Windows\\reader.exe", u"\\Windows\\calc.exe", u"\\Windows\\poutlook.exe", u"\\Windows\\notes.exe"})
        device.Start(program);
    device.RunUntilIdle();
    HWND bar = FindBar(device);
    if (!bar) return;
    device.Call([bar] { PostMessageW(bar, 40008, 0, 0); });  // the toggle message
    device.RunUntilIdle();
    auto menu = device.Describe(device.FindWindow(u"MNU"));
    if (!menu) {
        std::fprintf(stderr, "pocketpc-run: the task menu did not open\n");
        return;
    }
    // Rows are the menu bar's height less 4 pixels (at 96 dpi), below a 1-pixel frame.
    int row = (dpi * 22 + 48) / 96;
    device.PenDown(menu->rect.left + menu->rect.right / 2 - menu->rect.left / 2, menu->rect.top + 1 + row + row / 2);
    device.RunUntilIdle();
}

// Taps the bar's menu button with the pen; the task menu's window, or none.
std::optional<sim::WindowInfo> TapMenuButton(sim::Device& device) {
    HWND bar = FindBar(device);
    auto rect = bar ? device.Describe(bar) : std::nullopt;
    if (!rect) return std::nullopt;
    // The menu button is the bar's left position in the usual order.
    device.Tap(rect->rect.left + 5, (rect->rect.top + rect->rect.bottom) / 2);
    device.RunUntilIdle();
    return device.Describe(device.FindWindow(u"MNU"));
}

// Three programs started as from the Start menu, then Close All in the
// bar's task menu, which ends the player through Ctrl+Q.
void CloseTasksStory(sim::Device& device, int dpi) {
    for (const char16_t* program : {u"\\Windows\\notes.exe", u"\\Windows\\calc.exe", u"\\Windows\\wmplayer.exe"}) {
        device.Start(program);
        device.RunUntilIdle();
    }
    // Rows are the menu bar's height less 4 pixels (at 96 dpi), below a 1-pixel
    // frame; "Close All" follows the rows and a separator (6 pixels).
    int row = (dpi * 22 + 48) / 96;
    auto menu = TapMenuButton(device);
    if (!menu) {
        std::fprintf(stderr, "pocketpc-run: the task menu did not open\n");
        return;
    }
    int rows = 3;
    device.Tap(menu->rect.left + 20, menu->rect.top + 1 + rows * row + (dpi * 6 + 48) / 96 + row / 2);
    device.RunFor(1000);
    bool left = !device.Processes(u"notes.exe").empty() || !device.Processes(u"calc.exe").empty() ||
                !device.Processes(u"wmplayer.exe").empty();
    std::printf("Close All %s.\n", left ? "left a program running" : "closed Notes, Calculator and Windows Media");
}

using trelo::kBarPath;
using trelo::kSetupPath;

// The settings tool, when this build has it.
bool HaveSetup() {
    std::error_code ec;
    return *TRELO_SETUP_MODULE_PATH && std::filesystem::exists(TRELO_SETUP_MODULE_PATH, ec);
}

// Boots the device with its programs in its storage (so that a shortcut in
// the start-up folder finds them), each in the Start menu (the bar too, to
// start it again after "Exit Trelo"). The first boot starts the bar unless
// the start-up folder already did; a reboot leaves that to the start-up
// folder, as a device does, and keeps the battery, memory and turn the
// window carries over. `barPid` gets the bar's process, 0 when none runs.
std::unique_ptr<sim::Device> Boot(const Options& o, const sim::DeviceConfig& base, DWORD* barPid, bool reboot) {
    sim::DeviceConfig config = base;
    config.programs.push_back({kBarPath, sim::ProgramImage::Module(TRELO_MODULE_PATH)});
    if (HaveSetup()) config.programs.push_back({kSetupPath, sim::ProgramImage::Module(TRELO_SETUP_MODULE_PATH)});
    auto device = std::make_unique<sim::Device>(config);
    InstallSampleApps(*device, TRELO_APPS_DIR);
    if (HaveSetup()) AddToStartMenu(*device, u"Trelo Setup", kSetupPath);
    AddToStartMenu(*device, u"Trelo", kBarPath);

    std::printf("Pocket PC %dx%d at %d dpi, %s shell; registry in %s\n", device->ScreenWidth(),
                device->ScreenHeight(), o.dpi, o.shellVersion >= 5 ? "new" : "classic", config.registryFile.c_str());
    // Forgotten once per run: a reboot (F9) keeps what the settings tool saved since.
    static bool forgotten = false;
    if (o.firstRun && !forgotten) {
        ForgetSettings(*device);
        forgotten = true;
    }
    if (o.meter) TurnMeterOn(*device);
    if (!reboot) {
        SetPowerAndMemory(*device, o, 0);
        PrintPowerAndMemory(*device);
        for (auto [fault, count] : o.faults) {
            device->FailNext(fault, count);
            std::printf("The next %d call(s) of %s will fail.\n", count, sim::FaultName(fault));
        }
    }
    std::vector<DWORD> running = device->Processes(u"Trelo.exe");
    if (!running.empty()) {
        *barPid = running.front();
        std::printf("The start-up folder started Trelo.\n");
    } else if (!reboot) {
        *barPid = device->Start(kBarPath);
    } else {
        *barPid = 0;
        std::printf("Trelo is not in the start-up folder: start it from the Start menu.\n");
    }
    device->RunUntilIdle();
    for (const sim::MessageBoxInfo& box : device->MessageBoxes())
        std::printf("message box \"%s\": %s\n", sim::Narrow(box.caption).c_str(), sim::Narrow(box.text).c_str());
    if (o.rotate && !reboot) {
        device->Rotate();
        device->RunUntilIdle();
        std::printf("screen rotated to %dx%d\n", device->ScreenWidth(), device->ScreenHeight());
    }
    return device;
}

// The window when a display is there (and nothing asks for the headless
// run), saying which it chose and why. True: SDL's video is initialised.
bool ChooseWindow(const Options& o) {
    if (o.headless) {
        std::printf("Running headless (--headless).\n");
        return false;
    }
    if (!o.window && (o.menu || o.closeTasks || o.secondsGiven)) {
        std::printf("Running headless: %s asks for the headless run.\n",
                    o.menu ? "--menu" : o.closeTasks ? "--close-tasks" : "--seconds");
        return false;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    bool haveDisplay = (display && *display) || (wayland && *wayland);
    if (!o.window && !haveDisplay) {
        std::printf("No display (DISPLAY is not set): running headless.\n");
        return false;
    }
    // A window nobody can see is no window: without a display only the
    // drivers asked for by name (dummy, offscreen) make one.
    if (o.window && !haveDisplay && !(driver && *driver)) {
        std::fprintf(stderr, "pocketpc-run: --window needs a display (DISPLAY is not set)\n");
        std::exit(1);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (o.window) {
            std::fprintf(stderr, "pocketpc-run: cannot open a window: %s\n", SDL_GetError());
            std::exit(1);
        }
        std::printf("The display cannot be used (%s): running headless.\n", SDL_GetError());
        return false;
    }
    std::printf("Display %s found: the device opens in a window (ARGS=\"--headless\" runs without one).\n",
                haveDisplay ? (display && *display ? display : wayland) : SDL_GetCurrentVideoDriver());
    return true;
}

constexpr uint64_t kNoTick = UINT64_MAX;  // the device's "never"

// What the window's run says of the bar between the user's actions: when
// a bar process ends (with its exit code) or starts, and the battery and
// memory lists' steps once a device second.
class BarWatch {
public:
    explicit BarWatch(const Options& o) : o_(o) {}

    // A new device: its bar (0: none) is the one to watch.
    void Booted(DWORD bar, bool reboot) {
        running_.clear();
        if (bar) running_.insert(bar);
        stepping_ = !reboot && (o_.battery.size() > 1 || o_.memoryFree.size() > 1);
        second_ = 0;
        booted_ = true;
    }

    uint64_t Tick(sim::Device& device) {
        if (booted_) {
            booted_ = false;
            start_ = device.Now();
        }
        std::vector<DWORD> now = device.Processes(u"Trelo.exe");
        for (DWORD pid : std::set<DWORD>(running_)) {
            if (std::find(now.begin(), now.end(), pid) != now.end()) continue;
            running_.erase(pid);
            if (auto code = device.ExitCode(pid))
                std::printf("Trelo ended with exit code %u.\n", *code);
            else
                std::printf("Trelo ended.\n");
            std::fflush(stdout);
        }
        for (DWORD pid : now)
            if (running_.insert(pid).second) {
                std::printf("Trelo started.\n");
                std::fflush(stdout);
            }
        if (!stepping_) return kNoTick;
        size_t steps = std::max(o_.battery.size(), o_.memoryFree.size());
        while (second_ + 1 < steps && device.Now() >= start_ + (second_ + 1) * 1000) {
            ++second_;
            SetPowerAndMemory(device, o_, second_);
            std::printf("at %zu s: ", second_);
            PrintPowerAndMemory(device);
            std::fflush(stdout);
        }
        if (second_ + 1 >= steps) {
            stepping_ = false;
            return kNoTick;
        }
        return start_ + (second_ + 1) * 1000;
    }

private:
    const Options& o_;
    std::set<DWORD> running_;
    bool stepping_ = false, booted_ = false;
    size_t second_ = 0;
    uint64_t start_ = 0;
};

int RunWindow(const Options& o, const sim::DeviceConfig& config) {
    sim::frontend::InteractiveOptions io;
    io.scale = o.scale;
    io.screenshot = o.screenshot;
    io.screenshotFolder = o.deviceDir;
    io.quitAfter = o.quitAfter;
    io.printWindows = o.printWindows;
    BarWatch watch(o);
    io.boot = [&o, &config, &watch](bool reboot) {
        DWORD bar = 0;
        auto device = Boot(o, config, &bar, reboot);
        watch.Booted(bar, reboot);
        return device;
    };
    io.tick = [&watch](sim::Device& device) { return watch.Tick(device); };
    int status = sim::frontend::RunInteractive(io);
    SDL_Quit();
    return status;
}

int RunHeadless(const Options& o, const sim::DeviceConfig& config) {
    DWORD bar = 0;
    std::unique_ptr<sim::Device> booted = Boot(o, config, &bar, false);
    sim::Device& device = *booted;
    std::string screenshot = o.screenshot.empty() ? o.deviceDir + "/screen.png" : o.screenshot;
    bool failed = false;
    AnswerSettingsTool(device, o, screenshot);
    // The bar looks at the program in front twice a second: the picture
    // shows the face it settles on, not the one it drew before its first look.
    device.RunFor(600);
    if (o.menu) OpenTaskMenu(device, o.dpi);
    if (o.closeTasks) CloseTasksStory(device, o.dpi);
    std::printf("\nWindows at %llu ms, topmost first:\n%s", static_cast<unsigned long long>(device.Now()),
                device.DescribeWindows().c_str());
    std::fflush(stdout);
    if (WriteScreenshot(device, screenshot))
        std::printf("\nScreenshot: %s\n", screenshot.c_str());
    else
        failed = true;
    if (o.menu) {
        // Lift the pen away from the rows, then tap beside the menu to dismiss it.
        device.PenUp(1, device.ScreenHeight() - 2);
        device.Tap(1, device.ScreenHeight() - 2, 10);
        device.RunUntilIdle();
    }

    // The battery and memory lists move on once a second while the bar runs.
    bool changing = o.battery.size() > 1 || o.memoryFree.size() > 1;
    for (int second = 0; second < o.seconds; ++second) {
        if (changing && second > 0) {
            SetPowerAndMemory(device, o, static_cast<size_t>(second));
            std::printf("at %d s: ", second);
            PrintPowerAndMemory(device);
        }
        device.RunFor(1000);
    }
    if (HWND window = FindBar(device)) {
        std::printf("\nChoosing \"Exit Trelo\" after %d seconds.\n", o.seconds);
        device.Call([window] { SendMessageW(window, WM_COMMAND, 40001, 0); });
        device.RunUntilIdle();
    }
    if (auto code = device.ExitCode(bar))
        std::printf("Trelo ended with exit code %u.\n", *code);
    else
        std::printf("Trelo is still running.\n");
    return failed ? 1 : 0;
}

// The device's folder, made if missing; one line and false when it cannot
// be used (a file in its place, a parent that cannot be written).
bool PrepareDeviceFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder) / "files", ec);
    if (ec) {
        std::fprintf(stderr, "pocketpc-run: cannot use %s as the device's folder: %s\n", folder.c_str(),
                     ec.message().c_str());
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0 || access((folder + "/files").c_str(), W_OK) != 0) {
        std::fprintf(stderr, "pocketpc-run: cannot use %s as the device's folder: it cannot be written\n",
                     folder.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Line by line, so that what goes to stdout and to stderr stays in the
    // order it happened, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o = Parse(argc, argv);
    if (!PrepareDeviceFolder(o.deviceDir)) return 1;

    sim::DeviceConfig config;
    config.dpi = o.dpi;
    config.width = o.width;
    config.height = o.height;
    config.shellVersion = o.shellVersion;
    config.registryFile = o.deviceDir + "/registry.reg";
    config.fileSystemRoot = o.deviceDir + "/files";

    try {
        return ChooseWindow(o) ? RunWindow(o, config) : RunHeadless(o, config);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pocketpc-run: %s\n", e.what());
        return 1;
    }
}

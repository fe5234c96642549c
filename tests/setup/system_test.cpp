// The bar and its settings tool together on the device, installed side by
// side as a user installs them: the bar's first run, its "Settings" command,
// the reload the tool asks for, and a sheet opened and closed many times.
#include "setup_fixture.h"

#include <fstream>
#include <string>

namespace sim::testing {
namespace {

constexpr WPARAM kSettingsCommand = 40006;

class SystemTest : public SetupTest {
protected:
    void InstallBoth() {
        InstallBar();
        InstallSetup();
    }
    // The pen on the ok button at the taskbar's right end, as a user confirms a sheet.
    void TapOk() {
        RECT taskbar = ScreenRect(Taskbar());
        int dpi = device().Config().dpi;
        device().Tap(taskbar.right - (dpi * 15 + 48) / 96, (taskbar.top + taskbar.bottom) / 2);
        device().RunUntilIdle();
    }
    DWORD SetupProcess() {
        for (const WindowInfo& w : device().Windows())
            if (w.depth == 0 && w.title == u"Trelo Setup") return w.pid;
        return 0;
    }
    // The bar's pixels on the screen.
    std::vector<uint32_t> BarPixels() {
        RECT r = ScreenRect(BarWindow());
        std::vector<uint32_t> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) pixels.push_back(device().ScreenPixel(x, y));
        return pixels;
    }
};

TEST_F(SystemTest, OnItsFirstRunTheBarWaitsForTheSettingsToolAndShowsWhatItSaved) {
    Boot();
    InstallBoth();
    DWORD bar = StartBar();
    device().RunUntilIdle();
    // The sheet is up and the bar waits for it: no bar window yet.
    ASSERT_TRUE(SheetOpen()) << device().DescribeWindows();
    EXPECT_EQ(BarWindow(), nullptr);
    EXPECT_TRUE(device().IsRunning(bar));

    TapOk();
    EXPECT_FALSE(SheetOpen());
    ASSERT_NE(BarWindow(), nullptr) << device().DescribeWindows();
    // What the tool saved: its defaults, the meter on and all three buttons shown.
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1080));
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(Number("Display", std::string(kTreloKey) + "\\Icon" + std::to_string(n)), std::optional<DWORD>(1));
    // The next start is no first run.
    device().Call([&] { SendMessageW(BarWindow(), WM_COMMAND, 40001, 0); });
    device().RunUntilIdle();
    StartBar();
    device().RunUntilIdle();
    EXPECT_FALSE(SheetOpen());
    EXPECT_NE(BarWindow(), nullptr);
}

TEST_F(SystemTest, AFirstRunClosedWithoutConfirmingLeavesTheBarWithoutSettings) {
    Boot();
    InstallBoth();
    StartBar();
    device().RunUntilIdle();
    ASSERT_TRUE(SheetOpen());
    Post(Sheet(), WM_COMMAND, IDCANCEL);
    device().RunUntilIdle();
    EXPECT_FALSE(SheetOpen());
    EXPECT_NE(BarWindow(), nullptr);
    // The bar created its own "TapHoldClose"; nothing said the settings were saved.
    EXPECT_FALSE(Number("DisplayItems"));
}

TEST_F(SystemTest, TheBarsSettingsCommandOpensTheToolAndConfirmingReloadsTheBar) {
    // Saved settings without any button: the bar shows only its background.
    Boot({.registryText = kSavedSettings});
    InstallBoth();
    StartBar();
    device().RunUntilIdle();
    ASSERT_NE(BarWindow(), nullptr);
    std::vector<uint32_t> before = BarPixels();

    device().RecordMessages(BarWindow());
    Post(BarWindow(), WM_COMMAND, kSettingsCommand);
    device().RunUntilIdle();
    ASSERT_TRUE(SheetOpen()) << device().DescribeWindows();
    // The bar did not wait for the tool.
    EXPECT_EQ(Send(BarWindow(), WM_ERASEBKGND), 1);

    // Without buttons the bar offers no ok face: the sheet is confirmed as the shell would.
    Confirm();
    EXPECT_FALSE(SheetOpen());
    UINT update = device().Eval([] { return RegisterWindowMessageW(TEXT("nuvik_UpdateNotify")); });
    int updates = 0;
    for (const MessageRecord& m : device().Messages(BarWindow()))
        if (m.message == update) ++updates;
    EXPECT_EQ(updates, 1);
    // The buttons the tool saved are on the screen.
    EXPECT_NE(BarPixels(), before);
}

TEST_F(SystemTest, WithThePenTheBarsMenuOpensTheToolAndTheBarsOkFaceConfirmsIt) {
    // Saved with the three built-in buttons and no meter.
    std::string settings = std::string(kSavedSettings);
    for (int n = 0; n < 3; ++n)
        settings += "\n[HKEY_CURRENT_USER\\Software\\Trelo\\Icon" + std::to_string(n) + "]\n\"Display\"=dword:1\n\"File\"=\"\"\n";
    Boot({.registryText = settings});
    InstallBoth();
    StartBar();
    device().RunUntilIdle();
    RECT bar = ScreenRect(BarWindow());
    POINT menuButton{bar.left + 5, bar.top + 13}, okClose{bar.left + 21, bar.top + 13};

    device().Tap(menuButton.x, menuButton.y);
    device().RunFor(100);
    HWND menu = device().FindWindow(u"MNU");
    ASSERT_NE(menu, nullptr);
    // No task runs: the menu holds "Settings" above "Exit Trelo".
    RECT m = ScreenRect(menu);
    device().Tap((m.left + m.right) / 2, m.top + (m.bottom - m.top) / 4);
    device().RunUntilIdle();
    ASSERT_TRUE(SheetOpen()) << device().DescribeWindows();
    DWORD setup = SetupProcess();

    // The sheet carries the ok button: the bar shows its ok face over it.
    device().RunFor(1000);
    device().RecordMessages(BarWindow());
    device().Tap(okClose.x, okClose.y);
    device().RunUntilIdle();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(device().ExitCode(setup), std::optional<DWORD>(0));
    UINT update = device().Eval([] { return RegisterWindowMessageW(TEXT("nuvik_UpdateNotify")); });
    int updates = 0;
    for (const MessageRecord& msg : device().Messages(BarWindow()))
        if (msg.message == update) ++updates;
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1000));
}

TEST_F(SystemTest, TheSettingsCommandWhileTheSheetIsUpBringsItForward) {
    Boot({.registryText = kSavedSettings});
    InstallBoth();
    FakeProgram notes{u"Notes", u"Notes"};
    device().Install(u"\\Windows\\notes.exe", FakeProgramImage(&notes));
    StartBar();
    device().RunUntilIdle();
    Post(BarWindow(), WM_COMMAND, kSettingsCommand);
    device().RunUntilIdle();
    HWND sheet = Sheet();
    ASSERT_NE(sheet, nullptr);
    DWORD first = SetupProcess();
    device().Start(u"\\Windows\\notes.exe");
    device().RunUntilIdle();
    ASSERT_NE(device().Foreground(), sheet);

    Post(BarWindow(), WM_COMMAND, kSettingsCommand);
    device().RunUntilIdle();
    EXPECT_EQ(device().Foreground(), sheet);
    EXPECT_EQ(device().Processes(u"TreloSetup.exe"), std::vector<DWORD>{first});
}

// Copies of program modules the host has mapped for the device's processes.
int MappedProgramCopies() {
    std::ifstream maps("/proc/self/maps");
    int copies = 0;
    for (std::string line; std::getline(maps, line);)
        copies += line.find(" r-xp ") != std::string::npos && line.find("/.image-") != std::string::npos;
    return copies;
}

TEST_F(SystemTest, LiveObjectsAreBackWhereTheyStartedAfterAHundredSheets) {
    Boot();
    InstallSetup();
    ObjectCounts start = device().LiveObjects();
    const int copies = MappedProgramCopies();
    ObjectCounts firstOpen;
    for (int round = 0; round < 100; ++round) {
        setupPid_ = StartSetup();
        ASSERT_TRUE(SheetOpen()) << round;
        for (int page : {1, 2, 3, 0}) ShowPage(page);
        ObjectCounts open = device().LiveObjects();
        if (round == 0) firstOpen = open;
        ASSERT_EQ(open, firstOpen) << "while the sheet of round " << round << " is up";
        // Every other sheet is confirmed, the others closed without saving.
        if (round % 2)
            Post(Sheet(), WM_COMMAND, IDCANCEL);
        else
            Post(Sheet(), WM_COMMAND, IDOK);
        device().RunUntilIdle();
        ASSERT_FALSE(SheetOpen()) << round;
        ASSERT_EQ(device().ExitCode(setupPid_), std::optional<DWORD>(0)) << round;
    }
    EXPECT_EQ(device().LiveObjects(), start);
    // An ended tool's module goes back when the next one starts: the host
    // keeps a few, not one for each of the hundred runs.
    EXPECT_LE(MappedProgramCopies(), copies + 8);
}

}  // namespace
}  // namespace sim::testing

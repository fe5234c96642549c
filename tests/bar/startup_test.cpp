// Start-up of the bar: one instance, the first run with the settings tool,
// and the exit codes.
#include "device_fixture.h"

using namespace sim;
using namespace sim::testing;

namespace {
// The message that must reach the running bar and not the look-alike window in the hand-over test
// below.
constexpr UINT kToggleMenuMessage = 40008;

class StartupTest : public DeviceTest {
protected:
    // The settings tool as the bar sees it: a program that runs until closed.
    FakeProgram setup{u"Dialog", u"Trelo Setup"};

    // The installed image is given a pointer to the fixture's own setup object, so a test can set
    // how the tool behaves and afterwards read how often it was started from setup.starts.
    void InstallSetup() { device().Install(kSetupPath, FakeProgramImage(&setup)); }
    HWND SetupWindow() { return device().FindWindow(u"Dialog"); }
    HWND MenuWindow() { return device().FindWindow(u"MNU"); }
};
}  // namespace

// The second and third starts do the same thing; only the menu's state differs, so one opens it
// and the other closes it. Both end with exit code 1 and leave the first process alone.
TEST_F(StartupTest, ASecondStartTogglesTheRunningBarsMenuAndExitsWithOne) {
    BootWithBar();
    DWORD second = StartBar();
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(second), 1u);
    EXPECT_NE(MenuWindow(), nullptr) << "the menu opens";
    EXPECT_EQ(device().Processes(u"Trelo.exe").size(), 1u);

    DWORD third = StartBar();
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(third), 1u);
    EXPECT_EQ(MenuWindow(), nullptr) << "the menu closes";
    EXPECT_NE(BarWindow(), nullptr);
}

TEST_F(StartupTest, ExitTreloFromTheMenuEndsTheBarWithZero) {
    DWORD bar = BootWithBar();
    StartBar();  // opens the menu
    device().RunUntilIdle();
    // The rows begin one pixel inside the menu window, so the tap lands at top + 31: 1 for the
    // edge, 20 for the first row and 10 to reach the middle of the second.
    RECT menu = ScreenRect(MenuWindow());
    // "Settings" is the first item, "Exit Trelo" the second, each 20 pixels high.
    device().Tap(menu.left + 10, menu.top + 1 + 20 + 10);
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(bar), 0u);
    EXPECT_EQ(BarWindow(), nullptr);
}

TEST_F(StartupTest, TheHandOverFindsTheBarByItsExactClassName) {
    Boot({.registryText = kSavedSettings});
    // A child of the taskbar whose class differs only in letter case comes first.
    HWND impostor = nullptr;
    // The look-alike must exist before the bar starts, so that a search which ignores letter case
    // meets it first. Its message loop keeps the window alive for the rest of the test.
    device().Install(u"\\Windows\\impostor.exe", ProgramImage::Function([&](HINSTANCE instance, LPWSTR, int) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.lpszClassName = u"NUVIKCLASS";
        RegisterClassW(&wc);
        impostor = CreateWindowExW(0, u"NUVIKCLASS", u"", WS_VISIBLE, 0, 0, 10, 10, Taskbar(), nullptr, instance, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        return 0;
    }));
    device().Start(u"\\Windows\\impostor.exe");
    device().RunUntilIdle();
    ASSERT_NE(impostor, nullptr);
    InstallBar();
    StartBar();
    device().RunUntilIdle();
    // Recording starts only once the bar is up, so what is looked through at the end comes from
    // the second start's hand-over and not from the bar's own start-up.
    device().RecordMessages(impostor);
    DWORD second = StartBar();
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(second), 1u);
    EXPECT_NE(MenuWindow(), nullptr);
    for (const MessageRecord& m : device().Messages(impostor)) EXPECT_NE(m.message, kToggleMenuMessage);
}

struct FirstRunCase {
    const char* name;
    const char* registry;
    // Whether this registry text counts as settings that were never saved, so that the tool has to
    // run first.
    bool runsSetup;
};

// The parameter comes through WithParamInterface because StartupTest already brings the googletest
// base class; TestWithParam would add a second one.
class FirstRunTest : public StartupTest, public ::testing::WithParamInterface<FirstRunCase> {};

TEST_P(FirstRunTest, TheSettingsToolRunsWhenTheSettingsWereNeverSaved) {
    Boot({.registryText = GetParam().registry});
    InstallSetup();
    InstallBar();
    DWORD bar = StartBar();
    device().RunUntilIdle();
    EXPECT_EQ(setup.starts, GetParam().runsSetup ? 1 : 0);
    if (GetParam().runsSetup) {
        // The bar waits for the settings tool before it docks.
        EXPECT_EQ(BarWindow(), nullptr);
        // Closing the tool's window ends the wait. In the saved case this branch is skipped and
        // the bar must already be docked.
        Post(SetupWindow(), WM_CLOSE);
        device().RunUntilIdle();
    }
    EXPECT_NE(BarWindow(), nullptr);
    EXPECT_TRUE(device().IsRunning(bar));
}

// A key without "DisplayItems" is not enough, and neither is a zero. The text case starts with
// 4096, which is 0x1000, the number in the saved case: a bar that parsed the text as a number
// would wrongly skip the tool.
INSTANTIATE_TEST_SUITE_P(
    Registry, FirstRunTest,
    ::testing::Values(
        FirstRunCase{"NoKey", "REGEDIT4\n", true},
        FirstRunCase{"NoDisplayItems", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"bgType\"=dword:00000000\n",
                     true},
        FirstRunCase{"DisplayItemsZero", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=dword:0\n",
                     true},
        FirstRunCase{"DisplayItemsAsText",
                     "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=\"4096 and more\"\n", true},
        FirstRunCase{"Saved", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=dword:00001000\n",
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, DisplayItemsZeroRunsTheSettingsToolAtEveryStart) {
    Boot({.registryText = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=dword:0\n"});
    // The tool ends by itself without saving anything, so "DisplayItems" is still zero at the
    // second start and the bar docks without a WM_CLOSE from the test.
    setup.quitAtOnce = true;
    InstallSetup();
    InstallBar();
    DWORD bar = StartBar();
    device().RunUntilIdle();
    Send(BarWindow(), WM_COMMAND, 40001);  // Exit Trelo
    device().RunUntilIdle();
    // The first bar must be gone here. If it still ran, the next start would only hand over to it
    // and exit with 1, and the tool would not run a second time.
    ASSERT_EQ(device().ExitCode(bar), 0u);
    StartBar();
    device().RunUntilIdle();
    EXPECT_EQ(setup.starts, 2);
}

TEST_F(StartupTest, AMissingSettingsToolIsSurvived) {
    Boot({.registryText = "REGEDIT4\n"});
    InstallBar();
    DWORD bar = StartBar();
    device().RunUntilIdle();
    EXPECT_NE(BarWindow(), nullptr);
    EXPECT_TRUE(device().IsRunning(bar));
    EXPECT_GE(device().Now(), 500u) << "the bar pauses before it waits";
}

TEST_F(StartupTest, AStartDuringTheFirstRunWaitExitsWithOneWithoutEffect) {
    Boot({.registryText = "REGEDIT4\n"});
    InstallSetup();
    InstallBar();
    DWORD first = StartBar();
    device().RunUntilIdle();
    // Makes sure the first bar is in its wait, with the tool open, before the second start comes.
    ASSERT_EQ(setup.starts, 1);

    DWORD second = StartBar();
    device().RunUntilIdle();
    // The waiting bar has no window yet, so the second start has to recognise the running instance
    // by something other than that window.
    EXPECT_EQ(device().ExitCode(second), 1u);
    EXPECT_EQ(setup.starts, 1);

    Post(SetupWindow(), WM_CLOSE);
    device().RunUntilIdle();
    EXPECT_NE(BarWindow(), nullptr);
    EXPECT_EQ(MenuWindow(), nullptr) << "the second start asked for nothing";
    EXPECT_TRUE(device().IsRunning(first));
}

struct SetupPathCase {
    const char* name;
    std::u16string barPath;
    std::u16string setupPath;
};

// Pairs a bar path with the tool path expected beside it; the tool is installed nowhere else, so
// one start proves the folder was taken from the bar's own path.
class SetupPathTest : public StartupTest, public ::testing::WithParamInterface<SetupPathCase> {};

TEST_P(SetupPathTest, TheSettingsToolIsLookedForBesideTheBar) {
    Boot({.registryText = "REGEDIT4\n"});
    device().Install(GetParam().setupPath, FakeProgramImage(&setup));
    InstallBar(GetParam().barPath);
    StartBar(GetParam().barPath);
    device().RunUntilIdle();
    EXPECT_EQ(setup.starts, 1);
}

// In the root case the folder is just the leading backslash, which must be neither lost nor
// doubled when the tool's name is joined to it.
INSTANTIATE_TEST_SUITE_P(Folders, SetupPathTest,
                         ::testing::Values(SetupPathCase{"ProgramFolder", kBarPath, kSetupPath},
                                           SetupPathCase{"Root", u"\\Trelo.exe", u"\\TreloSetup.exe"},
                                           SetupPathCase{"Windows", u"\\Windows\\Trelo.exe",
                                                         u"\\Windows\\TreloSetup.exe"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, ASetupPathTooLongForMaxPathIsNotStarted) {
    // A folder of 249 characters: the bar's own path fits, the settings tool's does not.
    std::u16string folder = u"\\" + std::u16string(120, u'a') + u"\\" + std::u16string(127, u'b');
    ASSERT_EQ(folder.size(), 249u);
    // 249 + 10 = 259 characters, which with the terminator just fills MAX_PATH (260). The tool's
    // path would be 249 + 15 = 264, and cut to 259 it loses "p.exe" and ends in "TreloSetu".
    std::u16string barPath = folder + u"\\Trelo.exe";
    Boot({.registryText = "REGEDIT4\n"});
    // A program at the cut-off path would be started by a bar that truncates.
    std::u16string truncated = (folder + u"\\TreloSetup.exe").substr(0, MAX_PATH - 1);
    FakeProgram cutOff;
    device().Install(truncated, FakeProgramImage(&cutOff));
    InstallBar(barPath);
    DWORD bar = StartBar(barPath);
    device().RunUntilIdle();
    EXPECT_EQ(cutOff.starts, 0);
    // A tool that cannot be started must not stop the bar: it docks and keeps running, as it does
    // when the tool is missing.
    EXPECT_NE(BarWindow(), nullptr);
    EXPECT_TRUE(device().IsRunning(bar));
}

TEST_F(StartupTest, DensityIsReadOnceAndKeptThroughRotation) {
    // 192 is twice the usual 96, so a global left at the ordinary density would fail these checks.
    DWORD bar = BootWithBar({.dpi = 192});
    EXPECT_EQ(ProgramGlobal<int>(bar, "dpiX"), 192);
    EXPECT_EQ(ProgramGlobal<int>(bar, "dpiY"), 192);
    device().Rotate();
    device().RunUntilIdle();
    EXPECT_EQ(ProgramGlobal<int>(bar, "dpiX"), 192);
}

TEST_F(StartupTest, TheShellGenerationComesFromThePlatformVersion) {
    // The two versions lie on either side of the threshold: 4 must give FALSE and 5 TRUE. Each
    // round boots again, so the global is read from the process that was started with that
    // version.
    for (int version : {4, 5}) {
        DWORD bar = BootWithBar({.shellVersion = version});
        EXPECT_EQ(ProgramGlobal<BOOL>(bar, "newShell"), version >= 5 ? TRUE : FALSE) << version;
    }
}

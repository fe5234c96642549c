// The bar window's procedure: what each message does, the commands, the
// taskbar colour, the timers and the reload on the update notification.
#include "appearance/appearance.h"
#include "core/bar.h"
#include "device_fixture.h"
#include "registry/registry.h"

using namespace sim;
using namespace sim::testing;

namespace {

// Boots a simulated device with the bar on it, sends window messages to the bar, and checks both
// the answer and what changed. The effects are read from the bar's own globals, the registry, the
// windows and processes on the device, and the messages recorded for the bar's window. A test must
// boot before it asks for the window or the settings, and must start recording before the messages
// it wants to count. The colour and reload tests first make a setting and the registry differ, so
// that a later match proves the message caused a fresh read.
class WindowProcedureTest : public DeviceTest {
protected:
    // Gives a reference, so a test can overwrite the bar's global as well as read it. The pid must
    // be the one of the running bar.
    BarSettings& Settings(DWORD pid) { return ProgramGlobal<BarSettings>(pid, "barSettings"); }
    // A wParam with all bits set stands for any value, so that one value cannot be counted by
    // itself. The count covers everything recorded so far, not just what came since the last call.
    int Count(HWND hwnd, UINT message, WPARAM wParam = ~WPARAM{0}) {
        int n = 0;
        for (const MessageRecord& m : device().Messages(hwnd))
            if (m.message == message && (wParam == ~WPARAM{0} || m.wParam == wParam)) n++;
        return n;
    }
};

TEST_F(WindowProcedureTest, CommandsTheBarDoesNotKnowChangeNothing) {
    // 40008 is the toggle message's number, not a command; task ids need task rows.
    DWORD pid = BootWithBar();
    for (WPARAM id : {40004, 40005, 40008, 40100, 40101, 40125, 40126}) {
        EXPECT_EQ(Send(BarWindow(), WM_COMMAND, id), 0) << id;
        // Lets work that a command may have queued finish, so that a late window or process would
        // still be seen by the checks below.
        device().RunUntilIdle();
        EXPECT_TRUE(device().IsRunning(pid)) << id;
        EXPECT_EQ(device().FindWindow(u"MNU"), nullptr) << id;
        EXPECT_TRUE(device().MessageBoxes().empty()) << id;
        EXPECT_EQ(device().Processes().size(), 2u) << "only the shell and the bar run";
    }
}

TEST_F(WindowProcedureTest, SettingsStartsTheSettingsToolWithoutWaiting) {
    FakeProgram setup{u"Dialog", u"Trelo Setup"};
    BootWithBar();
    device().Install(kSetupPath, FakeProgramImage(&setup));
    Send(BarWindow(), WM_COMMAND, IDM_SETTINGS);
    device().RunUntilIdle();
    EXPECT_EQ(setup.starts, 1);
    // The bar answers while the settings tool still runs.
    EXPECT_EQ(Send(BarWindow(), WM_ERASEBKGND), 1);
}

// Nothing is installed at the tool's path here, so the start has no program to run; the bar must
// survive that and show no message box.
TEST_F(WindowProcedureTest, SettingsWithoutTheSettingsToolDoesNothing) {
    DWORD pid = BootWithBar();
    Send(BarWindow(), WM_COMMAND, IDM_SETTINGS);
    device().RunUntilIdle();
    EXPECT_TRUE(device().IsRunning(pid));
    EXPECT_TRUE(device().MessageBoxes().empty());
}

TEST_F(WindowProcedureTest, ExploreBringsTheExplorerToTheFront) {
    FakeProgram explorer{u"Explore", u"Programs"};
    FakeProgram other{u"Notes", u"Notes"};
    BootWithBar();
    Send(BarWindow(), WM_COMMAND, IDM_EXPLORE);  // no explorer yet: nothing happens
    device().Install(u"\\Windows\\explorer.exe", FakeProgramImage(&explorer));
    device().Install(u"\\Windows\\notes.exe", FakeProgramImage(&other));
    device().Start(u"\\Windows\\explorer.exe");
    device().Start(u"\\Windows\\notes.exe");
    device().RunUntilIdle();
    // Notes was started last and is in front. Without this check the test could pass with Explore
    // in front already and the command doing nothing.
    ASSERT_EQ(device().Foreground(), device().FindWindow(u"Notes"));
    Send(BarWindow(), WM_COMMAND, IDM_EXPLORE);
    EXPECT_EQ(device().Foreground(), device().FindWindow(u"Explore"));
}

struct ReturnCase {
    UINT message;
    LRESULT result;
};

TEST_F(WindowProcedureTest, EachMessageGetsItsAnswer) {
    BootWithBar();
    MEASUREITEMSTRUCT measure{ODT_MENU, 0, IDM_TASKFIRST, 0, 0, 0};
    DRAWITEMSTRUCT draw{};
    for (ReturnCase c : {ReturnCase{WM_ERASEBKGND, 1}, ReturnCase{WM_SETTINGCHANGE, 1}, ReturnCase{WM_TIMER, 0},
                         ReturnCase{WM_LBUTTONDOWN, 0}, ReturnCase{WM_LBUTTONUP, 0}}) {
        EXPECT_EQ(Send(BarWindow(), c.message, 1), c.result) << c.message;
    }
    // These two messages carry a pointer to their structure in lParam, so they cannot go through
    // the loop above, which passes none.
    EXPECT_EQ(Send(BarWindow(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)), 1);
    EXPECT_EQ(Send(BarWindow(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), 1);
}

TEST_F(WindowProcedureTest, TheTrackTimerTicksTwiceASecondAndTheMeterTimerOnlyWithTheMeter) {
    // The two values differ only in bit 0x80, so a difference in the meter's ticks comes from that
    // bit.
    for (DWORD items : {0x1000u, 0x1080u}) {
        BootWithBar({.registryText = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=dword:" +
                                     std::string(items == 0x1000u ? "00001000" : "00001080") + "\n"});
        device().RecordMessages(BarWindow());
        // Two seconds give 4 track ticks at two a second, and 2 meter ticks at one a second.
        device().RunFor(2000);
        EXPECT_EQ(Count(BarWindow(), WM_TIMER, TRACK_TIMER_ID), 4) << items;
        EXPECT_EQ(Count(BarWindow(), WM_TIMER, METER_TIMER_ID), items & DISPLAY_METER ? 2 : 0) << items;
    }
}

TEST_F(WindowProcedureTest, AMissingTapHoldCloseIsWrittenAsOff) {
    DWORD pid = BootWithBar();
    auto value = device().Registry().Get("HKEY_CURRENT_USER\\Software\\Trelo", "TapHoldClose");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(Settings(pid).tapHoldClose, 0);
}

// --- the taskbar colour --------------------------------------------------------

struct ColorCase {
    const char* name;
    // The text is placed under the key's header, so null leaves out the header too, and the key
    // itself is then not added.
    const char* colorKey;  // REGEDIT4 lines under HKLM\SOFTWARE\Microsoft\Color, or null for no key
    COLORREF expected;
};

class TaskbarColorTest : public WindowProcedureTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(TaskbarColorTest, TheBarTakesTheShellsTaskbarColour) {
    std::string reg = std::string(kSavedSettings);
    if (GetParam().colorKey)
        reg += std::string("\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Color]\n") + GetParam().colorKey + "\n";
    DWORD pid = BootWithBar({.registryText = reg});
    EXPECT_EQ(Settings(pid).backgroundColor, GetParam().expected) << "at load";
    // No case expects 0, so the second check passes only if the settings change makes the bar read
    // the colour again.
    Settings(pid).backgroundColor = 0;
    EXPECT_EQ(Send(BarWindow(), WM_SETTINGCHANGE), 1);
    EXPECT_EQ(Settings(pid).backgroundColor, GetParam().expected) << "on a settings change";
}

// The value counts only as exactly four bytes. The five bytes 99,66,33,00,00 begin with those of
// 0x00336699, yet the fallback 0x00B15712 is expected, so a long value is refused and not cut
// short.
INSTANTIATE_TEST_SUITE_P(
    Registry, TaskbarColorTest,
    ::testing::Values(ColorCase{"Value8", "\"8\"=dword:00336699", 0x00336699},
                      ColorCase{"KeyWithout8", "\"7\"=dword:00336699", 0x00B15712},
                      ColorCase{"NoKey", nullptr, 0x00B15712},
                      ColorCase{"Value8TooShort", "\"8\"=hex:99,66", 0x00B15712},
                      ColorCase{"Value8TooLong", "\"8\"=hex:99,66,33,00,00", 0x00B15712}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowProcedureTest, ASettingsChangeReplacesTheUsersOwnColourUntilTheNextReload) {
    // The two bg lines belong to the last key of the saved settings, so they must come before the
    // next key's header.
    DWORD pid = BootWithBar({.registryText = std::string(kSavedSettings) +
                                             "\"bgType\"=dword:00000001\n\"bgColor\"=dword:00010203\n"
                                             "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Color]\n"
                                             "\"8\"=dword:00445566\n"});
    EXPECT_EQ(Settings(pid).backgroundColor, 0x00010203u);
    Send(BarWindow(), WM_SETTINGCHANGE);
    EXPECT_EQ(Settings(pid).backgroundColor, 0x00445566u);
    // The number behind a registered name is given out at run time, so it is asked for on the
    // device where the bar runs.
    UINT update = device().Eval([] { return RegisterWindowMessageW(u"nuvik_UpdateNotify"); });
    Send(BarWindow(), update);
    EXPECT_EQ(Settings(pid).backgroundColor, 0x00010203u);
}

// --- reload on the update notification ------------------------------------------

TEST_F(WindowProcedureTest, EachUpdateNotificationReloadsAndRepaintsTheWholeBar) {
    DWORD pid = BootWithBar();
    UINT update = device().Eval([] { return RegisterWindowMessageW(u"nuvik_UpdateNotify"); });
    // Registered messages start at 0xC000; a failed registration would give 0.
    ASSERT_GE(update, 0xC000u);
    device().RecordMessages(BarWindow());
    // The bar's copy is still the old one at this point; only a reload can bring the 5 into its
    // settings.
    device().Registry().SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "TapHoldClose", 5);
    // The settings tool sends it and goes on only once the bar has reloaded and repainted.
    EXPECT_EQ(Send(BarWindow(), update), 0);
    EXPECT_EQ(Settings(pid).tapHoldClose, 5);
    EXPECT_EQ(Count(BarWindow(), WM_PAINT), 1);
    EXPECT_EQ(Send(BarWindow(), update), 0);
    // The record was not restarted, so 2 means one more paint for the second notification.
    EXPECT_EQ(Count(BarWindow(), WM_PAINT), 2);
    EXPECT_EQ(ProgramGlobal<BOOL>(pid, "busy"), FALSE);
    EXPECT_EQ(ProgramGlobal<int>(pid, "okCloseSlot"), -1) << "the next foreground check counts as a change";
    // The reload restarted the timers: still exactly two ticks a second.
    device().RecordMessages(BarWindow());
    device().RunFor(1000);
    EXPECT_EQ(Count(BarWindow(), WM_TIMER, TRACK_TIMER_ID), 2);
}

TEST_F(WindowProcedureTest, AnOrderOfTheWrongSizeIsIgnoredAtTheNextReload) {
    DWORD pid = BootWithBar({.registryText = std::string(kSavedSettings) + "\"Order\"=hex:01,00\n"});
    // The two bytes 01,00 load as entries 1 and 0, the reverse of the order expected after the bad
    // value.
    EXPECT_EQ(Settings(pid).buttonOrder[0], 1);
    // The three bytes start with the same 01,00. Cutting them short or keeping the loaded order
    // would both leave 1 in the first entry, so the 0 and 1 below show a return to the default
    // order.
    device().Registry().Import("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"Order\"=hex:01,00,00\n", nullptr);
    UINT update = device().Eval([] { return RegisterWindowMessageW(u"nuvik_UpdateNotify"); });
    Send(BarWindow(), update);
    EXPECT_EQ(Settings(pid).buttonOrder[0], 0) << "an Order of three bytes is ignored";
    EXPECT_EQ(Settings(pid).buttonOrder[1], 1);
}

}  // namespace

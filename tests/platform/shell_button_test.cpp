// The shell's own button at the taskbar's right end: "ok" confirms a
// window with the ok style, the "X" sends any other program to the back.
#include <string>
#include <vector>

#include "test_programs.h"

namespace sim::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

class ShellButtonTest : public PlatformTest {
protected:
    // A tap as the bar's ConfirmTask delivers it: sent to the taskbar, 13
    // pixels inside its right end.
    void TapButton() {
        HWND taskbar = Taskbar();
        device().Call([taskbar] {
            RECT r;
            GetClientRect(taskbar, &r);
            LPARAM at = MAKELPARAM(r.right - 13, 13);
            SendMessageW(taskbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageW(taskbar, WM_LBUTTONUP, 0, at);
        });
        device().RunUntilIdle();
    }
};

TEST_F(ShellButtonTest, OkConfirmsAWindowWithTheOkStyleAtBothDensities) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        DeviceConfig config;
        config.dpi = dpi;
        Boot(config);
        TestProgram& back = Program(u"Back");
        TestProgram& dialog = Program(u"Dialog");
        dialog.exStyle = WS_EX_CAPTIONOKBTN;
        Launch(back);
        Launch(dialog);
        device().RecordMessages(dialog.hwnd);
        TapButton();
        EXPECT_THAT(device().Messages(dialog.hwnd), Contains(MessageRecord{WM_COMMAND, IDOK, 0}));
        EXPECT_EQ(device().Foreground(), dialog.hwnd);  // confirming is the program's business
        EXPECT_TRUE(device().Describe(dialog.hwnd)->visible);
    }
}

TEST_F(ShellButtonTest, XMinimisesAnyOtherWindowAndTheNextOneComesToTheFront) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        DeviceConfig config;
        config.dpi = dpi;
        Boot(config);
        TestProgram& back = Program(u"Back");
        TestProgram& front = Program(u"Front");
        Launch(back);
        Launch(front);
        device().RecordMessages(front.hwnd);
        TapButton();
        EXPECT_THAT(device().Messages(front.hwnd), Not(Contains(MessageRecord{WM_COMMAND, IDOK, 0})));
        // A smart minimise leaves it running and visible, behind the desktop.
        EXPECT_TRUE(device().IsRunning(front.pid));
        EXPECT_TRUE(Minimised(front.hwnd));
        EXPECT_EQ(device().Foreground(), back.hwnd);
    }
}

TEST_F(ShellButtonTest, OnlyAPenLiftedOverTheButtonActsAndTheDesktopIsLeftAlone) {
    Boot();
    TestProgram& p = Program(u"P");
    Launch(p);
    HWND taskbar = Taskbar();
    device().Call([taskbar] {
        SendMessageW(taskbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(227, 13));
        SendMessageW(taskbar, WM_LBUTTONUP, 0, MAKELPARAM(100, 13));  // slid off the button
        SendMessageW(taskbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 13));
        SendMessageW(taskbar, WM_LBUTTONUP, 0, MAKELPARAM(227, 13));  // went down elsewhere
    });
    device().RunUntilIdle();
    EXPECT_TRUE(device().Describe(p.hwnd)->visible);
    Post(p.hwnd, WM_CLOSE);
    device().RunUntilIdle();
    TapButton();  // the desktop in front: nothing to minimise
    HWND desktop = device().FindWindow(u"DesktopExplorerWindow");
    EXPECT_EQ(device().Foreground(), desktop);
    EXPECT_TRUE(device().Describe(desktop)->visible);
}

TEST_F(ShellButtonTest, TheShellsOwnScreensAreShellWindowsAndGoWhenConfirmed) {
    Boot();
    HWND settings = device().ShowShellScreen(ShellScreen::Settings);
    HWND programs = device().ShowShellScreen(ShellScreen::Programs);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(programs, nullptr);
    auto s = device().Describe(settings);
    EXPECT_EQ(s->className, u"Dialog");
    EXPECT_EQ(s->title, u"Settings");
    EXPECT_TRUE(s->exStyle & WS_EX_CAPTIONOKBTN);
    EXPECT_EQ(s->program, u"shell32.exe");
    EXPECT_EQ(device().Describe(programs)->className, u"Explore");
    EXPECT_EQ(device().Describe(programs)->title, u"Programs");
    // Asked to close, the programs screen steps back; confirmed, it goes.
    Post(programs, WM_CLOSE);
    device().RunUntilIdle();
    EXPECT_TRUE(Minimised(programs));
    Post(programs, WM_COMMAND, IDOK);
    device().RunUntilIdle();
    EXPECT_FALSE(device().Describe(programs));
    device().Call([settings] { SetForegroundWindow(settings); });
    TapButton();
    EXPECT_FALSE(device().Describe(settings));
}

}  // namespace
}  // namespace sim::testing

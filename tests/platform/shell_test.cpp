// The shell (taskbar and desktop), rotation, message boxes, and calls the
// device refuses.
#include <string>
#include <vector>

#include "test_programs.h"

namespace sim::testing {
namespace {

using ::testing::Contains;

class ShellTest : public PlatformTest {};

TEST_F(ShellTest, TheTaskbarSpansTheTopAndTheDesktopFillsTheRest) {
    struct Case {
        int dpi;
        int width, height, taskbar;
    } cases[] = {{96, 240, 320, 26}, {144, 360, 480, 39}, {192, 480, 640, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        DeviceConfig config;
        config.dpi = c.dpi;
        Boot(config);
        EXPECT_EQ(device().ScreenWidth(), c.width);
        EXPECT_EQ(device().ScreenHeight(), c.height);

        HWND taskbar = device().Eval([] { return FindWindowW(u"HHTaskBar", nullptr); });
        ASSERT_NE(taskbar, nullptr);
        auto bar = device().Describe(taskbar);
        EXPECT_EQ(bar->rect, (RECT{0, 0, c.width, c.taskbar}));
        EXPECT_TRUE(bar->visible);
        EXPECT_TRUE(bar->exStyle & WS_EX_TOPMOST);

        HWND desktop = device().Eval([] { return FindWindowW(u"DesktopExplorerWindow", u"Desktop"); });
        ASSERT_NE(desktop, nullptr);
        EXPECT_EQ(device().Describe(desktop)->rect, (RECT{0, c.taskbar, c.width, c.height}));
        EXPECT_EQ(device().Foreground(), desktop);
        EXPECT_EQ(device().Eval([] { return GetForegroundWindow(); }), desktop);
    }
}

TEST_F(ShellTest, TheDesktopComesBackToTheForegroundWhenTheLastProgramEnds) {
    Boot();
    TestProgram& p = Program(u"P");
    Launch(p);
    EXPECT_EQ(device().Foreground(), p.hwnd);
    Post(p.hwnd, WM_CLOSE);
    device().RunUntilIdle();
    EXPECT_EQ(device().Foreground(), device().FindWindow(u"DesktopExplorerWindow"));
}

LONG widthSeenByHook = 0;
WNDPROC prevTaskbarProc = nullptr;

LRESULT CALLBACK TaskbarHook(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_SETTINGCHANGE && w == SETTINGCHANGE_RESET) {
        RECT r;
        GetWindowRect(h, &r);
        widthSeenByHook = r.right - r.left;
    }
    return CallWindowProcW(prevTaskbarProc, h, m, w, l);
}

TEST_F(ShellTest, RotatingTheScreenResizesTheTaskbarAndTellsIt) {
    Boot();
    HWND taskbar = Taskbar();
    device().RecordMessages(taskbar);
    // A program hooked on the taskbar, as the bar is.
    device().Call([&] {
        prevTaskbarProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(taskbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TaskbarHook)));
    });

    struct Step {
        int width, height;
    } steps[] = {{320, 240}, {240, 320}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.width);
        widthSeenByHook = 0;
        device().Rotate();
        device().RunUntilIdle();
        EXPECT_EQ(device().ScreenWidth(), s.width);
        EXPECT_EQ(device().ScreenHeight(), s.height);
        EXPECT_EQ(ScreenRect(taskbar), (RECT{0, 0, s.width, 26}));
        EXPECT_EQ(ScreenRect(device().FindWindow(u"DesktopExplorerWindow")), (RECT{0, 26, s.width, s.height}));
        EXPECT_THAT(device().Messages(taskbar), Contains(MessageRecord{WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0}));
        EXPECT_EQ(widthSeenByHook, s.width);  // the new width is in place before the notice
        EXPECT_EQ(device().Eval([] { return GetSystemMetrics(SM_CXSCREEN); }), s.width);
    }
}

// --- message boxes --------------------------------------------------------------

TEST_F(ShellTest, AMessageBoxRecordsWhatItShowsAndReturnsTheAnswer) {
    struct Case {
        UINT style;
        int button;
        int result;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, IDOK, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
        {MB_OKCANCEL, IDCANCEL, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Boot();
        TestProgram& p = Program(u"P");
        int result = -1;
        p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_APP) {
                result = MessageBoxW(h, u"Close all?", u"Trelo", c.style);
                return 0;
            }
            return DefWindowProcW(h, m, w, l);
        };
        Launch(p);
        Post(p.hwnd, WM_APP);
        device().RunUntilIdle();

        auto boxes = device().MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, p.hwnd);
        EXPECT_EQ(Text(boxes[0].text), "Close all?");
        EXPECT_EQ(Text(boxes[0].caption), "Trelo");
        EXPECT_EQ(boxes[0].style, c.style);
        EXPECT_EQ(boxes[0].pid, p.pid);
        EXPECT_FALSE(boxes[0].answered);
        auto box = device().Describe(boxes[0].box);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->depth, 0);
        EXPECT_TRUE(box->visible);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(device().Foreground(), boxes[0].box);

        device().AnswerMessageBox(c.button);
        device().RunUntilIdle();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(device().Foreground(), p.hwnd);
        boxes = device().MessageBoxes();
        EXPECT_TRUE(boxes[0].answered);
        EXPECT_EQ(boxes[0].answer, c.button);
        EXPECT_FALSE(device().Describe(boxes[0].box));
    }
}

TEST_F(ShellTest, AMessageBoxWithoutOwnerOrCaption) {
    Boot();
    int result = -1;
    device().Install(u"\\Windows\\Box.exe", ProgramImage::Function([&](HINSTANCE, LPWSTR, int) {
        result = MessageBoxW(nullptr, u"Out of memory", nullptr, MB_OK);
        return 0;
    }));
    DWORD pid = device().Start(u"\\Windows\\Box.exe");
    device().RunUntilIdle();
    auto boxes = device().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(Text(boxes[0].caption), "Error");
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(device().ExitCode(pid), 0u);
}

// --- refused calls ------------------------------------------------------------------

TEST_F(ShellTest, ProgramCallsFromTheTestDriverFailLoudly) {
    // The device runs on one host thread, so the dying child can be forked.
    GTEST_FLAG_SET(death_test_style, "fast");
    Boot();
    EXPECT_DEATH(SendMessageW(Taskbar(), WM_NULL, 0, 0), "SendMessageW from the test driver");
}

}  // namespace
}  // namespace sim::testing

// The bar window in the taskbar: its place, rotation, and the procedures it
// puts in front of the taskbar's and the menu window's.
#include "core/bar.h"
#include "device_fixture.h"

using namespace sim;
using namespace sim::testing;

namespace {

struct DockCase {
    int dpi;
    RECT bar;  // screen rectangle of the bar window
};

class DockingTest : public DeviceTest, public ::testing::WithParamInterface<DockCase> {};

TEST_P(DockingTest, TheBarSitsAtTheTaskbarsRightEnd) {
    DWORD pid = BootWithBar({.dpi = GetParam().dpi});
    ASSERT_NE(BarWindow(), nullptr) << device().DescribeWindows();
    EXPECT_EQ(ScreenRect(BarWindow()), GetParam().bar);
    RECT expectedBarRect{0, 0, GetParam().bar.right - GetParam().bar.left, GetParam().bar.bottom};
    EXPECT_EQ(ProgramGlobal<RECT>(pid, "barRect"), expectedBarRect);
    EXPECT_TRUE(device().Describe(BarWindow())->visible);
}

INSTANTIATE_TEST_SUITE_P(Densities, DockingTest,
                         ::testing::Values(DockCase{96, {211, 0, 240, 26}}, DockCase{144, {316, 0, 360, 39}},
                                           DockCase{192, {422, 0, 480, 52}}),
                         [](const auto& info) { return std::to_string(info.param.dpi) + "dpi"; });

// Sits in front of the taskbar's own procedure, behind the bar's hook, and
// notes where the bar was when the taskbar's procedure got the notice.
struct TaskbarProbe {
    static inline WNDPROC previous = nullptr;
    static inline HWND bar = nullptr;
    static inline std::vector<std::pair<WPARAM, RECT>> notices;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_SETTINGCHANGE) {
            RECT r{};
            GetWindowRect(bar, &r);
            notices.push_back({wp, r});
        }
        return CallWindowProcW(previous, hwnd, msg, wp, lp);
    }
};

class TaskbarHookTest : public DeviceTest {
protected:
    void SetUp() override {
        TaskbarProbe::notices.clear();
        Boot({.registryText = kSavedSettings});
        device().Call([&] {
            TaskbarProbe::previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(Taskbar(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TaskbarProbe::Proc)));
        });
        InstallBar();
        pid = StartBar();
        device().RunUntilIdle();
        TaskbarProbe::bar = BarWindow();
    }
    DWORD pid = 0;
};

TEST_F(TaskbarHookTest, RotationMovesTheBarBeforeTheTaskbarSeesTheNotice) {
    device().Rotate();
    device().RunUntilIdle();
    ASSERT_EQ(TaskbarProbe::notices.size(), 1u);
    EXPECT_EQ(TaskbarProbe::notices[0].first, static_cast<WPARAM>(SETTINGCHANGE_RESET));
    EXPECT_EQ(TaskbarProbe::notices[0].second, (RECT{291, 0, 320, 26})) << "already at the new right end";
    EXPECT_EQ(ScreenRect(BarWindow()), (RECT{291, 0, 320, 26}));
    EXPECT_EQ(ProgramGlobal<RECT>(pid, "taskbarRect"), (RECT{0, 0, 320, 26}));
}

TEST_F(TaskbarHookTest, OtherSettingChangesMoveNothing) {
    // The taskbar narrows without a reset notice: the bar stays where it was.
    device().Call([&] { MoveWindow(Taskbar(), 0, 0, 200, 26, TRUE); });
    for (WPARAM notice : {WPARAM{0}, WPARAM{SETTINGCHANGE_START}, WPARAM{SETTINGCHANGE_END}}) {
        Send(Taskbar(), WM_SETTINGCHANGE, notice);
        EXPECT_EQ(ScreenRect(BarWindow()), (RECT{211, 0, 240, 26})) << notice;
    }
    Send(Taskbar(), WM_SETTINGCHANGE, SETTINGCHANGE_RESET);
    EXPECT_EQ(ScreenRect(BarWindow()), (RECT{171, 0, 200, 26}));
    EXPECT_EQ(TaskbarProbe::notices.size(), 4u) << "every notice reaches the taskbar";
}

TEST_F(TaskbarHookTest, ExitTreloPutsTheTaskbarsProcedureBack) {
    HWND taskbar = Taskbar();
    EXPECT_NE(device().Eval([&] { return GetWindowLongPtrW(taskbar, GWLP_WNDPROC); }),
              reinterpret_cast<LONG_PTR>(TaskbarProbe::Proc));
    Send(BarWindow(), WM_COMMAND, IDM_EXIT);
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(pid), 0u);
    EXPECT_EQ(device().Eval([&] { return GetWindowLongPtrW(taskbar, GWLP_WNDPROC); }),
              reinterpret_cast<LONG_PTR>(TaskbarProbe::Proc));
    // And the taskbar still answers through the whole chain.
    Send(taskbar, WM_SETTINGCHANGE, SETTINGCHANGE_RESET);
    EXPECT_EQ(TaskbarProbe::notices.size(), 1u);
}

// Two bars at once: a bar whose single-instance mutex could not be made
// runs beside the first, its procedure in front of the first bar's.
class TwoBarsTest : public DeviceTest {
protected:
    void StartTwoBars() {
        Boot({.registryText = kSavedSettings});
        shellProc = TaskbarProc();
        InstallBar();
        first = StartBar();
        device().RunUntilIdle();
        device().FailNext(Fault::CreateMutex);
        second = StartBar();
        device().RunUntilIdle();
    }
    LONG_PTR TaskbarProc() {
        HWND taskbar = Taskbar();
        return device().Eval([&] { return GetWindowLongPtrW(taskbar, GWLP_WNDPROC); });
    }
    HWND WindowOf(DWORD pid) { return ProgramGlobal<HWND>(pid, "barWindow"); }
    void ExitBar(DWORD pid) {
        Send(WindowOf(pid), WM_COMMAND, IDM_EXIT);
        device().RunUntilIdle();
        EXPECT_EQ(device().ExitCode(pid), 0u);
    }
    LONG_PTR shellProc = 0;
    DWORD first = 0, second = 0;
};

// Found by the random runs, seeds 31 and 229 (and 531, 590): the first bar
// ended and put the shell's procedure back over the second bar's, which then
// stayed at the old right end after a rotation. Seeds 425 and 681 hung once
// both had ended: the second had put back the first one's procedure.
TEST_F(TwoBarsTest, WhicheverBarEndsFirstTheOtherStillFollowsARotation) {
    for (bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first bar ends first" : "the second bar ends first");
        StartTwoBars();
        ASSERT_EQ(device().Processes(u"Trelo.exe").size(), 2u);
        DWORD ending = firstEndsFirst ? first : second;
        DWORD staying = firstEndsFirst ? second : first;
        ExitBar(ending);
        EXPECT_EQ(ProgramGlobal<LONG_PTR>(staying, "prevTaskbarProc"), shellProc)
            << "nothing passes through the ended bar";
        device().Rotate();
        device().RunUntilIdle();
        EXPECT_EQ(ScreenRect(WindowOf(staying)), (RECT{291, 0, 320, 26}));
        ExitBar(staying);
        EXPECT_EQ(TaskbarProc(), shellProc) << "the shell's own procedure is back";
    }
}

// A procedure another program put in front of the bar's stays where it is
// when the bar ends, and the taskbar keeps answering through it.
TEST_F(TaskbarHookTest, ABarEndingBehindAnotherProceduresLeavesThatOneInFront) {
    HWND taskbar = Taskbar();
    static WNDPROC behind = nullptr;
    static int seen = 0;
    seen = 0;
    struct Front {
        static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
            if (msg == WM_SETTINGCHANGE) seen++;
            return CallWindowProcW(behind, hwnd, msg, wp, lp);
        }
    };
    device().Call([&] {
        behind = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(taskbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Front::Proc)));
    });
    Send(BarWindow(), WM_COMMAND, IDM_EXIT);
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(pid), 0u);
    EXPECT_EQ(device().Eval([&] { return GetWindowLongPtrW(taskbar, GWLP_WNDPROC); }),
              reinterpret_cast<LONG_PTR>(Front::Proc));
    Send(taskbar, WM_SETTINGCHANGE, SETTINGCHANGE_RESET);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(TaskbarProbe::notices.size(), 1u) << "the notice went down the whole chain";
}

class MenuHookTest : public DeviceTest {
protected:
    HWND MenuWindow() { return device().FindWindow(u"MNU"); }
    POINT& PenUp(DWORD pid) { return ProgramGlobal<POINT>(pid, "menuPenUp"); }
};

TEST_F(MenuHookTest, APenUpInsideTheMenuIsRecordedAndKeptForTheNextMenu) {
    DWORD pid = BootWithBar();
    EXPECT_EQ(PenUp(pid).x, 0);
    StartBar();  // opens the menu
    device().RunUntilIdle();
    RECT menu = ScreenRect(MenuWindow());
    device().Tap(menu.left + 7, menu.top + 9);  // on "Settings"
    device().RunUntilIdle();
    EXPECT_EQ(MenuWindow(), nullptr);
    EXPECT_EQ(PenUp(pid).x, 7);
    EXPECT_EQ(PenUp(pid).y, 9);

    // A menu closed without the pen leaves the point as it was.
    StartBar();
    device().RunUntilIdle();
    ASSERT_NE(MenuWindow(), nullptr);
    StartBar();
    device().RunUntilIdle();
    EXPECT_EQ(MenuWindow(), nullptr);
    EXPECT_EQ(PenUp(pid).x, 7);
    EXPECT_EQ(PenUp(pid).y, 9);
}

TEST_F(MenuHookTest, TheMenuButtonShowsPressedWhileTheMenuIsOpen) {
    DWORD pid = BootWithBar();
    StartBar();
    device().RunUntilIdle();
    EXPECT_EQ(ProgramGlobal<int>(pid, "pressedSlot"), 1);
    EXPECT_EQ(ProgramGlobal<BOOL>(pid, "menuOpen"), TRUE);
    StartBar();
    device().RunUntilIdle();
    EXPECT_EQ(ProgramGlobal<int>(pid, "pressedSlot"), -1);
    EXPECT_EQ(ProgramGlobal<BOOL>(pid, "menuOpen"), FALSE);
}

// A menu window that lives on across menus, as some platforms keep it.
struct LastingMenuWindow {
    static inline int calls = 0;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_USER) calls++;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
};

TEST_F(MenuHookTest, HookingTheSameMenuWindowTwiceNeverLoops) {
    LastingMenuWindow::calls = 0;
    BootWithBar();
    HWND lasting = nullptr;
    device().Install(u"\\Windows\\menus.exe", ProgramImage::Function([&](HINSTANCE instance, LPWSTR, int) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = LastingMenuWindow::Proc;
        wc.hInstance = instance;
        wc.lpszClassName = u"MNU";
        RegisterClassW(&wc);
        lasting = CreateWindowExW(0, u"MNU", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        return 0;
    }));
    device().Start(u"\\Windows\\menus.exe");
    device().RunUntilIdle();
    Send(BarWindow(), WM_ENTERMENULOOP, TRUE);
    Send(BarWindow(), WM_ENTERMENULOOP, TRUE);
    Send(lasting, WM_USER);
    EXPECT_EQ(LastingMenuWindow::calls, 1);
}

}  // namespace

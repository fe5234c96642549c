// Popup menus: the "MNU" window, what its owner is told, choosing and
// dismissing, and hooking the menu window as the bar does.
#include <functional>
#include <string>
#include <vector>

#include "test_programs.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

constexpr int kItemHeight = 30;  // of the owner-drawn items, as the owner measures them
constexpr int kItemWidth = 100;
constexpr POINT kMenuAt{20, 60};

std::vector<std::string>* menuLog = nullptr;
WNDPROC prevMenuProc = nullptr;

LRESULT CALLBACK MenuHook(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONUP)
        menuLog->push_back("hook: pen up at " + std::to_string(GET_X_LPARAM(l)) + "," +
                           std::to_string(GET_Y_LPARAM(l)));
    return CallWindowProcW(prevMenuProc, h, m, w, l);
}

// An owner that opens a menu of two owner-drawn items (101, 102), a
// separator and a text item (103) when it gets WM_APP with the flags.
class MenuTest : public PlatformTest {
protected:
    void SetUp() override {
        Boot();
        menuLog = &log;
        TestProgram& p = Program(u"Owner");
        p.started = [](HWND h) { SetTimer(h, 1, 100, nullptr); };
        p.handler = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            switch (m) {
                case WM_APP: {
                    HMENU menu = CreatePopupMenu();
                    AppendMenuW(menu, MF_OWNERDRAW, 101, nullptr);
                    AppendMenuW(menu, MF_OWNERDRAW, 102, nullptr);
                    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                    AppendMenuW(menu, MF_STRING, 103, u"Three");
                    shown = menu;
                    BOOL r = TrackPopupMenuEx(menu, static_cast<UINT>(w), kMenuAt.x, kMenuAt.y, h, nullptr);
                    log.push_back("returned " + std::to_string(r));
                    DestroyMenu(menu);
                    return 0;
                }
                case WM_ENTERMENULOOP:
                    log.push_back("enter");
                    if (hook) {
                        HWND menuWindow = FindWindowW(u"MNU", nullptr);
                        prevMenuProc = reinterpret_cast<WNDPROC>(
                            SetWindowLongPtrW(menuWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MenuHook)));
                    }
                    return 0;
                case WM_INITMENUPOPUP:
                    log.push_back(reinterpret_cast<HMENU>(w) == shown ? "init" : "init of another menu");
                    return 0;
                case WM_MEASUREITEM: {
                    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
                    log.push_back("measure " + std::to_string(mis->itemID));
                    mis->itemWidth = kItemWidth;
                    mis->itemHeight = kItemHeight;
                    return TRUE;
                }
                case WM_EXITMENULOOP:
                    log.push_back("exit");
                    return 0;
                case WM_COMMAND:
                    log.push_back("command " + std::to_string(LOWORD(w)));
                    return 0;
                case WM_TIMER:
                    ++ticks;
                    return 0;
            }
            return DefWindowProcW(h, m, w, l);
        };
        Launch(p);
        owner = &p;
    }
    void TearDown() override {
        menuLog = nullptr;
        PlatformTest::TearDown();
    }

    // Opens the menu and returns its window.
    HWND Open(UINT flags) {
        Post(owner->hwnd, WM_APP, flags);
        device().RunUntilIdle();
        return device().Eval([] { return FindWindowW(u"MNU", nullptr); });
    }
    // The screen point in the middle of an owner-drawn item.
    POINT ItemCenter(HWND menuWindow, int index) {
        RECT r = ScreenRect(menuWindow);
        return {r.left + kItemWidth / 2, r.top + index * kItemHeight + kItemHeight / 2};
    }

    TestProgram* owner = nullptr;
    HMENU shown = nullptr;
    bool hook = false;
    int ticks = 0;
};

TEST_F(MenuTest, AnOpenMenuIsAnMNUWindowAndItsOwnerIsToldFirst) {
    HWND menuWindow = Open(0);
    ASSERT_NE(menuWindow, nullptr);
    EXPECT_THAT(log, ElementsAre("enter", "init", "measure 101", "measure 102"));
    auto info = device().Describe(menuWindow);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->visible);
    EXPECT_EQ(info->depth, 0);
    EXPECT_EQ(info->rect.left, kMenuAt.x);
    EXPECT_EQ(info->rect.top, kMenuAt.y);
    EXPECT_GE(info->rect.bottom - info->rect.top, 2 * kItemHeight);
    EXPECT_EQ(device().Eval([&] { return GetWindow(menuWindow, GW_OWNER); }), owner->hwnd);
    EXPECT_EQ(device().Foreground(), owner->hwnd);  // the menu does not take the foreground
}

TEST_F(MenuTest, TappingAnItemChoosesIt) {
    struct Case {
        UINT flags;
        std::vector<std::string> after;
    } cases[] = {
        {0, {"exit", "returned 1", "command 102"}},
        {TPM_RETURNCMD, {"exit", "returned 102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        HWND menuWindow = Open(c.flags);
        ASSERT_NE(menuWindow, nullptr);
        log.clear();
        POINT pt = ItemCenter(menuWindow, 1);
        device().Tap(pt.x, pt.y);
        device().RunUntilIdle();
        EXPECT_EQ(log, c.after);
        EXPECT_EQ(device().Eval([] { return FindWindowW(u"MNU", nullptr); }), nullptr);
    }
}

TEST_F(MenuTest, AMenuClosesWithoutAChoice) {
    struct Case {
        const char* what;
        std::function<void(HWND)> close;
    } cases[] = {
        {"a tap outside it", [&](HWND) { device().Tap(200, 300); }},
        {"a tap on the separator, then outside",
         [&](HWND m) {
             RECT r = ScreenRect(m);
             device().Tap(r.left + kItemWidth / 2, r.top + 2 * kItemHeight + 3);
             device().RunUntilIdle();
             EXPECT_TRUE(device().Describe(m));  // still open
             device().Tap(200, 300);
         }},
        {"WM_CLOSE from another program", [&](HWND m) { Send(m, WM_CLOSE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND menuWindow = Open(TPM_RETURNCMD);
        ASSERT_NE(menuWindow, nullptr);
        log.clear();
        c.close(menuWindow);
        device().RunUntilIdle();
        EXPECT_THAT(log, ElementsAre("exit", "returned 0"));
        EXPECT_FALSE(device().Describe(menuWindow));
    }
}

TEST_F(MenuTest, TheOwnersTimersTickWhileTheMenuIsOpen) {
    HWND menuWindow = Open(0);
    ticks = 0;
    device().RunFor(1000);
    EXPECT_EQ(ticks, 10);
    EXPECT_TRUE(device().Describe(menuWindow));
    EXPECT_THAT(log, ElementsAre("enter", "init", "measure 101", "measure 102"));
}

TEST_F(MenuTest, AHookOnTheMenuWindowSeesThePenBeforeTheChoice) {
    hook = true;
    HWND menuWindow = Open(0);
    ASSERT_NE(menuWindow, nullptr);
    EXPECT_EQ(device().Eval([&] { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(menuWindow, GWLP_WNDPROC)); }),
              MenuHook);
    log.clear();
    POINT pt = ItemCenter(menuWindow, 0);
    RECT r = ScreenRect(menuWindow);
    device().Tap(pt.x, pt.y);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("hook: pen up at " + std::to_string(pt.x - r.left) + "," +
                                     std::to_string(pt.y - r.top),
                                 "exit", "returned 1", "command 101"));
}

TEST_F(MenuTest, OnlyOneMenuAtATime) {
    HWND menuWindow = Open(TPM_RETURNCMD);
    ASSERT_NE(menuWindow, nullptr);
    log.clear();
    // A second request while the first is open (handled by the modal loop) fails.
    Post(owner->hwnd, WM_APP, TPM_RETURNCMD);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("returned 0"));
    EXPECT_TRUE(device().Describe(menuWindow));
}

}  // namespace
}  // namespace sim::testing

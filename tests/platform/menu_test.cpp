// Popup menus: the "MNU" window, what its owner is told, choosing and
// dismissing, and hooking the menu window as the bar does.
#include <algorithm>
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

// --- submenus, check marks and menus taller than the screen ----------------------------

// An owner that opens the text menu `build` makes when it gets WM_APP, and
// logs what it is told and what it got back.
class TextMenuTest : public PlatformTest {
protected:
    void Start(DeviceConfig config = {}) {
        Boot(config);
        TestProgram& p = Program(u"Owner");
        p.handler = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            switch (m) {
                case WM_APP: {
                    menu = build();
                    BOOL r = TrackPopupMenuEx(menu, TPM_RETURNCMD, at.x, at.y, h, nullptr);
                    log.push_back("returned " + std::to_string(r));
                    DestroyMenu(menu);
                    return 0;
                }
                case WM_INITMENUPOPUP:
                    log.push_back(reinterpret_cast<HMENU>(w) == menu ? "init"
                                                                      : "init submenu of item " + std::to_string(LOWORD(l)));
                    return 0;
            }
            return DefWindowProcW(h, m, w, l);
        };
        Launch(p);
        owner = &p;
    }
    // The menu windows open, the first one first.
    std::vector<HWND> MenuWindows() {
        return device().Eval([] {
            std::vector<HWND> found;
            for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
                WCHAR cls[8] = {0};
                GetClassNameW(h, cls, 8);
                if (lstrcmpW(cls, u"MNU") == 0) found.insert(found.begin(), h);
            }
            return found;
        });
    }
    // The height of a text item, as the menu measures it.
    int ItemHeight(const char16_t* text) {
        return device().Eval([text] {
            HDC dc = GetDC(nullptr);
            SIZE size{};
            GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
            int dpi = GetDeviceCaps(dc, LOGPIXELSY);
            ReleaseDC(nullptr, dc);
            return std::max<int>(size.cy + (dpi * 6 + 48) / 96, (dpi * 20 + 48) / 96);
        });
    }
    void TapAt(HWND window, int y) {
        RECT r = ScreenRect(window);
        device().Tap((r.left + r.right) / 2, r.top + y);
        device().RunUntilIdle();
    }

    std::function<HMENU()> build;
    HMENU menu = nullptr;
    POINT at{10, 40};
    TestProgram* owner = nullptr;
};

TEST_F(TextMenuTest, AnItemWithASubmenuOpensItBesideItAndItsItemsAreChosenLikeAnyOther) {
    Start();
    HMENU sub = nullptr;
    build = [&] {
        HMENU m = CreatePopupMenu();
        sub = CreatePopupMenu();
        AppendMenuW(sub, MF_STRING, 301, u"a.txt");
        AppendMenuW(sub, MF_STRING, 302, u"b.txt");
        AppendMenuW(m, MF_STRING, 201, u"Open");
        AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Recent");
        AppendMenuW(m, MF_STRING, 203, u"Exit");
        return m;
    };
    Post(owner->hwnd, WM_APP);
    device().RunUntilIdle();
    ASSERT_EQ(MenuWindows().size(), 1u);
    EXPECT_EQ(device().Eval([&] { return GetSubMenu(menu, 1); }), sub);
    EXPECT_EQ(device().Eval([&] { return GetMenuItemID(menu, 1); }), static_cast<UINT>(-1));
    EXPECT_EQ(device().Eval([&] { return GetSubMenu(menu, 0); }), nullptr);
    int h = ItemHeight(u"Recent");
    HWND first = MenuWindows()[0];
    TapAt(first, 1 + h + h / 2);  // "Recent" opens its submenu and chooses nothing
    std::vector<HWND> windows = MenuWindows();
    ASSERT_EQ(windows.size(), 2u);
    RECT outer = ScreenRect(first), inner = ScreenRect(windows[1]);
    EXPECT_EQ(inner.left, outer.right - 1);  // beside the item, level with it
    EXPECT_EQ(inner.top, outer.top + h);
    EXPECT_THAT(log, ElementsAre("init", "init submenu of item 1"));
    TapAt(windows[1], 1 + h + h / 2);  // "b.txt"
    EXPECT_THAT(log, ElementsAre("init", "init submenu of item 1", "returned 302"));
    EXPECT_TRUE(MenuWindows().empty());
    // Destroying a menu destroys its submenus.
    EXPECT_FALSE(device().Eval([&] { return IsMenu(sub); }));
}

TEST_F(TextMenuTest, ATapInTheOuterMenuClosesTheSubmenuAndOutsideClosesBoth) {
    Start();
    build = [&] {
        HMENU m = CreatePopupMenu();
        HMENU sub = CreatePopupMenu();
        AppendMenuW(sub, MF_STRING, 301, u"Inner");
        AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
        AppendMenuW(m, MF_STRING, 202, u"Plain");
        return m;
    };
    Post(owner->hwnd, WM_APP);
    device().RunUntilIdle();
    int h = ItemHeight(u"More");
    HWND first = MenuWindows()[0];
    TapAt(first, 1 + h / 2);
    ASSERT_EQ(MenuWindows().size(), 2u);
    TapAt(first, 1 + h / 2);  // again: it stays open
    EXPECT_EQ(MenuWindows().size(), 2u);
    TapAt(first, 1 + h + h / 2);  // "Plain" closes the submenu and is chosen
    EXPECT_THAT(log, ElementsAre("init", "init submenu of item 0", "returned 202"));
    log.clear();
    Post(owner->hwnd, WM_APP);
    device().RunUntilIdle();
    TapAt(MenuWindows()[0], 1 + h / 2);
    device().Tap(230, 310);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("init", "init submenu of item 0", "returned 0"));
    EXPECT_TRUE(MenuWindows().empty());
}

// CheckMenuItem answers the state it replaces (-1 for no such item);
// CheckMenuRadioItem checks one item of a range as a radio item and clears
// the others; a checked item shows its mark at its left.
TEST_F(TextMenuTest, CheckMarksAndRadioItems) {
    Start();
    struct Seen {
        DWORD check1, check1Again, uncheck1, missing, byPosition;
        BOOL radio, radioOutside, radioInSubmenu;
        DWORD subChecked, subCleared;
        UINT state[5];
    } seen{};
    build = [&] {
        HMENU m = CreatePopupMenu();
        for (UINT id = 401; id <= 405; ++id) AppendMenuW(m, MF_STRING, id, u"Choice");
        seen.check1 = CheckMenuItem(m, 401, MF_CHECKED);
        seen.check1Again = CheckMenuItem(m, 401, MF_CHECKED);
        seen.uncheck1 = CheckMenuItem(m, 401, MF_UNCHECKED);
        seen.missing = CheckMenuItem(m, 499, MF_CHECKED);
        seen.byPosition = CheckMenuItem(m, 4, MF_BYPOSITION | MF_CHECKED);  // 405
        CheckMenuItem(m, 402, MF_CHECKED);
        seen.radio = CheckMenuRadioItem(m, 402, 404, 403, MF_BYCOMMAND);
        seen.radioOutside = CheckMenuRadioItem(m, 402, 403, 405, MF_BYCOMMAND);
        // By command, a group in a submenu is found from the menu above it.
        HMENU sub = CreatePopupMenu();
        for (UINT id = 501; id <= 503; ++id) AppendMenuW(sub, MF_STRING, id, u"Sub");
        CheckMenuItem(sub, 501, MF_CHECKED);
        HMENU outer = CreatePopupMenu();
        AppendMenuW(outer, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
        seen.radioInSubmenu = CheckMenuRadioItem(outer, 501, 503, 503, MF_BYCOMMAND);
        seen.subChecked = CheckMenuItem(sub, 503, MF_CHECKED);   // answers the state it had
        seen.subCleared = CheckMenuItem(sub, 501, MF_UNCHECKED);
        DestroyMenu(outer);
        return m;
    };
    Post(owner->hwnd, WM_APP);
    device().RunUntilIdle();
    EXPECT_EQ(seen.check1, static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(seen.check1Again, static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(seen.uncheck1, static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(seen.missing, static_cast<DWORD>(-1));
    EXPECT_EQ(seen.byPosition, static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_TRUE(seen.radio);
    EXPECT_FALSE(seen.radioOutside);  // the item to check lies outside the range
    EXPECT_TRUE(seen.radioInSubmenu);
    EXPECT_EQ(seen.subChecked, static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(seen.subCleared, static_cast<DWORD>(MF_UNCHECKED));
    // Marks where items are checked: 403 (the radio item) and 405; none on 401, 402, 404.
    HWND window = MenuWindows()[0];
    RECT r = ScreenRect(window);
    int h = ItemHeight(u"Choice");
    COLORREF text = device().Eval([] { return GetSysColor(COLOR_MENUTEXT); });
    uint32_t ink = (GetRValue(text) << 16) | (GetGValue(text) << 8) | GetBValue(text);
    std::vector<int> marks;
    for (int item = 0; item < 5; ++item) {
        int count = 0;
        for (int y = r.top + 1 + item * h; y < r.top + 1 + (item + 1) * h; ++y)
            for (int x = r.left + 1; x < r.left + 13; ++x) count += (device().ScreenPixel(x, y) & 0xFFFFFF) == ink;
        marks.push_back(count > 0);
    }
    EXPECT_EQ(marks, (std::vector<int>{0, 0, 1, 0, 1}));
    device().Tap(230, 310);
    device().RunUntilIdle();
}

// "If a menu is taller than the height of the display area, Windows CE adds
// scrolling arrows so the user can scroll the menu up and down": the menu
// fills the screen's height, its up arrow grey at first; each tap on an
// arrow scrolls one item, highlights nothing and chooses nothing; the last
// item can be reached and chosen.
TEST_F(TextMenuTest, AMenuTallerThanTheScreenScrollsBetweenArrows) {
    for (int side : {160, 320}) {
        SCOPED_TRACE(side);
        DeviceConfig config;
        config.width = side == 160 ? 160 : 240;
        config.height = side;
        log.clear();
        Start(config);
        build = [] {
            HMENU m = CreatePopupMenu();
            for (int i = 0; i < 30; ++i) {
                WCHAR text[16];
                wsprintfW(text, u"Task %d", i);
                AppendMenuW(m, MF_STRING, 500 + i, text);
            }
            return m;
        };
        Post(owner->hwnd, WM_APP);
        device().RunUntilIdle();
        ASSERT_EQ(MenuWindows().size(), 1u);
        HWND window = MenuWindows()[0];
        RECT r = ScreenRect(window);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.bottom, side);
        int h = ItemHeight(u"Task 0");
        int arrow = 12;
        int shown = (side - 2 - 2 * arrow) / h;
        // The first item lies just below the up arrow; a tap on the up arrow does nothing yet.
        TapAt(window, 1 + arrow / 2);
        TapAt(window, 1 + arrow + h / 2);
        EXPECT_THAT(log, ElementsAre("init", "returned 500"));
        log.clear();
        Post(owner->hwnd, WM_APP);
        device().RunUntilIdle();
        window = MenuWindows()[0];
        // Down to the end: 30 - shown taps bring the last item in; more do nothing.
        for (int i = 0; i < 30 - shown + 3; ++i) TapAt(window, side - 1 - arrow / 2);
        EXPECT_EQ(MenuWindows().size(), 1u);  // scrolling chose nothing
        TapAt(window, 1 + arrow + (shown - 1) * h + h / 2);
        EXPECT_THAT(log, ElementsAre("init", "returned 529"));
        // Back up one: the item under the same place is the one before.
        log.clear();
        Post(owner->hwnd, WM_APP);
        device().RunUntilIdle();
        window = MenuWindows()[0];
        TapAt(window, side - 1 - arrow / 2);
        TapAt(window, side - 1 - arrow / 2);
        TapAt(window, 1 + arrow / 2);
        TapAt(window, 1 + arrow + h / 2);
        EXPECT_THAT(log, ElementsAre("init", "returned 501"));
    }
}

}  // namespace
}  // namespace sim::testing

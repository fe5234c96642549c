// Windows: creation, the window tree and Z-order, finding and naming
// windows, destruction, geometry, showing, the foreground, subclassing and
// DefWindowProcW.
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "kernel/device_state.h"
#include "test_programs.h"
#include "wm/window_manager.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

class WindowTest : public PlatformTest {
protected:
    void SetUp() override { Boot(); }

    // Top-level windows from the top, as GetWindow walks them, by title (class when untitled).
    std::vector<std::string> ZOrder() {
        auto handles = device().Eval([] {
            std::vector<HWND> v;
            for (HWND h = GetWindow(nullptr, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) v.push_back(h);
            return v;
        });
        std::vector<std::string> names;
        for (HWND h : handles) names.push_back(Name(h));
        return names;
    }

    std::string Name(HWND h) {
        auto info = device().Describe(h);
        if (!info) return "?";
        return Narrow(info->title.empty() ? info->className : info->title);
    }
};

// --- creation -------------------------------------------------------------------

CREATESTRUCTW seenCreate;
std::u16string seenName, seenClass;
bool seenIsWindow = false;
bool createReturned = false;
LRESULT createResult = 0;
std::vector<std::string>* destroyLog = nullptr;

LRESULT CALLBACK CreateProbe(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        seenCreate = *reinterpret_cast<CREATESTRUCTW*>(lp);
        seenName = seenCreate.lpszName;
        seenClass = seenCreate.lpszClass;
        seenIsWindow = IsWindow(hwnd) && !createReturned;
        return createResult;
    }
    if (msg == WM_DESTROY && destroyLog) destroyLog->push_back("destroy");
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(WindowTest, CreateSendsWmCreateWithTheCreationDetails) {
    int param = 0;
    device().Call([&] {
        Handler plain;
        HWND parent = MakeWindow(&plain, u"Parent", u"Parent", WS_VISIBLE, {0, 26, 240, 294});
        WNDCLASSW wc{};
        wc.lpfnWndProc = CreateProbe;
        wc.lpszClassName = u"Probe";
        ASSERT_NE(RegisterClassW(&wc), 0);
        createReturned = false;
        HWND hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, u"Probe", u"Probing", WS_VISIBLE, 1, 2, 30, 40, parent,
                                    reinterpret_cast<HMENU>(7), nullptr, &param);
        createReturned = true;
        ASSERT_NE(hwnd, nullptr);
        EXPECT_TRUE(seenIsWindow);  // the window exists while it handles WM_CREATE
        EXPECT_EQ(seenCreate.lpCreateParams, &param);
        EXPECT_EQ(seenCreate.hwndParent, parent);
        EXPECT_EQ(seenCreate.hMenu, reinterpret_cast<HMENU>(7));
        EXPECT_EQ(seenCreate.x, 1);
        EXPECT_EQ(seenCreate.y, 2);
        EXPECT_EQ(seenCreate.cx, 30);
        EXPECT_EQ(seenCreate.cy, 40);
        EXPECT_TRUE(seenCreate.style & WS_VISIBLE);
        EXPECT_EQ(seenCreate.dwExStyle, static_cast<DWORD>(WS_EX_CLIENTEDGE));
        EXPECT_EQ(Text(seenName), "Probing");
        EXPECT_EQ(Text(seenClass), "Probe");
        EXPECT_EQ(GetWindowLongW(hwnd, GWL_ID), 7);
    });
}

TEST_F(WindowTest, AWindowRefusingWmCreateIsNotCreated) {
    std::vector<std::string> events;
    destroyLog = &events;
    createResult = -1;
    device().Call([&] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = CreateProbe;
        wc.lpszClassName = u"Refuser";
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(0, u"Refuser", u"No", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                    nullptr);
        EXPECT_EQ(hwnd, nullptr);
        EXPECT_EQ(FindWindowW(u"Refuser", nullptr), nullptr);
    });
    createResult = 0;
    destroyLog = nullptr;
    EXPECT_THAT(events, ElementsAre("destroy"));
    for (const WindowInfo& w : device().Windows()) EXPECT_NE(Text(w.className), "Refuser");
}

TEST_F(WindowTest, AParentMakesAChildUnlessTheWindowIsAPopup) {
    device().Call([&] {
        Handler plain;
        HWND parent = MakeWindow(&plain, u"Parent", u"Parent", WS_VISIBLE, {0, 26, 240, 294});
        HWND child = MakeWindow(&plain, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 10, 10}, parent);
        HWND popup = MakeWindow(&plain, u"Pop", u"Pop", WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, parent);

        EXPECT_EQ(GetWindow(parent, GW_CHILD), child);
        EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr);  // the popup is no child
        EXPECT_EQ(GetParent(child), parent);
        EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);

        EXPECT_EQ(GetWindow(popup, GW_OWNER), parent);
        EXPECT_FALSE(GetWindowLongW(popup, GWL_STYLE) & WS_CHILD);
        EXPECT_EQ(FindWindowW(u"Pop", nullptr), popup);  // a top-level window
        EXPECT_EQ(FindWindowW(u"Kid", nullptr), nullptr);
    });
}

TEST_F(WindowTest, ChildrenAreWalkedInTheOrderTheyWereCreated) {
    device().Call([&] {
        Handler plain;
        HWND parent = MakeWindow(&plain, u"Parent", u"Parent", WS_VISIBLE, {0, 26, 240, 294});
        std::vector<HWND> made;
        for (int i = 0; i < 3; ++i) made.push_back(MakeWindow(&plain, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 10, 10}, parent));
        std::vector<HWND> walked;
        for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) walked.push_back(h);
        EXPECT_EQ(walked, made);
        EXPECT_EQ(GetWindow(made[2], GW_HWNDPREV), made[1]);
        EXPECT_EQ(GetWindow(made[1], GW_HWNDFIRST), made[0]);
        EXPECT_EQ(GetWindow(made[0], GW_HWNDLAST), made[2]);
        EXPECT_EQ(GetWindow(made[0], GW_CHILD), nullptr);
    });
}

// --- Z-order and the foreground ----------------------------------------------------

TEST_F(WindowTest, NewAndActivatedWindowsGoOnTopAndTopmostOnesStayAbove) {
    EXPECT_THAT(ZOrder(), ElementsAre("HHTaskBar", "Desktop"));
    EXPECT_EQ(Name(device().Foreground()), "Desktop");

    TestProgram& a = Program(u"A");
    TestProgram& b = Program(u"B");
    TestProgram& top = Program(u"Top");
    top.exStyle = WS_EX_TOPMOST;
    Launch(a);
    Launch(b);
    EXPECT_THAT(ZOrder(), ElementsAre("HHTaskBar", "B", "A", "Desktop"));
    EXPECT_EQ(device().Foreground(), b.hwnd);

    device().Call([&] { EXPECT_TRUE(SetForegroundWindow(a.hwnd)); });
    EXPECT_THAT(ZOrder(), ElementsAre("HHTaskBar", "A", "B", "Desktop"));
    EXPECT_EQ(device().Eval([] { return GetForegroundWindow(); }), a.hwnd);

    Launch(top);
    EXPECT_THAT(ZOrder(), ElementsAre("Top", "HHTaskBar", "A", "B", "Desktop"));
    device().Call([&] { SetForegroundWindow(b.hwnd); });
    EXPECT_THAT(ZOrder(), ElementsAre("Top", "HHTaskBar", "B", "A", "Desktop"));
    EXPECT_EQ(device().Eval([] { return GetWindow(nullptr, GW_CHILD); }), top.hwnd);
    EXPECT_EQ(device().Foreground(), b.hwnd);
}

TEST_F(WindowTest, SetForegroundWindowOfAChildActivatesItsTopLevelWindow) {
    TestProgram& a = Program(u"A");
    TestProgram& b = Program(u"B");
    Handler plain;
    HWND child = nullptr;
    a.started = [&](HWND h) { child = MakeWindow(&plain, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 10, 10}, h); };
    Launch(a);
    Launch(b);
    device().Call([&] {
        EXPECT_TRUE(SetForegroundWindow(child));
        EXPECT_EQ(GetForegroundWindow(), a.hwnd);
        // The active window is each thread's own: this one has none.
        EXPECT_EQ(GetActiveWindow(), nullptr);
        EXPECT_EQ(SetActiveWindow(b.hwnd), nullptr);
        EXPECT_EQ(GetActiveWindow(), nullptr);
        EXPECT_EQ(GetForegroundWindow(), a.hwnd);
    });
}

// Windows CE has no minimised state: a minimised window is placed behind the
// desktop and stays visible, and the next window in the Z-order is activated.
TEST_F(WindowTest, MinimisingPutsTheWindowBehindTheDesktopStillVisibleAndPassesTheForegroundOn) {
    TestProgram& a = Program(u"A");
    TestProgram& b = Program(u"B");
    Launch(a);
    Launch(b);
    HWND desktop = device().FindWindow(u"DesktopExplorerWindow");

    struct Step {
        TestProgram* program;
        HWND foregroundAfter;
        std::vector<std::string> zOrderAfter;
    } steps[] = {
        {&b, a.hwnd, {"HHTaskBar", "A", "Desktop", "B"}},
        {&a, desktop, {"HHTaskBar", "Desktop", "B", "A"}},
    };
    for (const Step& s : steps) {
        device().RecordMessages(s.program->hwnd);
        EXPECT_TRUE(device().Eval([&] { return ShowWindow(s.program->hwnd, SW_MINIMIZE); }));  // was visible
        EXPECT_TRUE(device().Eval([&] { return IsWindowVisible(s.program->hwnd); }));
        EXPECT_EQ(device().Foreground(), s.foregroundAfter);
        EXPECT_EQ(ZOrder(), s.zOrderAfter);
        // It hears only of its new place (no WM_SHOWWINDOW: its visibility is unchanged).
        std::vector<MessageRecord> seen = device().Messages(s.program->hwnd);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().message, WM_WINDOWPOSCHANGED);
        for (const MessageRecord& m : seen) EXPECT_NE(m.message, static_cast<UINT>(WM_SHOWWINDOW));
    }
    // Shown again, or brought forward as another program does it, it comes to the front.
    device().Call([&] { ShowWindow(b.hwnd, SW_SHOWNORMAL); });
    EXPECT_EQ(device().Foreground(), b.hwnd);
    EXPECT_EQ(ZOrder(), (std::vector<std::string>{"HHTaskBar", "B", "Desktop", "A"}));
    device().Call([&] { SetForegroundWindow(a.hwnd); });
    EXPECT_EQ(ZOrder(), (std::vector<std::string>{"HHTaskBar", "A", "B", "Desktop"}));
    // A window in the background is minimised without touching the foreground.
    device().Call([&] { ShowWindow(b.hwnd, SW_MINIMIZE); });
    EXPECT_EQ(device().Foreground(), a.hwnd);
    EXPECT_EQ(ZOrder(), (std::vector<std::string>{"HHTaskBar", "A", "Desktop", "B"}));
}

// Showing a child keeps its place among its siblings; only SetWindowPos,
// BringWindowToTop and activation move a window in the Z-order.
TEST_F(WindowTest, ShowingAChildKeepsItsPlaceInTheZOrder) {
    std::vector<std::vector<std::string>> orders;
    device().Call([&] {
        Handler plain;
        HWND parent = MakeWindow(&plain, u"Parent", u"Parent", WS_VISIBLE, {0, 26, 240, 294});
        HWND a = MakeWindow(&plain, u"Kid", u"A", WS_CHILD | WS_VISIBLE, {0, 0, 50, 50}, parent);
        HWND b = MakeWindow(&plain, u"Kid", u"B", WS_CHILD, {0, 0, 50, 50}, parent);
        HWND c = MakeWindow(&plain, u"Kid", u"C", WS_CHILD | WS_VISIBLE, {0, 0, 50, 50}, parent);
        auto order = [&] {
            std::vector<std::string> names;
            for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
                names.push_back(h == a ? "A" : h == b ? "B" : "C");
            orders.push_back(names);
        };
        order();
        for (int show : {SW_SHOW, SW_SHOWNORMAL, SW_SHOWNA, SW_HIDE, SW_SHOWNOACTIVATE}) ShowWindow(b, show);
        ShowWindow(c, SW_SHOW);
        order();
        BringWindowToTop(c);
        order();
        SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        order();
        SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ShowWindow(a, SW_SHOW);
        order();
        DestroyWindow(parent);
    });
    EXPECT_EQ(orders, (std::vector<std::vector<std::string>>{
                          {"A", "B", "C"}, {"A", "B", "C"}, {"C", "A", "B"}, {"A", "C", "B"}, {"C", "B", "A"}}));
}

// WM_SHOWWINDOW comes before a window is shown or hidden: after a window
// made visible is created, and from ShowWindow when its visibility changes
// (lParam 0), never from SetWindowPos and never when nothing changes.
TEST_F(WindowTest, WmShowWindowComesBeforeAWindowIsShownOrHidden) {
    struct Seen {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    Handler spy = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SHOWWINDOW) seen.push_back({m, w, l});
        if (m == WM_WINDOWPOSCHANGED) seen.push_back({m, 0, 0});
        return DefWindowProcW(h, m, w, l);
    };
    const Seen shown{WM_SHOWWINDOW, TRUE, 0}, hidden{WM_SHOWWINDOW, FALSE, 0}, moved{WM_WINDOWPOSCHANGED, 0, 0};
    std::vector<std::vector<Seen>> steps;
    device().Call([&] {
        Handler plain;
        HWND parent = MakeWindow(&plain, u"Parent", u"Parent", WS_VISIBLE, {0, 26, 240, 294});
        auto step = [&](const std::function<void()>& act) {
            seen.clear();
            act();
            steps.push_back(seen);
        };
        HWND top = nullptr, child = nullptr;
        step([&] { top = MakeWindow(&spy, u"Spied", u"Top", WS_VISIBLE, {0, 26, 240, 294}); });
        step([&] { child = MakeWindow(&spy, u"Spied", u"Child", WS_CHILD | WS_VISIBLE, {0, 0, 50, 50}, parent); });
        step([&] { ShowWindow(top, SW_HIDE); });
        step([&] { ShowWindow(top, SW_HIDE); });  // already hidden
        step([&] { ShowWindow(top, SW_SHOWNORMAL); });
        step([&] { ShowWindow(top, SW_MINIMIZE); });  // stays visible
        step([&] { ShowWindow(child, SW_HIDE); });
        step([&] { ShowWindow(child, SW_SHOWNA); });
        step([&] { SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW); });
        step([&] { SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW); });
        DestroyWindow(top);
        DestroyWindow(parent);
    });
    EXPECT_EQ(steps, (std::vector<std::vector<Seen>>{
                         {shown, moved}, {shown, moved}, {hidden, moved}, {}, {shown, moved}, {moved},
                         {hidden, moved}, {shown, moved}, {moved}, {moved}}));
}

// The focus in a child that is destroyed goes to the child's parent, which
// hears of it before the child hears of its end.
TEST_F(WindowTest, DestroyingTheFocusedChildGivesTheFocusToItsParent) {
    std::vector<std::string> log;
    auto spy = [&log](const std::string& name) {
        return Handler([&log, name](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_SETFOCUS) log.push_back(name + " gets the focus");
            if (m == WM_KILLFOCUS) log.push_back(name + " loses the focus");
            if (m == WM_DESTROY) log.push_back(name + " destroyed");
            return DefWindowProcW(h, m, w, l);
        });
    };
    Handler top = spy("top"), panel = spy("panel"), field = spy("field"), other = spy("other");
    struct Result {
        HWND focusAfter;
        std::vector<std::string> log;
    };
    std::vector<Result> results;
    HWND hTop = nullptr, hPanel = nullptr, hField = nullptr, hOther = nullptr;
    device().Call([&] {
        hTop = MakeWindow(&top, u"Spied", u"Top", WS_VISIBLE, {0, 26, 240, 294});
        hPanel = MakeWindow(&panel, u"Spied", u"Panel", WS_CHILD | WS_VISIBLE, {0, 0, 200, 100}, hTop);
        hField = MakeWindow(&field, u"Spied", u"Field", WS_CHILD | WS_VISIBLE, {0, 0, 50, 20}, hPanel);
        hOther = MakeWindow(&other, u"Spied", u"Other", WS_CHILD | WS_VISIBLE, {0, 120, 50, 140}, hTop);
        // Destroying a window without the focus leaves the focus alone.
        SetFocus(hField);
        log.clear();
        DestroyWindow(hOther);
        results.push_back({GetFocus(), log});
        // A focus inside a child that goes moves to that child's parent.
        log.clear();
        DestroyWindow(hPanel);
        results.push_back({GetFocus(), log});
        DestroyWindow(hTop);
    });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].focusAfter, hField);
    EXPECT_EQ(results[0].log, (std::vector<std::string>{"other destroyed"}));
    EXPECT_EQ(results[1].focusAfter, hTop);
    EXPECT_EQ(results[1].log, (std::vector<std::string>{"field loses the focus", "top gets the focus",
                                                        "panel destroyed", "field destroyed"}));
}

TEST_F(WindowTest, WhenAProgramEndsItsWindowsGoAndTheForegroundPassesOn) {
    TestProgram& a = Program(u"A");
    TestProgram& b = Program(u"B");
    Launch(a);
    Launch(b);
    Post(b.hwnd, WM_CLOSE);
    device().RunUntilIdle();
    EXPECT_FALSE(device().IsRunning(b.pid));
    EXPECT_FALSE(device().Describe(b.hwnd));
    EXPECT_EQ(device().Foreground(), a.hwnd);
    EXPECT_THAT(ZOrder(), ElementsAre("HHTaskBar", "A", "Desktop"));
}

// A device runs for weeks: what destroyed windows and ended programs held
// is given back, so that neither memory nor the cost of finding a window
// grows with the windows made before; and a handle kept after its window
// went never names a newer window (handles are not reused).
TEST_F(WindowTest, DestroyedWindowsAndEndedProgramsGiveBackWhatTheyHeld) {
    auto& wm = *device().State().wm;
    device().Install(u"\\Windows\\churn.exe", ProgramImage::Function([](HINSTANCE instance, LPWSTR, int) {
                         WNDCLASSW wc{};
                         wc.lpfnWndProc = DefWindowProcW;
                         wc.hInstance = instance;
                         wc.lpszClassName = u"Churn";
                         if (!RegisterClassW(&wc)) return 1;
                         for (int i = 0; i < 200; ++i) {
                             HWND top = CreateWindowExW(0, u"Churn", u"top", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, instance, nullptr);
                             CreateWindowExW(0, u"Churn", u"child", WS_CHILD, 0, 0, 5, 5, top, nullptr, instance, nullptr);
                             DestroyWindow(top);
                         }
                         return 0;
                     }));
    device().RunUntilIdle();
    const size_t windows = wm.All().size(), classes = wm.ClassCount();
    std::vector<HWND> stale;
    for (int run = 0; run < 20; ++run) {
        DWORD pid = device().Start(u"\\Windows\\churn.exe");
        device().RunUntilIdle();
        ASSERT_EQ(device().ExitCode(pid), std::optional<DWORD>(0)) << "run " << run;
        stale.push_back(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000 + 8 * wm.LastSerial())));
    }
    device().RunFor(100);
    EXPECT_LE(wm.All().size(), windows + 2);
    EXPECT_EQ(wm.ClassCount(), classes);
    // A window made now has a handle of its own: none of the destroyed ones.
    TestProgram& a = Program(u"A");
    Launch(a);
    for (HWND old : stale) {
        EXPECT_NE(old, a.hwnd);
        EXPECT_FALSE(device().Eval([old] { return IsWindow(old); }));
    }
    EXPECT_GT(WindowManager::SerialOf(a.hwnd), WindowManager::SerialOf(stale.back()));
}

TEST_F(WindowTest, AChildInAnotherProgramsWindowGoesWithItsOwnProgram) {
    TestProgram& host = Program(u"Host");
    TestProgram& guest = Program(u"Guest");
    guest.style = 0;
    Handler guestChild = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) return static_cast<LRESULT>(GetCurrentThreadId());
        return DefWindowProcW(h, m, w, l);
    };
    HWND child = nullptr;
    guest.started = [&](HWND) {
        child = MakeWindow(&guestChild, u"Guest", u"Guest", WS_VISIBLE, {200, 0, 240, 26}, host.hwnd);
    };
    Launch(host);
    Launch(guest);
    ASSERT_NE(child, nullptr);
    device().Call([&] {
        EXPECT_EQ(GetWindow(host.hwnd, GW_CHILD), child);
        EXPECT_EQ(GetParent(child), host.hwnd);
        EXPECT_EQ(static_cast<DWORD>(SendMessageW(child, WM_APP, 0, 0)), guest.thread);
    });

    Post(guest.hwnd, WM_CLOSE);
    device().RunUntilIdle();
    ASSERT_FALSE(device().IsRunning(guest.pid));
    EXPECT_TRUE(device().IsRunning(host.pid));
    device().Call([&] {
        EXPECT_FALSE(IsWindow(child));
        EXPECT_EQ(GetWindow(host.hwnd, GW_CHILD), nullptr);
        EXPECT_EQ(WindowFromPoint(POINT{210, 30}), host.hwnd);
    });
}

// --- enumerating and finding ------------------------------------------------------

struct EnumState {
    std::vector<HWND> seen;
    size_t stopAfter = SIZE_MAX;
    HWND destroyAtFirst = nullptr;
};

BOOL CALLBACK Collect(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<EnumState*>(lp);
    if (s->seen.empty() && s->destroyAtFirst) DestroyWindow(s->destroyAtFirst);
    s->seen.push_back(hwnd);
    return s->seen.size() < s->stopAfter;
}

TEST_F(WindowTest, EnumWindowsWalksTopDownAndStopsWhenAsked) {
    TestProgram& a = Program(u"A");
    TestProgram& b = Program(u"B");
    Launch(a);
    Launch(b);
    std::vector<HWND> topLevel;
    for (const WindowInfo& w : device().Windows())
        if (w.depth == 0) topLevel.push_back(w.hwnd);

    device().Call([&] {
        EnumState all;
        EXPECT_TRUE(EnumWindows(Collect, reinterpret_cast<LPARAM>(&all)));
        EXPECT_EQ(all.seen, topLevel);

        EnumState two;
        two.stopAfter = 2;
        EXPECT_FALSE(EnumWindows(Collect, reinterpret_cast<LPARAM>(&two)));
        EXPECT_EQ(two.seen, std::vector<HWND>(topLevel.begin(), topLevel.begin() + 2));
    });
}

TEST_F(WindowTest, AWindowDestroyedWhileEnumWindowsWalksIsSkipped) {
    device().Call([&] {
        Handler plain;
        HWND low = MakeWindow(&plain, u"Low", u"Low", WS_VISIBLE, {0, 26, 240, 294});
        HWND high = MakeWindow(&plain, u"High", u"High", WS_VISIBLE, {0, 26, 240, 294});
        EnumState s;
        s.destroyAtFirst = low;
        EXPECT_TRUE(EnumWindows(Collect, reinterpret_cast<LPARAM>(&s)));
        EXPECT_NE(std::find(s.seen.begin(), s.seen.end(), high), s.seen.end());
        EXPECT_EQ(std::find(s.seen.begin(), s.seen.end(), low), s.seen.end());
    });
}

TEST_F(WindowTest, FindWindowMatchesClassAndTitleWithoutRegardToCase) {
    TestProgram& alpha = Program(u"Alpha");
    TestProgram& beta = Program(u"Beta");
    TestProgram& hidden = Program(u"Hidden");
    alpha.className = beta.className = u"AppClass";
    hidden.className = u"Quiet";
    hidden.style = 0;
    Handler plain;
    alpha.started = [&](HWND h) { MakeWindow(&plain, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 10, 10}, h); };
    Launch(alpha);
    Launch(beta);
    Launch(hidden);
    HWND taskbar = Taskbar();

    struct Case {
        const char16_t* className;
        const char16_t* title;
        HWND expected;
    } cases[] = {
        {u"AppClass", nullptr, beta.hwnd},  // the topmost of the class
        {nullptr, u"Alpha", alpha.hwnd},
        {u"AppClass", u"Alpha", alpha.hwnd},
        {u"Quiet", nullptr, hidden.hwnd},  // hidden windows are found too
        {u"HHTaskBar", nullptr, taskbar},
        {u"appclass", nullptr, beta.hwnd},  // letter case does not count
        {nullptr, u"ALPHA", alpha.hwnd},
        {u"APPCLASS", u"alpha", alpha.hwnd},
        {u"hhtaskbar", nullptr, taskbar},
        {u"AppClas", nullptr, nullptr},  // no prefixes
        {nullptr, u"Alph", nullptr},
        {u"AppClass", u"Gamma", nullptr},
        {u"Kid", nullptr, nullptr},  // children are not searched
        {nullptr, nullptr, taskbar},   // the topmost window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.className ? c.className : u"(null)") + " / " + Text(c.title ? c.title : u"(null)"));
        EXPECT_EQ(device().Eval([&] { return FindWindowW(c.className, c.title); }), c.expected);
    }
}

// --- names and text ------------------------------------------------------------

TEST_F(WindowTest, ClassNameAndTextAreCutToTheBuffer) {
    TestProgram& p = Program(u"P");
    p.className = u"TestWindow";
    p.title = u"Title";
    Launch(p);

    struct Case {
        int size;
        int result;
        const char* className;
        const char* title;
    } cases[] = {
        {64, 10, "TestWindow", "Title"},
        {5, 4, "Test", "Titl"},
        {1, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        device().Call([&] {
            WCHAR buffer[66];
            for (auto& ch : buffer) ch = u'#';
            EXPECT_EQ(GetClassNameW(p.hwnd, buffer, c.size), c.result);
            EXPECT_EQ(Text(buffer), c.className);
            EXPECT_EQ(buffer[c.size], u'#');  // nothing written past the buffer

            for (auto& ch : buffer) ch = u'#';
            int titleLength = std::min(c.result, 5);
            EXPECT_EQ(GetWindowTextW(p.hwnd, buffer, c.size), titleLength);
            EXPECT_EQ(Text(buffer), c.title);
            EXPECT_EQ(buffer[c.size], u'#');
        });
    }
    device().Call([&] {
        WCHAR buffer[4] = {u'#', u'#', u'#', u'#'};
        EXPECT_EQ(GetClassNameW(p.hwnd, buffer, 0), 0);
        EXPECT_EQ(buffer[0], u'#');
    });
}

TEST_F(WindowTest, SetWindowTextGoesThroughTheOwnersProcedure) {
    TestProgram& p = Program(u"P");
    DWORD handledOn = 0;
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SETTEXT) handledOn = GetCurrentThreadId();
        return DefWindowProcW(h, m, w, l);
    };
    Launch(p);
    device().Call([&] {
        EXPECT_TRUE(SetWindowTextW(p.hwnd, u"Renamed"));
        WCHAR buffer[32];
        EXPECT_EQ(GetWindowTextW(p.hwnd, buffer, 32), 7);
        EXPECT_EQ(Text(buffer), "Renamed");
        EXPECT_EQ(GetWindowTextLengthW(p.hwnd), 7);
    });
    EXPECT_EQ(handledOn, p.thread);
    EXPECT_EQ(Text(device().Describe(p.hwnd)->title), "Renamed");
}

TEST_F(WindowTest, DefWindowProcKeepsTheTextAndClosesTheWindow) {
    TestProgram& p = Program(u"P");
    int destroys = 0;
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DESTROY) ++destroys;
        return DefWindowProcW(h, m, w, l);
    };
    Launch(p);
    device().Call([&] {
        EXPECT_TRUE(SendMessageW(p.hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Hello")));
        WCHAR buffer[8];
        for (auto& ch : buffer) ch = u'#';
        EXPECT_EQ(SendMessageW(p.hwnd, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer)), 2);
        EXPECT_EQ(Text(buffer), "He");
        EXPECT_EQ(buffer[3], u'#');
        EXPECT_EQ(SendMessageW(p.hwnd, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(buffer)), 5);
        EXPECT_EQ(Text(buffer), "Hello");
        EXPECT_EQ(SendMessageW(p.hwnd, WM_GETTEXTLENGTH, 0, 0), 5);

        SendMessageW(p.hwnd, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(p.hwnd));
    });
    EXPECT_EQ(destroys, 1);
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(p.pid), 0u);
}

// --- visibility, destruction and ownership -------------------------------------------

TEST_F(WindowTest, AWindowIsVisibleOnlyWhenItsAncestorsAreToo) {
    struct Case {
        DWORD parentStyle;
        DWORD childStyle;
        DWORD grandchildStyle;
        bool visible;
    } cases[] = {
        {WS_VISIBLE, WS_VISIBLE, WS_VISIBLE, true},
        {0, WS_VISIBLE, WS_VISIBLE, false},
        {WS_VISIBLE, 0, WS_VISIBLE, false},
        {WS_VISIBLE, WS_VISIBLE, 0, false},
    };
    for (const Case& c : cases) {
        device().Call([&] {
            Handler plain;
            HWND parent = MakeWindow(&plain, u"Parent", u"Parent", c.parentStyle, {0, 26, 240, 294});
            HWND child = MakeWindow(&plain, u"Kid", u"Kid", c.childStyle, {0, 0, 100, 100}, parent);
            HWND grandchild = MakeWindow(&plain, u"Kid", u"Kid", c.grandchildStyle, {0, 0, 10, 10}, child);
            EXPECT_EQ(IsWindowVisible(grandchild) != FALSE, c.visible);
        });
    }
}

TEST_F(WindowTest, DestroyWindowTellsTheWindowThenItsChildrenDepthFirstAndRemovesThemAll) {
    // Everything each window hears from DestroyWindow on, in order: the
    // platform sends WM_DESTROY only (no WM_NCDESTROY on Windows CE).
    std::vector<std::string> order;
    std::vector<bool> childrenAliveWhileParentGoes;
    bool destroying = false;
    device().Call([&] {
        HWND parent = nullptr, kid1 = nullptr, kid2 = nullptr, grandkid1 = nullptr, grandkid2 = nullptr;
        auto named = [&](const char* name) {
            return Handler([&, name](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (destroying) order.push_back(std::string(name) + " " + std::to_string(m));
                if (m == WM_DESTROY && h == parent)
                    for (HWND c : {kid1, kid2, grandkid1, grandkid2}) childrenAliveWhileParentGoes.push_back(IsWindow(c));
                return DefWindowProcW(h, m, w, l);
            });
        };
        Handler p = named("parent"), k1 = named("kid1"), k2 = named("kid2"), g1 = named("grandkid1"),
                g2 = named("grandkid2");
        parent = MakeWindow(&p, u"Parent", u"Parent", WS_VISIBLE, {0, 26, 240, 294});
        kid1 = MakeWindow(&k1, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 100, 100}, parent);
        kid2 = MakeWindow(&k2, u"Kid", u"Kid", WS_VISIBLE, {0, 100, 100, 200}, parent);
        grandkid1 = MakeWindow(&g1, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 10, 10}, kid1);
        grandkid2 = MakeWindow(&g2, u"Kid", u"Kid", WS_VISIBLE, {0, 10, 10, 20}, kid1);
        // Hidden, the parent's deactivation is not part of this story.
        ShowWindow(parent, SW_HIDE);

        destroying = true;
        EXPECT_TRUE(DestroyWindow(parent));
        destroying = false;
        for (HWND h : {parent, kid1, kid2, grandkid1, grandkid2}) EXPECT_FALSE(IsWindow(h));
    });
    const std::string destroy = " " + std::to_string(WM_DESTROY);
    EXPECT_THAT(order, ElementsAre("parent" + destroy, "kid1" + destroy, "grandkid1" + destroy,
                                   "grandkid2" + destroy, "kid2" + destroy));
    EXPECT_THAT(childrenAliveWhileParentGoes, ElementsAre(true, true, true, true));
}

TEST_F(WindowTest, AProgramCannotDestroyAnotherProgramsWindow) {
    TestProgram& p = Program(u"P");
    Launch(p);
    device().Call([&] {
        SetLastError(0);
        EXPECT_FALSE(DestroyWindow(p.hwnd));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_TRUE(IsWindow(p.hwnd));
    });
    EXPECT_TRUE(device().IsRunning(p.pid));
}

TEST_F(WindowTest, GetWindowThreadProcessIdNamesTheOwner) {
    TestProgram& p = Program(u"P");
    Launch(p);
    device().Call([&] {
        DWORD pid = 0;
        EXPECT_EQ(GetWindowThreadProcessId(p.hwnd, &pid), p.thread);
        EXPECT_EQ(pid, p.pid);
        EXPECT_EQ(GetWindowThreadProcessId(p.hwnd, nullptr), p.thread);
        pid = 99;
        EXPECT_EQ(GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777)), &pid), 0u);
    });
}

// --- geometry --------------------------------------------------------------------

TEST_F(WindowTest, RectanglesAndPointsOfAChildOfAChild) {
    device().Call([&] {
        Handler plain;
        HWND top = MakeWindow(&plain, u"Top", u"Top", WS_VISIBLE, {10, 40, 210, 240});
        HWND child = MakeWindow(&plain, u"Kid", u"Kid", WS_VISIBLE, {5, 6, 105, 86}, top);
        HWND grandchild = MakeWindow(&plain, u"Kid", u"Kid", WS_VISIBLE, {7, 8, 27, 18}, child);

        RECT r;
        ASSERT_TRUE(GetWindowRect(grandchild, &r));
        EXPECT_EQ(r, (RECT{22, 54, 42, 64}));
        ASSERT_TRUE(GetClientRect(grandchild, &r));
        EXPECT_EQ(r, (RECT{0, 0, 20, 10}));
        POINT pt{1, 2};
        ClientToScreen(grandchild, &pt);
        EXPECT_EQ(pt.x, 23);
        EXPECT_EQ(pt.y, 56);
        ScreenToClient(grandchild, &pt);
        EXPECT_EQ(pt.x, 1);
        EXPECT_EQ(pt.y, 2);
        pt = {0, 0};
        ScreenToClient(grandchild, &pt);
        EXPECT_EQ(pt.x, -22);
        EXPECT_EQ(pt.y, -54);

        // Moving the middle window carries its child along.
        ASSERT_TRUE(MoveWindow(child, 15, 16, 50, 50, TRUE));
        GetWindowRect(child, &r);
        EXPECT_EQ(r, (RECT{25, 56, 75, 106}));
        GetClientRect(child, &r);
        EXPECT_EQ(r, (RECT{0, 0, 50, 50}));
        GetWindowRect(grandchild, &r);
        EXPECT_EQ(r, (RECT{32, 64, 52, 74}));
        EXPECT_EQ(WindowFromPoint(POINT{33, 65}), grandchild);
        EXPECT_EQ(WindowFromPoint(POINT{26, 57}), child);
    });
}

TEST_F(WindowTest, OutlandishPositionsAndSizesStayUsable) {
    struct Case {
        int x, y, w, h;
    } cases[] = {
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN + 1, INT_MIN + 1, INT_MAX, INT_MAX},
        {0, 0, -5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w));
        device().Call([&] {
            Handler plain;
            HWND top = MakeWindow(&plain, u"Top", u"Top", WS_VISIBLE, {0, 26, 240, 294});
            HWND child = MakeWindow(&plain, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 10, 10}, top);
            HWND grandchild = MakeWindow(&plain, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 10, 10}, child);
            HWND made = CreateWindowExW(0, u"Kid", u"Kid", WS_VISIBLE, c.x, c.y, c.w, c.h, child, nullptr, nullptr,
                                        &plain);
            ASSERT_NE(made, nullptr);
            for (HWND h : {top, child}) ASSERT_TRUE(MoveWindow(h, c.x, c.y, c.w, c.h, TRUE));
            for (HWND h : {top, child, grandchild, made}) {
                RECT r;
                ASSERT_TRUE(GetWindowRect(h, &r));
                EXPECT_LE(r.left, r.right);
                EXPECT_LE(r.top, r.bottom);
                POINT pt{c.x, c.y};
                ScreenToClient(h, &pt);
                ClientToScreen(h, &pt);
            }
            WindowFromPoint(POINT{INT_MAX, INT_MIN});
        });
    }
}

TEST_F(WindowTest, DefaultPlacementFillsTheWorkAreaOrTheParent) {
    struct Case {
        int dpi;
        RECT topLevel;  // screen
        RECT child;     // screen, of a default child of that window
    } cases[] = {
        {96, {0, 26, 240, 320}, {0, 26, 240, 320}},
        {192, {0, 52, 480, 640}, {0, 52, 480, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        DeviceConfig config;
        config.dpi = c.dpi;
        Boot(config);
        device().Call([&] {
            Handler plain;
            WNDCLASSW wc{};
            wc.lpfnWndProc = HandlerProc;
            wc.lpszClassName = u"Default";
            RegisterClassW(&wc);
            HWND top = CreateWindowExW(0, u"Default", u"Default", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, &plain);
            HWND child = CreateWindowExW(0, u"Default", u"Default", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, top, nullptr, nullptr, &plain);
            RECT r;
            GetWindowRect(top, &r);
            EXPECT_EQ(r, c.topLevel);
            GetWindowRect(child, &r);
            EXPECT_EQ(r, c.child);
            POINT inside{c.topLevel.left + 5, c.topLevel.top + 5};
            EXPECT_EQ(WindowFromPoint(inside), child);
        });
    }
}

// --- the desktop window and classes ------------------------------------------------

TEST_F(WindowTest, TheDesktopWindowIsTheRootOfTheTopLevelWindows) {
    TestProgram& a = Program(u"A");
    Launch(a);
    device().Call([&] {
        HWND desktop = GetDesktopWindow();
        ASSERT_TRUE(IsWindow(desktop));
        EXPECT_EQ(GetDesktopWindow(), desktop);
        RECT r;
        GetWindowRect(desktop, &r);
        EXPECT_EQ(r, (RECT{0, 0, 240, 320}));
        HWND taskbar = FindWindowW(u"HHTaskBar", nullptr);
        // No window stands for the desktop window too.
        struct Case {
            HWND window;
            UINT relation;
            HWND expected;
        } cases[] = {
            {desktop, GW_CHILD, taskbar}, {nullptr, GW_CHILD, taskbar},   {nullptr, GW_HWNDNEXT, nullptr},
            {nullptr, GW_HWNDPREV, nullptr}, {nullptr, GW_OWNER, nullptr}, {desktop, GW_HWNDNEXT, nullptr},
            {nullptr, GW_HWNDFIRST, desktop}, {desktop, GW_HWNDLAST, desktop},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.relation);
            EXPECT_EQ(GetWindow(c.window, c.relation), c.expected);
        }
        EXPECT_EQ(GetParent(a.hwnd), nullptr);  // top-level windows name no parent

        // A window made with the desktop as its parent is a top-level window.
        Handler plain;
        HWND made = MakeWindow(&plain, u"Made", u"Made", WS_VISIBLE, {0, 26, 240, 320}, desktop);
        EXPECT_EQ(GetParent(made), nullptr);
        EXPECT_EQ(FindWindowW(u"Made", nullptr), made);
        EXPECT_EQ(GetForegroundWindow(), made);
        EXPECT_FALSE(DestroyWindow(desktop));
    });
}

TEST_F(WindowTest, UnregisterClassFailsWhileWindowsOfTheClassExist) {
    device().Call([&] {
        Handler plain;
        HWND w = MakeWindow(&plain, u"Passing", u"Passing", 0, {0, 0, 10, 10});
        SetLastError(0);
        EXPECT_FALSE(UnregisterClassW(u"Passing", nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
        DestroyWindow(w);
        EXPECT_TRUE(UnregisterClassW(u"PASSING", nullptr));  // names match without regard to case

        SetLastError(0);
        EXPECT_FALSE(UnregisterClassW(u"Passing", nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
        SetLastError(0);
        EXPECT_EQ(CreateWindowExW(0, u"Passing", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
        // The shell's classes are not this program's to remove.
        EXPECT_FALSE(UnregisterClassW(u"HHTaskBar", nullptr));

        // Registered again, it makes windows again.
        EXPECT_NE(MakeWindow(&plain, u"Passing", u"Again", 0, {0, 0, 10, 10}), nullptr);
    });
}

// --- subclassing -----------------------------------------------------------------

std::vector<std::string>* subclassLog = nullptr;
WNDPROC prevA = nullptr, prevB = nullptr;
DWORD subclassThread = 0;

LRESULT CALLBACK SubclassA(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP) {
        subclassLog->push_back("A");
        subclassThread = GetCurrentThreadId();
    }
    return CallWindowProcW(prevA, h, m, w, l);
}

LRESULT CALLBACK SubclassB(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP) subclassLog->push_back("B");
    return CallWindowProcW(prevB, h, m, w, l);
}

class SubclassTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        subclassLog = &log;
        TestProgram& p = Program(u"Target");
        p.exStyle = WS_EX_CLIENTEDGE;
        p.handler = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_APP) {
                log.push_back("original");
                return 42;
            }
            return DefWindowProcW(h, m, w, l);
        };
        Launch(p);
        target = &p;
        original = device().Eval([&] { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(p.hwnd, GWLP_WNDPROC)); });
    }
    void TearDown() override {
        subclassLog = nullptr;
        WindowTest::TearDown();
    }

    WNDPROC Replace(WNDPROC proc) {
        return device().Eval([&] {
            return reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(target->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
        });
    }
    WNDPROC Current() {
        return device().Eval([&] { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(target->hwnd, GWLP_WNDPROC)); });
    }
    std::vector<std::string> Deliver() {
        log.clear();
        EXPECT_EQ(Send(target->hwnd, WM_APP), 42);
        return log;
    }

    TestProgram* target = nullptr;
    WNDPROC original = nullptr;
};

TEST_F(SubclassTest, AnotherProgramsProcedureRunsOnTheOwnersThread) {
    EXPECT_EQ(original, HandlerProc);
    prevA = Replace(SubclassA);
    EXPECT_EQ(prevA, original);
    EXPECT_EQ(Current(), SubclassA);
    EXPECT_THAT(Deliver(), ElementsAre("A", "original"));
    EXPECT_EQ(subclassThread, target->thread);
    EXPECT_EQ(device().Eval([&] { return GetWindowLongW(target->hwnd, GWL_EXSTYLE); }), WS_EX_CLIENTEDGE);
}

TEST_F(SubclassTest, TwoSubclassesPassMessagesThroughBothAndUndoInReverse) {
    prevA = Replace(SubclassA);
    prevB = Replace(SubclassB);
    EXPECT_EQ(prevB, SubclassA);
    EXPECT_THAT(Deliver(), ElementsAre("B", "A", "original"));

    EXPECT_EQ(Replace(prevB), SubclassB);
    EXPECT_THAT(Deliver(), ElementsAre("A", "original"));
    EXPECT_EQ(Replace(prevA), SubclassA);
    EXPECT_EQ(Current(), original);
    EXPECT_THAT(Deliver(), ElementsAre("original"));
}

TEST_F(SubclassTest, UndoingOutOfOrderStillReachesTheOriginal) {
    prevA = Replace(SubclassA);
    prevB = Replace(SubclassB);
    // The first subclass leaves first: it puts back what it replaced.
    EXPECT_EQ(Replace(prevA), SubclassB);
    EXPECT_THAT(Deliver(), ElementsAre("original"));
    // The second puts back the first, which still hands messages on.
    EXPECT_EQ(Replace(prevB), original);
    EXPECT_THAT(Deliver(), ElementsAre("A", "original"));
}

}  // namespace
}  // namespace sim::testing

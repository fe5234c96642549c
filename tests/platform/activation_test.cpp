// Activation, the foreground and the focus: WM_ACTIVATE, WM_SETFOCUS and
// WM_KILLFOCUS as windows are created, shown, hidden, minimised, tapped and
// destroyed, within one program and between programs.
#include <ostream>
#include <string>
#include <vector>

#include "kernel/device_state.h"
#include "test_programs.h"
#include "wm/window_manager.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One message a window's procedure was called with, named by the window.
struct Seen {
    std::string window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

std::string MessageName(UINT m) {
    switch (m) {
        case WM_ACTIVATE: return "WM_ACTIVATE";
        case WM_SETFOCUS: return "WM_SETFOCUS";
        case WM_KILLFOCUS: return "WM_KILLFOCUS";
        case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
        case WM_MOVE: return "WM_MOVE";
        case WM_SIZE: return "WM_SIZE";
        case WM_DESTROY: return "WM_DESTROY";
        case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
        default: return std::to_string(m);
    }
}

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.window << " " << MessageName(s.message) << " " << s.wParam << " " << s.lParam << "}";
}

LPARAM L(HWND h) { return reinterpret_cast<LPARAM>(h); }
WPARAM W(HWND h) { return reinterpret_cast<WPARAM>(h); }

bool Activation(UINT m) { return m == WM_ACTIVATE || m == WM_SETFOCUS || m == WM_KILLFOCUS; }

class ActivationTest : public PlatformTest {
protected:
    void SetUp() override { Boot(); }

    // A handler that notes the activation and focus messages of a window by name.
    Handler Spy(const std::string& name) {
        return [this, name](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (Activation(m) || m == WM_DESTROY || m == WM_WINDOWPOSCHANGED) {
                LPARAM shown = m == WM_WINDOWPOSCHANGED ? reinterpret_cast<const WINDOWPOS*>(l)->flags : l;
                seen.push_back({name, m, w, shown});
            }
            return DefWindowProcW(h, m, w, l);
        };
    }

    // The activation and focus messages a recorded window got, in order.
    std::vector<Seen> Recorded(HWND h, const std::string& name) {
        std::vector<Seen> out;
        for (const MessageRecord& m : device().Messages(h))
            if (Activation(m.message)) out.push_back({name, m.message, m.wParam, m.lParam});
        return out;
    }

    // A program whose WM_APP runs `action` on its own thread and returns its result.
    TestProgram& Actor(const std::u16string& name, std::function<LRESULT(HWND)>* action) {
        TestProgram& p = Program(name);
        p.handler = [action](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_APP) return (*action)(h);
            return DefWindowProcW(h, m, w, l);
        };
        return p;
    }

    std::vector<Seen> seen;
};

// --- within one program ------------------------------------------------------------

TEST_F(ActivationTest, OneProgramsWindowsPassActivationAndFocusBetweenThem) {
    constexpr UINT kShown = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    constexpr UINT kHidden = SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    HWND desktop = device().FindWindow(u"DesktopExplorerWindow");
    device().Call([&] {
        Handler spyA = Spy("A"), spyB = Spy("B");
        HWND a = MakeWindow(&spyA, u"A", u"A", WS_VISIBLE, {0, 26, 240, 320});
        // The shell's desktop, in another process, is named by no handle.
        EXPECT_THAT(seen, ElementsAre(Seen{"A", WM_ACTIVATE, WA_ACTIVE, 0}, Seen{"A", WM_SETFOCUS, 0, 0},
                                      Seen{"A", WM_WINDOWPOSCHANGED, 0, kShown}));
        seen.clear();
        HWND b = MakeWindow(&spyB, u"B", u"B", WS_VISIBLE, {0, 26, 240, 320});

        // Activation moving within the thread: first to the window losing it,
        // then to the one gaining it, whose DefWindowProcW takes the focus.
        auto toA = std::vector<Seen>{{"B", WM_ACTIVATE, WA_INACTIVE, L(a)},
                                     {"A", WM_ACTIVATE, WA_ACTIVE, L(b)},
                                     {"B", WM_KILLFOCUS, W(a), 0},
                                     {"A", WM_SETFOCUS, W(b), 0}};
        auto toB = std::vector<Seen>{{"A", WM_ACTIVATE, WA_INACTIVE, L(b)},
                                     {"B", WM_ACTIVATE, WA_ACTIVE, L(a)},
                                     {"A", WM_KILLFOCUS, W(b), 0},
                                     {"B", WM_SETFOCUS, W(a), 0}};
        auto join = [](std::vector<Seen> first, const std::vector<Seen>& then) {
            first.insert(first.end(), then.begin(), then.end());
            return first;
        };
        struct Step {
            const char* what;
            std::function<void()> act;
            std::vector<Seen> expected;
            HWND activeAfter;
        } steps[] = {
            {"B is created visible", [] {}, join(toB, {{"B", WM_WINDOWPOSCHANGED, 0, kShown}}), b},
            {"SetActiveWindow(A)", [&] { EXPECT_EQ(SetActiveWindow(a), b); }, toA, a},
            {"SetActiveWindow(A) again", [&] { EXPECT_EQ(SetActiveWindow(a), a); }, {}, a},
            {"SetForegroundWindow(B)", [&] { EXPECT_TRUE(SetForegroundWindow(b)); }, toB, b},
            {"B hidden", [&] { ShowWindow(b, SW_HIDE); }, join({{"B", WM_WINDOWPOSCHANGED, 0, kHidden}}, toA), a},
            {"B shown", [&] { ShowWindow(b, SW_SHOW); },
             join(toB, {{"B", WM_WINDOWPOSCHANGED, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE}}), b},
            // Minimised, B goes behind the desktop (it moves in the Z-order,
            // stays visible), then A, next in the Z-order, is activated.
            {"B minimised", [&] { ShowWindow(b, SW_MINIMIZE); },
             join({{"B", WM_WINDOWPOSCHANGED, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE}}, toA), a},
            {"B restored", [&] { ShowWindow(b, SW_SHOWNORMAL); },
             join(toB, {{"B", WM_WINDOWPOSCHANGED, 0, SWP_NOMOVE | SWP_NOSIZE}}), b},
            {"B destroyed", [&] { DestroyWindow(b); }, join(toA, {{"B", WM_DESTROY, 0, 0}}), a},
            {"A destroyed: the shell's desktop comes back", [&] { DestroyWindow(a); },
             {{"A", WM_ACTIVATE, WA_INACTIVE, 0}, {"A", WM_KILLFOCUS, 0, 0}, {"A", WM_DESTROY, 0, 0}},
             nullptr},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.act();
            EXPECT_THAT(seen, ElementsAreArray(s.expected));
            seen.clear();
            EXPECT_EQ(GetActiveWindow(), s.activeAfter);
            EXPECT_EQ(GetFocus(), s.activeAfter);
            if (s.activeAfter) {
                EXPECT_EQ(GetForegroundWindow(), s.activeAfter);
                EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), FindWindowW(u"HHTaskBar", nullptr));
                EXPECT_EQ(GetWindow(FindWindowW(u"HHTaskBar", nullptr), GW_HWNDNEXT), s.activeAfter);
            }
        }
        EXPECT_EQ(GetForegroundWindow(), desktop);
    });
}

TEST_F(ActivationTest, AChildIsNeverActiveAndWindowsThatDoNotActivateStayOut) {
    device().Call([&] {
        Handler spyA = Spy("A"), plain;
        HWND a = MakeWindow(&spyA, u"A", u"A", WS_VISIBLE, {0, 26, 240, 320});
        HWND child = MakeWindow(&plain, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 10, 10}, a);
        SetLastError(5);
        EXPECT_EQ(SetActiveWindow(child), nullptr);
        EXPECT_EQ(GetLastError(), 0u);
        EXPECT_EQ(GetActiveWindow(), a);

        // Neither a window with WS_EX_NOACTIVATE nor one created hidden takes activation.
        seen.clear();
        MakeWindow(&plain, u"Quiet", u"Quiet", WS_VISIBLE, {0, 0, 10, 10}, nullptr, WS_EX_NOACTIVATE);
        MakeWindow(&plain, u"Hidden", u"Hidden", 0, {0, 0, 10, 10});
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(GetActiveWindow(), a);
        EXPECT_EQ(GetForegroundWindow(), a);
    });
}

TEST_F(ActivationTest, AWindowEndedDuringItsActivationLeavesASaneForeground) {
    device().Call([&] {
        HWND a = nullptr, b = nullptr;
        bool armed = true;
        // A ends whichever window takes activation from it; C ends itself once active.
        Handler endsTheNext = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (armed && m == WM_ACTIVATE && LOWORD(w) == WA_INACTIVE && l) DestroyWindow(reinterpret_cast<HWND>(l));
            return DefWindowProcW(h, m, w, l);
        };
        Handler endsItself = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) DestroyWindow(h);
            return DefWindowProcW(h, m, w, l);
        };
        Handler plain;
        a = MakeWindow(&endsTheNext, u"A", u"A", WS_VISIBLE, {0, 26, 240, 320});
        b = MakeWindow(&plain, u"B", u"B", WS_VISIBLE, {0, 26, 240, 320});
        EXPECT_EQ(b, nullptr);  // ended before CreateWindowExW returned
        EXPECT_EQ(GetActiveWindow(), a);
        EXPECT_EQ(GetForegroundWindow(), a);
        armed = false;
        EXPECT_EQ(MakeWindow(&endsItself, u"C", u"C", WS_VISIBLE, {0, 26, 240, 320}), nullptr);
        EXPECT_TRUE(IsWindow(GetForegroundWindow()));
        HWND active = GetActiveWindow();
        EXPECT_TRUE(active == nullptr || IsWindow(active));
        EXPECT_TRUE(GetFocus() == nullptr || IsWindow(GetFocus()));
    });
}

// --- between programs ----------------------------------------------------------------

TEST_F(ActivationTest, ProgramsInTurnLoseAndGainTheForegroundWithoutNamingEachOther) {
    std::function<LRESULT(HWND)> actionA, actionB;
    TestProgram& a = Actor(u"A", &actionA);
    TestProgram& b = Actor(u"B", &actionB);
    a.rect = {0, 26, 240, 100};  // the pen below it reaches B
    Launch(a);
    Launch(b);
    device().RecordMessages(a.hwnd);
    device().RecordMessages(b.hwnd);
    auto activeIn = [&](TestProgram& p) {
        std::function<LRESULT(HWND)>& action = &p == &a ? actionA : actionB;
        action = [](HWND) { return L(GetActiveWindow()); };
        return reinterpret_cast<HWND>(Send(p.hwnd, WM_APP));
    };
    EXPECT_EQ(activeIn(b), b.hwnd);
    EXPECT_EQ(activeIn(a), nullptr);  // a thread in the background has no active window

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<Seen> forA, forB;
        HWND foreground;
    } steps[] = {
        {"another program brings A to the front", [&] { device().Call([&] { SetForegroundWindow(a.hwnd); }); },
         {{"A", WM_ACTIVATE, WA_ACTIVE, 0}, {"A", WM_SETFOCUS, 0, 0}},
         {{"B", WM_ACTIVATE, WA_INACTIVE, 0}, {"B", WM_KILLFOCUS, 0, 0}},
         a.hwnd},
        {"B, in the background, cannot make itself active",
         [&] {
             actionB = [](HWND h) { return L(SetActiveWindow(h)); };
             EXPECT_EQ(Send(b.hwnd, WM_APP), 0);
         },
         {},
         {},
         a.hwnd},
        {"the pen on B activates it by click",
         [&] {
             device().Tap(120, 200);
             device().RunUntilIdle();
         },
         {{"A", WM_ACTIVATE, WA_INACTIVE, 0}, {"A", WM_KILLFOCUS, 0, 0}},
         {{"B", WM_ACTIVATE, WA_CLICKACTIVE, 0}, {"B", WM_SETFOCUS, 0, 0}},
         b.hwnd},
        {"B minimises itself: A, next in the Z-order, comes to the front",
         [&] {
             actionB = [](HWND h) { return static_cast<LRESULT>(ShowWindow(h, SW_MINIMIZE)); };
             Send(b.hwnd, WM_APP);
         },
         {{"A", WM_ACTIVATE, WA_ACTIVE, 0}, {"A", WM_SETFOCUS, 0, 0}},
         {{"B", WM_ACTIVATE, WA_INACTIVE, 0}, {"B", WM_KILLFOCUS, 0, 0}},
         a.hwnd},
        {"A closes: B lies behind the desktop, so the desktop comes to the front",
         [&] { Post(a.hwnd, WM_CLOSE); },
         {{"A", WM_ACTIVATE, WA_INACTIVE, 0}, {"A", WM_KILLFOCUS, 0, 0}},
         {},
         device().FindWindow(u"DesktopExplorerWindow")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        device().RecordMessages(a.hwnd);
        device().RecordMessages(b.hwnd);
        s.act();
        device().RunUntilIdle();
        EXPECT_THAT(Recorded(a.hwnd, "A"), ElementsAreArray(s.forA));
        EXPECT_THAT(Recorded(b.hwnd, "B"), ElementsAreArray(s.forB));
        EXPECT_EQ(device().Foreground(), s.foreground);
    }
}

TEST_F(ActivationTest, SetActiveWindowInTheForegroundProgramRaisesItsWindow) {
    std::function<LRESULT(HWND)> action;
    TestProgram& p = Actor(u"P", &action);
    Handler plain;
    HWND second = nullptr;
    p.started = [&](HWND) { second = MakeWindow(&plain, u"Second", u"Second", WS_VISIBLE, {0, 26, 240, 320}); };
    TestProgram& other = Program(u"Other");
    Launch(p);
    ASSERT_EQ(device().Foreground(), second);
    action = [&](HWND h) { return L(SetActiveWindow(h)); };
    EXPECT_EQ(reinterpret_cast<HWND>(Send(p.hwnd, WM_APP)), second);
    EXPECT_EQ(device().Foreground(), p.hwnd);
    EXPECT_EQ(device().Eval([] { return GetWindow(GetWindow(nullptr, GW_CHILD), GW_HWNDNEXT); }), p.hwnd);

    // Another program's window: the caller is left with no active window.
    Launch(other);
    action = [&](HWND) { return L(SetActiveWindow(other.hwnd)); };
    EXPECT_EQ(Send(p.hwnd, WM_APP), 0);
    EXPECT_EQ(device().Foreground(), other.hwnd);
}

// --- focus ---------------------------------------------------------------------------

TEST_F(ActivationTest, SetFocusMovesTheFocusWithinAProgram) {
    TestProgram& host = Program(u"Host");
    Launch(host);
    device().Call([&] {
        Handler spyTop = Spy("Top"), spyOne = Spy("One"), spyTwo = Spy("Two");
        HWND top = MakeWindow(&spyTop, u"Top", u"Top", WS_VISIBLE, {0, 26, 240, 320});
        HWND one = MakeWindow(&spyOne, u"Kid", u"One", WS_VISIBLE, {0, 0, 100, 20}, top);
        HWND two = MakeWindow(&spyTwo, u"Kid", u"Two", WS_VISIBLE, {0, 30, 100, 50}, top);
        seen.clear();

        struct Step {
            const char* what;
            HWND target;
            HWND returns;
            std::vector<Seen> expected;
        } steps[] = {
            {"into a child", one, top, {{"Top", WM_KILLFOCUS, W(one), 0}, {"One", WM_SETFOCUS, W(top), 0}}},
            {"to its sibling", two, one, {{"One", WM_KILLFOCUS, W(two), 0}, {"Two", WM_SETFOCUS, W(one), 0}}},
            {"to the same window", two, two, {}},
            {"away", nullptr, two, {{"Two", WM_KILLFOCUS, 0, 0}}},
            {"back", one, nullptr, {{"One", WM_SETFOCUS, 0, 0}}},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            EXPECT_EQ(SetFocus(s.target), s.returns);
            EXPECT_THAT(seen, ElementsAreArray(s.expected));
            EXPECT_EQ(GetFocus(), s.target);
            seen.clear();
        }
        // A hidden child gives the focus to its parent.
        ShowWindow(one, SW_HIDE);
        EXPECT_EQ(GetFocus(), top);
    });
    // The caller's windows are gone: the host is in front again, and its
    // window cannot take another thread's focus.
    device().RunUntilIdle();
    device().Call([&] {
        SetLastError(0);
        EXPECT_EQ(SetFocus(host.hwnd), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    });
    EXPECT_EQ(device().Focus(), host.hwnd);
}

TEST_F(ActivationTest, SetFocusOnAnInactiveWindowActivatesItFirst) {
    device().Call([&] {
        Handler spyA = Spy("A"), spyB = Spy("B"), spyKid = Spy("Kid");
        HWND a = MakeWindow(&spyA, u"A", u"A", WS_VISIBLE, {0, 26, 240, 320});
        HWND kid = MakeWindow(&spyKid, u"Kid", u"Kid", WS_VISIBLE, {0, 0, 10, 10}, a);
        HWND b = MakeWindow(&spyB, u"B", u"B", WS_VISIBLE, {0, 26, 240, 320});
        seen.clear();
        EXPECT_EQ(SetFocus(kid), b);
        EXPECT_THAT(seen, ElementsAre(Seen{"B", WM_ACTIVATE, WA_INACTIVE, L(a)}, Seen{"A", WM_ACTIVATE, WA_ACTIVE, L(b)},
                                      Seen{"B", WM_KILLFOCUS, W(a), 0}, Seen{"A", WM_SETFOCUS, W(b), 0},
                                      Seen{"A", WM_KILLFOCUS, W(kid), 0}, Seen{"Kid", WM_SETFOCUS, W(a), 0}));
        EXPECT_EQ(GetActiveWindow(), a);
        EXPECT_EQ(GetForegroundWindow(), a);
    });
}

LRESULT CALLBACK FocusControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONDOWN) {
        // The focus is already here when the control hears of the pen.
        SetWindowLongPtrW(h, GWLP_USERDATA, GetFocus() == h ? 1 : 2);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

TEST_F(ActivationTest, ThePenOnAControlGivesItTheFocus) {
    // A control class of the platform that takes the focus on the pen, and
    // a plain child that does not.
    device().State().wm->RegisterSystemClass(u"FocusControl", FocusControlProc, 0, true);
    TestProgram& p = Program(u"P");
    Handler plain;
    HWND control = nullptr;
    p.started = [&](HWND h) {
        control = CreateWindowExW(0, u"FocusControl", u"", WS_VISIBLE, 10, 10, 100, 30, h, nullptr, nullptr, nullptr);
        MakeWindow(&plain, u"Label", u"", WS_VISIBLE, {10, 100, 110, 130}, h);
    };
    Launch(p);
    EXPECT_EQ(device().Focus(), p.hwnd);
    device().Tap(20, 126 + 20);  // the label: no focus for it
    device().RunUntilIdle();
    EXPECT_EQ(device().Focus(), p.hwnd);
    device().RecordMessages(control);
    device().Tap(20, 26 + 20);
    device().RunUntilIdle();
    EXPECT_EQ(device().Focus(), control);
    EXPECT_EQ(device().Eval([&] { return GetWindowLongPtrW(control, GWLP_USERDATA); }), 1);
    std::vector<UINT> order;
    for (const MessageRecord& m : device().Messages(control)) order.push_back(m.message);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(order[1], static_cast<UINT>(WM_LBUTTONDOWN));
}

}  // namespace
}  // namespace sim::testing

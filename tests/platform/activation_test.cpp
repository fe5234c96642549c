// Activation, the foreground and the focus: WM_ACTIVATE, WM_SETFOCUS and
// WM_KILLFOCUS as windows are created, shown, hidden, minimised, tapped and
// destroyed, within one program and between programs.
#include <algorithm>
#include <string>
#include <vector>

#include "kernel/device_state.h"
#include "message_sequence.h"
#include "test_programs.h"
#include "wm/window_manager.h"

namespace sim::testing {
namespace {

LPARAM L(HWND h) { return reinterpret_cast<LPARAM>(h); }
WPARAM W(HWND h) { return reinterpret_cast<WPARAM>(h); }

bool Activation(UINT m) { return m == WM_ACTIVATE || m == WM_SETFOCUS || m == WM_KILLFOCUS; }

// Entries of the tables, both parameters checked: a message sent to the
// window, one that came while a DefWindowProcW of the thread ran (the focus
// DefWindowProcW moves on WM_ACTIVATE), and one of another program's window,
// from the device's record, which does not know how it came.
MessageEntry Sent(const char* window, UINT m, WPARAM w = 0, LPARAM l = 0) {
    return {m, kSent | kWParam | kLParam, w, l, window};
}
MessageEntry InDefProc(const char* window, UINT m, WPARAM w = 0, LPARAM l = 0) {
    return {m, kSent | kDefWinProc | kWParam | kLParam, w, l, window};
}
MessageEntry Got(const char* window, UINT m, WPARAM w = 0, LPARAM l = 0) {
    return {m, kWParam | kLParam, w, l, window};
}

using Sequence = std::vector<MessageEntry>;

Sequence Join(Sequence first, const Sequence& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

class ActivationTest : public PlatformTest {
protected:
    void SetUp() override { Boot(); }

    // A handler that notes the activation and focus messages of a window by name.
    Handler Spy(const std::string& name) {
        return recorder.Spy(name, [](UINT m) { return Activation(m) || m == WM_DESTROY || m == WM_WINDOWPOSCHANGED; });
    }
    std::vector<SeenMessage>& seen = recorder.seen;

    // The activation and focus messages a recorded window got, in order.
    std::vector<SeenMessage> Recorded(HWND h, const std::string& name) {
        std::vector<SeenMessage> out;
        for (const SeenMessage& m : SeenFrom(device().Messages(h), name))
            if (Activation(m.message)) out.push_back(m);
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

    MessageRecorder recorder;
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
        const Sequence createdFirst = {Sent("A", WM_ACTIVATE, WA_ACTIVE, 0), InDefProc("A", WM_SETFOCUS),
                                       Sent("A", WM_WINDOWPOSCHANGED, 0, kShown)};
        EXPECT_TRUE(MatchesSequence(seen, createdFirst));
        seen.clear();
        HWND b = MakeWindow(&spyB, u"B", u"B", WS_VISIBLE, {0, 26, 240, 320});

        // Activation moving within the thread: first to the window losing it,
        // then to the one gaining it, whose DefWindowProcW takes the focus.
        const Sequence toA = {Sent("B", WM_ACTIVATE, WA_INACTIVE, L(a)), Sent("A", WM_ACTIVATE, WA_ACTIVE, L(b)),
                              InDefProc("B", WM_KILLFOCUS, W(a)), InDefProc("A", WM_SETFOCUS, W(b))};
        const Sequence toB = {Sent("A", WM_ACTIVATE, WA_INACTIVE, L(b)), Sent("B", WM_ACTIVATE, WA_ACTIVE, L(a)),
                              InDefProc("A", WM_KILLFOCUS, W(b)), InDefProc("B", WM_SETFOCUS, W(a))};
        struct Step {
            const char* what;
            std::function<void()> act;
            Sequence expected;
            HWND activeAfter;
        } steps[] = {
            {"B is created visible", [] {}, Join(toB, {Sent("B", WM_WINDOWPOSCHANGED, 0, kShown)}), b},
            {"SetActiveWindow(A)", [&] { EXPECT_EQ(SetActiveWindow(a), b); }, toA, a},
            {"SetActiveWindow(A) again", [&] { EXPECT_EQ(SetActiveWindow(a), a); }, {}, a},
            {"SetForegroundWindow(B)", [&] { EXPECT_TRUE(SetForegroundWindow(b)); }, toB, b},
            {"B hidden", [&] { ShowWindow(b, SW_HIDE); }, Join({Sent("B", WM_WINDOWPOSCHANGED, 0, kHidden)}, toA), a},
            {"B shown", [&] { ShowWindow(b, SW_SHOW); },
             Join(toB, {Sent("B", WM_WINDOWPOSCHANGED, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE)}), b},
            // Minimised, B goes behind the desktop (it moves in the Z-order,
            // stays visible), then A, next in the Z-order, is activated.
            {"B minimised", [&] { ShowWindow(b, SW_MINIMIZE); },
             Join({Sent("B", WM_WINDOWPOSCHANGED, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)}, toA), a},
            {"B restored", [&] { ShowWindow(b, SW_SHOWNORMAL); },
             Join(toB, {Sent("B", WM_WINDOWPOSCHANGED, 0, SWP_NOMOVE | SWP_NOSIZE)}), b},
            {"B destroyed", [&] { DestroyWindow(b); }, Join(toA, {Sent("B", WM_DESTROY)}), a},
            {"A destroyed: the shell's desktop comes back", [&] { DestroyWindow(a); },
             {Sent("A", WM_ACTIVATE, WA_INACTIVE, 0), Sent("A", WM_KILLFOCUS), Sent("A", WM_DESTROY)}, nullptr},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.act();
            EXPECT_TRUE(MatchesSequence(seen, s.expected));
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

    // Another program's window is named by no handle; each program's windows
    // hear of the foreground moving from the system, not from each other.
    const Sequence aLoses = {Got("A", WM_ACTIVATE, WA_INACTIVE, 0), Got("A", WM_KILLFOCUS)};
    const Sequence bLoses = {Got("B", WM_ACTIVATE, WA_INACTIVE, 0), Got("B", WM_KILLFOCUS)};
    const Sequence aGains = {Got("A", WM_ACTIVATE, WA_ACTIVE, 0), Got("A", WM_SETFOCUS)};
    struct Step {
        const char* what;
        std::function<void()> act;
        Sequence forA, forB;
        HWND foreground;
    } steps[] = {
        {"another program brings A to the front", [&] { device().Call([&] { SetForegroundWindow(a.hwnd); }); },
         aGains, bLoses, a.hwnd},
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
         aLoses,
         {Got("B", WM_ACTIVATE, WA_CLICKACTIVE, 0), Got("B", WM_SETFOCUS)},
         b.hwnd},
        {"B minimises itself: A, next in the Z-order, comes to the front",
         [&] {
             actionB = [](HWND h) { return static_cast<LRESULT>(ShowWindow(h, SW_MINIMIZE)); };
             Send(b.hwnd, WM_APP);
         },
         aGains, bLoses, a.hwnd},
        {"A closes: B lies behind the desktop, so the desktop comes to the front", [&] { Post(a.hwnd, WM_CLOSE); },
         aLoses, {}, device().FindWindow(u"DesktopExplorerWindow")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        device().RecordMessages(a.hwnd);
        device().RecordMessages(b.hwnd);
        s.act();
        device().RunUntilIdle();
        EXPECT_TRUE(MatchesSequence(Recorded(a.hwnd, "A"), s.forA));
        EXPECT_TRUE(MatchesSequence(Recorded(b.hwnd, "B"), s.forB));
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
            Sequence expected;
        } steps[] = {
            {"into a child", one, top, {Sent("Top", WM_KILLFOCUS, W(one)), Sent("One", WM_SETFOCUS, W(top))}},
            {"to its sibling", two, one, {Sent("One", WM_KILLFOCUS, W(two)), Sent("Two", WM_SETFOCUS, W(one))}},
            {"to the same window", two, two, {}},
            {"away", nullptr, two, {Sent("Two", WM_KILLFOCUS)}},
            {"back", one, nullptr, {Sent("One", WM_SETFOCUS)}},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            EXPECT_EQ(SetFocus(s.target), s.returns);
            EXPECT_TRUE(MatchesSequence(seen, s.expected));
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
        const Sequence activatedThenFocused = {
            Sent("B", WM_ACTIVATE, WA_INACTIVE, L(a)), Sent("A", WM_ACTIVATE, WA_ACTIVE, L(b)),
            InDefProc("B", WM_KILLFOCUS, W(a)),        InDefProc("A", WM_SETFOCUS, W(b)),
            Sent("A", WM_KILLFOCUS, W(kid)),           Sent("Kid", WM_SETFOCUS, W(a))};
        EXPECT_TRUE(MatchesSequence(seen, activatedThenFocused));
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
    // The focus first, then the pen; what follows (the lift) is not this test's.
    std::vector<SeenMessage> seen = SeenFrom(device().Messages(control), "Control");
    seen.resize(std::min<size_t>(seen.size(), 2));
    EXPECT_TRUE(MatchesSequence(seen, {{WM_SETFOCUS}, {WM_LBUTTONDOWN}}));
}

}  // namespace
}  // namespace sim::testing

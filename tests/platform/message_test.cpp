// Messages between programs: sending, posting, the order a program gets
// its messages in, quitting, and modal loops.
#include <string>
#include <vector>

#include "kernel/device_state.h"
#include "test_programs.h"
#include "wm/window_manager.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

class MessageTest : public PlatformTest {
protected:
    void SetUp() override { Boot(); }

    // A program that answers WM_APP with wParam + 1 and logs what it handles.
    TestProgram& Answerer(const std::u16string& name) {
        TestProgram& p = Program(name);
        p.handler = [this, name](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m >= WM_APP && m < WM_APP + 100) {
                log.push_back(Narrow(name) + " handles " + std::to_string(m - WM_APP));
                return static_cast<LRESULT>(w + 1);
            }
            return DefWindowProcW(h, m, w, l);
        };
        return p;
    }
};

TEST_F(MessageTest, SendWaitsForTheReplyFromTheReceiversThread) {
    TestProgram& b = Answerer(u"B");
    Launch(b);
    DWORD handledOn = 0;
    b.handler = [&, inner = b.handler](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_APP) handledOn = GetCurrentThreadId();
        return inner(h, m, w, l);
    };

    device().Call([&] {
        log.push_back("sends");
        LRESULT r = SendMessageW(b.hwnd, WM_APP, 41, 0);
        log.push_back("got " + std::to_string(r));
    });
    EXPECT_THAT(log, ElementsAre("sends", "B handles 0", "got 42"));
    EXPECT_EQ(handledOn, b.thread);
}

// A call from the driver that sends, is sent to while it waits and posts to
// its own window leaves no message queue behind once it has returned.
TEST_F(MessageTest, ACallLeavesNoMessageQueueBehind) {
    HWND caller = nullptr;
    TestProgram& b = Program(u"B");
    b.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) return SendMessageW(caller, WM_APP + 1, 0, 0) + 1;
        return DefWindowProcW(h, m, w, l);
    };
    Launch(b);
    const WindowManager& wm = *device().State().wm;
    size_t queues = wm.QueueCount();
    EXPECT_EQ(Send(b.hwnd, WM_NULL), 0);
    EXPECT_EQ(wm.QueueCount(), queues) << "a plain send";

    Handler callerHandler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_APP + 1 ? 41 : DefWindowProcW(h, m, w, l);
    };
    LRESULT answer = device().Eval([&] {
        caller = MakeWindow(&callerHandler, u"Caller", u"Caller", 0, {0, 0, 10, 10});
        PostMessageW(caller, WM_NULL, 0, 0);
        LRESULT r = SendMessageW(b.hwnd, WM_APP, 0, 0);
        DestroyWindow(caller);
        return r;
    });
    EXPECT_EQ(answer, 42) << "B's message to the waiting caller was answered";
    EXPECT_EQ(wm.QueueCount(), queues) << "a call that was sent to and posted to";
}

TEST_F(MessageTest, ASenderThatWaitsStillAnswersWhatIsSentToIt) {
    TestProgram& a = Program(u"A");
    TestProgram& b = Program(u"B");
    // A asks B; B, while A waits, asks A back.
    a.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) {
            log.push_back("A asks B");
            return SendMessageW(b.hwnd, WM_APP, 0, 0) + 1;
        }
        if (m == WM_APP + 1) {
            log.push_back("A answers B");
            return 10;
        }
        return DefWindowProcW(h, m, w, l);
    };
    b.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) {
            log.push_back("B asks A");
            return SendMessageW(a.hwnd, WM_APP + 1, 0, 0) + 1;
        }
        return DefWindowProcW(h, m, w, l);
    };
    Launch(a);
    Launch(b);

    EXPECT_EQ(Send(a.hwnd, WM_APP), 12);
    EXPECT_THAT(log, ElementsAre("A asks B", "B asks A", "A answers B"));
}

TEST_F(MessageTest, PostedMessagesWaitInTheQueueAndArriveInOrder) {
    TestProgram& b = Answerer(u"B");
    Launch(b);

    device().Call([&] {
        for (UINT i = 0; i < 3; ++i) {
            EXPECT_TRUE(PostMessageW(b.hwnd, WM_APP + i, 0, 0));
            log.push_back("posted " + std::to_string(i));
        }
    });
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("posted 0", "posted 1", "posted 2", "B handles 0", "B handles 1", "B handles 2"));
}

TEST_F(MessageTest, MessagesToAWindowThatIsGoneFailQuietly) {
    TestProgram& b = Answerer(u"B");
    Handler plain;
    HWND second = nullptr;
    b.started = [&](HWND) { second = MakeWindow(&plain, u"Second", u"Second", 0, {0, 0, 10, 10}); };
    b.handler = [&, inner = b.handler](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP + 99) return DestroyWindow(second);
        return inner(h, m, w, l);
    };
    Launch(b);
    ASSERT_EQ(Send(b.hwnd, WM_APP + 99), TRUE);
    log.clear();

    HWND never = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777));
    for (HWND target : {second, never}) {
        device().Call([&] {
            SetLastError(0);
            EXPECT_FALSE(PostMessageW(target, WM_APP, 0, 0));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
            EXPECT_EQ(SendMessageW(target, WM_APP, 1, 0), 0);
        });
    }
    device().RunUntilIdle();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(device().IsRunning(b.pid));
}

TEST_F(MessageTest, ASendToAProgramThatHasEndedReturnsZero) {
    TestProgram& b = Answerer(u"B");
    Launch(b);
    Post(b.hwnd, WM_CLOSE);
    device().RunUntilIdle();
    ASSERT_FALSE(device().IsRunning(b.pid));
    EXPECT_EQ(Send(b.hwnd, WM_APP, 5), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(MessageTest, ASenderIsReleasedWhenTheReceiverEndsWithoutAnswering) {
    TestProgram& b = Program(u"B");
    bool leave = false;
    b.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) {
            Sleep(1000);   // busy: the send below waits
            leave = true;  // and then the program ends without looking at its queue again
            return 0;
        }
        if (m == WM_APP + 1) log.push_back("B handles the send");
        return DefWindowProcW(h, m, w, l);
    };
    device().Install(b.path, ProgramImage::Function([&](HINSTANCE, LPWSTR, int) {
        b.hwnd = MakeWindow(&b.handler, u"Busy", u"Busy", WS_VISIBLE, {0, 26, 240, 294});
        MSG msg;
        while (!leave && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        return 3;
    }));
    b.pid = device().Start(b.path);
    device().RunUntilIdle();

    LRESULT result = device().Eval([&] {
        PostMessageW(b.hwnd, WM_APP, 0, 0);
        Sleep(10);  // B is inside its handler now
        return SendMessageW(b.hwnd, WM_APP + 1, 0, 0) + 100;
    });
    EXPECT_EQ(result, 100);
    EXPECT_EQ(device().ExitCode(b.pid), 3u);
    EXPECT_TRUE(log.empty());
}

// The order a program takes its messages in, whatever order they came in.
TEST_F(MessageTest, AProgramTakesSentThenPostedThenInputThenPaintThenTimers) {
    TestProgram& p = Program(u"P");
    TestProgram& sender = Program(u"S");
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        switch (m) {
            case WM_APP:
                log.push_back("posted " + std::to_string(w));
                return 0;
            case WM_APP + 9:
                log.push_back("sent");
                return 0;
            case WM_LBUTTONDOWN:
                log.push_back("pen down");
                return 0;
            case WM_LBUTTONUP:
                log.push_back("pen up");
                return 0;
            case WM_PAINT:
                log.push_back("paint");
                break;
            case WM_TIMER:
                log.push_back("timer");
                KillTimer(h, w);
                return 0;
            case WM_APP + 1:
                // Everything arrives while the program is busy here.
                log.clear();
                SetTimer(h, 1, 10, nullptr);
                Sleep(100);
                PostMessageW(h, WM_APP, 1, 0);
                PostMessageW(h, WM_APP, 2, 0);
                InvalidateRect(h, nullptr, TRUE);
                return 0;
        }
        return DefWindowProcW(h, m, w, l);
    };
    Launch(p);
    sender.style = 0;  // hidden: the pen lands on P
    sender.started = [&](HWND) {
        Sleep(20);
        SendMessageW(p.hwnd, WM_APP + 9, 0, 0);
    };

    Post(p.hwnd, WM_APP + 1);
    device().Tap(120, 150, 5);  // lands while P sleeps
    Launch(sender, false);
    device().RunFor(200);
    EXPECT_THAT(log, ElementsAre("sent", "posted 1", "posted 2", "pen down", "pen up", "paint", "timer"));
}

TEST_F(MessageTest, QuitComesAfterThePostedMessagesAndBeforePaintAndTimers) {
    TestProgram& p = Program(u"P");
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP + 1) {
            SetTimer(h, 1, 10, nullptr);
            Sleep(20);
            InvalidateRect(h, nullptr, TRUE);
            PostQuitMessage(7);
            PostMessageW(h, WM_APP, 1, 0);
            PostMessageW(h, WM_APP, 2, 0);
            return 0;
        }
        if (m == WM_APP) log.push_back("posted " + std::to_string(w));
        if (m == WM_PAINT) log.push_back("paint");
        if (m == WM_TIMER) log.push_back("timer");
        return DefWindowProcW(h, m, w, l);
    };
    Launch(p);
    log.clear();
    Post(p.hwnd, WM_APP + 1);
    device().RunFor(100);
    EXPECT_THAT(log, ElementsAre("posted 1", "posted 2"));
    EXPECT_EQ(device().ExitCode(p.pid), 7u);
}

TEST_F(MessageTest, QuitPassesAnyWindowFilter) {
    struct Case {
        const char* what;
        bool peek;
        bool otherWindow;  // the filter names a window other than the one messages were posted to
    } cases[] = {
        {"GetMessageW for this window", false, false},
        {"GetMessageW for another window", false, true},
        {"PeekMessageW for this window", true, false},
        {"PeekMessageW for another window", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device().Call([&] {
            Handler plain;
            HWND w = MakeWindow(&plain, u"W", u"W", 0, {0, 0, 10, 10});
            HWND other = MakeWindow(&plain, u"W", u"Other", 0, {0, 0, 10, 10});
            PostQuitMessage(3);
            MSG m{};
            HWND filter = c.otherWindow ? other : w;
            if (c.peek)
                EXPECT_TRUE(PeekMessageW(&m, filter, 0, 0, PM_REMOVE));
            else
                EXPECT_FALSE(GetMessageW(&m, filter, 0, 0));
            EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
            EXPECT_EQ(m.wParam, 3u);
            EXPECT_EQ(m.hwnd, nullptr);
            EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // taken once
        });
    }
}

std::vector<std::string>* timerLog = nullptr;

void CALLBACK LogTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
    timerLog->push_back((hwnd ? "window" : "thread") + std::string(" timer ") + std::to_string(id) + " " +
                        std::to_string(message));
}

TEST_F(MessageTest, TimerProceduresRunForThreadsAndWindows) {
    timerLog = &log;
    UINT_PTR first = 0, second = 0;
    TestProgram& p = Program(u"P");
    p.started = [&](HWND h) {
        // With no window the id asked for is ignored and a new one comes back.
        first = SetTimer(nullptr, 77, 30, LogTimer);
        second = SetTimer(nullptr, 77, 45, LogTimer);
        EXPECT_EQ(SetTimer(h, 5, 40, LogTimer), 5u);
        EXPECT_EQ(SetTimer(h, 6, 50, nullptr), 6u);
    };
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) log.push_back("window procedure " + std::to_string(w));
        if (m == WM_APP) {
            EXPECT_TRUE(KillTimer(nullptr, first));
            EXPECT_FALSE(KillTimer(nullptr, first));
            EXPECT_FALSE(KillTimer(h, second));  // a thread's timer is not the window's
            EXPECT_TRUE(KillTimer(nullptr, second));
            EXPECT_TRUE(KillTimer(h, 5));
            EXPECT_TRUE(KillTimer(h, 6));
        }
        return DefWindowProcW(h, m, w, l);
    };
    Launch(p);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first);
    device().RunFor(55);
    Send(p.hwnd, WM_APP);
    device().RunFor(200);
    timerLog = nullptr;
    const std::string timer = " " + std::to_string(WM_TIMER);
    EXPECT_THAT(log, ElementsAre("thread timer " + std::to_string(first) + timer, "window timer 5" + timer,
                                 "thread timer " + std::to_string(second) + timer, "window procedure 6"));
}

TEST_F(MessageTest, PaintArrivesOnlyWhileSomethingIsInvalid) {
    TestProgram& p = Program(u"P");
    int paints = 0;
    std::function<void(HWND)> act;
    p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) ++paints;
        if (m == WM_APP) {
            act(h);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);  // validates on WM_PAINT
    };
    Launch(p);
    EXPECT_EQ(paints, 1);  // shown once

    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        int paints;
    } cases[] = {
        {"nothing invalid", [](HWND) {}, 0},
        {"two invalidations merge",
         [](HWND h) {
             RECT a{0, 0, 10, 10}, b{20, 20, 30, 30};
             InvalidateRect(h, &a, TRUE);
             InvalidateRect(h, &b, FALSE);
         },
         1},
        {"validated before the loop saw it",
         [](HWND h) {
             InvalidateRect(h, nullptr, TRUE);
             ValidateRect(h, nullptr);
         },
         0},
        {"hidden window",
         [](HWND h) {
             ShowWindow(h, SW_HIDE);
             InvalidateRect(h, nullptr, TRUE);
         },
         0},
        {"shown again", [](HWND h) { ShowWindow(h, SW_SHOW); }, 1},
        {"UpdateWindow paints at once",
         [&](HWND h) {
             InvalidateRect(h, nullptr, FALSE);
             UpdateWindow(h);
             EXPECT_EQ(paints, 1);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paints = 0;
        act = c.act;
        Send(p.hwnd, WM_APP);  // on P's own thread
        device().RunFor(1000);
        EXPECT_EQ(paints, c.paints);
    }
}

// A loop that asks only for some messages waits for one of those, whatever
// else is queued or due meanwhile.
TEST_F(MessageTest, AFilteredWaitSleepsUntilAMatchingMessageComes) {
    struct Case {
        const char* what;
        bool bySecondWindow;
        UINT min, max;
    } cases[] = {
        {"by window", true, 0, 0},
        {"by message range", false, WM_APP + 2, WM_APP + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        log.clear();
        TestProgram& p = Program(u"P");
        Handler plain;
        HWND second = nullptr;
        p.started = [&](HWND) { second = MakeWindow(&plain, u"Second", u"Second", 0, {0, 0, 10, 10}); };
        p.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_APP) {
                SetTimer(h, 9, 10, nullptr);
                PostMessageW(h, WM_APP + 1, 0, 0);
                Sleep(20);  // a timer due and a message queued, neither asked for
                MSG msg;
                GetMessageW(&msg, c.bySecondWindow ? second : nullptr, c.min, c.max);
                log.push_back("got " + std::to_string(msg.message - WM_APP) + (msg.hwnd == second ? " for second" : ""));
                KillTimer(h, 9);
                return 0;
            }
            if (m == WM_APP + 1) log.push_back("then 1");
            return DefWindowProcW(h, m, w, l);
        };
        Launch(p);
        Post(p.hwnd, WM_APP);
        device().RunFor(100);
        EXPECT_TRUE(log.empty());
        Post(second, WM_APP + 2);
        device().RunFor(100);
        EXPECT_THAT(log, ElementsAre("got 2 for second", "then 1"));
    }
}

TEST_F(MessageTest, PostQuitMessageEndsOnlyItsOwnProgram) {
    TestProgram& a = Answerer(u"A");
    TestProgram& b = Answerer(u"B");
    a.handler = [&, inner = a.handler](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP + 99) {
            PostQuitMessage(4);
            return 0;
        }
        return inner(h, m, w, l);
    };
    Launch(a);
    Launch(b);
    Post(a.hwnd, WM_APP + 99);
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(a.pid), 4u);
    EXPECT_TRUE(device().IsRunning(b.pid));
    EXPECT_EQ(Send(b.hwnd, WM_APP, 1), 2);
}

// While one program shows a message box, its own timers and messages and
// every other program's keep going.
TEST_F(MessageTest, AMessageBoxKeepsEveryProgramRunning) {
    TestProgram& a = Answerer(u"A");
    TestProgram& b = Answerer(u"B");
    int ticksA = 0, ticksB = 0, answer = -1;
    a.handler = [&, inner = a.handler](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) ++ticksA;
        if (m == WM_APP + 99) {
            answer = MessageBoxW(h, u"Sure?", u"A", MB_OKCANCEL);
            return 0;
        }
        return inner(h, m, w, l);
    };
    b.handler = [&, inner = b.handler](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) ++ticksB;
        return inner(h, m, w, l);
    };
    a.started = [](HWND h) { SetTimer(h, 1, 100, nullptr); };
    b.started = [](HWND h) { SetTimer(h, 1, 100, nullptr); };
    Launch(a);
    Launch(b);

    Post(a.hwnd, WM_APP + 99);
    device().RunFor(1000);
    ASSERT_EQ(device().MessageBoxes().size(), 1u);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(ticksA, 10);
    EXPECT_EQ(ticksB, 10);
    log.clear();
    EXPECT_EQ(Send(a.hwnd, WM_APP, 1), 2);
    Post(a.hwnd, WM_APP + 1);
    Post(b.hwnd, WM_APP + 2);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("A handles 0", "A handles 1", "B handles 2"));

    device().AnswerMessageBox(IDCANCEL);
    device().RunUntilIdle();
    EXPECT_EQ(answer, IDCANCEL);
}

}  // namespace
}  // namespace sim::testing

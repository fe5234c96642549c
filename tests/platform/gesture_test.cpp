// Tap-and-hold: the shell's recogniser runs inside a program's pen-down
// handling, decides by the pen's hold and moves, and lets everything else go on.
#include <string>
#include <vector>

#include "registry/registry.h"
#include "test_programs.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

// The tests feed timed pen input to a simulated device and then compare the whole log. Its entries
// carry times since the pen-down, so both the order and the timing of messages are checked.
class GestureTest : public PlatformTest {
protected:
    // A program whose window asks the recogniser on every pen-down and logs,
    // with device times relative to the pen-down, what it gets.
    TestProgram& Recogniser(DWORD flags = SHRG_RETURNCMD | SHRG_NOANIMATION) {
        TestProgram& p = Program(u"Holder");
        // The recogniser is called from inside this handler, and timer ticks and sent messages can
        // enter the handler again before the pen-down case has returned.
        p.handler = [this, flags](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            switch (m) {
                case WM_LBUTTONDOWN: {
                    // This is taken before the recogniser runs because every later entry is timed
                    // against it, including ticks handled while the call is still waiting.
                    downAt = GetTickCount();
                    log.push_back("down");
                    SHRGINFO info{};
                    info.cbSize = sizeof(info);
                    info.hwndClient = h;
                    info.ptDown = {GET_X_LPARAM(l), GET_Y_LPARAM(l)};
                    info.dwFlags = flags;
                    DWORD result = SHRecognizeGesture(&info);
                    // The entry is written only once the call returns, so whatever stands between
                    // "down" and "gesture" in a log was handled during the recognition. The result
                    // is 1000 for a hold and 0 for no gesture.
                    log.push_back("gesture " + std::to_string(result) + " at " + Since());
                    return 0;
                }
                case WM_LBUTTONUP:
                    log.push_back("up at " + Since());
                    return 0;
                case WM_MOUSEMOVE:
                    log.push_back("move " + std::to_string(GET_X_LPARAM(l)) + "," + std::to_string(GET_Y_LPARAM(l)));
                    return 0;
                case WM_TIMER:
                    log.push_back("tick at " + Since());
                    return 0;
                default:
                    return DefWindowProcW(h, m, w, l);
            }
        };
        return p;
    }

    // The subtraction is unsigned, so the difference stays right even if the tick count wraps
    // between the pen-down and now.
    std::string Since() { return std::to_string(GetTickCount() - downAt); }

    DWORD downAt = 0;
};

TEST_F(GestureTest, AHeldPenIsAContextMenuGestureAndItsLiftStillArrives) {
    Boot();
    TestProgram& p = Recogniser();
    Launch(p);
    device().Hold(100, 100, 1000);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("down", "gesture 1000 at 400", "up at 1000"));
}

// The verdict and the lift share the time 150, but the order matters: the recogniser returns
// first, and only then does the window handle its button-up.
TEST_F(GestureTest, ATapEndsTheRecogniserAtTheLiftWhichTheWindowThenGets) {
    Boot();
    TestProgram& p = Recogniser();
    Launch(p);
    device().Hold(100, 100, 150);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("down", "gesture 0 at 150", "up at 150"));
}

// Lift and hold time fall due at the same 400 ms, and the lift wins. One that comes later, as at
// 1000 ms, leaves the gesture recognised.
TEST_F(GestureTest, ALiftExactlyAtTheHoldTimeIsATap) {
    Boot();
    TestProgram& p = Recogniser();
    Launch(p);
    device().Hold(100, 100, 400);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("down", "gesture 0 at 400", "up at 400"));
}

// How far the pen may wander: 5 pixels at 96 dpi, 10 at 192, either way.
struct MoveCase {
    // This becomes part of the test's name, so it has to be unique in the suite and made of
    // letters and digits.
    const char* name;
    int dpi;
    // Offset in pixels from the pen-down at 100,100; the lift happens at the moved position too.
    int dx, dy;
    std::vector<std::string> log;
};

class GestureMoveTest : public GestureTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(GestureMoveTest, TheRecogniserJudgesTheMovesOfAHeldPen) {
    const MoveCase& c = GetParam();
    Boot({.dpi = c.dpi});
    TestProgram& p = Recogniser();
    // The window covers the screen at either dpi, so a move that ends the recogniser still lands
    // in this window and can be logged.
    p.rect = {0, 0, device().ScreenWidth(), device().ScreenHeight()};
    Launch(p);
    device().PenDown(100, 100);
    device().PenMove(100 + c.dx, 100 + c.dy, 200);
    // Both times count from the pen-down, because the device's clock does not run between these
    // calls: the move comes at 200 ms and the lift at 1000 ms, not at 1200.
    device().PenUp(100 + c.dx, 100 + c.dy, 1000);
    device().RunUntilIdle();
    EXPECT_EQ(log, c.log);
}

// The cases sit on both sides of the limit, which is itself still inside: 5 pixels pass and 6 do
// not at 96 dpi, 10 pass and 11 do not at 192.
INSTANTIATE_TEST_SUITE_P(
    Cases, GestureMoveTest,
    ::testing::Values(
        // A move within the spot is the recogniser's to take; the hold goes on.
        MoveCase{"WithinTheSpot", 96, 5, -5, {"down", "gesture 1000 at 400", "up at 1000"}},
        // A move out of it ends the recogniser at once and reaches the window.
        MoveCase{"AwayToTheRight", 96, 6, 0, {"down", "gesture 0 at 200", "move 106,100", "up at 1000"}},
        MoveCase{"AwayUpwards", 96, 0, -6, {"down", "gesture 0 at 200", "move 100,94", "up at 1000"}},
        MoveCase{"WithinTheSpotAt192", 192, 10, 10, {"down", "gesture 1000 at 400", "up at 1000"}},
        MoveCase{"AwayAt192", 192, 11, 0, {"down", "gesture 0 at 200", "move 111,100", "up at 1000"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The handler logs every move it is given, so the missing "move 50,50" shows that the first call
// sent the window nothing.
TEST_F(GestureTest, MovesOfAPenThatIsUpAreNotReported) {
    Boot();
    TestProgram& p = Recogniser();
    Launch(p);
    device().PenMove(50, 50);
    device().Tap(60, 60, 10);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("down", "gesture 0 at 50", "up at 50"));
}

// The hold time: 400 ms, 800 ms with the system's long delay for gestures.
struct DelayCase {
    const char* name;
    // The text is appended straight after the key's header line, so each value needs its own line
    // end; an empty string leaves the key without values.
    const char* registry;  // HKLM\System\GWE\Commctrl values
    DWORD flags;
    const char* verdict;   // for a hold of 600 ms
};

class GestureDelayTest : public GestureTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(GestureDelayTest, TheHoldTimeFollowsTheSystemsSetting) {
    const DelayCase& c = GetParam();
    Boot({.registryText = std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\System\\GWE\\Commctrl]\n") + c.registry});
    TestProgram& p = Recogniser(c.flags);
    Launch(p);
    // A hold of 600 ms lies between the two hold times, so one length tells them apart: recognised
    // at 400 with the short delay, ended by the lift at 600 with the long one.
    device().Hold(100, 100, 600);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("down", c.verdict, "up at 600"));
}

// Only a dword of exactly 1 lengthens the delay; 0, 2 and the text "1" leave it at 400 ms. The
// caller's flag lengthens it without any registry value.
INSTANTIATE_TEST_SUITE_P(
    Cases, GestureDelayTest,
    ::testing::Values(DelayCase{"NoSetting", "", SHRG_RETURNCMD, "gesture 1000 at 400"},
                      DelayCase{"LongDelay", "\"UseLongDelayForGestures\"=dword:00000001\n", SHRG_RETURNCMD,
                                "gesture 0 at 600"},
                      DelayCase{"LongDelayOff", "\"UseLongDelayForGestures\"=dword:00000000\n", SHRG_RETURNCMD,
                                "gesture 1000 at 400"},
                      DelayCase{"LongDelayOfTwo", "\"UseLongDelayForGestures\"=dword:00000002\n", SHRG_RETURNCMD,
                                "gesture 1000 at 400"},
                      DelayCase{"LongDelayAsText", "\"UseLongDelayForGestures\"=\"1\"\n", SHRG_RETURNCMD,
                                "gesture 1000 at 400"},
                      DelayCase{"LongDelayFlag", "", SHRG_RETURNCMD | SHRG_LONGDELAY, "gesture 0 at 600"}),
    [](const auto& info) { return std::string(info.param.name); });

// The 600 ms cases show only that the long delay has not run out by then. Holding for 1000 ms pins
// its end to 800.
TEST_F(GestureTest, TheLongDelayHoldEndsAtEightHundred) {
    Boot({.registryText =
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\System\\GWE\\Commctrl]\n\"UseLongDelayForGestures\"=dword:1\n"});
    TestProgram& p = Recogniser();
    Launch(p);
    device().Hold(100, 100, 1000);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("down", "gesture 1000 at 800", "up at 1000"));
}

TEST_F(GestureTest, TheCallersTimersAndOtherProgramsGoOnMeanwhile) {
    Boot();
    TestProgram& p = Recogniser();
    // The expected ticks at 150, 300 and 450 need the pen-down to be in step with this timer's
    // start. Device time spent between launch and pen-down would shift them.
    p.started = [](HWND h) { SetTimer(h, 7, 150, nullptr); };
    TestProgram& other = Program(u"Other");
    other.rect = {0, 200, 240, 320};
    int otherTicks = 0;
    other.started = [](HWND h) { SetTimer(h, 1, 100, nullptr); };
    other.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) ++otherTicks;
        if (m == WM_APP) {
            log.push_back("other asks");
            // The send waits for the other window's answer while that window's program is still
            // inside the recogniser, so it can finish only if the recogniser lets sent messages
            // through.
            return SendMessageW(p.hwnd, WM_APP, 0, 0);
        }
        return DefWindowProcW(h, m, w, l);
    };
    Launch(other);
    Launch(p);
    // The copy must be taken before the handler is replaced and is captured by value; a wrapper
    // that called p.handler itself would recurse without end.
    auto inner = p.handler;
    p.handler = [&, inner](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) {
            log.push_back("answers while held");
            return 5;
        }
        return inner(h, m, w, l);
    };
    // The other program asks the held one something 200 ms into the hold.
    device().PenDown(100, 100);
    device().RunFor(200);
    int ticksBefore = otherTicks;
    Post(other.hwnd, WM_APP);
    // The 300 ms count from the present device time, 200 ms into the hold, which puts the lift at
    // 500.
    device().PenUp(100, 100, 300);
    // The run stops at 550 ms, after the lift at 500 and before the caller's next tick at 600, so
    // the log has a definite end while both timers are still set.
    device().RunFor(350);
    // Three ticks of the caller's own timer in the first 400 ms, handled inside the recogniser.
    EXPECT_THAT(log, ElementsAre("down", "tick at 150", "other asks", "answers while held", "tick at 300",
                                 "gesture 1000 at 400", "tick at 450", "up at 500"));
    EXPECT_GT(otherTicks, ticksBefore);
}

TEST_F(GestureTest, ARecogniserAskedWithoutThePenDownSaysNoAtOnce) {
    Boot();
    TestProgram& p = Recogniser();
    Launch(p);
    // The message is only posted and no pen touches the screen. The recogniser answers 0 without
    // waiting, so it goes by the pen's real state, and no button-up follows.
    Post(p.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("down", "gesture 0 at 0"));
}

TEST_F(GestureTest, BadArgumentsGiveNoGesture) {
    Boot();
    TestProgram& p = Program(u"P");
    Launch(p);
    device().Call([&] {
        SHRGINFO info{};
        // One byte short is enough to be refused. The window and flags are valid here, so the
        // error can only come from the size.
        info.cbSize = sizeof(info) - 1;
        info.hwndClient = p.hwnd;
        info.dwFlags = SHRG_RETURNCMD;
        EXPECT_EQ(SHRecognizeGesture(&info), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(SHRecognizeGesture(nullptr), 0u);
        // With the size put right, the bad window handle is the only fault left, and it gives a
        // different error code.
        info.cbSize = sizeof(info);
        info.hwndClient = reinterpret_cast<HWND>(0x1234);
        EXPECT_EQ(SHRecognizeGesture(&info), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    });
}

TEST_F(GestureTest, NotificationByMessageIsRefusedLoudly) {
    // The device runs on one host thread, so the dying child can be forked.
    GTEST_FLAG_SET(death_test_style, "fast");
    Boot();
    // Notification is refused both when SHRG_RETURNCMD is missing and when SHRG_NOTIFYPARENT is
    // added to it. No window is set in the request, so the refusal must come before a bad handle
    // could make the call simply return 0.
    for (DWORD flags : {DWORD{0}, DWORD{SHRG_NOTIFYPARENT}, DWORD{SHRG_RETURNCMD | SHRG_NOTIFYPARENT}}) {
        EXPECT_DEATH(device().Call([flags] {
            SHRGINFO info{};
            info.cbSize = sizeof(info);
            info.dwFlags = flags;
            SHRecognizeGesture(&info);
        }),
                     "SHRecognizeGesture without SHRG_RETURNCMD")
            << flags;
    }
}

}  // namespace
}  // namespace sim::testing

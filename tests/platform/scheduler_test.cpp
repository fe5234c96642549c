// The virtual clock: timers, sleeps and how far the driver lets the device run.
#include <map>
#include <string>
#include <vector>

#include "test_programs.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

class TimerTest : public PlatformTest {
protected:
    void SetUp() override { Boot(); }

    // A program whose window logs "<id>@<ms since start>" for each WM_TIMER,
    // and runs `onTick` for it.
    TestProgram& Ticker(std::function<void(HWND, UINT_PTR, int)> onTick = nullptr) {
        TestProgram& p = Program(u"Ticker");
        // Taken before the program is launched. The tests expect a timer of 500 ms set in
        // `started` to log "1@500", so launching must not use up any virtual time.
        start_ = device().Now();
        // `counts` belongs to the handler itself, which is why the lambda is mutable. It counts
        // ticks per timer id, and `onTick` gets 1 for the first.
        p.handler = [this, onTick, counts = std::map<UINT_PTR, int>()](HWND h, UINT m, WPARAM w,
                                                                       LPARAM l) mutable -> LRESULT {
            if (m == WM_TIMER) {
                // Logged before `onTick` runs, so a callback that kills or resets a timer cannot
                // hide the tick that called it.
                log.push_back(std::to_string(w) + "@" + std::to_string(GetTickCount() - start_));
                if (onTick) onTick(h, w, ++counts[w]);
                return 0;
            }
            return DefWindowProcW(h, m, w, l);
        };
        return p;
    }

    uint64_t start_ = 0;
};

TEST_F(TimerTest, ATimerTicksOnTheVirtualClock) {
    TestProgram& p = Ticker();
    p.started = [](HWND h) { SetTimer(h, 1, 500, nullptr); };
    Launch(p);
    device().RunFor(2000);
    // The tick due at exactly 2000 ms still counts: RunFor includes its last millisecond.
    EXPECT_THAT(log, ElementsAre("1@500", "1@1000", "1@1500", "1@2000"));
}

TEST_F(TimerTest, KillTimerStopsTheTicks) {
    // Both start with the opposite of the expected value, so the test fails if the second tick
    // never comes.
    bool killed = false, again = true;
    TestProgram& p = Ticker([&](HWND h, UINT_PTR id, int count) {
        if (count == 2) {
            killed = KillTimer(h, id);
            again = KillTimer(h, id);
        }
    });
    p.started = [](HWND h) { SetTimer(h, 1, 500, nullptr); };
    Launch(p);
    device().RunFor(5000);
    EXPECT_THAT(log, ElementsAre("1@500", "1@1000"));
    EXPECT_TRUE(killed);
    EXPECT_FALSE(again);
}

TEST_F(TimerTest, SettingATimerAgainRestartsItsPeriod) {
    // Timer 2 sets timer 1 again at 400 ms, then stops itself.
    TestProgram& p = Ticker([&](HWND h, UINT_PTR id, int) {
        if (id == 2) {
            // Set again at 400 ms, timer 1 is next due at 400 + 500 = 900, and its first deadline
            // of 500 must pass without a tick.
            SetTimer(h, 1, 500, nullptr);
            KillTimer(h, 2);
        }
    });
    p.started = [](HWND h) {
        SetTimer(h, 1, 500, nullptr);
        SetTimer(h, 2, 400, nullptr);
    };
    Launch(p);
    device().RunFor(2000);
    EXPECT_THAT(log, ElementsAre("2@400", "1@900", "1@1400", "1@1900"));
}

TEST_F(TimerTest, TimersOfTheSameWindowKeepTheirOwnPeriods) {
    TestProgram& p = Ticker();
    p.started = [](HWND h) {
        SetTimer(h, 1, 300, nullptr);
        SetTimer(h, 2, 200, nullptr);
    };
    Launch(p);
    device().RunFor(700);
    // At 600 ms both are due, and the order within that millisecond is part of the expectation.
    EXPECT_THAT(log, ElementsAre("2@200", "1@300", "2@400", "1@600", "2@600"));
}

TEST_F(TimerTest, RunUntilIdleDoesNotWaitForTimersButDoesForSleeps) {
    TestProgram& p = Ticker();
    p.started = [](HWND h) { SetTimer(h, 1, 500, nullptr); };
    // `inner` copies Ticker's handler before the assignment replaces it, so messages other than
    // WM_APP still reach it.
    p.handler = [&, inner = p.handler](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) {
            Sleep(static_cast<DWORD>(w));
            log.push_back("woke@" + std::to_string(GetTickCount() - start_));
            return 0;
        }
        return inner(h, m, w, l);
    };
    Launch(p);
    uint64_t before = device().Now();
    device().RunUntilIdle();
    EXPECT_EQ(device().Now(), before);
    EXPECT_TRUE(log.empty());

    Post(p.hwnd, WM_APP, 300);
    device().RunUntilIdle();
    // The clock moves by the sleep's 300 ms and no further, so the timer due at 500 ms still has
    // not ticked.
    EXPECT_EQ(device().Now(), before + 300);
    EXPECT_THAT(log, ElementsAre("woke@300"));
}

TEST_F(TimerTest, GetTickCountFollowsTheDeviceClock) {
    EXPECT_EQ(device().Eval([] { return GetTickCount(); }), device().Now());
    device().RunFor(1234);
    EXPECT_EQ(device().Eval([] { return GetTickCount(); }), device().Now());
    DWORD slept = device().Eval([] {
        DWORD t = GetTickCount();
        Sleep(250);
        return GetTickCount() - t;
    });
    EXPECT_EQ(slept, 250u);
}

TEST_F(TimerTest, AMinuteOfDeviceTimeRunsThroughEveryTick) {
    int fast = 0, slow = 0;
    TestProgram& p = Ticker([&](HWND, UINT_PTR id, int) { ++(id == 1 ? fast : slow); });
    p.started = [](HWND h) {
        SetTimer(h, 1, 50, nullptr);
        SetTimer(h, 2, 1000, nullptr);
    };
    Launch(p);
    device().RunFor(60000);
    // 60000 / 50 = 1200 and 60000 / 1000 = 60, the ticks at the very end included. A late tick
    // merged with the next one would lower the count.
    EXPECT_EQ(fast, 1200);
    EXPECT_EQ(slow, 60);
    EXPECT_EQ(device().Now(), start_ + 60000);
}

}  // namespace
}  // namespace sim::testing

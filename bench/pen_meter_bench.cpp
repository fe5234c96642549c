// What the bar costs while the user does nothing: the foreground watch's
// idle tick, the pixels it repaints in a minute, and the meter's tick.
#include <string>

#include "bench_device.h"
#include "harness/trelo.h"
#include "instructions.h"
#include "kernel/device_state.h"
#include "winapi.h"

namespace sim::bench {
namespace {

// The bar over a program, settled: its first checks and paints are done.
void Settle(Fixture& f, bool meter) {
    f.BootWithBar({.registryText = BarSettings(meter)});
    static sim::testing::FakeProgram notes{.className = u"Notes", .title = u"Notes"};
    f.device().Install(u"\\Windows\\notes.exe", sim::testing::FakeProgramImage(&notes));
    f.device().Start(u"\\Windows\\notes.exe");
    f.device().RunUntilIdle();
    f.device().RunFor(3000);
}

}  // namespace

// One tick of the foreground watch with nothing changed: the timer's
// delivery to the bar, CheckForeground, and the bar waiting again.
TRELO_BENCH_SCENARIO(IdleForegroundTick) {
    Fixture f;
    Settle(f, false);
    HWND bar = f.BarWindow();
    // Tick times are multiples of 500 ms from the bar's start: stop right
    // before one so that the measured span holds exactly one tick.
    f.device().RunFor(250);
    uint64_t repainted = f.device().RepaintedPixels(bar);
    Measure("idle foreground check: one tick, delivery included", 2000, [&] { f.device().RunFor(500); });
    Report("idle foreground check: pixels repainted", double(f.device().RepaintedPixels(bar) - repainted), 0, "px");
}

// A minute of device time with the bar idle over a program.
TRELO_BENCH_SCENARIO(IdleMinute) {
    for (bool meter : {false, true}) {
        Fixture f;
        Settle(f, meter);
        uint64_t all = f.device().RepaintedPixels();
        uint64_t bar = f.device().RepaintedPixels(f.BarWindow());
        f.device().RunFor(60000);
        uint64_t allPixels = f.device().RepaintedPixels() - all;
        uint64_t barPixels = f.device().RepaintedPixels(f.BarWindow()) - bar;
        if (!meter) {
            Report("one idle minute, meter off: pixels repainted", double(allPixels), 0, "px");
        } else {
            Report("one idle minute, meter on: pixels repainted per second", double(allPixels) / 60, 400, "px/s");
            // Everything repainted is the bar's: nothing else on the screen moves.
            Report("one idle minute, meter on: pixels repainted outside the bar", double(allPixels - barPixels), 0,
                   "px");
        }
    }
}

// One tick of the meter: reading the battery and the memory, painting the
// cells and repainting the menu button.
TRELO_BENCH_SCENARIO(MeterTick) {
    Fixture f;
    Settle(f, true);
    HWND bar = f.BarWindow();
    f.device().SetBattery(55);
    f.device().SetMemoryFree(35);
    f.device().Call([&] {
        for (int i = 0; i < 3; ++i) {
            SendMessageW(bar, WM_TIMER, 2, 0);
            UpdateWindow(bar);
        }
        Measure("one meter tick with its repaint", 50000, [&] {
            SendMessageW(bar, WM_TIMER, 2, 0);
            UpdateWindow(bar);
        });
    });
}

}  // namespace sim::bench

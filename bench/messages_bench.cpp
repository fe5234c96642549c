// What messages cost: between programs, from the test driver, and the bar's reload.
#include <string>

#include "bench_device.h"
#include "harness/trelo.h"
#include "instructions.h"
#include "kernel/device_state.h"
#include "winapi.h"

namespace sim::bench {
namespace {

}  // namespace

// One program sends WM_NULL to another's window while the bar runs too.
TRELO_BENCH_SCENARIO(SendBetweenPrograms) {
    Fixture f;
    f.BootWithBar();
    sim::testing::FakeProgram target{.className = u"BenchTarget", .title = u"Target"};
    f.device().Install(u"\\Windows\\target.exe", sim::testing::FakeProgramImage(&target));
    f.device().Install(u"\\Windows\\sender.exe", ProgramImage::Function([](HINSTANCE, LPWSTR, int) {
        HWND hwnd = FindWindowW(u"BenchTarget", nullptr);
        if (!hwnd) return 1;
        for (int i = 0; i < 10; ++i) SendMessageW(hwnd, WM_NULL, 0, 0);
        Measure("SendMessageW round trip between two programs", 5000, [&] { SendMessageW(hwnd, WM_NULL, 0, 0); });
        MeasureSystemCalls("SendMessageW between two programs, 100 round trips: system calls", 0, [&] {
            for (int i = 0; i < 100; ++i) SendMessageW(hwnd, WM_NULL, 0, 0);
        });
        return 0;
    }));
    f.device().Start(u"\\Windows\\target.exe");
    f.device().RunUntilIdle();
    DWORD sender = f.device().Start(u"\\Windows\\sender.exe");
    f.device().RunUntilIdle();
    if (f.device().ExitCode(sender) != 0u) Report("the sending program found its target", 0, 1, "", false);
}

// The test fixture's Send(): code run as a program from the driver.
TRELO_BENCH_SCENARIO(FixtureSend) {
    Fixture f;
    f.BootWithBar();
    HWND bar = f.BarWindow();
    for (int i = 0; i < 10; ++i) f.Send(bar, WM_NULL);
    uint64_t switches = f.scheduler().Switches();
    uint64_t threads = f.scheduler().HostThreadsStarted();
    f.Send(bar, WM_NULL);
    Report("fixture Send(): context switches", double(f.scheduler().Switches() - switches), 2, "switches");
    Report("fixture Send(): host threads started", double(f.scheduler().HostThreadsStarted() - threads), 0, "threads");
    Measure("fixture Send() to the bar", 6000, [&] { f.Send(bar, WM_NULL); });
    // Each call is a thread of its own, whose message queue the window
    // manager keeps: now and then the heap grows by a system call.
    MeasureSystemCalls("fixture Send() to the bar, 100 times: system calls", 3, [&] {
        for (int i = 0; i < 100; ++i) f.Send(bar, WM_NULL);
    });
}

// The bar reloads its settings and images when the settings tool tells it to.
TRELO_BENCH_SCENARIO(BarReload) {
    Fixture f;
    f.BootWithBar({.registryText = BarSettings(true)});
    HWND bar = f.BarWindow();
    f.device().Call([&] {
        UINT update = RegisterWindowMessageW(u"nuvik_UpdateNotify");
        for (int i = 0; i < 3; ++i) SendMessageW(bar, update, 0, 0);
        // Ten thousand reloads in a fraction of a second.
        Measure("the bar's reload (one update message)", 100000, [&] { SendMessageW(bar, update, 0, 0); });
    });
}

}  // namespace sim::bench

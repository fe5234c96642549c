// What building the bar's task menu costs: 25 tasks among 500 top-level windows.
#include <string>

#include "bench_device.h"
#include "instructions.h"
#include "tasks/tasks.h"
#include "winapi.h"

namespace sim::bench {
namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

// A program with 500 top-level windows: 25 of them tasks, the rest hidden helpers.
int ManyWindows(HINSTANCE instance, LPWSTR, int) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = instance;
    wc.lpszClassName = u"BenchWindow";
    RegisterClassW(&wc);
    for (int i = 0; i < 500; ++i) {
        bool task = i % 20 == 0;
        WCHAR title[32];
        wsprintfW(title, task ? u"Task %d" : u"Helper %d", i);
        CreateWindowExW(0, u"BenchWindow", title, task ? WS_VISIBLE : 0, 0, 26, 240, 294, nullptr, nullptr, instance,
                        nullptr);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    return 0;
}

}  // namespace

TRELO_BENCH_SCENARIO(TaskMenu) {
    Fixture f;
    // A screen tall enough for every row: on a shorter one the menu lists
    // only the rows that fit above its commands.
    DeviceConfig config;
    config.width = 480;
    config.height = 800;
    DWORD bar = f.BootWithBar(config);
    f.device().Install(u"\\Windows\\many.exe", ProgramImage::Function(ManyWindows));
    f.device().Start(u"\\Windows\\many.exe");
    f.device().RunUntilIdle();
    auto* build = reinterpret_cast<decltype(BuildTaskMenu)*>(f.ProgramSymbol(bar, "_Z13BuildTaskMenuv"));
    f.device().Call([build] {
        build();  // the first build finds the rows' icons for the first time
        Measure("BuildTaskMenu, 25 tasks among 500 top-level windows", 2000000, [build] { build(); });
    });
    int rows = *static_cast<int*>(f.ProgramSymbol(bar, "taskCount"));
    if (rows != 25) Report("task rows listed", rows, 25, "rows", false);
}

}  // namespace sim::bench

// What the bar costs where a handheld feels it: opening the task menu, the
// bar's start up to its first paint, and its own part of the idle tick.
#include <deque>
#include <string>
#include <vector>

#include "appearance/appearance.h"
#include "core/bar.h"
#include "bench_device.h"
#include "harness/trelo.h"
#include "instructions.h"
#include "sim/resource_table.h"
#include "tasks/tasks.h"
#include "winapi.h"

namespace sim::bench {
namespace {

// The sample programs' icons, for programs that carry one of them each.
const std::vector<std::string>& IconFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> icons;
        for (const char* name : {"notes/notes.ico", "calculator/calculator.ico", "player/player.ico",
                                 "reader/reader.ico", "organiser/organiser.ico"})
            icons.push_back(sim::testing::ReadHostFile(std::string(TRELO_SOURCE_DIR) + "/apps/" + name));
        return icons;
    }();
    return files;
}

LRESULT CALLBACK ProgramProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Programs with a window and an icon of their own each, as a user runs them.
class Programs {
public:
    explicit Programs(Fixture& f) : f_(f) {}

    void Start(int count) {
        for (int i = 0; i < count; ++i) {
            const int n = static_cast<int>(names_.size());
            names_.push_back(u"Program " + Widen(std::to_string(n + 1)));
            const std::string& icon = IconFiles()[static_cast<size_t>(n) % IconFiles().size()];
            auto& table = tables_.emplace_back();
            table.push_back({nullptr, 14, nullptr, 1, reinterpret_cast<const unsigned char*>(icon.data()),
                             static_cast<unsigned>(icon.size())});
            table.push_back({nullptr, 0, nullptr, 0, nullptr, 0});
            const std::u16string* title = &names_.back();
            ProgramImage image = ProgramImage::Function([title](HINSTANCE instance, LPWSTR, int show) {
                WNDCLASSW wc{};
                wc.lpfnWndProc = ProgramProc;
                wc.hInstance = instance;
                wc.lpszClassName = u"BenchProgram";
                RegisterClassW(&wc);
                HWND hwnd = CreateWindowExW(0, u"BenchProgram", title->c_str(), WS_VISIBLE, CW_USEDEFAULT,
                                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                                            nullptr);
                ShowWindow(hwnd, show);
                MSG msg;
                while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
                return 0;
            });
            image.resources = table.data();
            std::u16string path = u"\\Program Files\\Bench\\program" + Widen(std::to_string(n + 1)) + u".exe";
            f_.device().Install(path, image);
            f_.device().Start(path);
        }
        f_.device().RunUntilIdle();
    }

private:
    Fixture& f_;
    std::deque<std::u16string> names_;
    std::deque<std::vector<SimResourceEntry>> tables_;
};

// The middle of the bar's menu button, on the screen.
POINT MenuButton(Fixture& f, DWORD bar) {
    const ButtonSlot* slots = &f.ProgramGlobal<ButtonSlot>(bar, "buttonSlots");
    RECT window = f.ScreenRect(f.BarWindow());
    const RECT& r = slots[SLOT_MENU].rect;
    return {window.left + (r.left + r.right) / 2, window.top + (r.top + r.bottom) / 2};
}

}  // namespace

// A tap on the menu button until the menu is shown, with 0, 5 and 20
// programs running; the first open takes each program's icon, the next one
// (the same programs) finds them taken.
TRELO_BENCH_SCENARIO(TaskMenuOpen) {
    struct Case {
        int programs;
        uint64_t firstTarget, nextTarget;
    };
    // The host renders each glyph once for all its devices: a device of
    // its own draws the menu's texts first, so that no figure depends on
    // which scenarios ran before.
    {
        Fixture f;
        DeviceConfig config;
        config.width = 480;
        config.height = 800;
        DWORD bar = f.BootWithBar(config);
        Programs programs(f);
        programs.Start(20);
        f.Post(f.BarWindow(), ToggleMenuMessage);
        f.device().RunUntilIdle();
        if (f.ProgramGlobal<int>(bar, "taskCount") != 20) Report("task menu: the texts drawn first", 0, 1, "", false);
    }
    for (Case c : {Case{0, 60000, 60000}, Case{5, 200000, 110000}, Case{20, 600000, 300000}}) {
        Fixture f;
        // Tall enough for twenty rows and the fixed commands.
        DeviceConfig config;
        config.width = 480;
        config.height = 800;
        config.registryText = BarSettings(false);
        DWORD bar = f.BootWithBar(config);
        Programs programs(f);
        programs.Start(c.programs);
        POINT tap = MenuButton(f, bar);
        HWND barWindow = f.BarWindow();
        for (const char* open : {"first", "next"}) {
            std::string label =
                "task menu, " + std::to_string(c.programs) + " programs: tap to menu shown, " + open + " open";
            Measure(label.c_str(), open[0] == 'f' ? c.firstTarget : c.nextTarget, [&] {
                f.device().Tap(tap.x, tap.y);
                f.device().RunUntilIdle();
            });
            if (!f.device().FindWindow(u"MNU") || f.ProgramGlobal<int>(bar, "taskCount") != c.programs)
                Report((label + ": the menu showed every program").c_str(), 0, 1, "", false);
            f.Post(barWindow, ToggleMenuMessage);
            f.device().RunUntilIdle();
        }
    }
}

// From the bar's process start (its module loaded) to its first complete
// paint, and on until the device is idle again.
TRELO_BENCH_SCENARIO(BarStart) {
    struct Case {
        const char* label;
        std::string registry;
    };
    for (const Case& c : {Case{"the bar's start, saved settings", sim::testing::kSavedSettings},
                          Case{"the bar's start, three buttons and the meter", BarSettings(true)}}) {
        Fixture f;
        f.Boot({.registryText = c.registry});
        f.InstallBar();
        f.StartBar();
        Measure(c.label, 70000, [&] { f.device().RunUntilIdle(); });
        if (!f.BarWindow()) Report((std::string(c.label) + ": the bar came up").c_str(), 0, 1, "", false);
    }
}

// The bar's own part of the idle tick: the foreground check over a program
// that stays in front, unchanged.
TRELO_BENCH_SCENARIO(IdleTickInTheBar) {
    Fixture f;
    DWORD bar = f.BootWithBar({.registryText = BarSettings(false)});
    static sim::testing::FakeProgram notes{.className = u"Notes", .title = u"Notes"};
    f.device().Install(u"\\Windows\\notes.exe", sim::testing::FakeProgramImage(&notes));
    f.device().Start(u"\\Windows\\notes.exe");
    f.device().RunUntilIdle();
    f.device().RunFor(3000);
    HWND barWindow = f.BarWindow();
    auto* check = reinterpret_cast<decltype(CheckForeground)*>(f.ProgramSymbol(bar, "_Z15CheckForegroundP6HWND__"));
    f.device().Call([&] {
        for (int i = 0; i < 3; ++i) check(barWindow);
        Measure("idle foreground check: the bar's own part", 500, [&] { check(barWindow); });
    });
}

}  // namespace sim::bench

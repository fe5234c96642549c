// Runs the bar on a simulated Pocket PC and shows what a user would see.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interactive.h"
#include "registry/registry.h"
#include "harness/sample_apps.h"
#include "harness/trelo.h"
#include "sim/device.h"
#include "winapi.h"

namespace {

const char* kUsage =
    "usage: pocketpc-run [options]\n"
    "Boots a simulated Pocket PC with its shell, installs Trelo beside its settings tool TreloSetup and\n"
    "the sample programs, and starts Trelo.\n"
    "With a display it shows the device in a window (the mouse is the pen, keys go to the program in\n"
    "front; F2 rotate, F3 screenshot, F5/F6 battery -/+, F7/F8 memory -/+, F9 reboot, F10 quit);\n"
    "without one, or with --headless, it prints the windows, writes a screenshot and ends Trelo.\n"
    "When no settings were ever saved, the bar first runs the settings tool and waits for it: in the\n"
    "window you answer its sheet; a headless run takes a screenshot of it and taps its ok button.\n"
    "\n"
    "  --headless        no window, even with a display\n"
    "  --window          the window, or fail (also with SDL_VIDEODRIVER=dummy or offscreen)\n"
    "  --scale N         1 or 2 host pixels per device pixel in the window; default 2 where it fits\n"
    "  --quit-after S    close the window by itself after S seconds of wall time\n"
    "  --print-windows   in the window: each screenshot (F3) also prints the device's windows\n"
    "  --dpi N           screen density: 96 (240x320), 144 (360x480) or 192 (480x640); default 96\n"
    "  --size WxH        screen size in pixels, instead of the density's usual one\n"
    "  --shell S         classic (Pocket PC 2003, version 4) or new (version 5); default classic\n"
    "  --rotate          turn the screen a quarter once the bar runs\n"
    "  --first-run       forget the saved settings first, so that the bar starts as on its first day and\n"
    "                    runs the settings tool before it shows itself\n"
    "  --menu            start four sample programs, open the bar's task menu with the pen on its\n"
    "                    second row, and take the screenshot then (a headless run)\n"
    "  --meter           show the battery and memory meter (turns it on in the stored settings; the\n"
    "                    settings tool's defaults on a first run show it anyway)\n"
    "  --battery L       the battery's charge in percent, or none (no battery) or unknown; a list such\n"
    "                    as 80,60,40 moves to the next value every device second while the bar runs\n"
    "  --ac              the device runs on the AC line (charging below 100 percent)\n"
    "  --memory-free L   free physical memory in percent of 64 MB; a list like --battery's\n"
    "  --seconds N       device seconds to let the bar run before \"Exit Trelo\"; default 3 (a headless run)\n"
    "  --device-dir DIR  folder of the device's files and registry (registry.reg); default build/device\n"
    "  --screenshot FILE PNG of the screen once the bar has started; default DIR/screen.png (in the\n"
    "                    window: where F3 writes; default DIR/screen-N.png); a headless first run also\n"
    "                    writes FILE's name with -setup, the settings tool's sheet\n"
    "  --fail CALL[:N]   make the next N calls (default 1) of CALL fail from the bar's start on, to see\n"
    "                    how the bar copes; repeatable. CALL is one of RegisterClass, CreateWindow,\n"
    "                    CreateDIBSection, CreateCompatibleDC, CreateMutex, CreatePopupMenu,\n"
    "                    RegistryWrite, RegistryOpen, ProcessSnapshot, OpenProcess\n"
    "  --help            this text\n";

struct Options {
    bool headless = false;
    bool window = false;
    int scale = 0;
    double quitAfter = 0;
    bool printWindows = false;
    bool secondsGiven = false;
    int dpi = 96;
    int width = 0;
    int height = 0;
    int shellVersion = 4;
    bool rotate = false;
    bool firstRun = false;
    bool menu = false;
    bool meter = false;
    std::vector<int> battery;     // percent; -1 no battery, -2 unknown
    bool acLine = false;
    std::vector<int> memoryFree;  // percent
    int seconds = 3;
    std::string deviceDir = "build/device";
    std::string screenshot;  // empty: screen.png in the device folder
    std::vector<std::pair<sim::Fault, int>> faults;
};

[[noreturn]] void Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "pocketpc-run: %s\n\n", problem);
    std::fputs(kUsage, problem ? stderr : stdout);
    std::exit(problem ? 2 : 0);
}

int Number(const char* text, const char* option) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 100000) Usage((std::string("bad number for ") + option).c_str());
    return static_cast<int>(value);
}

// A comma-separated list of percentages; `words` may name other values.
std::vector<int> Levels(const std::string& text, const char* option,
                        std::initializer_list<std::pair<const char*, int>> words = {}) {
    std::vector<int> levels;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int value = -100;
        for (auto [word, meaning] : words)
            if (item == word) value = meaning;
        if (value == -100) {
            value = Number(item.c_str(), option);
            if (value > 100) Usage((std::string(option) + " takes percentages up to 100").c_str());
        }
        levels.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return levels;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) Usage((arg + " needs a value").c_str());
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            Usage(nullptr);
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--window") {
            o.window = true;
        } else if (arg == "--scale") {
            o.scale = Number(value(), "--scale");
            if (o.scale != 1 && o.scale != 2) Usage("--scale must be 1 or 2");
        } else if (arg == "--print-windows") {
            o.printWindows = true;
        } else if (arg == "--quit-after") {
            o.quitAfter = Number(value(), "--quit-after");
        } else if (arg == "--dpi") {
            o.dpi = Number(value(), "--dpi");
            if (o.dpi != 96 && o.dpi != 144 && o.dpi != 192) Usage("--dpi must be 96, 144 or 192");
        } else if (arg == "--size") {
            std::string size = value();
            size_t x = size.find('x');
            if (x == std::string::npos) Usage("--size takes WxH");
            o.width = Number(size.substr(0, x).c_str(), "--size");
            o.height = Number(size.substr(x + 1).c_str(), "--size");
            if (o.width < 100 || o.height < 100) Usage("--size is too small");
        } else if (arg == "--shell") {
            std::string shell = value();
            if (shell == "classic")
                o.shellVersion = 4;
            else if (shell == "new")
                o.shellVersion = 5;
            else
                Usage("--shell takes classic or new");
        } else if (arg == "--rotate") {
            o.rotate = true;
        } else if (arg == "--first-run") {
            o.firstRun = true;
        } else if (arg == "--menu") {
            o.menu = true;
        } else if (arg == "--meter") {
            o.meter = true;
        } else if (arg == "--battery") {
            o.battery = Levels(value(), "--battery", {{"none", -1}, {"unknown", -2}});
        } else if (arg == "--ac") {
            o.acLine = true;
        } else if (arg == "--memory-free") {
            o.memoryFree = Levels(value(), "--memory-free");
        } else if (arg == "--seconds") {
            o.seconds = Number(value(), "--seconds");
            o.secondsGiven = true;
        } else if (arg == "--device-dir") {
            o.deviceDir = value();
        } else if (arg == "--screenshot") {
            o.screenshot = value();
        } else if (arg == "--fail") {
            std::string fault = value();
            size_t colon = fault.find(':');
            int count = colon == std::string::npos ? 1 : Number(fault.substr(colon + 1).c_str(), "--fail");
            auto which = sim::FaultNamed(fault.substr(0, colon));
            if (!which) Usage(("--fail: no call named " + fault.substr(0, colon)).c_str());
            o.faults.emplace_back(*which, count);
        } else {
            Usage(("unknown option " + arg).c_str());
        }
    }
    return o;
}

// The first day of the bar: no settings were ever saved.
void ForgetSettings(sim::Device& device) {
    if (device.Registry().KeyExists(trelo::kSettingsKey) && device.Registry().DeleteKey(trelo::kSettingsKey))
        std::printf("Saved settings forgotten: the bar starts as on its first day.\n");
}

// The settings tool's sheet, while it is up.
HWND FindSetupSheet(sim::Device& device) {
    for (const sim::WindowInfo& w : device.Windows())
        if (w.depth == 0 && w.title == u"Trelo Setup" && w.program == u"TreloSetup.exe") return w.hwnd;
    return nullptr;
}

// "file.png" -> "file-setup.png"
std::string SetupScreenshotPath(const std::string& screenshot) {
    std::filesystem::path path(screenshot);
    path.replace_filename(path.stem().string() + "-setup" + path.extension().string());
    return path.string();
}

// Writes a screenshot, making its folder first; says so when it cannot.
bool WriteScreenshot(sim::Device& device, const std::string& path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (device.Screenshot(path)) return true;
    std::fprintf(stderr, "pocketpc-run: cannot write the screenshot %s\n", path.c_str());
    return false;
}

// The bar's first run waits for the settings tool: the sheet is pictured,
// then the pen taps the ok button at the taskbar's right end, which accepts
// what the sheet shows (the settings tool's defaults on a first run).
void AnswerSettingsTool(sim::Device& device, const Options& o, const std::string& screenshot) {
    HWND sheet = FindSetupSheet(device);
    if (!sheet) return;
    std::printf("First run: the bar waits for the settings tool.\n");
    std::string shot = SetupScreenshotPath(screenshot);
    if (WriteScreenshot(device, shot)) std::printf("Screenshot of the settings tool: %s\n", shot.c_str());
    auto taskbar = device.Describe(device.FindWindow(u"HHTaskBar"));
    if (!taskbar) return;
    int okX = taskbar->rect.right - (o.dpi * 15 + 48) / 96;
    device.Tap(okX, (taskbar->rect.top + taskbar->rect.bottom) / 2);
    device.RunUntilIdle();
    if (FindSetupSheet(device))
        std::fprintf(stderr, "pocketpc-run: the settings tool's sheet did not close\n");
    else
        std::printf("Tapped ok: the settings tool saved its settings and ended.\n");
}

// Turns the meter on in the stored settings, as the settings tool would.
// Settings never saved are left alone: the bar's first run is kept, and the
// settings tool's defaults show the meter.
void TurnMeterOn(sim::Device& device) {
    uint32_t items = 0;
    if (auto value = device.Registry().Get(trelo::kSettingsKey, "DisplayItems"); value && value->data.size() == 4)
        std::memcpy(&items, value->data.data(), 4);
    if (items == 0) return;
    std::string text = trelo::SettingsText().Dword("DisplayItems", items | trelo::kDisplayMeter).Text();
    std::string error;
    if (!device.Registry().Import(text, &error))
        std::fprintf(stderr, "pocketpc-run: cannot turn the meter on: %s\n", error.c_str());
}

// The device's battery and memory at second `second` of the lists given.
void SetPowerAndMemory(sim::Device& device, const Options& o, size_t second) {
    if (!o.battery.empty()) {
        int level = o.battery[std::min(second, o.battery.size() - 1)];
        if (level >= 0) {
            device.SetBattery(level, o.acLine);
        } else {
            sim::PowerStatus p;
            p.acLine = o.acLine ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
            p.batteryFlag = level == -1 ? BATTERY_FLAG_NO_BATTERY : BATTERY_FLAG_UNKNOWN;
            p.batteryPercent = BATTERY_PERCENTAGE_UNKNOWN;
            device.SetPower(p);
        }
    } else if (o.acLine) {
        device.SetBattery(device.Power().batteryPercent, true);
    }
    if (!o.memoryFree.empty()) device.SetMemoryFree(o.memoryFree[std::min(second, o.memoryFree.size() - 1)]);
}

void PrintPowerAndMemory(sim::Device& device) {
    sim::PowerStatus p = device.Power();
    sim::MemoryStatus m = device.Memory();
    std::printf("battery %d%% (flags 0x%02x, %s), memory %u of %u KB free\n", p.batteryPercent, p.batteryFlag,
                p.acLine == AC_LINE_ONLINE ? "on the AC line" : "on battery", m.availPhys / 1024, m.totalPhys / 1024);
}

HWND FindBar(sim::Device& device) {
    HWND taskbar = device.FindWindow(u"HHTaskBar");
    for (const sim::WindowInfo& w : device.Windows())
        if (w.parent == taskbar && w.className == u"NuvikClass") return w.hwnd;
    return nullptr;
}

// Four programs a user might have open, then the bar's task menu with the
// pen held on its second row, so that the picture shows a selected row.
void OpenTaskMenu(sim::Device& device, int dpi) {
    for (const char16_t* program :
         {u"\\Windows\\reader.exe", u"\\Windows\\calc.exe", u"\\Windows\\poutlook.exe", u"\\Windows\\notes.exe"})
        device.Start(program);
    device.RunUntilIdle();
    HWND bar = FindBar(device);
    if (!bar) return;
    device.Call([bar] { PostMessageW(bar, 40008, 0, 0); });  // the toggle message
    device.RunUntilIdle();
    auto menu = device.Describe(device.FindWindow(u"MNU"));
    if (!menu) {
        std::fprintf(stderr, "pocketpc-run: the task menu did not open\n");
        return;
    }
    // Rows are the menu bar's height less 4 pixels (at 96 dpi), below a 1-pixel frame.
    int row = (dpi * 22 + 48) / 96;
    device.PenDown(menu->rect.left + menu->rect.right / 2 - menu->rect.left / 2, menu->rect.top + 1 + row + row / 2);
    device.RunUntilIdle();
}

using trelo::kBarPath;
using trelo::kSetupPath;

// The settings tool, when this build has it.
bool HaveSetup() {
    std::error_code ec;
    return *TRELO_SETUP_MODULE_PATH && std::filesystem::exists(TRELO_SETUP_MODULE_PATH, ec);
}

// Boots the device with its programs in its storage (so that a shortcut in
// the start-up folder finds them), each in the Start menu, and starts the
// bar unless the start-up folder already did. `barPid` gets its process.
std::unique_ptr<sim::Device> Boot(const Options& o, const sim::DeviceConfig& base, DWORD* barPid) {
    sim::DeviceConfig config = base;
    config.programs.push_back({kBarPath, sim::ProgramImage::Module(TRELO_MODULE_PATH)});
    if (HaveSetup()) config.programs.push_back({kSetupPath, sim::ProgramImage::Module(TRELO_SETUP_MODULE_PATH)});
    auto device = std::make_unique<sim::Device>(config);
    InstallSampleApps(*device, TRELO_APPS_DIR);
    if (HaveSetup()) AddToStartMenu(*device, u"Trelo Setup", kSetupPath);

    std::printf("Pocket PC %dx%d at %d dpi, %s shell; registry in %s\n", device->ScreenWidth(),
                device->ScreenHeight(), o.dpi, o.shellVersion >= 5 ? "new" : "classic", config.registryFile.c_str());
    // Forgotten once per run: a reboot (F9) keeps what the settings tool saved since.
    static bool forgotten = false;
    if (o.firstRun && !forgotten) {
        ForgetSettings(*device);
        forgotten = true;
    }
    if (o.meter) TurnMeterOn(*device);
    SetPowerAndMemory(*device, o, 0);
    PrintPowerAndMemory(*device);
    for (auto [fault, count] : o.faults) {
        device->FailNext(fault, count);
        std::printf("The next %d call(s) of %s will fail.\n", count, sim::FaultName(fault));
    }
    std::vector<DWORD> running = device->Processes(u"Trelo.exe");
    *barPid = running.empty() ? device->Start(kBarPath) : running.front();
    device->RunUntilIdle();
    for (const sim::MessageBoxInfo& box : device->MessageBoxes())
        std::printf("message box \"%s\": %s\n", sim::Narrow(box.caption).c_str(), sim::Narrow(box.text).c_str());
    if (o.rotate) {
        device->Rotate();
        device->RunUntilIdle();
        std::printf("screen rotated to %dx%d\n", device->ScreenWidth(), device->ScreenHeight());
    }
    return device;
}

// The window when a display is there (and nothing asks for the headless
// run), saying which it chose and why. True: SDL's video is initialised.
bool ChooseWindow(const Options& o) {
    if (o.headless) {
        std::printf("Running headless (--headless).\n");
        return false;
    }
    if (!o.window && (o.menu || o.secondsGiven)) {
        std::printf("Running headless: %s asks for the headless run.\n", o.menu ? "--menu" : "--seconds");
        return false;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool haveDisplay = (display && *display) || (wayland && *wayland);
    if (!o.window && !haveDisplay) {
        std::printf("No display (DISPLAY is not set): running headless.\n");
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (o.window) {
            std::fprintf(stderr, "pocketpc-run: cannot open a window: %s\n", SDL_GetError());
            std::exit(1);
        }
        std::printf("The display cannot be used (%s): running headless.\n", SDL_GetError());
        return false;
    }
    std::printf("Display %s found: the device opens in a window (ARGS=\"--headless\" runs without one).\n",
                haveDisplay ? (display && *display ? display : wayland) : SDL_GetCurrentVideoDriver());
    return true;
}

int RunWindow(const Options& o, const sim::DeviceConfig& config) {
    sim::frontend::InteractiveOptions io;
    io.scale = o.scale;
    io.screenshot = o.screenshot;
    io.screenshotFolder = o.deviceDir;
    io.quitAfter = o.quitAfter;
    io.printWindows = o.printWindows;
    io.boot = [&o, &config] {
        DWORD bar = 0;
        return Boot(o, config, &bar);
    };
    int status = sim::frontend::RunInteractive(io);
    SDL_Quit();
    return status;
}

int RunHeadless(const Options& o, const sim::DeviceConfig& config) {
    DWORD bar = 0;
    std::unique_ptr<sim::Device> booted = Boot(o, config, &bar);
    sim::Device& device = *booted;
    std::string screenshot = o.screenshot.empty() ? o.deviceDir + "/screen.png" : o.screenshot;
    AnswerSettingsTool(device, o, screenshot);
    if (o.menu) OpenTaskMenu(device, o.dpi);
    std::printf("\nWindows at %llu ms, topmost first:\n%s", static_cast<unsigned long long>(device.Now()),
                device.DescribeWindows().c_str());
    if (WriteScreenshot(device, screenshot)) std::printf("\nScreenshot: %s\n", screenshot.c_str());
    if (o.menu) {
        // Lift the pen away from the rows, then tap beside the menu to dismiss it.
        device.PenUp(1, device.ScreenHeight() - 2);
        device.Tap(1, device.ScreenHeight() - 2, 10);
        device.RunUntilIdle();
    }

    // The battery and memory lists move on once a second while the bar runs.
    bool changing = o.battery.size() > 1 || o.memoryFree.size() > 1;
    for (int second = 0; second < o.seconds; ++second) {
        if (changing && second > 0) {
            SetPowerAndMemory(device, o, static_cast<size_t>(second));
            std::printf("at %d s: ", second);
            PrintPowerAndMemory(device);
        }
        device.RunFor(1000);
    }
    if (HWND window = FindBar(device)) {
        std::printf("\nChoosing \"Exit Trelo\" after %d seconds.\n", o.seconds);
        device.Call([window] { SendMessageW(window, WM_COMMAND, 40001, 0); });
        device.RunUntilIdle();
    }
    if (auto code = device.ExitCode(bar))
        std::printf("Trelo ended with exit code %u.\n", *code);
    else
        std::printf("Trelo is still running.\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    std::filesystem::create_directories(o.deviceDir + "/files");

    sim::DeviceConfig config;
    config.dpi = o.dpi;
    config.width = o.width;
    config.height = o.height;
    config.shellVersion = o.shellVersion;
    config.registryFile = o.deviceDir + "/registry.reg";
    config.fileSystemRoot = o.deviceDir + "/files";

    try {
        return ChooseWindow(o) ? RunWindow(o, config) : RunHeadless(o, config);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pocketpc-run: %s\n", e.what());
        return 1;
    }
}

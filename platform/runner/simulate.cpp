// Seeded random runs of the whole device.
//
// Each seed boots a device whose density, screen, rotation and shell come
// from the seed, installs the bar, the settings tool and the sample
// programs, and then for a stretch of device time performs weighted random
// actions a user and the system would: programs started and closed, taps
// and holds (mostly on the bar and its open menu), the settings tool started
// and worked by the pen, rotations, second starts of the bar, settings
// written into the registry and announced to the bar, battery and memory
// changes, reboots that keep the files, and calls made to fail. After every
// action the invariants below are checked. The device is deterministic, so
// a seed replays its run exactly.
//
//   trelo-simulate --seed 17                  one seed, its action log printed
//   trelo-simulate --seeds 20 --minutes 10    seeds 1..20, ten device minutes each
//   trelo-simulate --seed 17 --actions 3,9    only those actions of seed 17
//
// A failing run is shrunk: actions are left out while it still fails the
// same way, and the short log is written as a scenario to turn into a test.
//
// Every seed runs in a child process, so a device that aborts is reported
// with its seed and action log like any broken invariant.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/device_state.h"
#include "registry/registry.h"
#include "sim/device.h"
#include "sim/sample_apps.h"
#include "wm/window_manager.h"
#include "appearance/appearance.h"
#include "tasks/tasks.h"
#include "winapi.h"

namespace {

using namespace sim;

const std::u16string kBarPath = u"\\Program Files\\Trelo\\Trelo.exe";
const std::u16string kSetupPath = u"\\Program Files\\Trelo\\TreloSetup.exe";
const char* kSettingsKey = "HKEY_CURRENT_USER\\Software\\Trelo";
const char* kSavedSettings = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=dword:00001000\n";
constexpr int kMaxTaskRows = 25;

// A broken invariant: the message names it, the run stops there.
struct Failure {
    std::string message;
};

class Run {
public:
    // `only`: run just these actions of the seed (by number), up to the
    // last of them; null runs every action for the whole device time.
    Run(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, std::FILE* log)
        : seed_(seed), deviceMs_(deviceMs), only_(only), rng_(seed), log_(log) {}
    ~Run() {
        device_.reset();
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

    // Returns the failure, or an empty message when the run stayed sound.
    std::string Go();
    int FailedAction() const { return failedAction_; }
    uint64_t DeviceTime() const { return elapsed_ + (device_ ? device_->Now() - bootTime_ : 0); }

private:
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
    int Between(int lo, int hi) { return hi <= lo ? lo : lo + Pick(hi - lo + 1); }
    bool Chance(int percent) { return Pick(100) < percent; }
    void Log(const std::string& line) {
        std::fprintf(log_, "%8.1fs  %s\n", static_cast<double>(DeviceTime()) / 1000.0, line.c_str());
        std::fflush(log_);
    }
    static void Check(bool ok, const std::string& message) {
        if (!ok) throw Failure{message};
    }

    void Boot(bool first);
    void Act();
    void Settle();
    void CheckInvariants();

    // What the device shows now.
    HWND Taskbar() const { return device_->FindWindow(u"HHTaskBar"); }
    HWND BarWindow() const;
    HWND MenuWindow() const { return device_->FindWindow(u"MNU"); }
    std::vector<DWORD> Bars() const { return device_->Processes(u"Trelo.exe"); }
    template <class T>
    T* BarGlobal(DWORD pid, const char* name) const {
        Process* p = device_->State().kernel->FindProcess(pid);
        return p && p->image.module ? static_cast<T*>(dlsym(p->image.module, name)) : nullptr;
    }
    POINT PointIn(const RECT& r) { return {Between(r.left, r.right - 1), Between(r.top, r.bottom - 1)}; }

    // The actions.
    void StartProgram();
    void CloseProgram();
    void TapBar(bool hold);
    void TapMenu();
    void TapAnywhere(bool hold);
    void WriteSetting();
    void Reboot();
    void FailSomething();
    void StartSetup();
    void WorkSetup();

    uint64_t seed_, deviceMs_;
    const std::set<int>* only_;
    int failedAction_ = -1;
    std::mt19937_64 rng_;
    std::FILE* log_;
    std::string root_;
    DeviceConfig config_;
    std::unique_ptr<Device> device_;
    uint64_t bootTime_ = 0, elapsed_ = 0;
    std::set<HWND> seen_;           // every window seen since boot
    uint64_t checkedSerial_ = 0;    // the last window made before the last check
    HWND shellTaskbar_ = nullptr, shellDesktop_ = nullptr;
    DWORD shellPid_ = 0;
    std::map<std::string, ObjectCounts> quietLevels_;  // objects at a quiet point, by what runs
    std::map<std::string, int> quietVisits_;
    bool unguardedBar_ = false;  // this boot
    int boots_ = 0;
    int actions_ = 0, menusSeen_ = 0, lastRows_ = -1;
};

HWND Run::BarWindow() const {
    HWND taskbar = Taskbar();
    for (const WindowInfo& w : device_->Windows())
        if (w.parent == taskbar && w.className == u"NuvikClass") return w.hwnd;
    return nullptr;
}

void Run::Boot(bool first) {
    if (first) {
        static const int kDpis[] = {96, 144, 192};
        config_.dpi = kDpis[Pick(3)];
        int scale = config_.dpi;
        switch (Pick(3)) {
            case 0: break;  // the usual portrait screen
            case 1: config_.width = config_.height = 240 * scale / 96; break;
            case 2: config_.width = 320 * scale / 96, config_.height = 240 * scale / 96; break;
        }
        config_.shellVersion = Chance(50) ? 4 : 5;
        char dir[] = "/tmp/trelo-sim-XXXXXX";
        Check(mkdtemp(dir) != nullptr, "cannot make a folder for the device's files");
        root_ = dir;
        std::filesystem::create_directories(root_ + "/files");
        config_.fileSystemRoot = root_ + "/files";
        config_.registryFile = root_ + "/registry.reg";
        // Mostly settings as the settings tool saves them, every button shown;
        // now and then the bare minimum that spares the first run.
        if (Chance(80)) {
            std::string text = std::string("REGEDIT4\n\n[") + kSettingsKey + "]\n\"DisplayItems\"=dword:0000" +
                               (Chance(50) ? "1080" : "1000") + "\n\"TapHoldClose\"=dword:0000000" +
                               (Chance(50) ? "1" : "0") + "\n\"Order\"=hex:00,01\n";
            for (int i = 0; i < 3; ++i)
                text += std::string("\n[") + kSettingsKey + "\\Icon" + std::to_string(i) +
                        "]\n\"Display\"=dword:00000001\n\"File\"=\"\"\n";
            config_.registryText = text;
        } else {
            config_.registryText = kSavedSettings;
        }
    } else {
        config_.registryText.clear();  // the registry file kept its contents
    }
    device_ = std::make_unique<Device>(config_);
    ++boots_;
    bootTime_ = device_->Now();
    InstallSampleApps(*device_, TRELO_APPS_DIR);
    device_->Install(kBarPath, ProgramImage::Module(TRELO_MODULE_PATH));
    device_->Install(kSetupPath, ProgramImage::Module(TRELO_SETUP_MODULE_PATH));
    int turns = first ? Pick(4) : 0;
    for (int i = 0; i < turns; ++i) device_->Rotate();
    device_->RunUntilIdle();
    shellTaskbar_ = Taskbar();
    shellDesktop_ = device_->FindWindow(u"DesktopExplorerWindow");
    shellPid_ = device_->Describe(shellTaskbar_) ? device_->Describe(shellTaskbar_)->pid : 0;
    seen_.clear();
    checkedSerial_ = 0;
    unguardedBar_ = false;
    quietLevels_.clear();
    quietVisits_.clear();
    std::ostringstream line;
    line << "boot: " << config_.dpi << " dpi, " << device_->ScreenWidth() << "x" << device_->ScreenHeight()
         << ", shell " << config_.shellVersion << (first ? "" : " (files kept)");
    Log(line.str());
    device_->Start(kBarPath);
    Settle();
}

// Lets the device run a little after an action, as a user pauses; open
// message boxes are answered and common dialogs cancelled now and then.
void Run::Settle() {
    device_->RunFor(static_cast<uint64_t>(Between(20, 1000)));
    for (const MessageBoxInfo& box : device_->MessageBoxes())
        if (!box.answered && Chance(70)) {
            Log("answer message box \"" + Narrow(box.text) + "\"");
            device_->AnswerMessageBox(Chance(50) ? IDOK : IDCANCEL);
            device_->RunFor(50);
            break;
        }
    for (const CommonDialogInfo& dialog : device_->CommonDialogs())
        if (!dialog.answered && Chance(70)) {
            if (dialog.kind == CommonDialogInfo::Kind::Color && Chance(50)) {
                auto colour = static_cast<COLORREF>(rng_() & 0xFFFFFF);
                Log("choose colour " + std::to_string(colour));
                device_->AnswerColorDialog(colour);
            } else {
                Log("cancel common dialog");
                device_->CancelCommonDialog();
            }
            device_->RunFor(50);
            break;
        }
}

void Run::StartProgram() {
    const SampleApp& app = kSampleApps[Pick(static_cast<int>(std::size(kSampleApps)))];
    Log("start " + Narrow(app.devicePath));
    device_->Start(app.devicePath);
}

void Run::CloseProgram() {
    std::vector<WindowInfo> candidates;
    for (const WindowInfo& w : device_->Windows())
        if (w.depth == 0 && w.visible && w.pid != shellPid_ && w.className != u"MNU" && w.program != u"Trelo.exe")
            candidates.push_back(w);
    if (candidates.empty()) return StartProgram();
    const WindowInfo& w = candidates[static_cast<size_t>(Pick(static_cast<int>(candidates.size())))];
    Log("close \"" + Narrow(w.title) + "\" of " + Narrow(w.program));
    HWND hwnd = w.hwnd;
    device_->Call([hwnd] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
}

void Run::TapBar(bool hold) {
    HWND bar = BarWindow();
    if (!bar) {
        Log("start the bar (none runs)");
        device_->Start(kBarPath);
        return;
    }
    RECT where = device_->Describe(bar)->rect;
    POINT p = PointIn(where);
    // Mostly on a button the bar shows, as a user aims.
    std::vector<DWORD> bars = Bars();
    ButtonSlot* slots = bars.empty() ? nullptr : BarGlobal<ButtonSlot>(bars[0], "buttonSlots");
    if (slots && Chance(80)) {
        std::vector<RECT> shown;
        for (int slot = SLOT_MENU; slot <= SLOT_CLOSE; ++slot)
            if (slots[slot].shown && !IsRectEmpty(&slots[slot].rect)) shown.push_back(slots[slot].rect);
        if (!shown.empty()) {
            p = PointIn(shown[static_cast<size_t>(Pick(static_cast<int>(shown.size())))]);
            p.x += where.left;
            p.y += where.top;
        }
    }
    if (hold) {
        int ms = Between(300, 2000);
        Log("hold the bar at " + std::to_string(p.x) + "," + std::to_string(p.y) + " for " + std::to_string(ms) + " ms");
        device_->Hold(p.x, p.y, static_cast<uint64_t>(ms));
    } else {
        Log("tap the bar at " + std::to_string(p.x) + "," + std::to_string(p.y));
        device_->Tap(p.x, p.y);
    }
}

// A tap on the open menu (a row, a close box or outside), or, with the menu
// closed, a press on the menu button that drags to a row of the menu it
// opens and lifts there, checked while the menu is open.
void Run::TapMenu() {
    HWND menu = MenuWindow();
    if (menu && device_->Describe(menu)->visible) {
        POINT p = PointIn(device_->Describe(menu)->rect);
        Log("tap the menu at " + std::to_string(p.x) + "," + std::to_string(p.y));
        device_->Tap(p.x, p.y);
        return;
    }
    std::vector<DWORD> bars = Bars();
    HWND bar = BarWindow();
    ButtonSlot* slots = bars.empty() ? nullptr : BarGlobal<ButtonSlot>(bars[0], "buttonSlots");
    if (!bar || !slots || !slots[SLOT_MENU].shown || IsRectEmpty(&slots[SLOT_MENU].rect)) return TapBar(false);
    RECT where = device_->Describe(bar)->rect;
    POINT down = PointIn(slots[SLOT_MENU].rect);
    down.x += where.left;
    down.y += where.top;
    Log("press the menu button at " + std::to_string(down.x) + "," + std::to_string(down.y));
    device_->PenDown(down.x, down.y);
    device_->RunFor(static_cast<uint64_t>(Between(50, 600)));
    CheckInvariants();
    menu = MenuWindow();
    POINT up = down;
    if (menu && device_->Describe(menu)->visible && Chance(80)) up = PointIn(device_->Describe(menu)->rect);
    Log("  drag and lift at " + std::to_string(up.x) + "," + std::to_string(up.y));
    device_->PenMove(up.x, up.y);
    device_->PenUp(up.x, up.y, 50);
}

void Run::TapAnywhere(bool hold) {
    POINT p{Pick(device_->ScreenWidth()), Pick(device_->ScreenHeight())};
    Log(std::string(hold ? "hold" : "tap") + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    if (hold)
        device_->Hold(p.x, p.y, static_cast<uint64_t>(Between(300, 2000)));
    else
        device_->Tap(p.x, p.y);
}

// A value of the settings, of its own type but with any content a user or
// another program might leave there, then the notice the settings tool sends.
void Run::WriteSetting() {
    reg::Registry& reg = device_->Registry();
    std::string key = kSettingsKey;
    std::string what;
    auto colour = [&] { return static_cast<uint32_t>(rng_() & (Chance(80) ? 0xFFFFFFu : 0xFFFFFFFFu)); };
    switch (Pick(8)) {
        case 0: {
            uint32_t v = 0x1000u | (Chance(50) ? 0x80u : 0u) | (Chance(30) ? 1u : 0u) | (Chance(5) ? colour() : 0u);
            reg.SetDword(key, "DisplayItems", v), what = "DisplayItems " + std::to_string(v);
            break;
        }
        case 1: {
            uint32_t v = static_cast<uint32_t>(Chance(90) ? Pick(3) : Pick(1000));
            reg.SetDword(key, "bgType", v), what = "bgType " + std::to_string(v);
            break;
        }
        case 2: reg.SetDword(key, "bgColor", colour()), what = "bgColor"; break;
        case 3: {
            std::vector<uint8_t> order{static_cast<uint8_t>(Pick(3)), static_cast<uint8_t>(Pick(3))};
            if (Chance(10)) order.push_back(1);
            reg.SetBinary(key, "Order", order), what = "Order of " + std::to_string(order.size()) + " bytes";
            break;
        }
        case 4: {
            uint32_t v = static_cast<uint32_t>(Pick(3));
            reg.SetDword(key, "TapHoldClose", v), what = "TapHoldClose " + std::to_string(v);
            break;
        }
        case 5: {
            static const char16_t* kFiles[] = {u"", u"\\My Documents\\none.bmp", u"\\Windows\\notes.exe",
                                               u"\\My Documents\\bar.bmp"};
            const char16_t* file = kFiles[Pick(4)];
            reg.SetString(key, "ImageFile", file), what = "ImageFile \"" + Narrow(file) + "\"";
            break;
        }
        case 6: {
            std::string icon = key + "\\Icon" + std::to_string(Pick(3));
            uint32_t v = static_cast<uint32_t>(Pick(2));
            reg.SetDword(icon, "Display", v), what = icon.substr(icon.rfind('\\') + 1) + " Display " + std::to_string(v);
            break;
        }
        case 7: {
            std::vector<uint8_t> custom(Chance(80) ? 64 : static_cast<size_t>(Pick(80)));
            for (auto& b : custom) b = static_cast<uint8_t>(rng_());
            reg.SetBinary(key, "bgCustom", custom), what = "bgCustom of " + std::to_string(custom.size()) + " bytes";
            break;
        }
    }
    HWND bar = BarWindow();
    Log("write " + what + (bar ? ", notify the bar" : ""));
    if (bar)
        device_->Call([bar] { SendMessageW(bar, RegisterWindowMessageW(u"nuvik_UpdateNotify"), 0, 0); });
}

void Run::Reboot() {
    Log("reboot, files kept");
    elapsed_ += device_->Now() - bootTime_;
    device_.reset();
    Boot(false);
}

void Run::FailSomething() {
    auto fault = static_cast<Fault>(Pick(kFaultCount));
    int count = Between(1, 3);
    Log(std::string("fail the next ") + std::to_string(count) + " " + FaultName(fault));
    device_->FailNext(fault, count);
}

void Run::StartSetup() {
    Log("start the settings tool");
    device_->Start(kSetupPath);
}

// A tap on the settings tool's window: its tabs, controls, and the ok
// button in its caption.
void Run::WorkSetup() {
    std::vector<RECT> windows;
    for (const WindowInfo& w : device_->Windows())
        if (w.depth == 0 && w.visible && w.program == u"TreloSetup.exe") windows.push_back(w.rect);
    if (windows.empty()) return Chance(30) ? StartSetup() : TapMenu();
    POINT p = PointIn(windows[static_cast<size_t>(Pick(static_cast<int>(windows.size())))]);
    Log("tap the settings tool at " + std::to_string(p.x) + "," + std::to_string(p.y));
    device_->Tap(p.x, p.y);
}

void Run::Act() {
    // Weights, in the order of the cases below: mostly the bar and its menu,
    // as a user of the bar would.
    static constexpr int kWeights[] = {
        10,  // start a program
        6,   // close a program
        18,  // tap the bar
        5,   // hold the bar
        16,  // tap the menu, or press into it
        5,   // tap anywhere
        2,   // hold anywhere
        3,   // rotate
        4,   // a second start of the bar
        6,   // write a setting
        3,   // battery
        3,   // memory
        1,   // reboot
        3,   // a fault on request
        8,   // wait
        2,   // start the settings tool
        8,   // work the settings tool
    };
    int total = 0;
    for (int w : kWeights) total += w;
    int roll = Pick(total);
    int index = 0;
    while (index + 1 < static_cast<int>(std::size(kWeights)) && roll >= kWeights[index]) roll -= kWeights[index++];
    switch (index) {
        case 2: TapBar(false); break;
        case 3: TapBar(true); break;
        case 5: TapAnywhere(false); break;
        case 6: TapAnywhere(true); break;
        case 7: Log("rotate"); device_->Rotate(); break;
        case 8: Log("start the bar again"); device_->Start(kBarPath); break;
        case 10: {
            int percent = Pick(101);
            bool ac = Chance(30);
            Log("battery " + std::to_string(percent) + "%" + (ac ? " on the AC line" : ""));
            device_->SetBattery(percent, ac);
            break;
        }
        case 11: {
            int percent = Pick(101);
            Log("memory " + std::to_string(percent) + "% free");
            device_->SetMemoryFree(percent);
            break;
        }
        case 14: {
            int ms = Between(500, 10000);
            Log("wait " + std::to_string(ms) + " ms");
            device_->RunFor(static_cast<uint64_t>(ms));
            break;
        }
        case 0: StartProgram(); break;
        case 1: CloseProgram(); break;
        case 4: TapMenu(); break;
        case 9: WriteSetting(); break;
        case 12: Reboot(); break;
        case 13: FailSomething(); break;
        case 15: StartSetup(); break;
        default: WorkSetup(); break;
    }
}

// The exact text of a registry's export, split into its keys' values:
// "key" -> {name -> type}.
std::map<std::string, std::map<std::string, DWORD>> ValueTypes(const std::string& text) {
    std::map<std::string, std::map<std::string, DWORD>> keys;
    std::istringstream in(text);
    std::string line, key;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[') {
            key = line.substr(1, line.size() - 2);
            keys[key];
            continue;
        }
        if (line.empty() || (line.front() != '"' && line.front() != '@')) continue;
        size_t eq = line.find("\"=");
        if (line.front() == '@') eq = 0;
        if (eq == std::string::npos) continue;
        std::string name = line.front() == '@' ? "@" : line.substr(1, eq - 1);
        std::string data = line.substr(line.front() == '@' ? 2 : eq + 2);
        DWORD type = REG_SZ;
        if (data.rfind("dword:", 0) == 0) type = REG_DWORD;
        else if (data.rfind("hex:", 0) == 0) type = REG_BINARY;
        else if (data.rfind("hex(", 0) == 0) type = static_cast<DWORD>(std::strtoul(data.c_str() + 4, nullptr, 16));
        keys[key][name] = type;
    }
    return keys;
}

void Run::CheckInvariants() {
    const std::vector<WindowInfo> windows = device_->Windows();

    // The shell's windows are never closed, by the bar or anything else.
    Check(device_->Describe(shellTaskbar_).has_value(), "the shell's taskbar window was destroyed");
    Check(!shellDesktop_ || device_->Describe(shellDesktop_).has_value(), "the shell's desktop window was destroyed");
    Check(device_->IsRunning(shellPid_), "the shell process ended");

    // One bar at most, docked at the taskbar's right end with its width.
    std::vector<DWORD> bars = Bars();
    // A bar whose mutex could not be created runs on without the
    // single-instance guard, as documented; only then may a second one run.
    Check(bars.size() <= 1 || unguardedBar_, std::to_string(bars.size()) + " bar processes run at once");
    HWND bar = BarWindow();
    if (!bars.empty() && bar) {
        RECT taskbar = device_->Describe(Taskbar())->rect;
        RECT at = device_->Describe(bar)->rect;
        int width = (config_.dpi * 29 + 48) / 96;
        RECT want{taskbar.right - width, taskbar.top, taskbar.right, taskbar.bottom};
        std::ostringstream where;
        where << "the bar sits at " << at.left << "," << at.top << "-" << at.right << "," << at.bottom
              << ", not at the taskbar's right end " << want.left << "," << want.top << "-" << want.right << ","
              << want.bottom;
        Check(at.left == want.left && at.top == want.top && at.right == want.right && at.bottom == want.bottom,
              where.str());
    }

    // Task rows name windows that existed when the menu was built.
    if (!bars.empty()) {
        BOOL* menuOpen = BarGlobal<BOOL>(bars[0], "menuOpen");
        int* count = BarGlobal<int>(bars[0], "taskCount");
        TaskEntry* entries = BarGlobal<TaskEntry>(bars[0], "taskEntries");
        if (!(menuOpen && *menuOpen)) lastRows_ = -1;
        if (menuOpen && count && entries && *menuOpen) {
            Check(*count >= 0 && *count <= kMaxTaskRows, "the menu has " + std::to_string(*count) + " task rows");
            ++menusSeen_;
            if (*count != lastRows_) Log("  (the menu is open with " + std::to_string(*count) + " task rows)");
            lastRows_ = *count;
            for (int i = 0; i < *count; ++i) {
                HWND w = entries[i].window;
                bool exists = device_->Describe(w).has_value();
                // A window made and gone again since the last check may have
                // been there when the menu was built meanwhile.
                if (!exists && !seen_.count(w))
                    if (const Window* made = device_->State().wm->GetEvenDestroyed(w); made && made->serial > checkedSerial_)
                        seen_.insert(w);
                Check(exists || seen_.count(w), "task row " + std::to_string(i) + " names a window that never existed");
            }
        }
    }
    for (const WindowInfo& w : windows) seen_.insert(w.hwnd);
    if (!device_->State().wm->All().empty()) checkedSerial_ = device_->State().wm->All().back()->serial;

    // The registry file parses and holds only values of the settings' types.
    {
        std::ifstream in(config_.registryFile, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        reg::Registry parsed;
        std::string error;
        Check(parsed.Import(text, &error), "the registry file does not parse: " + error);
        static const std::map<std::string, DWORD> kSettings = {
            {"DisplayItems", REG_DWORD}, {"bgType", REG_DWORD},      {"bgColor", REG_DWORD},
            {"bgIndex", REG_DWORD},      {"bgCustom", REG_BINARY},   {"ImageFile", REG_SZ},
            {"TapHoldClose", REG_DWORD}, {"Order", REG_BINARY}};
        static const std::map<std::string, DWORD> kButton = {{"Display", REG_DWORD}, {"File", REG_SZ}};
        const std::string base = kSettingsKey;
        for (const auto& [key, values] : ValueTypes(parsed.Export())) {
            const std::map<std::string, DWORD>* schema = nullptr;
            if (key == base) schema = &kSettings;
            for (int i = 0; i < 3; ++i)
                if (key == base + "\\Icon" + std::to_string(i)) schema = &kButton;
            if (!schema) continue;
            for (const auto& [name, type] : values) {
                auto it = schema->find(name);
                Check(it != schema->end(), "the settings hold a value \"" + name + "\" nobody reads, in " + key);
                Check(it->second == type, "the setting \"" + name + "\" has type " + std::to_string(type) +
                                              ", not " + std::to_string(it->second));
            }
        }
    }

    // Live objects come back to the level they had the last time the same
    // programs ran with no menu open: no growth across cycles.
    HWND menu = MenuWindow();
    bool quiet = !(menu && device_->Describe(menu)->visible);
    for (const MessageBoxInfo& box : device_->MessageBoxes()) quiet = quiet && box.answered;
    for (const CommonDialogInfo& dialog : device_->CommonDialogs()) quiet = quiet && dialog.answered;
    if (quiet) {
        std::multiset<std::string> running;
        for (const WindowInfo& w : windows)
            if (w.depth == 0) running.insert(Narrow(w.program) + "/" + Narrow(w.className));
        // The bar's window is the taskbar's child: its process counts apart.
        // Pages of a property sheet are made when first shown and then kept,
        // so the whole tree's size counts too.
        std::string key = std::to_string(bars.size()) + " bars;" + std::to_string(windows.size()) + " windows;";
        for (const std::string& r : running) key += r + ";";
        ObjectCounts now = device_->LiveObjects();
        // The rows of the menu last built keep their own icons until the
        // next one is built: they follow the windows of then, not of now.
        for (DWORD pid : bars)
            if (TaskEntry* entries = BarGlobal<TaskEntry>(pid, "taskEntries"))
                for (int i = 0; i < kMaxTaskRows; ++i)
                    if (entries[i].iconOwned && entries[i].icon && now.icons > 0) --now.icons;
        int visits = ++quietVisits_[key];
        // The first visits warm the programs' caches; from the third on the level holds.
        if (visits == 2) quietLevels_[key] = now;
        if (visits > 2) {
            const ObjectCounts& level = quietLevels_[key];
            constexpr size_t kSlack = 8;
            auto within = [&](size_t a, size_t b, const char* what) {
                Check(a <= b + kSlack, std::string("live ") + what + " grew from " + std::to_string(b) + " to " +
                                           std::to_string(a) + " with the same programs on screen");
            };
            within(now.bitmaps, level.bitmaps, "bitmaps");
            within(now.dcs, level.dcs, "DCs");
            within(now.brushes, level.brushes, "brushes");
            within(now.fonts, level.fonts, "fonts");
            within(now.icons, level.icons, "icons");
            within(now.menus, level.menus, "menus");
            within(now.pens, level.pens, "pens");
            within(now.windows, level.windows, "windows");
            within(now.handles, level.handles, "kernel handles");
        }
    }
}

std::string Run::Go() {
    try {
        Boot(true);
        CheckInvariants();
        // Each action draws from a stream of its own, so leaving actions out
        // (to shrink a failing run) leaves the others as they were.
        const int last = only_ && !only_->empty() ? *only_->rbegin() : -1;
        for (int action = 0; only_ ? action <= last : DeviceTime() < deviceMs_; ++action) {
            rng_.seed(seed_ * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(action) + 1);
            if (only_ && !only_->count(action)) continue;
            failedAction_ = action;
            Log("#" + std::to_string(action));
            int mutexFaults = device_->PendingFaults(Fault::CreateMutex);
            int boots = boots_;
            Act();
            ++actions_;
            Settle();
            if (boots_ == boots && device_->PendingFaults(Fault::CreateMutex) < mutexFaults) {
                unguardedBar_ = true;
                Log("  (a program started without the bar's single-instance mutex)");
            }
            CheckInvariants();
        }
        failedAction_ = -1;
        Log("end: every invariant held after " + std::to_string(actions_) + " actions (" +
            std::to_string(menusSeen_) + " with the menu open)");
        return {};
    } catch (const Failure& f) {
        Log("BROKEN: " + f.message);
        return f.message;
    }
}

struct Outcome {
    bool ok = false;
    std::string message;
    uint64_t deviceMs = 0;
    int failedAction = -1;  // the action after which an invariant broke; -1 when unknown
};

Outcome RunSeed(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, const std::string& logPath,
               int timeoutSeconds);

std::string ReadLog(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failure's kind: its message without the figures in it.
std::string Kind(const std::string& message) {
    std::string kind;
    for (char c : message)
        if (c < '0' || c > '9') kind += c;
    return kind;
}

std::string Join(const std::set<int>& actions) {
    std::string text;
    for (int a : actions) text += (text.empty() ? "" : ",") + std::to_string(a);
    return text;
}

// Leaves out actions of a failing run while it still fails the same way:
// halves, then quarters, and so on down to single actions.
std::set<int> Shrink(uint64_t seed, uint64_t deviceMs, const Outcome& failure, const std::string& logPath,
                     int timeoutSeconds, int* tries) {
    std::vector<int> kept;
    for (int a = 0; a <= failure.failedAction; ++a) kept.push_back(a);
    const std::string kind = Kind(failure.message);
    *tries = 0;
    for (size_t chunk = std::max<size_t>(kept.size() / 2, 1); chunk >= 1 && *tries < 400; chunk /= 2) {
        for (size_t start = 0; start < kept.size() && *tries < 400;) {
            std::vector<int> candidate(kept.begin(), kept.begin() + static_cast<long>(start));
            candidate.insert(candidate.end(), kept.begin() + static_cast<long>(std::min(start + chunk, kept.size())),
                             kept.end());
            std::set<int> only(candidate.begin(), candidate.end());
            ++*tries;
            Outcome out = candidate.empty() ? Outcome{true, {}, 0, -1} : RunSeed(seed, deviceMs, &only, logPath, timeoutSeconds);
            if (!out.ok && Kind(out.message) == kind)
                kept = candidate;
            else
                start += chunk;
        }
        if (chunk == 1) break;
    }
    return {kept.begin(), kept.end()};
}

// Runs one seed in a child process; its action log goes to `logPath`.
Outcome RunSeed(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, const std::string& logPath,
               int timeoutSeconds) {
    int fds[2];
    if (pipe(fds) != 0) return {false, "pipe failed", 0};
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(static_cast<unsigned>(timeoutSeconds));
        std::FILE* log = std::fopen(logPath.c_str(), "w");
        if (!log) _exit(3);
        std::string message;
        uint64_t ran = 0;
        int failedAction = -1;
        {
            Run run(seed, deviceMs, only, log);
            message = run.Go();
            ran = run.DeviceTime();
            failedAction = run.FailedAction();
        }
        std::fclose(log);
        std::string report = std::to_string(ran) + "\n" + std::to_string(failedAction) + "\n" + message;
        if (write(fds[1], report.data(), report.size()) < 0) _exit(4);
        _exit(message.empty() ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Outcome out;
    size_t first = report.find('\n'), second = report.find('\n', first == std::string::npos ? 0 : first + 1);
    if (second != std::string::npos) {
        out.deviceMs = std::strtoull(report.c_str(), nullptr, 10);
        out.failedAction = std::atoi(report.c_str() + first + 1);
        out.message = report.substr(second + 1);
    }
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        out.message = sig == SIGALRM ? "the run took longer than " + std::to_string(timeoutSeconds) + " s (a hang?)"
                                     : std::string("the run aborted (") + strsignal(sig) + ")";
    } else if (WEXITSTATUS(status) != 0 && out.message.empty()) {
        out.message = "the run ended with status " + std::to_string(WEXITSTATUS(status));
    }
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The benchmark totals the device time of every device a test ran.
    if (const char* path = std::getenv("TRELO_DEVICE_TIME_FILE"); path && *path) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%llu\n", static_cast<unsigned long long>(out.deviceMs));
            std::fclose(f);
        }
    }
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: trelo-simulate [--seed N [--actions A,B,...] | --first N --seeds COUNT]\n"
                 "                      [--minutes M | --seconds S] [--no-shrink] [--out DIR] [--timeout SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t first = 1, count = 1;
    double seconds = 600;
    bool verbose = false, shrink = true, chosen = false;
    std::set<int> only;
    int timeout = 3600;
    std::string outDir = "/tmp";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* value = nullptr;
        if (arg == "--verbose") verbose = true;
        else if (arg == "--no-shrink") shrink = false;
        else if (!(value = next())) return Usage();
        else if (arg == "--seed") first = std::strtoull(value, nullptr, 10), count = 1, verbose = true;
        else if (arg == "--first") first = std::strtoull(value, nullptr, 10);
        else if (arg == "--seeds") count = std::strtoull(value, nullptr, 10);
        else if (arg == "--minutes") seconds = 60 * std::atof(value);
        else if (arg == "--seconds") seconds = std::atof(value);
        else if (arg == "--out") outDir = value;
        else if (arg == "--timeout") timeout = std::atoi(value);
        else if (arg == "--actions") {
            chosen = true;
            for (const char* p = value; *p;) {
                char* end = nullptr;
                only.insert(static_cast<int>(std::strtol(p, &end, 10)));
                if (end == p) return Usage();
                p = *end == ',' ? end + 1 : end;
            }
        } else return Usage();
    }
    const uint64_t deviceMs = static_cast<uint64_t>(seconds * 1000);
    auto started = std::chrono::steady_clock::now();
    uint64_t totalDeviceMs = 0;
    int failed = 0;
    for (uint64_t seed = first; seed < first + count; ++seed) {
        const std::string name = std::to_string(seed);
        std::string logPath = outDir + "/trelo-simulate-" + std::to_string(getpid()) + "-" + name + ".log";
        Outcome out = RunSeed(seed, deviceMs, chosen ? &only : nullptr, logPath, timeout);
        totalDeviceMs += out.deviceMs;
        std::string log = ReadLog(logPath);
        // A run that aborted or hung could not say where: its log's last action.
        for (size_t at = log.rfind("  #"); out.failedAction < 0 && at != std::string::npos; at = std::string::npos)
            out.failedAction = std::atoi(log.c_str() + at + 3);
        if (!out.ok) {
            ++failed;
            std::printf("seed %s FAILED: %s\n--- action log of seed %s (replay: trelo-simulate --seed %s) ---\n%s---\n",
                        name.c_str(), out.message.c_str(), name.c_str(), name.c_str(), log.c_str());
            // A hang costs the whole timeout each try, so it is not shrunk.
            const bool hung = out.message.rfind("the run took longer", 0) == 0;
            if (shrink && !chosen && !hung && out.failedAction >= 0) {
                int tries = 0;
                std::set<int> kept = Shrink(seed, deviceMs, out, logPath, timeout, &tries);
                RunSeed(seed, deviceMs, &kept, logPath, timeout);
                std::string scenario = "# trelo-simulate --seed " + name + " --actions " + Join(kept) + "\n# " +
                                       out.message + "\n" + ReadLog(logPath);
                std::string scenarioPath = outDir + "/trelo-simulate-seed-" + name + ".scenario";
                std::ofstream(scenarioPath) << scenario;
                std::printf("--- shrunk to %zu of %d actions in %d runs, written to %s ---\n%s---\n", kept.size(),
                            out.failedAction + 1, tries, scenarioPath.c_str(), scenario.c_str());
            }
        } else if (verbose) {
            std::printf("%s", log.c_str());
        }
        std::remove(logPath.c_str());
        if (!out.ok || verbose || count <= 100 || seed % 50 == 0)
            std::printf("seed %s: %s, %.0f device s\n", name.c_str(), out.ok ? "ok" : "FAILED",
                        static_cast<double>(out.deviceMs) / 1000.0);
        std::fflush(stdout);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%llu seeds, %d failed; %.1f s wall, %.0f device s, %.1f device s per wall s\n",
                static_cast<unsigned long long>(count), failed, wall, static_cast<double>(totalDeviceMs) / 1000.0,
                wall > 0 ? static_cast<double>(totalDeviceMs) / 1000.0 / wall : 0.0);
    return failed ? 1 : 0;
}

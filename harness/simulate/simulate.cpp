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
//   trelo-simulate --seeds 200 --jobs 2       two seeds at a time, reported in seed order
//   trelo-simulate --seed 17 --actions 3,9    only those actions of seed 17
//   trelo-simulate --soak 24 [--seed 5]       one device for 24 device hours, an action
//                                             every few device minutes, live objects and
//                                             the host's memory sampled every hour
//
// A failing run is shrunk: actions are left out while it still fails the
// same way, and the short log is written as a scenario to turn into a test.
//
// Every seed runs in a child process, so a device that aborts is reported
// with its seed and action log like any broken invariant.
#include <dlfcn.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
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
#include "harness/sample_apps.h"
#include "wm/window_manager.h"
#include "appearance/appearance.h"
#include "gdi/image_decode.h"
#include "tasks/tasks.h"
#include "winapi.h"

namespace {

using namespace sim;

const std::u16string kBarPath = u"\\Program Files\\Trelo\\Trelo.exe";
const std::u16string kSetupPath = u"\\Program Files\\Trelo\\TreloSetup.exe";
const char* kSettingsKey = "HKEY_CURRENT_USER\\Software\\Trelo";
const char* kSavedSettings = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=dword:00001000\n";
constexpr int kMaxTaskRows = 25;

// Pictures on the device for the file dialogs to offer: sound ones of a
// few sizes and one cut short.
const char16_t* const kPictures[] = {u"\\My Documents\\bar.bmp", u"\\My Documents\\tiny.bmp",
                                     u"\\My Documents\\wide.bmp", u"\\My Documents\\broken.bmp",
                                     u"\\My Documents\\none.bmp"};

// A 24-bit bitmap file of the given size, in bands of colour.
std::string BitmapFile(int width, int height) {
    gdi::DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<size_t>(y * width + x)] = ((x * 40 + y * 7) * 0x010305u) & 0xFFFFFFu;
    std::vector<uint8_t> file = gdi::EncodeBmp24(image);
    return std::string(file.begin(), file.end());
}

void WritePictures(Device& device) {
    device.WriteFile(kPictures[0], BitmapFile(29, 26));
    device.WriteFile(kPictures[1], BitmapFile(1, 1));
    device.WriteFile(kPictures[2], BitmapFile(300, 20));
    device.WriteFile(kPictures[3], BitmapFile(16, 16).substr(0, 70));
}

// A broken invariant: the message names it, the run stops there.
struct Failure {
    std::string message;
};

// A soak: one device for many device hours with light activity, its live
// objects and the host process's memory sampled at quiet moments.
struct SoakPlan {
    uint64_t sampleEveryMs = 3600 * 1000;
    std::FILE* table = nullptr;  // where the samples are printed as they are taken
};

// The host process's memory now: from /proc/self/status and the allocator.
struct HostMemory {
    long rssKb = 0, hwmKb = 0;
    size_t mallocInUse = 0;
    int moduleCopies = 0;  // copies of program modules the host has mapped
};

HostMemory ReadHostMemory() {
    HostMemory m;
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) m.rssKb = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) m.hwmKb = std::atol(line.c_str() + 6);
    }
    // The device loads a copy of a program's module for each process (the
    // copies are named ".image-N.so"); each maps one executable segment.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        m.moduleCopies += line.find("/.image-") != std::string::npos && line.find(" r-xp ") != std::string::npos;
    struct mallinfo2 info = mallinfo2();
    m.mallocInUse = info.uordblks + info.hblkhd;
    return m;
}

struct SoakSample {
    std::string label;    // start, middle, end or none
    uint64_t deviceMs = 0;
    std::string windows;  // the programs and windows that ran then
    ObjectCounts objects;
    HostMemory memory;
};

class Run {
public:
    // `only`: run just these actions of the seed (by number), up to the
    // last of them; null runs every action for the whole device time.
    // `soak`: wait a few device minutes between actions, never reboot or
    // fail calls, and sample objects and memory as the plan says.
    Run(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, std::FILE* log, const SoakPlan* soak = nullptr)
        : seed_(seed), deviceMs_(deviceMs), only_(only), rng_(seed), log_(log), soak_(soak) {}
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
    bool Quiet() const;
    std::string RunningKey(const std::vector<WindowInfo>& windows) const;
    ObjectCounts CountedObjects() const;

    // The soak's quiet moments: programs closed, boxes answered, then a sample.
    void Tidy();
    void Sample(const char* label);
    void JudgeSoak();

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
    void AnswerDialog(const CommonDialogInfo& dialog);
    bool TapSetupControl(const std::vector<WindowInfo>& windows, HWND sheet);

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
    const SoakPlan* soak_;
    std::vector<SoakSample> samples_;
    uint64_t nextSample_ = 0;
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
        // The device's files are thrown away after the run: in memory where
        // the host has a memory file system, so the registry's syncs cost no disk.
        char inMemory[] = "/dev/shm/trelo-sim-XXXXXX", onDisk[] = "/tmp/trelo-sim-XXXXXX";
        const char* dir = mkdtemp(inMemory);
        if (!dir) dir = mkdtemp(onDisk);
        Check(dir != nullptr, "cannot make a folder for the device's files");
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
    if (first) WritePictures(*device_);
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
            AnswerDialog(dialog);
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

// An open common dialog answered as a user would: a colour or a picture
// chosen (now and then one that is not there), or the dialog cancelled.
void Run::AnswerDialog(const CommonDialogInfo& dialog) {
    if (dialog.kind == CommonDialogInfo::Kind::Color && Chance(60)) {
        auto colour = static_cast<COLORREF>(rng_() & 0xFFFFFF);
        Log("choose colour " + std::to_string(colour));
        device_->AnswerColorDialog(colour);
    } else if (dialog.kind == CommonDialogInfo::Kind::OpenFile && Chance(60)) {
        const char16_t* file = kPictures[Pick(static_cast<int>(std::size(kPictures)))];
        Log("choose file \"" + Narrow(file) + "\"");
        device_->AnswerFileDialog(file);
    } else {
        Log("cancel common dialog");
        device_->CancelCommonDialog();
    }
}

// A tap on one of the settings tool's controls, by its rectangle: a tab of
// the sheet, a button, a check or radio box, the drop-down list or a row of
// its dropped list, a row of the list box, an arrow of the up-down control,
// an edit field (typed into now and then), the ok button at the taskbar's
// right end, or the Escape key, which cancels the sheet. False when the
// tool shows nothing to work.
// A window's class in capitals: the system's classes go by any case.
std::string ClassOf(const WindowInfo& w) {
    std::string cls = Narrow(w.className);
    for (char& c : cls) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return cls;
}

bool Run::TapSetupControl(const std::vector<WindowInfo>& windows, HWND sheet) {
    struct Target {
        std::string what;
        RECT rect;
        HWND hwnd;
    };
    std::vector<Target> targets;
    auto enabled = [&](const WindowInfo& w) {
        for (std::optional<WindowInfo> x = w; x; x = x->parent ? device_->Describe(x->parent) : std::nullopt)
            if (x->style & WS_DISABLED) return false;
        return true;
    };
    std::optional<WindowInfo> sheetInfo = sheet ? device_->Describe(sheet) : std::nullopt;
    if (sheetInfo && sheetInfo->visible && enabled(*sheetInfo)) {
        // The tabs are drawn by the sheet along its bottom, each as wide as
        // its title in the system font and a margin.
        static const char16_t* kTabs[] = {u"Images", u"Buttons", u"Order", u"About"};
        const int dpi = config_.dpi;
        auto scaled = [dpi](int k) { return (dpi * k + 48) / 96; };
        int x = sheetInfo->rect.left + scaled(2);
        const int bottom = sheetInfo->rect.bottom;
        for (const char16_t* title : kTabs) {
            int width = device_->Eval([title] {
                HDC dc = GetDC(nullptr);
                HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
                SIZE size{};
                GetTextExtentPoint32W(dc, title, lstrlenW(title), &size);
                SelectObject(dc, old);
                ReleaseDC(nullptr, dc);
                return static_cast<int>(size.cx);
            }) + scaled(12);
            targets.push_back({"tab \"" + Narrow(title) + "\"", {x, bottom - scaled(22), x + width, bottom - scaled(2)}, sheet});
            x += width;
        }
    }
    for (const WindowInfo& w : windows) {
        if (w.program != u"TreloSetup.exe" || !w.visible || !enabled(w) || w.rect.right <= w.rect.left ||
            w.rect.bottom <= w.rect.top)
            continue;
        const std::string cls = ClassOf(w);
        if (cls == "BUTTON" && (w.style & 0xF) == BS_GROUPBOX) continue;  // a frame, not a control
        if (cls == "BUTTON" || cls == "COMBOBOX" || cls == "LISTBOX" || cls == "MSCTLS_UPDOWN32" || cls == "EDIT" ||
            cls == "COMBOLBOX")
            targets.push_back({cls + " \"" + Narrow(w.title) + "\"", w.rect, w.hwnd});
    }
    if (sheetInfo && sheetInfo->visible && device_->Foreground() == sheet) {
        targets.push_back({"the ok button", {}, nullptr});
        targets.push_back({"the Escape key", {}, nullptr});
    }
    if (targets.empty()) return false;
    // A user who dropped the list down mostly picks a row of it.
    auto dropped = std::find_if(targets.begin(), targets.end(),
                                [](const Target& x) { return x.what.rfind("COMBOLBOX", 0) == 0; });
    const Target& t = dropped != targets.end() && Chance(70)
                          ? *dropped
                          : targets[static_cast<size_t>(Pick(static_cast<int>(targets.size())))];
    // The ok button is the taskbar's right end, where the bar shows its ok
    // face (or the shell its own button when no bar runs).
    if (t.what == "the ok button") {
        RECT taskbar = device_->Describe(Taskbar())->rect;
        RECT ok{taskbar.right - (config_.dpi * 29 + 48) / 96, taskbar.top, taskbar.right, taskbar.bottom};
        std::vector<DWORD> bars = Bars();
        HWND bar = BarWindow();
        if (ButtonSlot* slots = bars.empty() || !bar ? nullptr : BarGlobal<ButtonSlot>(bars[0], "buttonSlots")) {
            int* face = BarGlobal<int>(bars[0], "okCloseSlot");
            int slot = face && (*face == SLOT_OK || *face == SLOT_CLOSE) ? *face : SLOT_OK;
            if (slots[slot].shown && !IsRectEmpty(&slots[slot].rect)) {
                RECT at = device_->Describe(bar)->rect;
                ok = slots[slot].rect;
                OffsetRect(&ok, at.left, at.top);
            }
        }
        POINT p = PointIn(ok);
        Log("tap the ok button at " + std::to_string(p.x) + "," + std::to_string(p.y));
        device_->Tap(p.x, p.y);
        return true;
    }
    if (t.what == "the Escape key") {
        Log("press Escape on the settings tool");
        device_->KeyDown(VK_ESCAPE);
        device_->KeyUp(VK_ESCAPE);
        return true;
    }
    RECT r = t.rect;
    POINT p = PointIn(r);
    std::string how;
    const std::optional<WindowInfo> target = device_->Describe(t.hwnd);
    const std::string cls = target ? ClassOf(*target) : "";
    if (cls == "LISTBOX" || cls == "COMBOLBOX") {
        // A row, by the list's own row height; now and then below the last.
        HWND list = t.hwnd;
        HWND combo = nullptr;
        if (cls == "COMBOLBOX")
            for (const WindowInfo& w : windows)
                if (w.program == u"TreloSetup.exe" && ClassOf(w) == "COMBOBOX" && w.visible) combo = w.hwnd;
        int rows = device_->Eval([&] {
            return static_cast<int>(combo ? SendMessageW(combo, CB_GETCOUNT, 0, 0) : SendMessageW(list, LB_GETCOUNT, 0, 0));
        });
        int height = device_->Eval([&] {
            return static_cast<int>(combo ? SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0)
                                          : SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        });
        if (rows > 0 && height > 0) {
            int row = Pick(rows + 1);
            p.y = r.top + (config_.dpi + 48) / 96 + height * row + height / 2;
            p.x = Between(r.left + 1, std::max<int>(r.left + 1, r.right - 12));
            how = " row " + std::to_string(row) + " of " + std::to_string(rows);
            if (p.y >= r.bottom) p.y = r.bottom - 1;
        }
    } else if (cls == "MSCTLS_UPDOWN32") {
        bool up = Chance(50);
        int quarter = (r.bottom - r.top) / 4;
        p = {(r.left + r.right) / 2, up ? r.top + quarter : r.bottom - 1 - quarter};
        how = up ? " (up)" : " (down)";
    } else if (cls == "BUTTON" || cls == "COMBOBOX" || cls == "EDIT") {
        // Away from the edges, as a user aims.
        RECT inner = r;
        InflateRect(&inner, -std::min<int>(2, (r.right - r.left - 1) / 2), -std::min<int>(2, (r.bottom - r.top - 1) / 2));
        p = PointIn(inner);
    }
    Log("tap " + t.what + how + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    device_->Tap(p.x, p.y);
    if (cls == "EDIT" && Chance(40)) {
        static const char16_t* kTyped[] = {u"0", u"255", u"128", u"999", u"\b\b\b", u"\b\b\b12", u"ABC", u"\b", u"7\n"};
        const char16_t* text = kTyped[Pick(static_cast<int>(std::size(kTyped)))];
        std::string shown;
        for (const char16_t* c = text; *c; ++c)
            shown += *c == u'\b' ? std::string("<back>") : *c == u'\n' ? std::string("<return>") : std::string(1, static_cast<char>(*c));
        device_->RunFor(100);
        Log("  type " + shown);
        device_->Type(text);
    }
    return true;
}

// Works the settings tool by the pen, a few steps in a row as a user goes
// through a page: mostly one of its controls, now and then a tap anywhere
// on it; an open colour or file dialog is answered.
void Run::WorkSetup() {
    const int steps = Between(1, 4);
    for (int step = 0; step < steps; ++step) {
        if (step > 0) {
            device_->RunFor(static_cast<uint64_t>(Between(100, 800)));
            CheckInvariants();
        }
        bool answered = false;
        for (const CommonDialogInfo& dialog : device_->CommonDialogs())
            if (!dialog.answered && !answered) {
                AnswerDialog(dialog);
                answered = true;
            }
        if (answered) continue;
        std::vector<WindowInfo> windows = device_->Windows();
        std::vector<RECT> tops;
        HWND sheet = nullptr;
        for (const WindowInfo& w : windows)
            if (w.depth == 0 && w.visible && w.program == u"TreloSetup.exe") {
                tops.push_back(w.rect);
                if (!sheet && (w.exStyle & WS_EX_CAPTIONOKBTN)) sheet = w.hwnd;
            }
        if (tops.empty()) return step > 0 ? void() : Chance(30) ? StartSetup() : TapMenu();
        if (Chance(85) && TapSetupControl(windows, sheet)) continue;
        POINT p = PointIn(tops[static_cast<size_t>(Pick(static_cast<int>(tops.size())))]);
        Log("tap the settings tool at " + std::to_string(p.x) + "," + std::to_string(p.y));
        device_->Tap(p.x, p.y);
    }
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
    // A soak keeps the bar running the whole time: no reboots, no calls
    // made to fail (a failed window or mutex can end the bar or let a
    // second one run).
    int weights[std::size(kWeights)];
    std::copy(std::begin(kWeights), std::end(kWeights), weights);
    if (soak_) weights[12] = weights[13] = 0;
    int total = 0;
    for (int w : weights) total += w;
    int roll = Pick(total);
    int index = 0;
    while (index + 1 < static_cast<int>(std::size(weights)) && roll >= weights[index]) roll -= weights[index++];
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

// Brings the device to a quiet moment like every other: programs other than
// the shell and the bar closed, boxes answered, dialogs cancelled, the
// menu shut, and the bar running.
void Run::Tidy() {
    std::map<HWND, int> tries;
    for (int round = 0; round < 12; ++round) {
        bool busy = false;
        for (const MessageBoxInfo& box : device_->MessageBoxes())
            if (!box.answered) {
                UINT buttons = box.style & 0xF;
                int answer = buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : IDOK;
                Log("tidy: answer message box \"" + Narrow(box.text) + "\"");
                device_->AnswerMessageBox(answer);
                busy = true;
                break;
            }
        for (const CommonDialogInfo& dialog : device_->CommonDialogs())
            if (!dialog.answered) {
                Log("tidy: cancel common dialog");
                device_->CancelCommonDialog();
                busy = true;
                break;
            }
        if (busy) {
            device_->RunFor(500);
            continue;
        }
        for (const WindowInfo& w : device_->Windows())
            if (w.depth == 0 && w.pid != shellPid_ && w.className != u"MNU" && w.program != u"Trelo.exe" &&
                !w.program.empty()) {
                HWND hwnd = w.hwnd;
                if (tries[hwnd]++ < 2) {
                    Log("tidy: close \"" + Narrow(w.title) + "\" of " + Narrow(w.program));
                    device_->Call([hwnd] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
                } else {
                    // A program that only steps back on a close (the media
                    // player) ends on Ctrl+Q, the device's key for it.
                    Log("tidy: Ctrl+Q for \"" + Narrow(w.title) + "\" of " + Narrow(w.program));
                    device_->Call([hwnd] { SetForegroundWindow(hwnd); });
                    device_->RunFor(100);
                    device_->KeyDown(VK_CONTROL);
                    device_->KeyDown('Q');
                    device_->KeyUp('Q');
                    device_->KeyUp(VK_CONTROL);
                }
                busy = true;
            }
        HWND menu = MenuWindow();
        if (!busy && menu && device_->Describe(menu)->visible) {
            // A tap on the desktop, away from the menu, shuts it.
            RECT r = device_->Describe(menu)->rect;
            POINT p{2, device_->ScreenHeight() / 2};
            if (PtInRect(&r, p)) p.x = device_->ScreenWidth() - 2;
            Log("tidy: tap at " + std::to_string(p.x) + "," + std::to_string(p.y) + " to shut the menu");
            device_->Tap(p.x, p.y);
            busy = true;
        }
        if (!busy) break;
        device_->RunFor(1000);
    }
    if (Bars().empty() || !BarWindow()) {
        Log("tidy: start the bar (none runs)");
        device_->Start(kBarPath);
    }
    device_->RunFor(5000);
    CheckInvariants();
}

std::string FormatTime(uint64_t ms) {
    char text[32];
    uint64_t s = ms / 1000;
    std::snprintf(text, sizeof text, "%3llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    return text;
}

void Run::Sample(const char* label) {
    Tidy();
    SoakSample sample;
    sample.label = label;
    sample.deviceMs = DeviceTime();
    sample.windows = RunningKey(device_->Windows());
    sample.objects = CountedObjects();
    sample.memory = ReadHostMemory();
    std::FILE* out = soak_->table;
    if (samples_.empty())
        std::fprintf(out,
                     "%-6s %9s %7s %4s %7s %5s %5s %5s %4s %7s %7s %9s %9s %10s %7s\n", "", "device", "bitmaps", "DCs",
                     "brushes", "fonts", "icons", "menus", "pens", "windows", "handles", "VmRSS kB", "VmHWM kB",
                     "malloc kB", "modules");
    const ObjectCounts& n = sample.objects;
    std::fprintf(out, "%-6s %9s %7zu %4zu %7zu %5zu %5zu %5zu %4zu %7zu %7zu %9ld %9ld %10zu %7d\n", label,
                 FormatTime(sample.deviceMs).c_str(), n.bitmaps, n.dcs, n.brushes, n.fonts, n.icons, n.menus, n.pens,
                 n.windows, n.handles, sample.memory.rssKb, sample.memory.hwmKb, sample.memory.mallocInUse / 1024,
                 sample.memory.moduleCopies);
    std::fflush(out);
    Log(std::string("sample") + (*label ? " (" : "") + label + (*label ? ")" : "") + ": " + sample.windows);
    samples_.push_back(sample);
    while (nextSample_ <= sample.deviceMs) nextSample_ += soak_->sampleEveryMs;
}

// Flat is the goal: the end holds no more objects than the start with the
// same programs on screen, and the host's memory stopped growing after the
// middle. The heap in use swings by megabytes from one quiet moment to the
// next (what the programs held last), so its floor is what is compared: the
// least figure of the second half against the least of the first (the
// start left out, before anything ran).
// Under AddressSanitizer freed memory waits in its quarantine and every
// allocation carries redzones: the host's figures are the sanitizer's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHostMemoryIsSanitizers = true;
#else
constexpr bool kHostMemoryIsSanitizers = false;
#endif
constexpr size_t kSoakObjectSlack = 4;
constexpr long kSoakRssGrowthKb = 2048;
constexpr size_t kSoakHeapFloorGrowth = 2048 * 1024;

void Run::JudgeSoak() {
    const SoakSample& start = samples_.front();
    const SoakSample& end = samples_.back();
    const SoakSample* middle = &samples_.front();
    for (const SoakSample& s : samples_)
        if (s.label == "middle") middle = &s;
    Check(start.windows == end.windows, "the soak ended with other windows than it started with: " + end.windows +
                                            " against " + start.windows);
    auto flat = [&](size_t a, size_t b, const char* what) {
        Check(a <= b + kSoakObjectSlack, std::string("live ") + what + " grew from " + std::to_string(b) +
                                              " at the start to " + std::to_string(a) + " at the end of the soak");
    };
    flat(end.objects.bitmaps, start.objects.bitmaps, "bitmaps");
    flat(end.objects.dcs, start.objects.dcs, "DCs");
    flat(end.objects.brushes, start.objects.brushes, "brushes");
    flat(end.objects.fonts, start.objects.fonts, "fonts");
    flat(end.objects.icons, start.objects.icons, "icons");
    flat(end.objects.menus, start.objects.menus, "menus");
    flat(end.objects.pens, start.objects.pens, "pens");
    flat(end.objects.windows, start.objects.windows, "windows");
    flat(end.objects.handles, start.objects.handles, "kernel handles");
    if (kHostMemoryIsSanitizers) {
        Log("the soak's objects stayed flat; the host's memory is not judged under the sanitizer");
        return;
    }
    // Resident memory swings by megabytes from one quiet moment to the next
    // as the heap's free space comes and goes, so the halves' highest
    // figures are compared: memory that is never given back raises the
    // second half's above anything the first half saw.
    size_t firstFloor = SIZE_MAX, secondFloor = SIZE_MAX;
    long firstPeakKb = 0, secondPeakKb = 0;
    bool second = false;
    for (size_t i = 1; i < samples_.size(); ++i) {
        size_t& floor = second ? secondFloor : firstFloor;
        floor = std::min(floor, samples_[i].memory.mallocInUse);
        long& peak = second ? secondPeakKb : firstPeakKb;
        peak = std::max(peak, static_cast<long>(samples_[i].memory.rssKb));
        second = second || &samples_[i] == middle;
    }
    Check(secondPeakKb - firstPeakKb <= static_cast<long>(kSoakRssGrowthKb),
          "the host process grew by " + std::to_string(secondPeakKb - firstPeakKb) +
              " kB of resident memory in the soak's second half (its highest figure against the first half's, at "
              "most " + std::to_string(kSoakRssGrowthKb) + "); program module copies mapped: " +
              std::to_string(middle->memory.moduleCopies) + " at the middle, " +
              std::to_string(end.memory.moduleCopies) + " at the end");
    if (firstFloor != SIZE_MAX && secondFloor != SIZE_MAX)
        Check(secondFloor <= firstFloor + kSoakHeapFloorGrowth,
              "the host process's heap in use grew: at least " + std::to_string(secondFloor / 1024) +
                  " kB in the soak's second half against " + std::to_string(firstFloor / 1024) +
                  " kB in its first (at most " + std::to_string(kSoakHeapFloorGrowth / 1024) + " kB more)");
    Log("the soak stayed flat: objects within " + std::to_string(kSoakObjectSlack) + " of the start, resident memory within " +
        std::to_string(kSoakRssGrowthKb) + " kB of its highest in the first half");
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

    // One bar at most, docked at the taskbar's right end with its width:
    // 29 pixels at 96 dpi, or wider where its order puts a face that would
    // be cut, up to half the taskbar.
    std::vector<DWORD> bars = Bars();
    // A bar whose mutex could not be created runs on without the
    // single-instance guard, as documented; only then may a second one run.
    Check(bars.size() <= 1 || unguardedBar_, std::to_string(bars.size()) + " bar processes run at once");
    HWND bar = BarWindow();
    if (!bars.empty() && bar) {
        RECT taskbar = device_->Describe(Taskbar())->rect;
        RECT at = device_->Describe(bar)->rect;
        const int usual = (config_.dpi * 29 + 48) / 96;
        int* barWidth = BarGlobal<int>(bars[0], "barWidth");
        int width = barWidth ? *barWidth : usual;
        Check(width >= usual && width <= taskbar.right - taskbar.left,
              "the bar is " + std::to_string(width) + " pixels wide, narrower than " + std::to_string(usual) +
                  " or wider than the taskbar");
        // The ok/close face lies whole on it, unless a picture wider than
        // half the taskbar has made it as wide as it grows.
        ButtonSlot* slots = BarGlobal<ButtonSlot>(bars[0], "buttonSlots");
        int shortSide = std::min(device_->ScreenWidth(), device_->ScreenHeight());
        if (slots && !IsRectEmpty(&slots[SLOT_OK].rect) && 2 * width < shortSide)
            Check(slots[SLOT_OK].rect.left >= 0,
                  "the ok/close face starts at " + std::to_string(slots[SLOT_OK].rect.left) + ", cut by the bar's edge");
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
    if (Quiet()) {
        std::string key = RunningKey(windows);
        ObjectCounts now = CountedObjects();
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

// No menu open and no box or dialog waiting for an answer.
bool Run::Quiet() const {
    HWND menu = MenuWindow();
    bool quiet = !(menu && device_->Describe(menu)->visible);
    for (const MessageBoxInfo& box : device_->MessageBoxes()) quiet = quiet && box.answered;
    for (const CommonDialogInfo& dialog : device_->CommonDialogs()) quiet = quiet && dialog.answered;
    return quiet;
}

// What runs: the top-level windows by program and class. The bar's window
// is the taskbar's child: its process counts apart. Pages of a property
// sheet are made when first shown and then kept, so the whole tree's size
// counts too.
std::string Run::RunningKey(const std::vector<WindowInfo>& windows) const {
    std::multiset<std::string> running;
    for (const WindowInfo& w : windows)
        if (w.depth == 0) running.insert(Narrow(w.program) + "/" + Narrow(w.className));
    std::string key = std::to_string(Bars().size()) + " bars;" + std::to_string(windows.size()) + " windows;";
    for (const std::string& r : running) key += r + ";";
    return key;
}

// The live objects, less the icons of the menu's rows: the rows of the menu
// last built keep their own icons until the next one is built, so they
// follow the windows of then, not of now.
ObjectCounts Run::CountedObjects() const {
    ObjectCounts now = device_->LiveObjects();
    for (DWORD pid : Bars())
        if (TaskEntry* entries = BarGlobal<TaskEntry>(pid, "taskEntries"))
            for (int i = 0; i < kMaxTaskRows; ++i)
                if (entries[i].iconOwned && entries[i].icon && now.icons > 0) --now.icons;
    return now;
}

std::string Run::Go() {
    try {
        Boot(true);
        CheckInvariants();
        if (soak_) Sample("start");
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
            if (soak_) {
                // Light activity: a few device minutes pass between actions.
                int ms = Between(60 * 1000, 5 * 60 * 1000);
                Log("wait " + std::to_string(ms / 1000) + " s");
                device_->RunFor(static_cast<uint64_t>(ms));
                CheckInvariants();
                if (DeviceTime() >= nextSample_ && DeviceTime() < deviceMs_)
                    Sample(DeviceTime() >= deviceMs_ / 2 && samples_.back().deviceMs < deviceMs_ / 2 ? "middle" : "");
            }
        }
        failedAction_ = -1;
        if (soak_) {
            Sample("end");
            JudgeSoak();
        }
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
               int timeoutSeconds, const SoakPlan* soak = nullptr);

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

// A seed running in a child process.
struct Child {
    pid_t pid = -1;
    int report = -1;  // the read end of the pipe the child reports on
};

// Starts one seed in a child process; its action log goes to `logPath`.
// `ownStderr`: what the device says on stderr (why it aborted) goes into the
// log too, where it stays with its seed when seeds run side by side.
Child StartSeed(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, const std::string& logPath,
                int timeoutSeconds, const SoakPlan* soak, bool ownStderr = false) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(static_cast<unsigned>(timeoutSeconds));
        std::FILE* log = std::fopen(logPath.c_str(), "w");
        if (!log) _exit(3);
        if (ownStderr) dup2(fileno(log), STDERR_FILENO);
        std::string message;
        uint64_t ran = 0;
        int failedAction = -1;
        {
            Run run(seed, deviceMs, only, log, soak);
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
    if (child < 0) {
        close(fds[0]);
        return {};
    }
    return {child, fds[0]};
}

// Reads a child's report to its end (which comes when it exits) and waits for it.
Outcome FinishSeed(const Child& child, int timeoutSeconds) {
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(child.report, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) report.append(buffer, static_cast<size_t>(n));
    close(child.report);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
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

// Runs one seed in a child process and waits for it.
Outcome RunSeed(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, const std::string& logPath,
               int timeoutSeconds, const SoakPlan* soak) {
    Child child = StartSeed(seed, deviceMs, only, logPath, timeoutSeconds, soak);
    if (child.pid < 0) return {false, "fork or pipe failed", 0};
    return FinishSeed(child, timeoutSeconds);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: trelo-simulate [--seed N [--actions A,B,...] | --first N --seeds COUNT [--jobs N]]\n"
                 "                      [--minutes M | --seconds S] [--no-shrink] [--out DIR] [--timeout SECONDS]\n"
                 "       trelo-simulate --soak HOURS [--seed N] [--sample-minutes M] [--out DIR]\n");
    return 2;
}

// One device of seed `seed` for `hours` device hours, its samples printed as
// a table as they come.
int Soak(uint64_t seed, double hours, double sampleMinutes, const std::string& outDir, int timeout) {
    SoakPlan plan;
    plan.sampleEveryMs = static_cast<uint64_t>(sampleMinutes * 60 * 1000);
    plan.table = stdout;
    const uint64_t deviceMs = static_cast<uint64_t>(hours * 3600 * 1000);
    std::printf("soak of seed %llu: %g device hours, an action every 1 to 5 device minutes, no reboots or faults;\n"
                "objects and memory sampled every %g device minutes with the programs closed\n",
                static_cast<unsigned long long>(seed), hours, sampleMinutes);
    std::string logPath = outDir + "/trelo-soak-" + std::to_string(getpid()) + "-" + std::to_string(seed) + ".log";
    auto started = std::chrono::steady_clock::now();
    Outcome out = RunSeed(seed, deviceMs, nullptr, logPath, timeout, &plan);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!out.ok) {
        // The whole log is long: its end tells what broke, the file keeps the rest.
        std::string log = ReadLog(logPath);
        size_t from = log.size();
        for (int lines = 0; lines < 60 && from > 0; ++lines) from = log.rfind('\n', from - 1);
        std::printf("soak of seed %llu FAILED: %s\n--- the end of its action log (all of it in %s; replay: "
                    "trelo-simulate --soak %g --seed %llu) ---\n%s---\n",
                    static_cast<unsigned long long>(seed), out.message.c_str(), logPath.c_str(), hours,
                    static_cast<unsigned long long>(seed), log.c_str() + (from == std::string::npos ? 0 : from + 1));
    } else {
        std::remove(logPath.c_str());
    }
    std::printf("soak %s; %.1f s wall, %.0f device s, %.1f device s per wall s\n", out.ok ? "flat" : "FAILED", wall,
                static_cast<double>(out.deviceMs) / 1000.0,
                wall > 0 ? static_cast<double>(out.deviceMs) / 1000.0 / wall : 0.0);
    return out.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t first = 1, count = 1;
    double seconds = 600, soakHours = 0, sampleMinutes = 60;
    bool verbose = false, shrink = true, chosen = false, timeoutGiven = false;
    std::set<int> only;
    int timeout = 3600, jobs = 1;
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
        else if (arg == "--timeout") timeout = std::atoi(value), timeoutGiven = true;
        else if (arg == "--jobs") jobs = std::max(1, std::atoi(value));
        else if (arg == "--soak") soakHours = std::atof(value);
        else if (arg == "--sample-minutes") sampleMinutes = std::atof(value);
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
    if (soakHours > 0) {
        if (chosen || sampleMinutes <= 0) return Usage();
        // A day of device time takes minutes of the host's; slower builds take longer.
        return Soak(first, soakHours, sampleMinutes, outDir, timeoutGiven ? timeout : 6 * 3600);
    }
    const uint64_t deviceMs = static_cast<uint64_t>(seconds * 1000);
    auto started = std::chrono::steady_clock::now();
    uint64_t totalDeviceMs = 0;
    int failed = 0;
    auto logPathOf = [&](uint64_t seed) {
        return outDir + "/trelo-simulate-" + std::to_string(getpid()) + "-" + std::to_string(seed) + ".log";
    };
    // What a seed's run came to, printed in seed order.
    auto report = [&](uint64_t seed, Outcome out) {
        const std::string name = std::to_string(seed);
        const std::string logPath = logPathOf(seed);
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
    };
    // Up to `jobs` seeds run at once, each in its own child; a child's end
    // shows as the end of its report pipe. Results wait for the seeds before
    // them, so the output reads as if the seeds ran one after another.
    std::map<uint64_t, Child> running;
    std::map<uint64_t, Outcome> done;
    uint64_t nextStart = first, nextReport = first;
    while (nextReport < first + count) {
        while (nextStart < first + count && static_cast<int>(running.size()) < jobs) {
            Child child = StartSeed(nextStart, deviceMs, chosen ? &only : nullptr, logPathOf(nextStart), timeout, nullptr,
                                    jobs > 1);
            if (child.pid < 0) done[nextStart] = {false, "fork or pipe failed", 0};
            else running[nextStart] = child;
            ++nextStart;
        }
        if (!done.count(nextReport)) {
            std::vector<struct pollfd> fds;
            for (const auto& [seed, child] : running) fds.push_back({child.report, POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return 3;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                auto it = std::find_if(running.begin(), running.end(),
                                       [&](const auto& entry) { return entry.second.report == fds[i].fd; });
                done[it->first] = FinishSeed(it->second, timeout);
                running.erase(it);
            }
        }
        for (auto it = done.find(nextReport); it != done.end(); it = done.find(nextReport)) {
            report(nextReport, it->second);
            done.erase(it);
            ++nextReport;
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%llu seeds, %d failed; %.1f s wall, %.0f device s, %.1f device s per wall s\n",
                static_cast<unsigned long long>(count), failed, wall, static_cast<double>(totalDeviceMs) / 1000.0,
                wall > 0 ? static_cast<double>(totalDeviceMs) / 1000.0 / wall : 0.0);
    return failed ? 1 : 0;
}

// The device: boots the modules, the shell and the clock, and answers the
// driver (a test or the runner).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ctl/common_dialogs.h"
#include "ctl/controls.h"
#include "gdi/gdi.h"
#include "kernel/device_state.h"
#include "kernel/storage.h"
#include "kernel/utf.h"
#include "registry/registry.h"
#include "shell/shell.h"
#include "wm/window_manager.h"

namespace sim {

namespace {
// Builds the state of a simulated device, connects its parts through callbacks and lets a driver
// operate it from outside. The pointer below is shared state: Dev, K, WM and Reg reach the running
// device through it, so it is set once the state is complete and cleared only after the programs
// have stopped. Pen calls put timed events in a sorted script; as the scheduler runs, it asks for
// the next event time and has due events turned into window messages. The query functions copy
// window and process state out for the driver.
DeviceState* current = nullptr;

// A tap keeps the pen down this long: well under the hold time of gestures.
constexpr uint64_t kTapMs = 50;

// Windows CE writes its registry to storage when a program calls
// RegFlushKey and as the system shuts down; "by default, Windows CE does not
// support a lazy flush of the registry, though the OEM may choose to
// implement a lazy-flush or power-down flush" (RegFlushKey, Windows CE 5.0).
// This device's system flushes changes that have waited this long without
// another change (the OEM's flush thread; its "FlushPeriod" is commonly one
// second), at the next moment the device runs. A program's save made of
// several writes in one go is never split by it: the flush runs between the
// programs' turns.
constexpr uint64_t kRegistryFlushAfterMs = 1000;

// Counts the delay from the call that first notices a new change count, not from the write itself.
// If a change is noticed at 2000, a call at 2500 does nothing and one at 3000 flushes; another
// change noticed at 2600 moves the flush to 3600 at the earliest.
void FlushRegistryWhenDue(DeviceState& d, uint64_t now) {
    reg::Registry& registry = *d.registry;
    uint64_t changes = registry.Changes();
    if (changes != d.registryChanges) {
        d.registryChanges = changes;
        d.registryChangedAt = now;
    } else if (now - d.registryChangedAt >= kRegistryFlushAfterMs && d.registryFlushTried != changes &&
               registry.Dirty()) {
        // A flush that fails is tried again after the next change.
        d.registryFlushTried = changes;
        // The change count was noted as tried just before this, so whether or not the flush
        // succeeds, the same count does not start another one at every turn.
        registry.Flush();
    }
}
}  // namespace

// Code that may run with no device has to ask HasDevice first, because this treats a missing
// device as an unsupported call rather than returning null.
DeviceState& Dev() {
    if (!current) Unsupported("a platform call with no simulated device running");
    return *current;
}

bool HasDevice() { return current != nullptr; }
Kernel& K() { return *Dev().kernel; }
WindowManager& WM() { return *Dev().wm; }
reg::Registry& Reg() { return *Dev().registry; }

// All of this runs before the Device constructor publishes the state, so Dev() and its shortcuts
// do not work yet. An exception thrown here therefore leaves no current device behind, and another
// one can be built afterwards.
DeviceState::DeviceState(DeviceConfig c) : config(std::move(c)) {
    if (config.dpi != 96 && config.dpi != 144 && config.dpi != 192) throw std::invalid_argument("dpi must be 96, 144 or 192");
    // Width and height default separately, each scaled from a 240 by 320 screen at 96 dpi: 192 dpi
    // gives 480 by 640, and 144 dpi gives 360 by 480.
    screenWidth = config.width ? config.width : config.dpi * 240 / 96;
    screenHeight = config.height ? config.height : config.dpi * 320 / 96;
    storage::Boot();
    kernel = std::make_unique<Kernel>(scheduler, config.fileSystemRoot);
    // What a power cut left behind: files half written or never put in
    // place, and copies of program modules.
    kernel->files.RemoveLeftovers();
    if (!config.registryFile.empty()) {
        std::filesystem::path file(config.registryFile);
        // A bare file name has no parent path, so its folder is the working directory. For
        // "device.reg" the search is in "." for names built on "device.reg.", where the final dot
        // keeps the registry file itself out of the match.
        std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
        storage::RemoveLeftovers(folder, file.filename().string() + ".", 6);
    }
    std::string error;
    if (!config.registryFile.empty()) {
        registry = reg::Registry::Open(config.registryFile, &error);
        if (!registry) throw std::runtime_error(error);
    } else {
        registry = std::make_unique<reg::Registry>();
    }
    // Imported after the file has been opened, so the text is applied on top of the saved
    // registry. Text that cannot be imported stops the boot.
    if (!config.registryText.empty() && !registry->Import(config.registryText, &error))
        throw std::runtime_error(error);
    wm = std::make_unique<WindowManager>();
    gdi = std::make_unique<Gdi>(config.dpi);
    shell = std::make_unique<ShellState>();
}

DeviceState::~DeviceState() = default;

// --- ProgramImage -------------------------------------------------------------

ProgramImage ProgramImage::Module(std::string path) {
    ProgramImage image;
    image.modulePath = std::move(path);
    return image;
}

// With hiResAware false, GetDeviceCaps tells the program 96 for LOGPIXELSX and LOGPIXELSY even
// when the device is configured for 192 dpi.
ProgramImage ProgramImage::Function(ProgramEntry entry, bool hiResAware) {
    ProgramImage image;
    image.entry = std::move(entry);
    image.hiResAware = hiResAware;
    return image;
}

// --- Device -------------------------------------------------------------------

Device::Device(DeviceConfig config) {
    // The platform functions find their device through one global pointer, so two devices cannot
    // exist side by side.
    if (current) Unsupported("a second simulated device while one is running");
    state_ = std::make_unique<DeviceState>(std::move(config));
    current = state_.get();
    DeviceState& d = *state_;
    // The callbacks below hold a reference to the heap-allocated state. This one is kept by the
    // storage module, outside that state, so the destructor has to take it back.
    storage::OnPowerLost([&d] { d.scheduler.Halt(); });
    // Goes through WM(), so the current pointer must still be set whenever a thread ends,
    // including during shutdown.
    d.kernel->onThreadEnded = [](SimThread* t) { WM().ThreadEnded(t); };
    d.kernel->onImageReleased = [&d](Process* p) { d.resourceDirectories.erase(p->image.resources); };
    d.wm->onWindowReclaimed = [&d](HWND hwnd) { d.gdi->ForgetRepaints(hwnd); };
    // The desktop handle is looked up at each change, not captured, since the shell starts later.
    // With no desktop window the change is not announced.
    d.wm->onForegroundChanged = [&d] {
        if (sim::Window* desktop = d.wm->Get(d.shell->desktop)) d.wm->Post(desktop, kForegroundChangedMessage, 0, 0);
    };
    // ScriptPen keeps the script sorted by time, so the front entry is the earliest one due.
    d.scheduler.nextExternalEvent = [&d] { return d.penScript.empty() ? kNever : d.penScript.front().time; };
    // Returns whether a pen event was taken from the script. An event that is then dropped still
    // counts; a registry flush or a window reclaim alone does not.
    d.scheduler.deliverExternal = [&d](uint64_t now) {
        FlushRegistryWhenDue(d, now);
        d.wm->Reclaim();
        bool any = false;
        while (!d.penScript.empty() && d.penScript.front().time <= now) {
            PenEvent e = d.penScript.front();
            d.penScript.pop_front();
            any = true;
            // The stylus reports moves only while its tip is on the screen.
            if (e.kind == PenEvent::Kind::Move && !d.pen.down) continue;
            // A move changes only the position and keeps the time at which the pen went down. Down
            // and up replace the whole pen state, even if no window turns out to be under the
            // point.
            if (e.kind == PenEvent::Kind::Move)
                d.pen.pt = e.pt;
            else
                d.pen = {e.kind == PenEvent::Kind::Down, e.pt, now};
            WindowManager& wm = *d.wm;
            // A window holding the capture gets the event wherever the pen is, so a drag that
            // leaves the window still reports its moves and its end there.
            sim::Window* target = wm.capture ? wm.capture : wm.WindowAt(e.pt);
            if (!target) continue;
            if (e.kind == PenEvent::Kind::Down) {
                // Activation comes before the button message is posted and concerns the top-level
                // window, not the child that was tapped. Hidden windows, those with
                // WS_EX_NOACTIVATE and the present foreground window are left as they are.
                sim::Window* top = wm.Top(target);
                if ((top->style & WS_VISIBLE) && !(top->exStyle & WS_EX_NOACTIVATE) && wm.foreground != top)
                    wm.SetForeground(top, WA_CLICKACTIVE);
            }
            POINT o = wm.ScreenOrigin(target);
            // The position is relative to the target: a tap at (100, 80) on a window whose origin
            // is (10, 30) is sent as (90, 50). Under capture it can be negative, so the 16-bit
            // halves have to be read as signed values.
            LPARAM lp = MAKELPARAM(e.pt.x - o.x, e.pt.y - o.y);
            switch (e.kind) {
                case PenEvent::Kind::Down:
                    wm.PostInput(target, WM_LBUTTONDOWN, MK_LBUTTON, lp, e.pt);
                    break;
                case PenEvent::Kind::Move:
                    wm.PostInput(target, WM_MOUSEMOVE, MK_LBUTTON, lp, e.pt);
                    break;
                case PenEvent::Kind::Up:
                    wm.PostInput(target, WM_LBUTTONUP, 0, lp, e.pt);
                    break;
            }
        }
        return any;
    };
    ctl::RegisterStandardClasses();
    for (const InstalledProgram& program : d.config.programs) Install(program.path, program.image);
    if (d.config.startShell) {
        Install(kShellPath, ProgramImage::Function(ShellMain));
        d.shell->pid = Start(kShellPath);
        // Lets the shell finish its startup work before the constructor returns, so the driver's
        // first call finds it settled.
        RunUntilIdle();
    }
}

// The order matters: the storage hook goes first because it refers to this state, then the threads
// end while WM() still works, then the images are unloaded. Flushing after that also saves what
// programs wrote while they were being stopped.
Device::~Device() {
    storage::OnPowerLost(nullptr);
    state_->scheduler.Shutdown();
    state_->kernel->UnloadImages();
    // The system shuts down: what programs changed in the registry is saved,
    // unless the power went first.
    if (!storage::PowerLost()) state_->registry->Flush();
    current = nullptr;
    state_.reset();
}

const DeviceConfig& Device::Config() const { return state_->config; }
DeviceState& Device::State() { return *state_; }

void Device::Install(const std::u16string& path, ProgramImage image) { state_->kernel->Install(path, std::move(image)); }

// Returns 0 when the process could not be started; the error code is not passed on.
DWORD Device::Start(const std::u16string& path, const std::u16string& commandLine) {
    DWORD error = 0;
    Process* p = state_->kernel->StartProcess(path, commandLine, SW_SHOWNORMAL, &error);
    return p ? p->pid : 0;
}

bool Device::IsRunning(DWORD pid) const {
    Process* p = state_->kernel->FindProcess(pid);
    return p && !p->ended;
}

// Empty both for an unknown pid and for a process that is still running; IsRunning tells the two
// apart.
std::optional<DWORD> Device::ExitCode(DWORD pid) const {
    Process* p = state_->kernel->FindProcess(pid);
    if (!p || !p->ended) return std::nullopt;
    return p->exitCode;
}

// Ended processes and those without a main thread are left out. An empty name matches all the
// others, and names are compared without regard to case.
std::vector<DWORD> Device::Processes(const std::u16string& moduleName) const {
    std::vector<DWORD> pids;
    for (auto& p : state_->kernel->Processes())
        if (!p->ended && p->mainThread && (moduleName.empty() || EqualNoCase(p->moduleName, moduleName)))
            pids.push_back(p->pid);
    return pids;
}

uint64_t Device::Now() const { return state_->scheduler.Now(); }
void Device::RunUntilIdle() { state_->scheduler.RunUntilIdle(); }
void Device::RunFor(uint64_t ms) { state_->scheduler.RunUntil(state_->scheduler.Now() + ms); }
void Device::RunUntil(uint64_t time) { state_->scheduler.RunUntil(time); }

void Device::Call(const std::function<void()>& fn) {
    DeviceState& d = *state_;
    // A thread of the harness process, run on the driver's own stack; once
    // it has finished, nothing of it stays behind in the window manager.
    SimThread* finished = nullptr;
    d.scheduler.Call(
        d.kernel->HarnessProcess(),
        [&](SimThread* thread) {
            fn();
            d.wm->ThreadEnded(thread);
            finished = thread;
        },
        "a call made with Device::Call to return");
    // Set as the last step of the call, so this cleanup needs fn to have returned. The scheduler
    // forgets the thread last, because the window manager and the kernel are still handed its
    // pointer.
    if (finished) {
        d.wm->ThreadFinished(finished);
        d.kernel->ThreadForgotten(finished);
        d.scheduler.Forget(finished);
    }
}

namespace {
void ScriptPen(DeviceState& d, PenEvent e) {
    // After the events already scripted for the same time.
    auto at = std::upper_bound(d.penScript.begin(), d.penScript.end(), e.time,
                               [](uint64_t t, const PenEvent& p) { return t < p.time; });
    d.penScript.insert(at, e);
}
}  // namespace

void Device::PenDown(int x, int y, uint64_t delay) { ScriptPen(*state_, {Now() + delay, PenEvent::Kind::Down, {x, y}}); }
void Device::PenMove(int x, int y, uint64_t delay) { ScriptPen(*state_, {Now() + delay, PenEvent::Kind::Move, {x, y}}); }
void Device::PenUp(int x, int y, uint64_t delay) { ScriptPen(*state_, {Now() + delay, PenEvent::Kind::Up, {x, y}}); }

void Device::Tap(int x, int y, uint64_t delay) { Hold(x, y, kTapMs, delay); }

// Both delays count from the present time: at 1000, a hold of 500 with a delay of 200 puts the pen
// down at 1200 and lifts it at 1700. The events are only scripted here and take effect as the
// device runs.
void Device::Hold(int x, int y, uint64_t ms, uint64_t delay) {
    PenDown(x, y, delay);
    PenUp(x, y, delay + ms);
}

int Device::ScreenWidth() const { return state_->screenWidth; }
int Device::ScreenHeight() const { return state_->screenHeight; }

// Programs asking GetDeviceCaps see the new size at once, while the desktop learns of it only when
// it handles the posted message.
void Device::Rotate() {
    DeviceState& d = *state_;
    std::swap(d.screenWidth, d.screenHeight);
    if (sim::Window* desktop = d.wm->Get(d.shell->desktop)) d.wm->Post(desktop, kScreenChangedMessage, 0, 0);
}

namespace {
WindowInfo DescribeWindow(const WindowManager& wm, const Window* w, int depth) {
    WindowInfo info;
    info.hwnd = w->handle;
    info.parent = w->parent ? w->parent->handle : nullptr;
    info.depth = depth;
    info.className = w->cls->name;
    info.title = w->title;
    info.rect = wm.ScreenRect(w);
    info.style = w->style;
    info.exStyle = w->exStyle;
    info.visible = wm.Visible(w);
    if (w->thread && w->thread->process) {
        info.pid = w->thread->process->pid;
        info.program = w->thread->process->moduleName;
    }
    return info;
}

// Lists a window before its children, so the result reads as a tree in which depth alone gives the
// indentation in DescribeWindows.
void Walk(const WindowManager& wm, const Window* w, int depth, std::vector<WindowInfo>& out) {
    out.push_back(DescribeWindow(wm, w, depth));
    for (const Window* c : w->children) Walk(wm, c, depth + 1, out);
}
}  // namespace

std::vector<WindowInfo> Device::Windows() const {
    std::vector<WindowInfo> out;
    for (const Window* w : state_->wm->TopLevel()) Walk(*state_->wm, w, 0, out);
    return out;
}

std::string Device::DescribeWindows() const {
    std::ostringstream s;
    for (const WindowInfo& w : Windows()) {
        s << std::string(static_cast<size_t>(w.depth) * 2, ' ') << Narrow(w.className) << " \"" << Narrow(w.title)
          << "\" (" << w.rect.left << "," << w.rect.top << ")-(" << w.rect.right << "," << w.rect.bottom << ") "
          << (w.visible ? "visible" : "hidden") << " " << Narrow(w.program) << " pid " << w.pid << "\n";
    }
    return s.str();
}

// Searches depth first. Class and title must match exactly, including case; a null title accepts
// any, whereas an empty one matches only windows without a title.
HWND Device::FindWindow(const std::u16string& className, const std::u16string* title) const {
    // The first of Windows() that matches, found without describing the others.
    std::function<const Window*(const Window*)> find = [&](const Window* w) -> const Window* {
        if (w->cls->name == className && (!title || w->title == *title)) return w;
        for (const Window* c : w->children)
            if (const Window* found = find(c)) return found;
        return nullptr;
    };
    for (const Window* w : state_->wm->TopLevel())
        if (const Window* found = find(w)) return found->handle;
    return nullptr;
}

std::optional<WindowInfo> Device::Describe(HWND hwnd) const {
    sim::Window* w = state_->wm->Get(hwnd);
    if (!w) return std::nullopt;
    int depth = 0;
    for (sim::Window* p = w->parent; p; p = p->parent) ++depth;
    return DescribeWindow(*state_->wm, w, depth);
}

HWND Device::Foreground() const { return state_->wm->foreground ? state_->wm->foreground->handle : nullptr; }

// Focus belongs to a thread, so this asks for the focus of the thread that owns the foreground
// window, and gives null when there is no such window.
HWND Device::Focus() const {
    sim::Window* front = state_->wm->foreground;
    sim::Window* focus = front ? state_->wm->FocusOf(front->thread) : nullptr;
    return focus ? focus->handle : nullptr;
}

void Device::RecordMessages(HWND hwnd) {
    sim::Window* w = state_->wm->Get(hwnd);
    if (!w) Unsupported("recording the messages of a window that does not exist");
    w->recording = true;
    w->recorded.clear();
}

// Looks among destroyed windows too, so a test can read what a window received up to its end. An
// unknown handle gives an empty list.
std::vector<MessageRecord> Device::Messages(HWND hwnd) const {
    sim::Window* w = state_->wm->GetEvenDestroyed(hwnd);
    return w ? w->recorded : std::vector<MessageRecord>{};
}

std::vector<MessageBoxInfo> Device::MessageBoxes() const { return state_->messageBoxes; }

// Picks the newest unanswered box, which is the innermost when boxes are nested. The entry is not
// marked as answered here, so let the device run between two answers, or both may go to the same
// box.
void Device::AnswerMessageBox(int button) {
    for (auto it = state_->messageBoxes.rbegin(); it != state_->messageBoxes.rend(); ++it) {
        if (it->answered) continue;
        // The answer reaches the box as the tap on its button would.
        if (sim::Window* box = state_->wm->Get(it->box))
            state_->wm->Post(box, sim::ctl::kMessageBoxAnswer, static_cast<WPARAM>(button), 0);
        return;
    }
    Unsupported("answering a message box when none is open");
}

void Device::CutPowerAt(uint64_t operation) { storage::CutPowerAt(operation); }

void Device::CutPower() { storage::CutPowerNow(); }
bool Device::PowerLost() const { return storage::PowerLost(); }
uint64_t Device::StorageOperations() const { return storage::Operations(); }

reg::Registry& Device::Registry() { return *state_->registry; }

std::string Device::HostPath(const std::u16string& devicePath) const { return state_->kernel->files.Resolve(devicePath); }

// Creates the folders above the file and replaces any content already there. Binary mode keeps
// line endings in the bytes as given.
void Device::WriteFile(const std::u16string& devicePath, const std::string& bytes) {
    std::string host = HostPath(devicePath);
    if (host.empty()) Unsupported("writing a file at an invalid device path");
    if (!FileSystem::MakeFolders(host.substr(0, host.find_last_of('/'))))
        Unsupported("writing a file where a file stands in the way of its folder");
    std::ofstream(host, std::ios::binary) << bytes;
}

// --- text ---------------------------------------------------------------------

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

// Host names need not be UTF-8: bytes that are not become U+FFFD.
std::u16string Widen(const std::string& utf8) {
    std::u16string out;
    if (Utf8ToUtf16(utf8, &out)) return out;
    // One bad byte sends the whole text through the byte-by-byte path, so valid multi-byte
    // characters are lost as well: "a", the two bytes of "é" and a stray 0xFF become "a" and three
    // U+FFFD.
    out.clear();
    for (char c : utf8) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
    return out;
}

}  // namespace sim

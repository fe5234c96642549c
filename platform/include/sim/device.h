// The simulated Pocket PC, as tests and the runner drive it.
//
// A Device boots with the shell running, installs programs by their device
// path, starts them, feeds them pen input on a virtual clock and lets the
// caller look at windows, messages, message boxes and the registry.
// Only one device exists at a time in a host process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ppc/types.h"

struct SimResourceEntry;

namespace sim {

struct InstalledProgram;

namespace reg {
class Registry;
}

struct DeviceConfig {
    int dpi = 96;             // logical pixels per inch: 96, 144 or 192
    int width = 0;            // screen size; 0 picks the device's usual size for the dpi
    int height = 0;           //   (240 x 320 at 96 dpi, 480 x 640 at 192)
    int shellVersion = 4;     // 4: the classic Pocket PC shell; 5: the newer one
    std::string registryFile; // a REGEDIT4 file the registry lives in; empty: in memory
    std::string registryText; // REGEDIT4 text loaded at boot (in either case)
    std::string fileSystemRoot;  // host folder of the device's files; empty: a fresh temporary one
    bool startShell = true;
    // Programs the device's storage holds when it boots, installed before
    // the shell starts (and so before it runs the start-up folder).
    std::vector<InstalledProgram> programs;
};

// A program's entry, for programs written inside a test.
using ProgramEntry = std::function<int(HINSTANCE instance, LPWSTR commandLine, int show)>;

class ProgramImage {
public:
    // A program module (a shared object exporting WinMain and SimResources).
    // Each process started from it gets a fresh copy of its module state.
    static ProgramImage Module(std::string path);
    // A program made of a function. It declares itself high-density aware.
    static ProgramImage Function(ProgramEntry entry, bool hiResAware = true);

    std::string modulePath;
    ProgramEntry entry;
    bool hiResAware = true;
    // A function program's resource section (ended by an entry whose data is
    // null); a module brings its own.
    const SimResourceEntry* resources = nullptr;
};

struct InstalledProgram {
    std::u16string path;
    ProgramImage image;
};

struct WindowInfo {
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    int depth = 0;  // 0 for top-level windows
    std::u16string className;
    std::u16string title;
    RECT rect{};  // screen coordinates
    DWORD style = 0;
    DWORD exStyle = 0;
    bool visible = false;
    DWORD pid = 0;
    std::u16string program;  // the owning process's module name
};

struct MessageRecord {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const MessageRecord&) const = default;
};

struct MessageBoxInfo {
    HWND owner = nullptr;
    HWND box = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT style = 0;
    DWORD pid = 0;
    bool answered = false;
    int answer = 0;
};

// A common dialog a program opened (ChooseColorW, GetOpenFileNameW).
struct CommonDialogInfo {
    enum class Kind { Color, OpenFile };
    Kind kind = Kind::Color;
    HWND owner = nullptr;
    HWND window = nullptr;
    std::u16string title;
    DWORD flags = 0;
    DWORD pid = 0;
    bool answered = false;
    bool confirmed = false;  // closed by a choice rather than cancelled
};

// Objects programs hold now; stock objects are not counted.
struct ObjectCounts {
    size_t bitmaps = 0, dcs = 0, brushes = 0, fonts = 0, icons = 0, menus = 0, windows = 0;
    size_t pens = 0;
    size_t handles = 0;  // kernel handles: processes, mutexes, snapshots
    bool operator==(const ObjectCounts&) const = default;
};

// Calls of the platform a driver can make fail, as they fail on a device
// short of memory or with a locked registry. Each fails with the platform's
// own result and error code: the memory faults set ERROR_NOT_ENOUGH_MEMORY,
// OpenProcess sets ERROR_ACCESS_DENIED and the registry returns it.
enum class Fault {
    RegisterClass,       // RegisterClassW
    CreateWindow,        // CreateWindowExW
    CreateDIBSection,    // CreateDIBSection
    CreateCompatibleDC,  // CreateCompatibleDC
    CreateMutex,         // CreateMutexW
    CreatePopupMenu,     // CreatePopupMenu
    RegistryWrite,       // RegSetValueExW, RegCreateKeyExW, RegDeleteValueW, RegDeleteKeyW
    RegistryOpen,        // RegOpenKeyExW, RegCreateKeyExW
    ProcessSnapshot,     // CreateToolhelp32Snapshot
    OpenProcess,         // OpenProcess
};
inline constexpr int kFaultCount = 10;
// "CreateWindow" for Fault::CreateWindow, and back (exact names); empty when unknown.
const char* FaultName(Fault fault);
std::optional<Fault> FaultNamed(std::string_view name);
// The main battery and the power line, as GetSystemPowerStatusEx reports them.
struct PowerStatus {
    uint8_t acLine = 0;             // AC_LINE_OFFLINE 0, ONLINE 1, BACKUP_POWER 2, UNKNOWN 255
    uint8_t batteryFlag = 1;        // BATTERY_FLAG_*: 1 high, 2 low, 4 critical, 8 charging, 128 none, 255 unknown
    uint8_t batteryPercent = 100;   // 0..100, or 255 unknown
    uint32_t batteryLifeTime = 0xFFFFFFFF;      // seconds left, 0xFFFFFFFF unknown
    uint32_t batteryFullLifeTime = 0xFFFFFFFF;  // seconds on a full charge
    uint8_t backupFlag = 1;
    uint8_t backupPercent = 100;
};

// Physical memory, as GlobalMemoryStatus reports it.
struct MemoryStatus {
    uint32_t totalPhys = 64u << 20;
    uint32_t availPhys = 32u << 20;
};

struct DeviceState;

// Screens the shell itself shows, in its own process.
enum class ShellScreen {
    Settings,  // class "Dialog", title "Settings", with the ok button in its caption
    Programs,  // class "Explore", title "Programs"
};

class Device {
public:
    explicit Device(DeviceConfig config = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceConfig& Config() const;

    // Programs
    void Install(const std::u16string& path, ProgramImage image);
    // Starts a program as the shell would; returns its process id, 0 when it cannot start.
    DWORD Start(const std::u16string& path, const std::u16string& commandLine = u"");
    bool IsRunning(DWORD pid) const;
    std::optional<DWORD> ExitCode(DWORD pid) const;  // empty while running or unknown
    std::vector<DWORD> Processes(const std::u16string& moduleName = u"") const;  // running ones

    // Time
    uint64_t Now() const;
    // Runs until nothing happens any more without a timer's clock passing.
    void RunUntilIdle();
    // Runs for `ms` of device time, timers included.
    void RunFor(uint64_t ms);
    void RunUntil(uint64_t time);

    // Runs `fn` as code of a program of the device, on a thread of its own
    // in a helper process, and drives the device until it returns.
    void Call(const std::function<void()>& fn);
    template <class F>
    auto Eval(F&& fn) {
        decltype(fn()) result{};
        Call([&] { result = fn(); });
        return result;
    }

    // Pen input, at device time Now() + delay (screen coordinates)
    void PenDown(int x, int y, uint64_t delay = 0);
    void PenUp(int x, int y, uint64_t delay = 0);
    // Down and up at one point; a hold keeps the pen down for `ms`.
    void Tap(int x, int y, uint64_t delay = 0);
    void Hold(int x, int y, uint64_t ms, uint64_t delay = 0);

    // A pen move while the pen is down: WM_MOUSEMOVE for the window under
    // the pen (or the capture); moves while the pen is up are ignored.
    void PenMove(int x, int y, uint64_t delay = 0);

    // Power and memory: programs see a change at their next reading.
    void SetPower(const PowerStatus& status);
    // A battery at this charge (0..100): the flags follow it (high above 66,
    // low below 33, critical below 5, charging on the AC line below 100).
    void SetBattery(int percent, bool acLine = false);
    PowerStatus Power() const;
    void SetMemory(const MemoryStatus& status);
    // This share (0..100) of the physical memory free.
    void SetMemoryFree(int percent);
    MemoryStatus Memory() const;

    // Keys, now, for the foreground window's thread (virtual key codes).
    // A key pressed with `chars` makes those characters (what the host's
    // keyboard typed with it); without, the device's US English layout
    // makes them from the keys held.
    void KeyDown(BYTE vk);
    void KeyDown(BYTE vk, const std::u16string& chars);
    void KeyUp(BYTE vk);
    // Characters no key stands for (an input method's, letters beyond the
    // layout): one VK_PACKET stroke each.
    void TypeCharacters(const std::u16string& text);
    // Presses and releases the keys of the text on the US layout, with Shift
    // where it needs it; characters it has no key for go as TypeCharacters.
    void Type(const std::u16string& text);

    // Opens one of the shell's own screens and runs until idle; its window.
    HWND ShowShellScreen(ShellScreen screen);

    // Screen
    int ScreenWidth() const;
    int ScreenHeight() const;
    // Turns the screen a quarter: width and height swap, and the shell adapts.
    void Rotate();
    // What the screen shows now, composed from the windows' surfaces when
    // asked: 0x00RRGGBB, rows top-down.
    std::vector<uint32_t> ScreenPixels() const;
    uint32_t ScreenPixel(int x, int y) const;  // 0 outside the screen
    // Pixels windows have repainted (the update rectangles of their paints)
    // since boot: one window's, or with none every window's.
    uint64_t RepaintedPixels(HWND window = nullptr) const;
    // Writes the screen as a PNG file; false when it cannot.
    bool Screenshot(const std::string& pngPath) const;

    // Makes the next `count` calls that `fault` names fail (0 disarms it).
    void FailNext(Fault fault, int count = 1);
    // How many of those calls are still to fail.
    int PendingFaults(Fault fault) const;

    // Power loss. Every change the device makes to its storage (its
    // registry's file, shortcuts, deleted files, copies of program modules)
    // is counted from boot as storage operations. CutPowerAt(n) makes the
    // power go at the n-th (0 disarms it); CutPower makes it go now. The
    // device then stops: no program runs again, the clock stands, nothing
    // more reaches the storage and nothing is saved as the device is
    // destroyed. Booting a new device on the same files is the next start.
    void CutPowerAt(uint64_t operation);
    void CutPower();
    bool PowerLost() const;
    uint64_t StorageOperations() const;

    // Graphics objects, menus and windows that exist now (for leak checks).
    ObjectCounts LiveObjects() const;
    // Host memory the graphics keep for the next window surfaces (bounded;
    // a host process's heap in use includes it).
    static size_t KeptPixelBytes();

    // Windows, in Z-order, each followed by its children
    std::vector<WindowInfo> Windows() const;
    std::string DescribeWindows() const;
    HWND FindWindow(const std::u16string& className, const std::u16string* title = nullptr) const;
    std::optional<WindowInfo> Describe(HWND hwnd) const;
    HWND Foreground() const;
    HWND Focus() const;  // the focus window of the foreground window's thread

    // Messages a window's procedure was called with, from now on
    void RecordMessages(HWND hwnd);
    std::vector<MessageRecord> Messages(HWND hwnd) const;

    // Message boxes: every box shown since boot, and the answer to the newest open one
    std::vector<MessageBoxInfo> MessageBoxes() const;
    void AnswerMessageBox(int button);

    // Common dialogs: every one shown since boot; the newest open one is
    // answered as the user would answer it (choose and confirm, or cancel).
    std::vector<CommonDialogInfo> CommonDialogs() const;
    void AnswerColorDialog(COLORREF colour);
    void AnswerFileDialog(const std::u16string& devicePath);
    void CancelCommonDialog();

    // The registry and the file system
    reg::Registry& Registry();
    std::string HostPath(const std::u16string& devicePath) const;
    void WriteFile(const std::u16string& devicePath, const std::string& bytes);

    DeviceState& State();

private:
    std::unique_ptr<DeviceState> state_;
};

// Text helpers for tests and tools
std::string Narrow(const std::u16string& text);
std::u16string Widen(const std::string& utf8);

}  // namespace sim

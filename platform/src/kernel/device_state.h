// Everything one simulated device holds, module by module.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/resources.h"
#include "kernel/scheduler.h"
#include "sim/device.h"

namespace sim {

class WindowManager;
class Gdi;
struct ShellState;
namespace reg {
class Registry;
}
namespace ctl {
struct ModuleState;
}

struct PenEvent {
    enum class Kind { Down, Move, Up };
    uint64_t time;
    Kind kind;
    POINT pt;
};

struct PenState {
    bool down = false;
    POINT pt{};
    uint64_t since = 0;
};

struct DeviceState {
    explicit DeviceState(DeviceConfig c);
    ~DeviceState();

    DeviceConfig config;
    int screenWidth = 0;
    int screenHeight = 0;
    Scheduler scheduler;
    std::unique_ptr<Kernel> kernel;
    std::unique_ptr<reg::Registry> registry;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<Gdi> gdi;
    std::unique_ptr<ShellState> shell;
    std::deque<PenEvent> penScript;  // in time order
    PenState pen;
    std::vector<MessageBoxInfo> messageBoxes;
    std::vector<CommonDialogInfo> commonDialogs;
    std::unique_ptr<ctl::ModuleState> controls;  // the dialog manager's and controls' state (ctl/)
    std::array<int, kFaultCount> pendingFaults{};  // by Fault: calls still to fail
    ResourceDirectories resourceDirectories;       // by program image
    PowerStatus power;                // what the battery driver reports now
    PowerStatus powerCache;           // what GetSystemPowerStatusEx last read from it
    uint64_t powerCacheTime = 0;
    bool powerCacheValid = false;
    MemoryStatus memory;
    // The registry's changes as the system's own flush last saw them.
    uint64_t registryChanges = 0;
    uint64_t registryChangedAt = 0;
    uint64_t registryFlushTried = 0;
};

// The device this host process runs; fails loudly when there is none.
DeviceState& Dev();
bool HasDevice();

// A length given at 96 dpi, on this device's screen.
inline int Scaled(int k) { return (Dev().config.dpi * k + 48) / 96; }

// Convenience accessors
Kernel& K();
WindowManager& WM();
reg::Registry& Reg();

}  // namespace sim

// What the device itself costs: its boot.
#include <memory>

#include "instructions.h"
#include "sim/device.h"

namespace sim::bench {

// The device boots: the shell starts and paints its desktop and taskbar.
// Warm: a device booted before in the same process (modules loaded, the
// allocator's pools made), as every boot after a test suite's first.
TRELO_BENCH_SCENARIO(DeviceBoot) {
    { Device first{DeviceConfig{}}; }
    std::unique_ptr<Device> device;
    Measure("device boot, warm", 300000, [&] { device = std::make_unique<Device>(DeviceConfig{}); });
    device.reset();
}

}  // namespace sim::bench

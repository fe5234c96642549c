// The interactive run: the device in a window, its virtual clock kept in
// step with the wall clock, and the host asleep whenever the device has
// nothing to do until its next timer or the user's next input.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device_window.h"
#include "sim/device.h"

namespace sim::frontend {

// The device time of the next thing the device does on its own (a timer, a
// sleep or timeout running out, scripted pen input); UINT64_MAX when none.
uint64_t NextDeviceEvent(Device& device);

// Carries out the shortcuts that change the device (rotate, battery and
// memory a step down or up); false for the others, which it leaves alone.
bool ApplyToDevice(Shortcut shortcut, Device& device);

struct InteractiveOptions {
    int scale = 0;                 // 1 or 2; 0: 2 when the window fits on the display, else 1
    std::string screenshot;        // where F3 writes, numbered (FILE-1.png, ...); empty: screen-N.png in
                                   // screenshotFolder
    std::string screenshotFolder;  // for numbered screenshots
    double quitAfter = 0;          // wall seconds until it quits by itself; 0: when the user quits
    bool printWindows = false;     // each screenshot also prints the device's windows (for scripts)
    // Boots the device, at the start (false) and again for a reboot (true).
    // A reboot keeps the battery, the memory and the screen's turn.
    std::function<std::unique_ptr<Device>(bool reboot)> boot;
    // Called whenever the device has run; returns the device time it wants
    // to be called again at (kNever: only when the device runs anyway).
    std::function<uint64_t(Device&)> tick;
};

// Opens the window and runs until the user quits; returns the exit status
// (1 when a screenshot could not be written).
// SDL's video must be initialised.
int RunInteractive(const InteractiveOptions& options);

}  // namespace sim::frontend

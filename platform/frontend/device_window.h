// The simulated Pocket PC in a window of its own, on SDL2.
//
// A thin layer between the host and the device: the mouse is the pen (press,
// hold, move, lift), keys go to the device's keyboard, a few function keys
// are the user's shortcuts, and the device's screen is copied into the
// window, each device pixel as a square of `scale` host pixels. The device
// itself knows nothing of it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/device.h"

namespace sim::frontend {

// What the user asked for with a shortcut key.
enum class Shortcut {
    None,
    Rotate,       // F2
    Screenshot,   // F3
    BatteryDown,  // F5
    BatteryUp,    // F6
    MemoryDown,   // F7
    MemoryUp,     // F8
    Reboot,       // F9: the device starts again with its files and registry
    Quit,         // F10, or closing the window
};

// The keys and what they do, one line (the window's title ends with it).
extern const char* const kShortcutHelp;

// The virtual key the device gets for a host key (with the host's Num Lock
// on or off); 0 for a key it has none for.
BYTE VirtualKey(SDL_Keycode key, bool numLock = true);

class DeviceWindow {
public:
    // Opens a window the size of the device's screen times `scale` (1 or 2).
    // SDL's video must be initialised; throws std::runtime_error when no
    // window can be made.
    DeviceWindow(const Device& device, int scale, const std::string& title);
    ~DeviceWindow();
    DeviceWindow(const DeviceWindow&) = delete;
    DeviceWindow& operator=(const DeviceWindow&) = delete;

    // Turns one host event into the device's input, at the device's time
    // now; returns the shortcut it was, if it was one.
    Shortcut Handle(const SDL_Event& event, Device& device);

    // Copies the device's screen into the window when it changed since the
    // last copy (or always, with `force`); follows a rotation by resizing the
    // window. True when it drew.
    bool Present(const Device& device, bool force = false);

    // What the window's surface shows now, at the device's resolution (the
    // top-left host pixel of each square), 0x00RRGGBB, rows top-down.
    std::vector<uint32_t> WindowPixels() const;

    // The device point under a host point of the window, clamped to the screen.
    POINT DevicePoint(int x, int y) const;

    void SetTitle(const std::string& title);
    SDL_Window* Window() const { return window_; }
    int Scale() const { return scale_; }
    bool PenDown() const { return penDown_; }

private:
    SDL_Window* window_ = nullptr;
    int scale_ = 1;
    int width_ = 0, height_ = 0;  // the device's screen the window shows
    std::vector<uint32_t> shown_;  // the device's pixels it shows
    bool penDown_ = false;
    POINT penAt_{};  // where the pen is while it is down
    std::vector<BYTE> held_;  // the device's keys the host holds down
};

}  // namespace sim::frontend

// The device fixture: every test boots a fresh simulated Pocket PC.
//
//   TEST_F(BarTest, SecondStartExitsWithOne) {
//       Boot();
//       DWORD first = StartBar();
//       DWORD second = StartBar();
//       device().RunUntilIdle();
//       EXPECT_EQ(device().ExitCode(second), 1u);
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/device.h"
#include "winapi.h"

namespace sim::testing {

inline const std::u16string kBarPath = u"\\Program Files\\Trelo\\Trelo.exe";
inline const std::u16string kSetupPath = u"\\Program Files\\Trelo\\TreloSetup.exe";

// Registry contents of a bar whose settings were saved once: no first run.
inline const char* kSavedSettings =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=dword:00001000\n";

class DeviceTest : public ::testing::Test {
protected:
    void TearDown() override { EndDevice(); }

    // Boots a fresh device; a second call replaces the first.
    Device& Boot(DeviceConfig config = {});
    Device& device() { return *device_; }

    // The bar program at its usual path (or another).
    void InstallBar(const std::u16string& path = kBarPath);
    DWORD StartBar(const std::u16string& path = kBarPath);
    // The settings tool, installed beside the bar as its real program.
    void InstallSetup(const std::u16string& path = kSetupPath);

    // Boots a device with saved settings, installs the bar, starts it and runs until idle.
    DWORD BootWithBar(DeviceConfig config = {});

    HWND Taskbar() const;
    // The bar window, found as other programs find it: a child of the taskbar.
    HWND BarWindow() const;

    // Runs code as a program of the device (messages, window calls).
    LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void Post(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    RECT ScreenRect(HWND hwnd) const;
    // Taps the middle of a window (or dy pixels below it) and runs until idle.
    void TapWindow(HWND hwnd, int dy = 0);
    // A window's text, as a program of the device reads it, whole.
    std::u16string WindowText(HWND hwnd);
    // Whether a top-level window is minimised as Windows CE minimises: still
    // visible, behind the shell's desktop in the Z-order.
    bool Minimised(HWND hwnd);

    // A module-level variable of a running program, to look at its state.
    template <class T>
    T& ProgramGlobal(DWORD pid, const char* name) {
        return *static_cast<T*>(ProgramSymbol(pid, name));
    }
    void* ProgramSymbol(DWORD pid, const char* name);

    std::unique_ptr<Device> device_;

private:
    // Shuts the device down.
    void EndDevice();
};

// A stand-in for a program: shows one top-level window and runs until it is closed.
struct FakeProgram {
    std::u16string className = u"FakeWindow";
    std::u16string title = u"Fake";
    DWORD exStyle = 0;
    int starts = 0;
    bool quitAtOnce = false;  // ends right after it started, without a window
};
ProgramImage FakeProgramImage(FakeProgram* program);

std::string Text(const std::u16string& text);

// A new empty folder for a test's throwaway files ("<prefix>.XXXXXX"): in
// memory where the host has a memory file system, as the device's own files
// are, so that what a test saves there (each save synced) never waits on a
// disk; in /tmp elsewhere.
std::string ThrowawayFolder(const std::string& prefix);
// A host file's bytes, whole ("" when it cannot be read).
std::string ReadHostFile(const std::string& path);

// A 24-bit bottom-up DIB section, as programs make them (call it as a program).
HBITMAP Dib24(int width, int height, void** bits = nullptr);

// A bitmap in the screen's format, made from the screen's DC (call it as a
// program): a memory DC's own compatible bitmaps start monochrome.
HBITMAP ScreenBitmap(int width, int height);

}  // namespace sim::testing

// Prints RECTs readably in failed expectations.
bool operator==(const RECT& a, const RECT& b);
std::ostream& operator<<(std::ostream& out, const RECT& r);

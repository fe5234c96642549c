#include "device_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

#include "kernel/device_state.h"

namespace sim::testing {

void DeviceTest::EndDevice() { device_.reset(); }

// The old device is destroyed before the new one is constructed, so the two never exist together.
// References to the earlier device dangle after this.
Device& DeviceTest::Boot(DeviceConfig config) {
    EndDevice();
    device_ = std::make_unique<Device>(std::move(config));
    return *device_;
}

void DeviceTest::InstallBar(const std::u16string& path) { device_->Install(path, ProgramImage::Module(TRELO_MODULE_PATH)); }

void DeviceTest::InstallSetup(const std::u16string& path) {
    device_->Install(path, ProgramImage::Module(TRELO_SETUP_MODULE_PATH));
}

DWORD DeviceTest::StartBar(const std::u16string& path) { return device_->Start(path); }

// Empty registry text is replaced by kSavedSettings, so a test that needs a first run has to call
// Boot, InstallBar and StartBar itself.
DWORD DeviceTest::BootWithBar(DeviceConfig config) {
    if (config.registryText.empty()) config.registryText = kSavedSettings;
    Boot(std::move(config));
    InstallBar();
    DWORD pid = StartBar();
    device_->RunUntilIdle();
    return pid;
}

HWND DeviceTest::Taskbar() const { return device_->FindWindow(u"HHTaskBar"); }

HWND DeviceTest::BarWindow() const {
    for (const WindowInfo& w : device_->Windows())
        if (w.parent == Taskbar() && w.className == u"NuvikClass") return w.hwnd;
    return nullptr;
}

LRESULT DeviceTest::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return device_->Eval([&] { return SendMessageW(hwnd, message, wParam, lParam); });
}

// Only queues the message: the caller has to run the device before looking at its effect.
void DeviceTest::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    device_->Call([&] { PostMessageW(hwnd, message, wParam, lParam); });
}

// A window that cannot be described gives an all-zero rectangle, which TapWindow would turn into a
// tap at (0, dy).
RECT DeviceTest::ScreenRect(HWND hwnd) const {
    auto info = device_->Describe(hwnd);
    return info ? info->rect : RECT{};
}

// dy moves the tap down from the centre: with top 20, bottom 46 and dy 5 it lands at y 38.
void DeviceTest::TapWindow(HWND hwnd, int dy) {
    RECT r = ScreenRect(hwnd);
    device_->Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2 + dy);
    device_->RunUntilIdle();
}

bool DeviceTest::Minimised(HWND hwnd) {
    HWND desktop = device_->FindWindow(u"DesktopExplorerWindow");
    return device_->Eval([&] {
        if (!desktop || !IsWindowVisible(hwnd)) return false;
        // GW_HWNDNEXT walks down the z-order, so a visible window found here lies beneath the
        // desktop window, which is what counts as minimised.
        for (HWND h = GetWindow(desktop, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
            if (h == hwnd) return true;
        return false;
    });
}

std::u16string DeviceTest::WindowText(HWND hwnd) {
    return device_->Eval([&] {
        // One extra character leaves room for the terminator, which the later resize drops:
        // "Images" needs 7 and keeps 6.
        std::u16string text(static_cast<size_t>(std::max(GetWindowTextLengthW(hwnd), 0)) + 1, u'\0');
        int copied = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
        text.resize(static_cast<size_t>(std::max(copied, 0)));
        return text;
    });
}

void* DeviceTest::ProgramSymbol(DWORD pid, const char* name) {
    Process* p = device_->State().kernel->FindProcess(pid);
    void* symbol = p && p->image.module ? dlsym(p->image.module, name) : nullptr;
    if (!symbol) ADD_FAILURE() << "no variable " << name << " in process " << pid;
    // After a failed lookup the test goes on, so the caller gets 64 bytes it can dereference
    // instead of null. The buffer is shared by later failures.
    static char none[64];
    return symbol ? symbol : none;
}

namespace {

LRESULT CALLBACK FakeWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
}  // namespace

// The image keeps only the pointer, so the FakeProgram must outlive its runs. Starts are counted
// even when the program quits at once.
ProgramImage FakeProgramImage(FakeProgram* program) {
    return ProgramImage::Function([program](HINSTANCE instance, LPWSTR, int show) {
        program->starts++;
        if (program->quitAtOnce) return 0;
        WNDCLASSW wc{};
        wc.lpfnWndProc = FakeWndProc;
        wc.hInstance = instance;
        wc.lpszClassName = program->className.c_str();
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(program->exStyle, program->className.c_str(), program->title.c_str(), WS_VISIBLE,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                    instance, nullptr);
        ShowWindow(hwnd, show);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return static_cast<int>(msg.wParam);
    });
}

std::string Text(const std::u16string& text) { return Narrow(text); }

std::string ThrowawayFolder(const std::string& prefix) {
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/" + prefix + ".XXXXXX";
        // mkdtemp writes the final name into pattern itself; a failure moves on to the next base
        // folder.
        if (mkdtemp(pattern.data())) return pattern;
    }
    ADD_FAILURE() << "cannot make a folder for " << prefix;
    return "/nonexistent";
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The positive height makes the rows bottom-up, and each row is padded to 4 bytes: width 3 takes
// 12, not 9. The caller owns the bitmap.
HBITMAP Dib24(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* ignored = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits ? bits : &ignored, nullptr, 0);
}

HBITMAP ScreenBitmap(int width, int height) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

}  // namespace sim::testing

// Defined outside the namespace, beside RECT itself, so that argument-dependent lookup finds it
// from the test macros' templates.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

#include "shell/shell.h"

#include "kernel/device_state.h"
#include "ppc/gdi.h"
#include "ppc/kernel.h"

namespace sim {

int TaskbarHeight(int dpi) { return (dpi * 26 + 48) / 96; }

namespace {

LRESULT CALLBACK TaskbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SETTINGCHANGE:
            // The shell's own taskbar lays its icons out again; nothing to move here.
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void OnScreenChanged() {
    DeviceState& d = Dev();
    int h = TaskbarHeight(d.config.dpi);
    MoveWindow(d.shell->desktop, 0, h, d.screenWidth, d.screenHeight - h, TRUE);
    MoveWindow(d.shell->taskbar, 0, 0, d.screenWidth, h, TRUE);
    // The notice that the work area was reset, as after a rotation.
    SendMessageW(d.shell->taskbar, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
}

LRESULT CALLBACK DesktopProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case kScreenChangedMessage:
            OnScreenChanged();
            return 0;
        case WM_CLOSE:
            return 0;  // the desktop stays
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

int ShellMain(HINSTANCE instance, LPWSTR, int) {
    DeviceState& d = Dev();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DesktopProc;
    wc.hInstance = instance;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = u"DesktopExplorerWindow";
    RegisterClassW(&wc);
    wc.lpfnWndProc = TaskbarProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_ACTIVECAPTION);
    wc.lpszClassName = u"HHTaskBar";
    RegisterClassW(&wc);

    int h = TaskbarHeight(d.config.dpi);
    d.shell->pid = GetCurrentProcessId();
    d.shell->desktop = CreateWindowExW(0, u"DesktopExplorerWindow", u"Desktop", WS_POPUP | WS_VISIBLE, 0, h,
                                       d.screenWidth, d.screenHeight - h, nullptr, nullptr, instance, nullptr);
    d.shell->taskbar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"HHTaskBar", u"", WS_POPUP | WS_VISIBLE, 0,
                                       0, d.screenWidth, h, nullptr, nullptr, instance, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace sim

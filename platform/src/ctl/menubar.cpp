// The shell's menu bar along the bottom of the screen.
#include <algorithm>

#include "ctl/controls.h"
#include "ppc/menubar.h"
#include "ppc/sip.h"
#include "wm/window_manager.h"

namespace sim::ctl {

namespace {

constexpr const char16_t* kMenuBarClass = u"menu_worker";
// The size programs built for the device give (32-bit pointers).
constexpr DWORD kDeviceMenuBarInfoSize = 36;

int BarHeight() { return Scaled(26); }

struct MenuBarData : ControlData {
    bool keyDown = false;  // the pen went down on the input panel's button
};

bool HasPanelButton(HWND hwnd) { return !(GetWindowLongPtrW(hwnd, GWLP_USERDATA) & SHCMBF_HIDESIPBUTTON); }

// Where the input panel's button answers the pen: the bar's right end.
RECT PanelButton(const RECT& client) { return {client.right - Scaled(30), client.top, client.right, client.bottom}; }

bool PanelUp() {
    SIPINFO info{};
    info.cbSize = sizeof(info);
    return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON);
}

// The input panel's button shows and hides the panel when the pen leaves
// the screen over it.
LRESULT OnPen(HWND hwnd, UINT msg, LPARAM lp) {
    RECT client;
    GetClientRect(hwnd, &client);
    RECT button = PanelButton(client);
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    bool inside = HasPanelButton(hwnd) && PtInRect(&button, pt);
    MenuBarData& bar = Data<MenuBarData>(hwnd);
    if (msg == WM_LBUTTONDOWN) {
        bar.keyDown = inside;
        if (inside) SetCapture(hwnd);
        return 0;
    }
    if (bar.keyDown) {
        ReleaseCapture();
        if (inside) SipShowIM(PanelUp() ? SIPF_OFF : SIPF_ON);
    }
    bar.keyDown = false;
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

LRESULT CALLBACK MenuBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            return OnPen(hwnd, msg, lp);
        case WM_SETTINGCHANGE:
            // The button shows whether the panel is up.
            if (wp == SPI_SETSIPINFO) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_DESTROY:
            Forget(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            Fill(dc, r, RGB(236, 236, 236));
            Fill(dc, {r.left, r.top, r.right, r.top + Scaled(1)}, kGrey);
            if (HasPanelButton(hwnd)) {
                // The input panel's button: a small keyboard at the right
                // end, drawn dark while the panel is up.
                bool up = PanelUp();
                int w = Scaled(18), h = Scaled(12);
                RECT key{r.right - w - Scaled(6), (r.top + r.bottom - h) / 2, r.right - Scaled(6), (r.top + r.bottom + h) / 2};
                Fill(dc, key, up ? kBlack : kWhite);
                Frame(dc, key, kBlack, Scaled(1));
                for (int row = 0; row < 2; ++row)
                    for (int col = 0; col < 4; ++col) {
                        int x = key.left + Scaled(3) + col * Scaled(4), y = key.top + Scaled(3) + row * Scaled(4);
                        Fill(dc, {x, y, x + Scaled(2), y + Scaled(2)}, up ? kWhite : kBlack);
                    }
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

}  // namespace sim::ctl

using namespace sim;
using namespace sim::ctl;

BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi) {
    if (!pmbi || (pmbi->cbSize != sizeof(SHMENUBARINFO) && pmbi->cbSize != kDeviceMenuBarInfoSize) ||
        !IsWindow(pmbi->hwndParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR) || (pmbi->dwFlags & (SHCMBF_HMENU | SHCMBF_COLORBK)))
        Unsupported("menu bars with menus, buttons or colours");
    WindowManager& wm = WM();
    if (!wm.FindClass(kMenuBarClass, nullptr)) wm.RegisterSystemClass(kMenuBarClass, MenuBarProc);
    DeviceState& d = Dev();
    int h = BarHeight();
    HWND owner = wm.Top(wm.Get(pmbi->hwndParent))->handle;
    DWORD style = WS_POPUP | ((pmbi->dwFlags & SHCMBF_HIDDEN) ? 0 : WS_VISIBLE);
    HWND bar = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, kMenuBarClass, u"", style, 0, d.screenHeight - h,
                               d.screenWidth, h, owner, nullptr, nullptr, nullptr);
    if (!bar) return FALSE;
    SetWindowLongPtrW(bar, GWLP_USERDATA, static_cast<LONG_PTR>(pmbi->dwFlags));
    pmbi->hwndMB = bar;
    // The owner's window ends where the bar begins.
    RECT r;
    GetWindowRect(owner, &r);
    if (!(pmbi->dwFlags & SHCMBF_HIDDEN) && r.bottom > d.screenHeight - h && r.top < d.screenHeight - h)
        MoveWindow(owner, r.left, r.top, r.right - r.left, d.screenHeight - h - r.top, TRUE);
    return TRUE;
}

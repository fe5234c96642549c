#include "gdi/gdi.h"

#include "kernel/device_state.h"
#include "ppc/kernel.h"
#include "ppc/user.h"
#include "wm/window_manager.h"

namespace sim {

namespace {
// The Pocket PC's standard scheme; the active caption is the shell's dark blue.
constexpr COLORREF kDefaultColors[C_SYS_COLOR_TYPES] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 0, 153),      // background
    RGB(0, 0, 153),      // active caption
    RGB(255, 255, 255),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(192, 192, 192),  // application workspace
    RGB(0, 0, 153),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(212, 208, 200),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(0, 0, 0),        // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(224, 224, 224),  // 3-D light
    RGB(0, 0, 0),        // info text
    RGB(255, 255, 225),  // info background
    RGB(255, 255, 255),  // static
    RGB(0, 0, 0),        // static text
};

int Index(int nIndex) { return nIndex & ~SYS_COLOR_INDEX_FLAG; }
}  // namespace

HDC Gdi::NewDC(HWND window, bool paint) {
    uintptr_t h = next_;
    next_ += 4;
    dcs_[h] = {window, paint};
    return reinterpret_cast<HDC>(h);
}

DeviceContext* Gdi::DC(HDC hdc) {
    auto it = dcs_.find(reinterpret_cast<uintptr_t>(hdc));
    return it == dcs_.end() ? nullptr : &it->second;
}

bool Gdi::DeleteDC(HDC hdc) { return dcs_.erase(reinterpret_cast<uintptr_t>(hdc)) > 0; }

COLORREF Gdi::SysColor(int index) const {
    return sysColorsSet_ ? sysColors_[index] : kDefaultColors[index];
}

void Gdi::SetSysColor(int index, COLORREF colour) {
    if (!sysColorsSet_) {
        for (int i = 0; i < C_SYS_COLOR_TYPES; ++i) sysColors_[i] = kDefaultColors[i];
        sysColorsSet_ = true;
    }
    sysColors_[index] = colour;
}

}  // namespace sim

using namespace sim;

HDC GetDC(HWND hWnd) {
    if (hWnd && !WM().Get(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return Dev().gdi->NewDC(hWnd, false);
}

int ReleaseDC(HWND, HDC hDC) { return Dev().gdi->DeleteDC(hDC) ? 1 : 0; }

HWND WindowFromDC(HDC hDC) {
    DeviceContext* dc = Dev().gdi->DC(hDC);
    return dc ? dc->window : nullptr;
}

int GetDeviceCaps(HDC hdc, int nIndex) {
    DeviceState& d = Dev();
    if (!d.gdi->DC(hdc)) return 0;
    switch (nIndex) {
        case LOGPIXELSX:
        case LOGPIXELSY: {
            // Programs that do not declare themselves high-density aware are
            // run as if the screen had 96 dpi.
            Process* p = K().CurrentProcess();
            if (p && !p->image.hiResAware) return 96;
            return d.config.dpi;
        }
        case HORZRES:
            return d.screenWidth;
        case VERTRES:
            return d.screenHeight;
        case BITSPIXEL:
            return 16;
        case PLANES:
            return 1;
        default:
            Unsupported("GetDeviceCaps with this index");
    }
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
    Window* w = WM().Get(hWnd);
    if (!w || !ps) return nullptr;
    *ps = PAINTSTRUCT{};
    HDC hdc = Dev().gdi->NewDC(hWnd, true);
    ps->hdc = hdc;
    ps->rcPaint = w->invalid ? w->invalidRect : RECT{};
    bool erase = w->erase;
    WM().Validate(w, nullptr);
    if (erase) ps->fErase = WM().CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    Dev().gdi->DeleteDC(ps->hdc);
    return TRUE;
}

DWORD GetSysColor(int nIndex) {
    int i = Index(nIndex);
    if (i < 0 || i >= C_SYS_COLOR_TYPES) return 0;
    return Dev().gdi->SysColor(i);
}

HBRUSH GetSysColorBrush(int nIndex) {
    int i = Index(nIndex);
    if (i < 0 || i >= C_SYS_COLOR_TYPES) return nullptr;
    // The system's brushes are stock objects: deleting them does nothing.
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x1000 + i));
}

BOOL DeleteObject(HGDIOBJ hObject) { return hObject != nullptr; }

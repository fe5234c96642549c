// Device contexts, the paint cycle, selecting and deleting objects, stock
// objects, system colours and brushes, as programs call them.
#include <algorithm>
#include <cstring>

#include "gdi/gdi.h"
#include "kernel/device_state.h"
#include "kernel/faults.h"
#include "ppc/kernel.h"
#include "wm/window_manager.h"

using namespace sim;
using namespace sim::gdi;

namespace {
int SysIndex(int nIndex) { return nIndex & ~SYS_COLOR_INDEX_FLAG; }
}  // namespace

// --- device contexts ---------------------------------------------------------------

HDC GetDC(HWND hWnd) {
    if (hWnd && !WM().Get(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    DC* dc = G().NewDC(hWnd ? DC::Type::Window : DC::Type::Screen, hWnd);
    return reinterpret_cast<HDC>(dc->handle);
}

int ReleaseDC(HWND, HDC hDC) {
    // Only what GetDC gave: memory DCs go with DeleteDC, paint DCs with EndPaint.
    DC* dc = G().FindDC(hDC);
    if (!dc || dc->type == DC::Type::Memory || dc->paint) return 0;
    G().DeleteDC(dc);
    return 1;
}

HWND WindowFromDC(HDC hDC) {
    DC* dc = G().FindDC(hDC);
    return dc ? dc->window : nullptr;
}

HDC CreateCompatibleDC(HDC hdc) {
    if (TakeFault(Fault::CreateCompatibleDC)) return nullptr;
    if (hdc && !NeedDC(hdc)) return nullptr;
    return reinterpret_cast<HDC>(G().NewDC(DC::Type::Memory, nullptr)->handle);
}

BOOL DeleteDC(HDC hdc) {
    DC* dc = NeedDC(hdc);
    if (!dc || dc->type != DC::Type::Memory) return FALSE;
    G().DeleteDC(dc);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int nIndex) {
    DeviceState& d = Dev();
    if (!G().FindDC(hdc)) return 0;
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
            return 32;  // the screen's format: 32-bit XRGB, as compatible bitmaps are
        case PLANES:
            return 1;
        default:
            Unsupported("GetDeviceCaps with this index");
    }
}

// --- the paint cycle -----------------------------------------------------------------

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
    Window* w = WM().Get(hWnd);
    if (!w || !ps) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *ps = PAINTSTRUCT{};
    DC* dc = G().NewDC(DC::Type::Window, hWnd);
    dc->paint = true;
    dc->paintRect = w->invalid ? w->invalidRect : RECT{};
    HDC hdc = reinterpret_cast<HDC>(dc->handle);
    ps->hdc = hdc;
    ps->rcPaint = dc->paintRect;
    bool erase = w->invalid && w->erase;
    WM().Validate(w, nullptr);
    // fErase tells the program that the background still needs erasing:
    // the window did not erase it when asked.
    if (erase) ps->fErase = WM().CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    DC* dc = G().FindDC(ps->hdc);
    if (!dc || !dc->paint || dc->window != hWnd) return FALSE;
    G().CountRepaint(hWnd, dc->paintRect);
    G().DeleteDC(dc);
    return TRUE;
}

// --- DC state ------------------------------------------------------------------------

int SetBkMode(HDC hdc, int mode) {
    DC* dc = NeedDC(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

int GetBkMode(HDC hdc) {
    DC* dc = NeedDC(hdc);
    return dc ? dc->bkMode : 0;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    DC* dc = NeedDC(hdc);
    if (!dc) return 0xFFFFFFFFu;  // CLR_INVALID
    COLORREF previous = dc->textColor;
    dc->textColor = color & 0xFFFFFF;
    return previous;
}

COLORREF GetTextColor(HDC hdc) {
    DC* dc = NeedDC(hdc);
    return dc ? dc->textColor : 0xFFFFFFFFu;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    DC* dc = NeedDC(hdc);
    if (!dc) return 0xFFFFFFFFu;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return previous;
}

COLORREF GetBkColor(HDC hdc) {
    DC* dc = NeedDC(hdc);
    return dc ? dc->bkColor : 0xFFFFFFFFu;
}

// --- objects -------------------------------------------------------------------------

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DC* dc = NeedDC(hdc);
    if (!dc) return nullptr;
    Object* o = G().FindAny(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (o->kind) {
        case Kind::Bitmap:
            // Only a memory DC draws into a bitmap, and a bitmap is in one DC at a time.
            if (dc->type != DC::Type::Memory) return nullptr;
            if (!o->stock && o->selections > 0 && dc->bitmap != h) return nullptr;
            return G().Select(dc, o);
        case Kind::Brush:
        case Kind::Pen:
        case Kind::Font:
            return G().Select(dc, o);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

HGDIOBJ GetStockObject(int i) {
    HGDIOBJ h = G().Stock(i);
    if (!h) Unsupported("GetStockObject of a palette or of a font other than SYSTEM_FONT");
    return h;
}

namespace {
// Copies an object's record out: with no buffer its size, with one too
// small nothing.
template <class Record>
int CopyRecord(const Record& record, int c, LPVOID pv) {
    if (!pv) return sizeof(Record);
    if (c < static_cast<int>(sizeof(Record))) return 0;
    std::memcpy(pv, &record, sizeof(Record));
    return sizeof(Record);
}

// The BITMAP reference of Windows CE (learn.microsoft.com, "BITMAP
// (Windows CE 5.0)") asks for a positive height and an even bmWidthBytes:
// device-dependent bitmaps report WORD-aligned rows ("bmWidthBytes ... must
// be divisible by 2, because the system assumes that the bit values of a
// bitmap form an array that is word aligned"), whatever the memory behind
// them; a DIB section reports the DWORD-aligned rows its bits really have.
BITMAP BitmapRecord(Bitmap* b) {
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;  // a count of rows, whichever way a DIB section runs
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
    if (b->IsDibSection()) {
        bm.bmWidthBytes = b->stride;
        bm.bmBits = b->dib.data();
    } else if (b->IsMono()) {
        bm.bmWidthBytes = (b->width + 15) / 16 * 2;  // the memory is the system's, not the program's
    } else {
        bm.bmWidthBytes = b->width * 4;
    }
    return bm;
}
}  // namespace

int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
    Object* o = G().FindAny(h);
    if (!o || c < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->kind) {
        case Kind::Bitmap: {
            auto* b = static_cast<Bitmap*>(o);
            BITMAP bm = BitmapRecord(b);
            // A DIB section gives a DIBSECTION when there is room for one.
            if (b->IsDibSection() && (!pv || c >= static_cast<int>(sizeof(DIBSECTION)))) {
                DIBSECTION ds{};
                ds.dsBm = bm;
                ds.dsBmih = b->header;
                // A top-down DIB section reports a positive height too:
                // "GetObject always returns a positive height even if the
                // dib is top down" (otya128/winevdm#367, matching Windows).
                ds.dsBmih.biHeight = b->height;
                return CopyRecord(ds, c, pv);
            }
            return CopyRecord(bm, c, pv);
        }
        case Kind::Pen: {
            auto* p = static_cast<Pen*>(o);
            LOGPEN lp{};
            lp.lopnStyle = static_cast<UINT>(p->style);
            lp.lopnWidth.x = p->width;
            lp.lopnColor = p->color;
            return CopyRecord(lp, c, pv);
        }
        case Kind::Brush: {
            auto* b = static_cast<Brush*>(o);
            LOGBRUSH lb{};
            COLORREF color = 0;
            lb.lbStyle = G().BrushColor(reinterpret_cast<HBRUSH>(b->handle), &color) ? BS_SOLID : BS_NULL;
            lb.lbColor = color;
            return CopyRecord(lb, c, pv);
        }
        case Kind::Font:
            return CopyRecord(static_cast<Font*>(o)->logFont, c, pv);
        default:
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
    }
}

BOOL DeleteObject(HGDIOBJ hObject) {
    Object* o = G().FindAny(hObject);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (o->stock) return TRUE;  // harmless, and the object stays
    // Device contexts and icons have functions of their own; an object
    // selected into a DC stays until it is selected out.
    if (o->kind == Kind::DC || o->kind == Kind::Icon || o->selections > 0) return FALSE;
    G().Remove(o);
    return TRUE;
}

// --- system colours and brushes ------------------------------------------------------------

DWORD GetSysColor(int nIndex) {
    int i = SysIndex(nIndex);
    if (i < 0 || i >= C_SYS_COLOR_TYPES) return 0;
    return G().SysColor(i);
}

HBRUSH GetSysColorBrush(int nIndex) {
    int i = SysIndex(nIndex);
    if (i < 0 || i >= C_SYS_COLOR_TYPES) return nullptr;
    return G().SysColorBrush(i);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_unique<Brush>();
    b->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(G().Add(std::move(b))->handle);
}

// The static class: text, icons and bitmaps.
#include "ctl/controls.h"

namespace sim::ctl {

namespace {

// Draws a static control from its window style and swaps the picture it shows. StaticProc receives
// the messages: painting goes to Paint, while STM_SETIMAGE and STM_SETICON go through SetImage,
// which stores the handle, may resize the window and asks for a repaint. Paint and SetImage share
// this per-window record, and the type bits of the style decide whether its bitmap or its icon is
// used. An icon is destroyed here only while ownsIcon is set, which StaticAdoptIcon requests and
// the messages do not.
struct StaticData : ControlData {
    HBITMAP bitmap = nullptr;  // never owned: the program deletes its bitmaps
    HICON icon = nullptr;
    bool ownsIcon = false;     // an icon the dialog manager loaded for the control
};

// The mask drops modifier bits so the type compares exactly: SS_BITMAP | SS_CENTERIMAGE is 0x20E,
// and masked with 0x1F it gives 0x0E, SS_BITMAP again.
DWORD Kind(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & SS_TYPEMASK; }

// Clears both fields even when the icon belongs to the program, so calling it again does nothing
// and no stale handle is left to draw.
void DropIcon(StaticData& s) {
    if (s.icon && s.ownsIcon) DestroyIcon(s.icon);
    s.icon = nullptr;
    s.ownsIcon = false;
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    StaticData& s = Data<StaticData>(hwnd);
    DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    bool enabled = IsWindowEnabled(hwnd);
    Fill(dc, r, GetSysColor(COLOR_STATIC));
    switch (style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
        case SS_LEFTNOWORDWRAP: {
            DWORD kind = style & SS_TYPEMASK;
            UINT align = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            COLORREF colour = enabled ? GetSysColor(COLOR_STATICTEXT) : kGrey;
            if (kind == SS_LEFTNOWORDWRAP)
                Text(dc, hwnd, WindowText(hwnd), r, DT_LEFT | DT_SINGLELINE | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0),
                     colour);
            else
                WrappedText(dc, hwnd, WindowText(hwnd), r, align, colour);
            break;
        }
        case SS_ICON:
            // Zero width and height without DI_DEFAULTSIZE make DrawIconEx use the icon's own
            // size.
            if (s.icon) DrawIconEx(dc, 0, 0, s.icon, 0, 0, 0, nullptr, DI_NORMAL);
            break;
        case SS_BITMAP:
            if (s.bitmap) {
                BITMAP bm{};
                // GetObjectW fails on a handle that is no longer a bitmap; nothing is then drawn
                // over the background.
                if (GetObjectW(s.bitmap, sizeof(bm), &bm)) {
                    int x = 0, y = 0;
                    if (style & SS_CENTERIMAGE) {
                        // The client rectangle starts at 0, so right and bottom are its size. A 40
                        // pixel wide bitmap in a 100 pixel control starts at x = 30; one 140 wide
                        // starts at -20 and loses 20 pixels on each side.
                        x = (r.right - bm.bmWidth) / 2;
                        y = (r.bottom - bm.bmHeight) / 2;
                    }
                    HDC mem = CreateCompatibleDC(dc);
                    HGDIOBJ old = SelectObject(mem, s.bitmap);
                    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
                    // The program's bitmap must leave the memory DC before the DC is deleted,
                    // since a bitmap can be selected into only one DC at a time.
                    SelectObject(mem, old);
                    DeleteDC(mem);
                }
            }
            break;
        case SS_BLACKRECT:
            Fill(dc, r, kBlack);
            break;
        case SS_GRAYRECT:
            Fill(dc, r, kGrey);
            break;
        case SS_WHITERECT:
            break;
        case SS_BLACKFRAME:
            Frame(dc, r, kBlack, Scaled(1));
            break;
        case SS_GRAYFRAME:
            Frame(dc, r, kGrey, Scaled(1));
            break;
        case SS_WHITEFRAME:
            Frame(dc, r, kWhite, Scaled(1));
            break;
        default:
            Unsupported("a static control of this style");
    }
    EndPaint(hwnd, &ps);
}

// A picture control takes the size of its picture, keeping its top-left
// corner, unless it centres the picture in its own size.
void FitTo(HWND hwnd, int width, int height) {
    if (GetWindowLongW(hwnd, GWL_STYLE) & SS_CENTERIMAGE) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    POINT origin{r.left, r.top};
    // GetWindowRect answers in screen coordinates, but MoveWindow places a child relative to its
    // parent's client area; without the conversion the control would jump.
    if (HWND parent = GetParent(hwnd)) ScreenToClient(parent, &origin);
    MoveWindow(hwnd, origin.x, origin.y, width, height, TRUE);
}

LRESULT SetImage(HWND hwnd, UINT type, HANDLE image, bool ownsIcon) {
    StaticData& s = Data<StaticData>(hwnd);
    LRESULT old = 0;
    if (type == IMAGE_BITMAP) {
        // An image that doesn't match the control's type is turned away with 0, leaving the stored
        // picture as it was.
        if (Kind(hwnd) != SS_BITMAP) return 0;
        old = reinterpret_cast<LRESULT>(s.bitmap);
        s.bitmap = static_cast<HBITMAP>(image);
        BITMAP bm{};
        if (s.bitmap && GetObjectW(s.bitmap, sizeof(bm), &bm)) FitTo(hwnd, bm.bmWidth, bm.bmHeight);
    } else if (type == IMAGE_ICON) {
        if (Kind(hwnd) != SS_ICON) return 0;
        // The caller gets the previous icon back only if the control doesn't own it; an owned one
        // is destroyed on the next line, so its handle would be dead. This must be read before
        // DropIcon clears both fields.
        old = s.ownsIcon ? 0 : reinterpret_cast<LRESULT>(s.icon);
        DropIcon(s);
        s.icon = static_cast<HICON>(image);
        // A null image clears the picture and is never marked as owned.
        s.ownsIcon = ownsIcon && s.icon;
    } else {
        Unsupported("STM_SETIMAGE with this image type");
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
        case WM_CREATE:
            Data<StaticData>(hwnd);
            return 0;
        case WM_DESTROY:
            // The owned icon goes first, while the control's record is still there to name it.
            DropIcon(Data<StaticData>(hwnd));
            Forget(hwnd);
            return 0;
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_SETTEXT:
            // The new text is stored before the repaint is requested, because Paint reads it back
            // from the window.
            DefWindowProcW(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_LBUTTONDOWN:
            // Clicks reach the parent only when the control was created with SS_NOTIFY.
            if (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
            return 0;
        case STM_SETIMAGE:
            return SetImage(hwnd, static_cast<UINT>(wp), reinterpret_cast<HANDLE>(lp), false);
        case STM_GETIMAGE: {
            StaticData& s = Data<StaticData>(hwnd);
            if (wp == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(s.bitmap);
            if (wp == IMAGE_ICON) return reinterpret_cast<LRESULT>(s.icon);
            return 0;
        }
        case STM_SETICON:
            return SetImage(hwnd, IMAGE_ICON, reinterpret_cast<HANDLE>(wp), false);
        case STM_GETICON:
            // An owned icon is handed out too, but stays the control's: the handle dies when the
            // icon is replaced or the control is destroyed.
            return reinterpret_cast<LRESULT>(Data<StaticData>(hwnd).icon);
        default:
            if (CommonMessage(hwnd, msg, wp, lp, &result)) return result;
            RefuseControlMessage(msg);
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// Passes ownership along with the icon, so a later replacement or WM_DESTROY frees it.
void StaticAdoptIcon(HWND control, HICON icon) { SetImage(control, IMAGE_ICON, icon, true); }

LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return StaticProc(hwnd, msg, wp, lp); }

}  // namespace sim::ctl

// The common controls library: InitCommonControlsEx and the up-down control.
#include <algorithm>

#include "ctl/controls.h"
#include "kernel/kernel.h"
#include "wm/window_manager.h"

namespace sim::ctl {

namespace {

struct UpDownData : ControlData {
    // The default range runs from 100 down to 0, so that the upper arrow
    // lowers the position.
    int lower = 100;
    int upper = 0;
    int pos = 0;
    int pressed = 0;  // +1 the upper (or right) arrow, -1 the other, while the pen is down
    int arrow = 0;    // the step of the pressed arrow
    bool over = false;      // the pen is over the pressed arrow
    bool repeating = false;  // the first delay has passed
    HWND buddy = nullptr;
};

// While the pen stays on an arrow the control steps again and again: once
// when the pen goes down, again after a first delay, then at a steady rate;
// each step asks the parent with UDN_DELTAPOS as a tap does. The delays are
// not documented for the device (unconfirmed; chosen to feel like the
// desktop's control). The steps stay 1: the acceleration the control may be
// given (UDM_SETACCEL) is not offered here.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelayMs = 500;
constexpr UINT kRepeatMs = 100;

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// One step by an arrow: the parent hears of it first and may keep the position.
void Step(HWND hwnd, int arrow) {
    UpDownData& u = Data<UpDownData>(hwnd);
    int delta = u.upper >= u.lower ? arrow : -arrow;
    NMUPDOWN n{};
    n.hdr.hwndFrom = hwnd;
    n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    n.hdr.code = UDN_DELTAPOS;
    n.iPos = u.pos;
    n.iDelta = delta;
    HWND parent = GetParent(hwnd);
    if (parent && SendMessageW(parent, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n))) return;
    if (!IsWindow(hwnd)) return;
    int low = std::min(u.lower, u.upper), high = std::max(u.lower, u.upper);
    int next = u.pos + n.iDelta;
    if (next < low || next > high) {
        if (!(Style(hwnd) & UDS_WRAP)) {
            next = std::clamp(next, low, high);
        } else {
            next = next < low ? high : low;
        }
    }
    if (next == u.pos) return;
    u.pos = next;
    if (parent)
        SendMessageW(parent, (Style(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(kSbThumbPosition, next),
                     reinterpret_cast<LPARAM>(hwnd));
}

void Halves(HWND hwnd, RECT* first, RECT* second) {
    RECT r;
    GetClientRect(hwnd, &r);
    *first = *second = r;
    if (Style(hwnd) & UDS_HORZ) {
        first->right = second->left = (r.left + r.right) / 2;
    } else {
        first->bottom = second->top = (r.top + r.bottom) / 2;
    }
}

// The pressed arrow's half of the control.
RECT PressedHalf(HWND hwnd, const UpDownData& u) {
    RECT first, second;
    Halves(hwnd, &first, &second);
    return u.pressed == 1 ? first : second;
}

void StopRepeat(HWND hwnd) {
    KillTimer(hwnd, kRepeatTimer);
    Data<UpDownData>(hwnd).repeating = false;
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    UpDownData& u = Data<UpDownData>(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    bool horizontal = (Style(hwnd) & UDS_HORZ) != 0;
    RECT a, b;  // the upper (left) and the lower (right) arrow
    Halves(hwnd, &a, &b);
    struct Part {
        RECT r;
        bool pressed;
    } parts[] = {{a, u.over && u.pressed == 1}, {b, u.over && u.pressed == -1}};
    for (int i = 0; i < 2; ++i) {
        const Part& p = parts[i];
        Fill(dc, p.r, p.pressed ? kBlack : kWhite);
        Frame(dc, p.r, enabled ? kBlack : kLightGrey, Scaled(1));
        COLORREF ink = !enabled ? kGrey : p.pressed ? kWhite : kBlack;
        if (horizontal) {
            // Left and right arrows from columns of a triangle.
            int h = std::min<int>(p.r.bottom - p.r.top - Scaled(4), Scaled(9)) | 1;
            int cols = (h + 1) / 2;
            int left = p.r.left + (p.r.right - p.r.left - cols) / 2, top = p.r.top + (p.r.bottom - p.r.top - h) / 2;
            for (int k = 0; k < cols; ++k) {
                int col = i == 0 ? left + cols - 1 - k : left + k;
                Fill(dc, {col, top + k, col + 1, top + h - k}, ink);
            }
        } else {
            Arrow(dc, p.r, i == 1, ink);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
        case WM_CREATE:
            Data<UpDownData>(hwnd);
            if (Style(hwnd) & (UDS_AUTOBUDDY | UDS_SETBUDDYINT)) Unsupported("up-down controls with a buddy window");
            return 0;
        case WM_DESTROY:
            Forget(hwnd);
            return 0;
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!IsWindowEnabled(hwnd)) return 0;
            RECT first, second;
            Halves(hwnd, &first, &second);
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            // The upper arrow of a vertical control, the right one of a horizontal control, counts up.
            bool firstHalf = PtInRect(&first, pt) != 0;
            int arrow = (Style(hwnd) & UDS_HORZ) ? (firstHalf ? -1 : 1) : (firstHalf ? 1 : -1);
            UpDownData& u = Data<UpDownData>(hwnd);
            u.pressed = firstHalf ? 1 : -1;
            u.arrow = arrow;
            u.over = true;
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            SetTimer(hwnd, kRepeatTimer, kFirstDelayMs, nullptr);
            Step(hwnd, arrow);
            return 0;
        }
        case WM_MOUSEMOVE: {
            // Off its arrow the pen pauses the steps and the arrow looks up again.
            UpDownData& u = Data<UpDownData>(hwnd);
            if (!u.pressed) return 0;
            RECT half = PressedHalf(hwnd, u);
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            bool over = PtInRect(&half, pt) != 0;
            if (over != u.over) {
                u.over = over;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_TIMER: {
            if (wp != kRepeatTimer) return 0;
            UpDownData& u = Data<UpDownData>(hwnd);
            // The pen went up elsewhere (a box the parent showed took it): the arrow is let go.
            if (u.pressed && GetCapture() != hwnd) {
                u.pressed = 0;
                u.over = false;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            if (!u.pressed) {
                StopRepeat(hwnd);
                return 0;
            }
            if (!u.repeating) {
                u.repeating = true;
                SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
            }
            if (u.over) Step(hwnd, u.arrow);
            return 0;
        }
        case WM_LBUTTONUP: {
            if (GetCapture() == hwnd) ReleaseCapture();
            StopRepeat(hwnd);
            UpDownData& u = Data<UpDownData>(hwnd);
            if (!u.pressed) return 0;
            u.pressed = 0;
            u.over = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            if (HWND parent = GetParent(hwnd))
                SendMessageW(parent, (Style(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                             MAKEWPARAM(kSbEndScroll, Data<UpDownData>(hwnd).pos), reinterpret_cast<LPARAM>(hwnd));
            return 0;
        }
        case WM_KEYDOWN:
            if ((Style(hwnd) & UDS_ARROWKEYS) && (wp == kVkUp || wp == kVkDown)) Step(hwnd, wp == kVkUp ? 1 : -1);
            return 0;
        case WM_GETDLGCODE:
            return (Style(hwnd) & UDS_ARROWKEYS) ? DLGC_WANTARROWS : 0;
        case UDM_SETRANGE: {
            UpDownData& u = Data<UpDownData>(hwnd);
            u.upper = static_cast<short>(LOWORD(lp));
            u.lower = static_cast<short>(HIWORD(lp));
            return 0;
        }
        case UDM_GETRANGE: {
            UpDownData& u = Data<UpDownData>(hwnd);
            return MAKELRESULT(static_cast<WORD>(u.upper), static_cast<WORD>(u.lower));
        }
        case UDM_SETRANGE32: {
            UpDownData& u = Data<UpDownData>(hwnd);
            u.lower = static_cast<int>(wp);
            u.upper = static_cast<int>(lp);
            return 0;
        }
        case UDM_GETRANGE32: {
            UpDownData& u = Data<UpDownData>(hwnd);
            if (wp) *reinterpret_cast<int*>(wp) = u.lower;
            if (lp) *reinterpret_cast<int*>(lp) = u.upper;
            return 0;
        }
        case UDM_SETPOS: {
            UpDownData& u = Data<UpDownData>(hwnd);
            int old = u.pos;
            u.pos = std::clamp(static_cast<int>(static_cast<short>(LOWORD(lp))), std::min(u.lower, u.upper),
                               std::max(u.lower, u.upper));
            return old;
        }
        case UDM_GETPOS:
            return MAKELRESULT(static_cast<WORD>(Data<UpDownData>(hwnd).pos), 0);
        case UDM_SETBUDDY: {
            UpDownData& u = Data<UpDownData>(hwnd);
            HWND old = u.buddy;
            u.buddy = reinterpret_cast<HWND>(wp);
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(Data<UpDownData>(hwnd).buddy);
        default:
            if (CommonMessage(hwnd, msg, wp, lp, &result)) return result;
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

void RegisterUpDownClass(Process* process) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = UpDownProc;
    wc.lpszClassName = UPDOWN_CLASSW;
    DWORD error = 0;
    WM().Register(wc, process, &error);  // a second time fails harmlessly
}

}  // namespace sim::ctl

using namespace sim;

// The classes of the common controls library exist in a program once it
// asked for them. This device has the up-down control; asking for another
// class the library has is accepted and gives nothing to create.
void InitCommonControls(void) { ctl::RegisterUpDownClass(K().CurrentProcess()); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (picce->dwICC & ICC_UPDOWN_CLASS) ctl::RegisterUpDownClass(K().CurrentProcess());
    return TRUE;
}

// The common controls library: InitCommonControlsEx and the up-down control.
#include <algorithm>
#include <string>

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
    WNDPROC buddyProc = nullptr;  // the buddy's own procedure, while the control subclasses it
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

int Low(const UpDownData& u) { return std::min(u.lower, u.upper); }
int High(const UpDownData& u) { return std::max(u.lower, u.upper); }

bool SetsBuddyInt(HWND hwnd) {
    return (Style(hwnd) & UDS_SETBUDDYINT) && IsWindow(Data<UpDownData>(hwnd).buddy);
}

bool IsListBox(HWND hwnd) {
    Window* w = WM().Get(hwnd);
    return w && EqualNoCase(w->cls->name, u"LISTBOX");
}

// "The control inserts a thousands separator between every three digits of a
// decimal string unless the UDS_NOTHOUSANDS style is specified" (About
// Up-Down Controls); the device's separator is the comma of its English locale.
std::u16string PositionText(int pos, bool thousands) {
    std::u16string digits;
    unsigned magnitude = pos < 0 ? 0u - static_cast<unsigned>(pos) : static_cast<unsigned>(pos);
    int n = 0;
    do {
        if (thousands && n > 0 && n % 3 == 0) digits.insert(digits.begin(), u',');
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
        ++n;
    } while (magnitude);
    if (pos < 0) digits.insert(digits.begin(), u'-');
    return digits;
}

// "An up-down control with the UDS_SETBUDDYINT style sets the caption of its
// buddy window whenever the current position changes ... If the buddy window
// is a list box, an up-down control sets its current selection instead."
void ShowInBuddy(HWND hwnd) {
    if (!SetsBuddyInt(hwnd)) return;
    UpDownData& u = Data<UpDownData>(hwnd);
    if (IsListBox(u.buddy)) {
        SendMessageW(u.buddy, LB_SETCURSEL, static_cast<WPARAM>(u.pos), 0);
        return;
    }
    std::u16string text = PositionText(u.pos, !(Style(hwnd) & UDS_NOTHOUSANDS));
    SendMessageW(u.buddy, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The position the buddy's caption (or a list box buddy's selection) gives;
// false when there is none or it is no number within the range ("the caption
// specifies an invalid or out-of-range value", UDM_GETPOS).
bool ReadBuddy(HWND hwnd, int* pos) {
    if (!SetsBuddyInt(hwnd)) return false;
    UpDownData& u = Data<UpDownData>(hwnd);
    long long value = 0;
    if (IsListBox(u.buddy)) {
        value = SendMessageW(u.buddy, LB_GETCURSEL, 0, 0);
        if (value < 0) return false;
    } else {
        std::u16string text = WindowText(u.buddy);
        size_t i = 0;
        while (i < text.size() && text[i] == u' ') ++i;
        bool negative = i < text.size() && text[i] == u'-';
        if (negative) ++i;
        bool digits = false;
        for (; i < text.size(); ++i) {
            char16_t c = text[i];
            if (c == u',' && !(Style(hwnd) & UDS_NOTHOUSANDS)) continue;
            if (c < u'0' || c > u'9') break;
            digits = true;
            value = value * 10 + (c - u'0');
            if (value > 0x7FFFFFFF) return false;
        }
        while (i < text.size() && text[i] == u' ') ++i;
        if (!digits || i != text.size()) return false;
        if (negative) value = -value;
    }
    if (value < Low(u) || value > High(u)) return false;
    *pos = static_cast<int>(value);
    return true;
}

// The up-down control and its buddy look like one control: aligned, it
// takes its place at the buddy's right (or left) edge and "the width of the
// buddy window is decreased to accommodate the width of the up-down control"
// (Up-Down Control Styles).
void Align(HWND hwnd) {
    UpDownData& u = Data<UpDownData>(hwnd);
    DWORD style = Style(hwnd);
    if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || !IsWindow(u.buddy)) return;
    Window* self = WM().Get(hwnd);
    Window* buddy = WM().Get(u.buddy);
    if (!self || !buddy || self->parent != buddy->parent) return;
    RECT b = buddy->rect;
    int width = std::min<int>(self->Width(), b.right - b.left);
    if (style & UDS_ALIGNRIGHT) {
        MoveWindow(u.buddy, b.left, b.top, b.right - b.left - width, b.bottom - b.top, TRUE);
        MoveWindow(hwnd, b.right - width, b.top, width, b.bottom - b.top, TRUE);
    } else {
        MoveWindow(u.buddy, b.left + width, b.top, b.right - b.left - width, b.bottom - b.top, TRUE);
        MoveWindow(hwnd, b.left, b.top, width, b.bottom - b.top, TRUE);
    }
}

void Step(HWND hwnd, int arrow);

// With UDS_ARROWKEYS the control "subclasses the buddy window so that it can
// process these keys when the buddy window has the focus" (About Up-Down
// Controls). The buddy keeps the control's handle in a property of the
// device's own: the control's table, looked up by buddy.
HWND UpDownOfBuddy(HWND buddy) {
    for (auto& [hwnd, data] : Module().controls)
        if (auto* u = dynamic_cast<UpDownData*>(data.get()); u && u->buddy == buddy && u->buddyProc) return hwnd;
    return nullptr;
}

LRESULT CALLBACK BuddyProc(HWND buddy, UINT msg, WPARAM wp, LPARAM lp) {
    HWND updown = UpDownOfBuddy(buddy);
    if (!updown) return DefWindowProcW(buddy, msg, wp, lp);
    WNDPROC own = Data<UpDownData>(updown).buddyProc;
    if (msg == WM_KEYDOWN && (wp == kVkUp || wp == kVkDown) && IsWindowEnabled(updown)) {
        Step(updown, wp == kVkUp ? 1 : -1);
        return 0;
    }
    if (msg == WM_GETDLGCODE) return CallWindowProcW(own, buddy, msg, wp, lp) | DLGC_WANTARROWS;
    if (msg == WM_DESTROY) {
        // The buddy goes first: its own procedure comes back and the control forgets it.
        SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        Data<UpDownData>(updown).buddyProc = nullptr;
        Data<UpDownData>(updown).buddy = nullptr;
    }
    return CallWindowProcW(own, buddy, msg, wp, lp);
}

void ReleaseBuddy(HWND hwnd) {
    UpDownData& u = Data<UpDownData>(hwnd);
    if (u.buddyProc && IsWindow(u.buddy) &&
        GetWindowLongPtrW(u.buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(BuddyProc))
        SetWindowLongPtrW(u.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(u.buddyProc));
    u.buddyProc = nullptr;
    u.buddy = nullptr;
}

void AttachBuddy(HWND hwnd, HWND buddy) {
    ReleaseBuddy(hwnd);
    UpDownData& u = Data<UpDownData>(hwnd);
    if (!IsWindow(buddy)) return;
    u.buddy = buddy;
    Align(hwnd);
    if ((Style(hwnd) & UDS_ARROWKEYS) && !UpDownOfBuddy(buddy)) {
        u.buddyProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(buddy, GWLP_WNDPROC));
        SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
    }
}

// One step by an arrow: the parent hears of it first and may keep the position.
void Step(HWND hwnd, int arrow) {
    UpDownData& u = Data<UpDownData>(hwnd);
    // What the user typed into the buddy is where the step starts from.
    int typed;
    if (ReadBuddy(hwnd, &typed)) u.pos = typed;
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
    ShowInBuddy(hwnd);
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
            // "UDS_AUTOBUDDY Automatically selects the previous window in the Z order as the up-down
            // control's buddy window" (Up-Down Control Styles).
            if (Style(hwnd) & UDS_AUTOBUDDY) AttachBuddy(hwnd, GetWindow(hwnd, GW_HWNDPREV));
            return 0;
        case WM_DESTROY:
            ReleaseBuddy(hwnd);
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
            // A position outside the new range moves to its nearer end (as
            // an independent Win32 does; the reference pages are silent).
            UpDownData& u = Data<UpDownData>(hwnd);
            u.upper = static_cast<short>(LOWORD(lp));
            u.lower = static_cast<short>(HIWORD(lp));
            int clamped = std::clamp(u.pos, Low(u), High(u));
            if (clamped != u.pos) {
                u.pos = clamped;
                ShowInBuddy(hwnd);
            }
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
            int clamped = std::clamp(u.pos, Low(u), High(u));
            if (clamped != u.pos) {
                u.pos = clamped;
                ShowInBuddy(hwnd);
            }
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
            u.pos = std::clamp(static_cast<int>(static_cast<short>(LOWORD(lp))), Low(u), High(u));
            ShowInBuddy(hwnd);
            return old;
        }
        case UDM_GETPOS: {
            // "the up-down control updates its current position based on the
            // caption of the buddy window. The up-down control returns an error
            // if there is no buddy window or if the caption specifies an invalid
            // or out-of-range value. Also, an error flag is set in the HIWORD of
            // the return if the control is created without the UDS_SETBUDDYINT
            // style, even though it returns a valid position value" (UDM_GETPOS).
            UpDownData& u = Data<UpDownData>(hwnd);
            int typed;
            bool read = ReadBuddy(hwnd, &typed);
            if (read) u.pos = typed;
            return MAKELRESULT(static_cast<WORD>(u.pos), read ? 0 : 1);
        }
        case UDM_SETBUDDY: {
            // Answers the buddy it had; the new one is aligned and, with
            // UDS_ARROWKEYS, gives the control its arrow keys.
            HWND old = Data<UpDownData>(hwnd).buddy;
            AttachBuddy(hwnd, reinterpret_cast<HWND>(wp));
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(Data<UpDownData>(hwnd).buddy);
        default:
            if (CommonMessage(hwnd, msg, wp, lp, &result)) return result;
            RefuseControlMessage(msg);
            RefuseFamilyMessage(ControlFamily::UpDown, msg);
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

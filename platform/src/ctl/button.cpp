// The button class: push buttons, check boxes, radio buttons and group boxes.
#include <algorithm>

#include "ctl/controls.h"
#include "wm/window_manager.h"

namespace sim::ctl {

namespace {

// Draws the standard button kinds and turns pen, keyboard and BM_ messages into check changes and
// BN_CLICKED notices. ButtonProc receives each message and keeps the state in a ButtonData per
// window, while the kind is read from the window style whenever it is needed. Pen and space key
// first set the pushed state, and releasing them leads to Click, which changes the check through
// BM_SETCHECK and then tells the parent. State changes only invalidate the window; the drawing
// happens later in Paint, which picks a painter by kind.
struct ButtonData : ControlData {
    // Written only by BM_SETCHECK, which limits it to the BST_ values the button's kind allowed at
    // that moment.
    UINT check = BST_UNCHECKED;
    bool pushed = false;   // the pen is down on it (or the space key)
    // Follows WM_SETFOCUS and WM_KILLFOCUS; check boxes and radio buttons draw it, and BM_GETSTATE
    // reports it for every kind.
    bool focused = false;
};

// The kinds are numbers within the masked bits, not separate flags, so callers compare with == and
// never test single bits.
DWORD Kind(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheck(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}
bool IsRadio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

// An automatic radio button takes the check from the others of its group.
void CheckInGroup(HWND button) {
    // Without a parent there are no siblings to clear, so the button just gets its own check.
    HWND dialog = GetParent(button);
    SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
    if (!dialog) return;
    Window* d = WM().Get(dialog);
    const auto& kids = d->children;
    auto at = std::find_if(kids.begin(), kids.end(), [&](Window* c) { return c->handle == button; });
    if (at == kids.end()) return;
    // The group runs from the nearest WS_GROUP sibling at or before the button up to the next one
    // after it. With children A (WS_GROUP), B, C, D (WS_GROUP), a click on B gives first = A and
    // end = D, so A and C lose their check. If no child has WS_GROUP, all the children form one
    // group.
    auto first = at;
    while (first != kids.begin() && !((*first)->style & WS_GROUP)) --first;
    auto end = at + 1;
    while (end != kids.end() && !((*end)->style & WS_GROUP)) ++end;
    // The handles are collected before any message goes out, so that no iterator into the parent's
    // child list is in use while other window procedures run.
    std::vector<HWND> others;
    for (auto it = first; it != end; ++it)
        if (*it != *at && Kind((*it)->handle) == BS_AUTORADIOBUTTON && EqualNoCase((*it)->cls->name, u"BUTTON"))
            others.push_back((*it)->handle);
    for (HWND o : others) SendMessageW(o, BM_SETCHECK, BST_UNCHECKED, 0);
}

// What a click does: automatic kinds change their check, then the parent hears of it.
void Click(HWND hwnd) {
    // The kinds that aren't automatic fall through all three tests: their check stays as it is,
    // and the parent has to set it when it hears of the click.
    DWORD kind = Kind(hwnd);
    ButtonData& b = Data<ButtonData>(hwnd);
    if (kind == BS_AUTOCHECKBOX)
        SendMessageW(hwnd, BM_SETCHECK, b.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    else if (kind == BS_AUTO3STATE)
        SendMessageW(hwnd, BM_SETCHECK, (b.check + 1) % 3, 0);
    else if (kind == BS_AUTORADIOBUTTON)
        CheckInGroup(hwnd);
    // Comes last, so a parent that asks for BM_GETCHECK in its handler already gets the new check.
    Notify(hwnd, BN_CLICKED);
}

void PaintPush(HWND hwnd, HDC dc, const RECT& r, const ButtonData& b, bool enabled, bool isDefault) {
    int t = Scaled(1);
    COLORREF edge = enabled ? kBlack : kGrey;
    // A disabled button is drawn as not pushed, even if the state still says so.
    bool down = b.pushed && enabled;
    Fill(dc, r, down ? kBlack : kWhite);
    Frame(dc, r, edge, isDefault ? 2 * t : t);
    RECT text = r;
    InflateRect(&text, -Scaled(2), 0);
    Text(dc, hwnd, WindowText(hwnd), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
         !enabled ? kGrey : down ? kWhite : kBlack);
}

void PaintCheckOrRadio(HWND hwnd, HDC dc, const RECT& r, const ButtonData& b, bool enabled, bool radio) {
    Fill(dc, r, GetSysColor(COLOR_STATIC));
    int box = Scaled(12), t = Scaled(1);
    // Centres the mark in the height: with a client height of 20 and a box of 12 it starts 4 below
    // the top.
    int top = r.top + (r.bottom - r.top - box) / 2;
    RECT mark{r.left + t, top, r.left + t + box, top + box};
    COLORREF ink = enabled ? kBlack : kGrey;
    if (radio) {
        Disc(dc, mark.left, mark.top, box, ink);
        // The smaller disc covers all but a ring of width t of the first one, so the order of the
        // three discs matters.
        Disc(dc, mark.left + t, mark.top + t, box - 2 * t, b.pushed && enabled ? kLightGrey : kWhite);
        if (b.check == BST_CHECKED) Disc(dc, mark.left + 3 * t, mark.top + 3 * t, box - 6 * t, ink);
    } else {
        Fill(dc, mark, b.pushed && enabled ? kLightGrey : kWhite);
        Frame(dc, mark, ink, t);
        if (b.check == BST_CHECKED) {
            // A tick from steps of small squares, two pixels thick at 96 dpi.
            int s = std::max(1, box / 12);
            // With s = 1, counted from the mark's corner, the first loop fills columns 2 to 4
            // going down, from rows 6-8 to rows 8-10. The second fills columns 5 to 9 going up,
            // from rows 7-9 to rows 3-5.
            int x0 = mark.left + 2 * s, y0 = mark.top + 6 * s;
            for (int i = 0; i < 3; ++i) Fill(dc, {x0 + i * s, y0 + i * s, x0 + (i + 1) * s, y0 + (i + 2) * s + s}, ink);
            for (int i = 0; i < 5; ++i)
                Fill(dc, {x0 + (3 + i) * s, y0 + (1 - i) * s, x0 + (4 + i) * s, y0 + (3 - i) * s + s}, ink);
        } else if (b.check == BST_INDETERMINATE) {
            RECT inner = mark;
            InflateRect(&inner, -3 * t, -3 * t);
            Fill(dc, inner, kGrey);
        }
    }
    RECT text{mark.right + Scaled(4), r.top, r.right, r.bottom};
    std::u16string label = WindowText(hwnd);
    Text(dc, hwnd, label, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled ? kBlack : kGrey);
    if (b.focused) {
        // The platform's dotted focus rectangle, one pixel round the label.
        HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
        SIZE size{};
        GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
        SelectObject(dc, old);
        LONG top = text.top + (text.bottom - text.top - size.cy) / 2;
        RECT focus{text.left - 1, std::max<LONG>(r.top, top - 1), std::min<LONG>(r.right, text.left + size.cx + 1),
                   std::min<LONG>(r.bottom, top + size.cy + 1)};
        DrawFocusRect(dc, &focus);
    }
}

void PaintGroup(HWND hwnd, HDC dc, const RECT& r, bool enabled) {
    Fill(dc, r, GetSysColor(COLOR_STATIC));
    int t = Scaled(1);
    int line = LineHeight(FontOf(hwnd));
    // The frame starts half a text line down, so that the caption sits across its top edge: with a
    // line of 14 the edge is at 7 and the caption takes 0 to 14.
    RECT frame{r.left, r.top + line / 2, r.right, r.bottom};
    Frame(dc, frame, enabled ? kGrey : kLightGrey, t);
    std::u16string text = WindowText(hwnd);
    if (text.empty()) return;
    HDC measure = dc;
    HGDIOBJ old = SelectObject(measure, FontOf(hwnd));
    SIZE size{};
    GetTextExtentPoint32W(measure, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(measure, old);
    // Filling this box after the frame is drawn cuts the gap for the caption. It is the text's
    // width plus Scaled(4), and moving its left edge by Scaled(2) afterwards leaves about the same
    // space on both sides.
    RECT label{r.left + Scaled(6), r.top, std::min<LONG>(r.right, r.left + Scaled(10) + size.cx), r.top + line};
    Fill(dc, label, GetSysColor(COLOR_STATIC));
    label.left += Scaled(2);
    Text(dc, hwnd, text, label, DT_LEFT | DT_TOP | DT_SINGLELINE, enabled ? kBlack : kGrey);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    ButtonData& b = Data<ButtonData>(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    DWORD kind = Kind(hwnd);
    if (kind == BS_GROUPBOX)
        PaintGroup(hwnd, dc, r, enabled);
    else if (IsCheck(kind) || IsRadio(kind))
        PaintCheckOrRadio(hwnd, dc, r, b, enabled, IsRadio(kind));
    else if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON)
        PaintPush(hwnd, dc, r, b, enabled, kind == BS_DEFPUSHBUTTON);
    else
        Unsupported("a button of this style");
    EndPaint(hwnd, &ps);
}

void SetPushed(HWND hwnd, bool pushed) {
    ButtonData& b = Data<ButtonData>(hwnd);
    // Key repeat sends WM_KEYDOWN again and again while space is held; leaving here avoids a
    // repaint for each.
    if (b.pushed == pushed) return;
    b.pushed = pushed;
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
        case WM_CREATE:
            Data<ButtonData>(hwnd);
            return 0;
        case WM_DESTROY:
            Forget(hwnd);
            return 0;
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_SETTEXT:
            // The default procedure stores the new text, so it has to run before the repaint is
            // asked for.
            DefWindowProcW(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case WM_LBUTTONDOWN:
            if (Kind(hwnd) == BS_GROUPBOX || !IsWindowEnabled(hwnd)) return 0;
            SetFocus(hwnd);
            // With the capture the pen-up arrives here even when the pen has left the button.
            SetCapture(hwnd);
            SetPushed(hwnd, true);
            return 0;
        case WM_LBUTTONUP: {
            if (GetCapture() == hwnd) ReleaseCapture();
            ButtonData& b = Data<ButtonData>(hwnd);
            // Losing the focus clears the pushed state, so a pen lifted after that makes no click.
            if (!b.pushed) return 0;
            // Cleared before Click, so that the parent's handler finds the button released.
            SetPushed(hwnd, false);
            RECT r;
            GetClientRect(hwnd, &r);
            // Under capture the point can lie outside the client area, even at negative
            // coordinates, so it is read as signed. Lifting the pen outside cancels the click.
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            if (PtInRect(&r, pt)) Click(hwnd);
            return 0;
        }
        case WM_KEYDOWN:
            if (wp == kVkSpace && IsWindowEnabled(hwnd)) SetPushed(hwnd, true);
            return 0;
        case WM_KEYUP:
            if (wp == kVkSpace && Data<ButtonData>(hwnd).pushed) {
                SetPushed(hwnd, false);
                Click(hwnd);
            }
            return 0;
        case WM_SETFOCUS:
            Data<ButtonData>(hwnd).focused = true;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_KILLFOCUS:
            Data<ButtonData>(hwnd).focused = false;
            // Drops a press that is under way, so a later key-up or pen-up does not click. The
            // InvalidateRect below is still needed, because SetPushed does nothing when the button
            // was not pushed.
            SetPushed(hwnd, false);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE: {
            DWORD kind = Kind(hwnd);
            if (kind == BS_GROUPBOX) return DLGC_STATIC;
            // The dialog manager uses these two codes to tell the default push button from the
            // others when it moves the default.
            if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (IsRadio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        }
        case BM_GETCHECK:
            return Data<ButtonData>(hwnd).check;
        case BM_SETCHECK: {
            DWORD kind = Kind(hwnd);
            if (!IsCheck(kind) && !IsRadio(kind)) return 0;
            UINT check = static_cast<UINT>(wp);
            // Values out of range become a plain check, as does BST_INDETERMINATE on a two-state
            // kind: a BS_AUTOCHECKBOX sent 2 stores BST_CHECKED.
            if (check > BST_INDETERMINATE || (check == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE))
                check = BST_CHECKED;
            ButtonData& b = Data<ButtonData>(hwnd);
            if (b.check != check) {
                b.check = check;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            // An automatic radio button that gets checked becomes its group's tab stop.
            if (kind == BS_AUTORADIOBUTTON) {
                // Done even when the check did not change, so unchecking an already unchecked
                // button still takes its WS_TABSTOP away.
                LONG style = GetWindowLongW(hwnd, GWL_STYLE);
                SetWindowLongW(hwnd, GWL_STYLE, check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
            }
            return 0;
        }
        case BM_GETSTATE: {
            ButtonData& b = Data<ButtonData>(hwnd);
            // The check takes the low two bits and the others have bits of their own: checked (1)
            // with the focus (8) gives 9.
            return b.check | (b.pushed ? BST_PUSHED : 0) | (b.focused ? BST_FOCUS : 0);
        }
        case BM_SETSTATE:
            SetPushed(hwnd, wp != 0);
            return 0;
        case BM_SETSTYLE: {
            LONG style = GetWindowLongW(hwnd, GWL_STYLE);
            // Only the low word, with the button's own styles, is replaced; the high word keeps
            // window styles such as WS_TABSTOP, WS_GROUP and WS_VISIBLE.
            SetWindowLongW(hwnd, GWL_STYLE, (style & ~0xFFFF) | static_cast<LONG>(LOWORD(wp)));
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case BM_CLICK:
            // Goes straight to Click, without the pushed look, focus or capture of a pen tap.
            if (IsWindowEnabled(hwnd)) Click(hwnd);
            return 0;
        default:
            if (CommonMessage(hwnd, msg, wp, lp, &result)) return result;
            RefuseControlMessage(msg);
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// Gives code outside this file a way to ButtonProc, which has internal linkage in the unnamed
// namespace.
LRESULT CALLBACK ButtonWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return ButtonProc(hwnd, msg, wp, lp); }

}  // namespace sim::ctl

// The edit class: a single-line field that scrolls sideways, typed into
// through key messages and placed by the pen.
#include <algorithm>
#include <vector>

#include "ctl/controls.h"
#include "wm/window_manager.h"

namespace sim::ctl {

namespace {

// The default limit of what a user may type, as on Windows.
constexpr size_t kDefaultLimit = 32767;
constexpr size_t kLargestLimit = 0x7FFFFFFE;

struct EditData : ControlData {
    size_t caret = 0;
    size_t anchor = 0;  // the selection runs between anchor and caret
    int scroll = 0;     // pixels of text hidden at the left
    size_t limit = kDefaultLimit;
    bool modified = false;
    bool focused = false;
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

std::u16string& TextOf(HWND hwnd) { return WM().Get(hwnd)->title; }

int Margin() { return Scaled(3); }

RECT Inner(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    InflateRect(&r, -Margin(), 0);
    return r;
}

// The x of each caret position 0..n, in text pixels.
std::vector<int> Offsets(HWND hwnd, const std::u16string& text) {
    std::vector<int> out(text.size() + 1, 0);
    if (text.empty()) return out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    std::vector<int> dx(text.size());
    SIZE size{};
    int fit = 0;
    GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()), -1, &fit, dx.data(), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    for (size_t i = 0; i < text.size(); ++i) out[i + 1] = dx[i];
    return out;
}

void ScrollToCaret(HWND hwnd, EditData& e) {
    std::vector<int> x = Offsets(hwnd, TextOf(hwnd));
    RECT inner = Inner(hwnd);
    int width = std::max<int>(1, inner.right - inner.left - Scaled(1));
    int caretX = x[std::min(e.caret, x.size() - 1)];
    if (caretX - e.scroll > width) e.scroll = caretX - width + width / 3;  // a third of the field ahead
    if (caretX < e.scroll) e.scroll = std::max(0, caretX - width / 3);
    e.scroll = std::clamp(e.scroll, 0, std::max(0, x.back() - width + Scaled(1)));
    if (caretX < e.scroll) e.scroll = caretX;
}

void Changed(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, EN_UPDATE);
    Notify(hwnd, EN_CHANGE);
}

size_t SelStart(const EditData& e) { return std::min(e.caret, e.anchor); }
size_t SelEnd(const EditData& e) { return std::max(e.caret, e.anchor); }

// Replaces the selection with what the user typed; false when refused.
bool Replace(HWND hwnd, std::u16string insert, bool byUser) {
    EditData& e = Data<EditData>(hwnd);
    std::u16string& text = TextOf(hwnd);
    size_t from = SelStart(e), to = SelEnd(e);
    size_t room = e.limit > text.size() - (to - from) ? e.limit - (text.size() - (to - from)) : 0;
    bool cut = insert.size() > room;
    if (cut) insert.resize(room);
    std::u16string result = text.substr(0, from) + insert + text.substr(to);
    if (!(Style(hwnd) & ES_AUTOHSCROLL) && byUser) {
        // A field that does not scroll takes only what fits its width.
        RECT inner = Inner(hwnd);
        if (Offsets(hwnd, result).back() > inner.right - inner.left - Scaled(1)) {
            Notify(hwnd, EN_MAXTEXT);
            return false;
        }
    }
    if (cut) Notify(hwnd, EN_MAXTEXT);
    if (insert.empty() && from == to) return !cut;
    text = std::move(result);
    e.caret = e.anchor = from + insert.size();
    e.modified = true;
    ScrollToCaret(hwnd, e);
    Changed(hwnd);
    return true;
}

void MoveCaret(HWND hwnd, size_t to) {
    EditData& e = Data<EditData>(hwnd);
    e.caret = e.anchor = std::min(to, TextOf(hwnd).size());
    ScrollToCaret(hwnd, e);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void OnChar(HWND hwnd, WPARAM ch) {
    DWORD style = Style(hwnd);
    if (style & ES_READONLY) return;
    EditData& e = Data<EditData>(hwnd);
    if (ch == 0x08) {  // backspace: the selection, or the unit before the caret
        if (SelStart(e) == SelEnd(e)) {
            if (e.caret == 0) return;
            e.anchor = e.caret - 1;
        }
        Replace(hwnd, u"", true);
        return;
    }
    if (ch < 0x20 || ch > 0xFFFF) return;
    char16_t c = static_cast<char16_t>(ch);
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return;
    }
    if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (!Replace(hwnd, std::u16string(1, c), true)) MessageBeep(0);
}

void OnKeyDown(HWND hwnd, WPARAM key) {
    EditData& e = Data<EditData>(hwnd);
    size_t n = TextOf(hwnd).size();
    switch (key) {
        case kVkLeft:
            MoveCaret(hwnd, SelStart(e) != SelEnd(e) ? SelStart(e) : (e.caret ? e.caret - 1 : 0));
            break;
        case kVkRight:
            MoveCaret(hwnd, SelStart(e) != SelEnd(e) ? SelEnd(e) : e.caret + 1);
            break;
        case kVkHome:
            MoveCaret(hwnd, 0);
            break;
        case kVkEnd:
            MoveCaret(hwnd, n);
            break;
        case kVkDelete:
            if (Style(hwnd) & ES_READONLY) return;
            if (SelStart(e) == SelEnd(e)) {
                if (e.caret >= n) return;
                e.anchor = e.caret + 1;
            }
            Replace(hwnd, u"", true);
            break;
        default:
            break;
    }
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    EditData& e = Data<EditData>(hwnd);
    DWORD style = Style(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    Fill(dc, r, enabled && !(style & ES_READONLY) ? kWhite : RGB(236, 236, 236));
    if (style & WS_BORDER) Frame(dc, r, enabled ? kBlack : kLightGrey, Scaled(1));

    const std::u16string& text = TextOf(hwnd);
    std::u16string shown = (style & ES_PASSWORD) ? std::u16string(text.size(), u'*') : text;
    std::vector<int> x = Offsets(hwnd, shown);
    RECT inner = Inner(hwnd);
    HFONT font = FontOf(hwnd);
    int line = LineHeight(font);
    int top = inner.top + (inner.bottom - inner.top - line) / 2;
    int left = inner.left - e.scroll;
    if (style & (ES_CENTER | ES_RIGHT)) {
        int room = inner.right - inner.left - x.back();
        if (room > 0) left = inner.left + ((style & ES_RIGHT) ? room : room / 2);
    }
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? kBlack : kGrey);
    ExtTextOutW(dc, left, top, ETO_CLIPPED, &inner, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
    size_t from = SelStart(e), to = SelEnd(e);
    if (from != to && (e.focused || (style & ES_NOHIDESEL))) {
        RECT sel{std::max<LONG>(inner.left, left + x[from]), top, std::min<LONG>(inner.right, left + x[to]), top + line};
        Fill(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        ExtTextOutW(dc, left + x[from], top, ETO_CLIPPED, &sel, shown.c_str() + from, static_cast<UINT>(to - from),
                    nullptr);
    }
    SelectObject(dc, old);
    if (e.focused && enabled) {
        int cx = left + x[std::min(e.caret, x.size() - 1)];
        if (cx >= inner.left - 1 && cx < inner.right) Fill(dc, {cx, top, cx + Scaled(1), top + line}, kBlack);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
        case WM_CREATE: {
            Data<EditData>(hwnd);
            if (Style(hwnd) & ES_MULTILINE) Unsupported("multi-line edit fields");
            return 0;
        }
        case WM_DESTROY:
            Forget(hwnd);
            return 0;
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_SETTEXT: {
            // Text set by the program is not held to the typing limit; a
            // single-line field reports the change as typing does.
            DefWindowProcW(hwnd, msg, wp, lp);
            EditData& e = Data<EditData>(hwnd);
            e.caret = e.anchor = 0;
            e.scroll = 0;
            e.modified = false;
            Changed(hwnd);
            return TRUE;
        }
        case WM_CHAR:
            OnChar(hwnd, wp);
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(hwnd, wp);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!IsWindowEnabled(hwnd)) return 0;
            SetFocus(hwnd);
            EditData& e = Data<EditData>(hwnd);
            std::vector<int> x = Offsets(hwnd, TextOf(hwnd));
            int at = GET_X_LPARAM(lp) - Inner(hwnd).left + e.scroll;
            size_t best = 0;
            for (size_t i = 0; i < x.size(); ++i)
                if (std::abs(x[i] - at) < std::abs(x[best] - at)) best = i;
            MoveCaret(hwnd, best);
            return 0;
        }
        case WM_SETFOCUS:
            Data<EditData>(hwnd).focused = true;
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            Data<EditData>(hwnd).focused = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case EM_GETSEL: {
            EditData& e = Data<EditData>(hwnd);
            DWORD from = static_cast<DWORD>(SelStart(e)), to = static_cast<DWORD>(SelEnd(e));
            if (wp) *reinterpret_cast<DWORD*>(wp) = from;
            if (lp) *reinterpret_cast<DWORD*>(lp) = to;
            return (from > 0xFFFF || to > 0xFFFF) ? -1 : MAKELRESULT(from, to);
        }
        case EM_SETSEL: {
            EditData& e = Data<EditData>(hwnd);
            size_t n = TextOf(hwnd).size();
            auto start = static_cast<INT_PTR>(wp), end = static_cast<INT_PTR>(lp);
            if (start < 0) {
                e.anchor = e.caret;  // no selection; the caret stays
            } else {
                size_t s = std::min<size_t>(static_cast<size_t>(start), n);
                size_t t = end < 0 ? n : std::min<size_t>(static_cast<size_t>(end), n);
                e.anchor = s;
                e.caret = t;
            }
            ScrollToCaret(hwnd, e);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case EM_REPLACESEL:
            Replace(hwnd, FromPtr(reinterpret_cast<LPCWSTR>(lp)), false);
            return 0;
        case EM_LIMITTEXT:
            Data<EditData>(hwnd).limit = wp == 0 ? kLargestLimit : std::min<size_t>(wp, kLargestLimit);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(Data<EditData>(hwnd).limit);
        case EM_GETMODIFY:
            return Data<EditData>(hwnd).modified;
        case EM_SETMODIFY:
            Data<EditData>(hwnd).modified = wp != 0;
            return 0;
        case EM_SETREADONLY: {
            LONG style = GetWindowLongW(hwnd, GWL_STYLE);
            SetWindowLongW(hwnd, GWL_STYLE, wp ? (style | ES_READONLY) : (style & ~ES_READONLY));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_GETRECT:
            if (lp) *reinterpret_cast<RECT*>(lp) = Inner(hwnd);
            return 0;
        case EM_SCROLLCARET:
            ScrollToCaret(hwnd, Data<EditData>(hwnd));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        default:
            if (CommonMessage(hwnd, msg, wp, lp, &result)) return result;
            RefuseControlMessage(msg);
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

LRESULT CALLBACK EditWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return EditProc(hwnd, msg, wp, lp); }

}  // namespace sim::ctl

// Message boxes: a modal dialog the system lays out from the text, the
// caption, the icon and the button set it is given ("Windows CE creates its
// own template based on the text and buttons specified for the message
// box and supplies its own dialog box procedure", Message Boxes in the
// Windows CE guide), centred on the available desktop ("By default,
// Windows CE centers all message boxes on the available desktop",
// Positioning Message Boxes). As on the Pocket PC its caption is a bar of
// the box itself; below it the icon, the text broken into lines at the
// box's width, and a row of push buttons.
#include <algorithm>
#include <vector>

#include "ctl/common_dialogs.h"
#include "ctl/controls.h"
#include "kernel/device_state.h"
#include "ppc/kernel.h"
#include "ppc/user.h"
#include "wm/window_manager.h"

using namespace sim;

namespace sim::ctl {

namespace {

constexpr int kTextId = 0xFFFF;  // the text: a static without an id of its own

struct ButtonSpec {
    int id;
    const char16_t* text;
};

// The buttons of each set, left to right.
std::vector<ButtonSpec> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
        case MB_YESNO:
            return {{IDYES, u"Yes"}, {IDNO, u"No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}};
        default:
            return {{IDOK, u"OK"}};
    }
}

bool HasButton(UINT type, int id) {
    for (const ButtonSpec& b : ButtonsOf(type))
        if (b.id == id) return true;
    return false;
}

// MB_DEFBUTTON2 and 3 name the second and third button; one beyond the set is the first.
int DefaultButtonOf(UINT type) {
    std::vector<ButtonSpec> buttons = ButtonsOf(type);
    size_t index = (type & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : (type & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : 0;
    return buttons[index < buttons.size() ? index : 0].id;
}

enum class Icon { None, Error, Warning, Question, Information };

Icon IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return Icon::Error;
        case MB_ICONWARNING:
            return Icon::Warning;
        case MB_ICONQUESTION:
            return Icon::Question;
        case MB_ICONINFORMATION:
            return Icon::Information;
        default:
            return Icon::None;
    }
}

struct Box {
    size_t record = 0;
    UINT type = 0;
    std::u16string caption;
    std::u16string text;
    RECT captionBar{};
    RECT icon{};
};

Box* BoxOf(HWND hwnd) { return reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

// The caption bar's font: the dialog's, bold.
HFONT BoldFontOf(HWND hwnd) {
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&lf);
}

int TextWidth(HDC dc, const std::u16string& s) {
    SIZE size{};
    GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
    return size.cx;
}

// Sizes the box to its text and buttons, centres it on the work area and makes its controls.
void Layout(HWND hwnd, Box& b) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    RECT work = WorkArea();
    int workW = work.right - work.left, workH = work.bottom - work.top;
    int m = Scaled(6), gap = Scaled(6), line = LineHeight(font);
    int captionH = std::max(Scaled(20), line + Scaled(6));
    int width = std::min(workW - 2 * Scaled(8), Scaled(240));
    int iconSide = IconOf(b.type) == Icon::None ? 0 : Scaled(32);
    int textLeft = m + (iconSide ? iconSide + m : 0), textRight = width - m;

    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    size_t lines = std::max<size_t>(1, WrapLines(dc, b.text, textRight - textLeft).size());
    std::vector<ButtonSpec> buttons = ButtonsOf(b.type);
    int buttonW = Scaled(50);
    for (const ButtonSpec& s : buttons) buttonW = std::max(buttonW, TextWidth(dc, s.text) + Scaled(12));
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);

    int bodyTop = captionH + m;
    int textH = static_cast<int>(lines) * line;
    int buttonH = std::max(Scaled(21), line + Scaled(8));
    int buttonsTop = bodyTop + std::max(textH, iconSide) + gap;
    int height = buttonsTop + buttonH + m;
    // A text too long for the screen is cut at the screen's height; the buttons stay.
    if (height > workH) {
        textH -= height - workH;
        buttonsTop -= height - workH;
        height = workH;
    }
    int x = work.left + (workW - width) / 2, y = work.top + (workH - height) / 2;
    MoveWindow(hwnd, x, y, width, height, FALSE);

    b.captionBar = {0, 0, width, captionH};
    b.icon = {m, bodyTop, m + iconSide, bodyTop + iconSide};
    // A single line stands level with the middle of the icon.
    int textTop = bodyTop + (iconSide && textH < iconSide ? (iconSide - textH) / 2 : 0);
    AddControl(hwnd, u"STATIC", b.text, SS_LEFT | SS_NOPREFIX, {textLeft, textTop, textRight, textTop + textH}, kTextId);
    int count = static_cast<int>(buttons.size());
    int rowW = count * buttonW + (count - 1) * gap;
    int left = (width - rowW) / 2;
    int def = DefaultButtonOf(b.type);
    for (const ButtonSpec& s : buttons) {
        DWORD style = WS_TABSTOP | (s.id == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (s.id == buttons[0].id ? WS_GROUP : 0);
        AddControl(hwnd, u"BUTTON", s.text, style, {left, buttonsTop, left + buttonW, buttonsTop + buttonH}, s.id);
        left += buttonW + gap;
    }
    SendMessageW(hwnd, DM_SETDEFID, static_cast<WPARAM>(def), 0);
}

// The icons, drawn as the platform's: a red disc with a white cross, a
// yellow triangle with a black "!", and white "?" and "i" on blue discs.
void PaintIcon(HDC dc, HWND hwnd, const RECT& r, Icon icon) {
    if (icon == Icon::None) return;
    int side = r.right - r.left;
    COLORREF back = icon == Icon::Error ? RGB(208, 0, 0) : icon == Icon::Warning ? RGB(255, 204, 0) : RGB(0, 64, 192);
    const char16_t* mark = icon == Icon::Error ? u"X" : icon == Icon::Warning ? u"!" : icon == Icon::Question ? u"?" : u"i";
    if (icon == Icon::Warning) {
        // Rows of a triangle, widening from the apex to the base.
        for (int row = 0; row < side; ++row) {
            int half = (row + 1) / 2 + row / 4;
            half = std::min(half, side / 2);
            Fill(dc, {r.left + side / 2 - half, r.top + row, r.left + side / 2 + half, r.top + row + 1}, back);
        }
    } else {
        Disc(dc, r.left, r.top, side, back);
    }
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    lf.lfHeight = -side * 5 / 8;
    lf.lfWeight = FW_BOLD;
    HFONT big = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, big);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, icon == Icon::Warning ? kBlack : kWhite);
    RECT text = r;
    if (icon == Icon::Warning) text.top += side / 6;
    DrawTextW(dc, mark, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(big);
}

void Paint(HWND hwnd, Box& b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    Fill(dc, b.captionBar, GetSysColor(COLOR_ACTIVECAPTION));
    HFONT bold = BoldFontOf(hwnd);
    HGDIOBJ old = SelectObject(dc, bold);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    RECT caption = b.captionBar;
    InflateRect(&caption, -Scaled(4), 0);
    DrawTextW(dc, b.caption.c_str(), -1, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteObject(bold);
    PaintIcon(dc, hwnd, b.icon, IconOf(b.type));
    Frame(dc, client, kBlack, Scaled(1));
    EndPaint(hwnd, &ps);
}

// The answer ends the box; the record keeps it for the device's driver.
void Answer(HWND hwnd, Box& b, int id) {
    MessageBoxInfo& info = Dev().messageBoxes[b.record];
    info.answered = true;
    info.answer = id;
    EndDialog(hwnd, id);
}

INT_PTR CALLBACK MessageBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Box* b = msg == WM_INITDIALOG ? reinterpret_cast<Box*>(lp) : BoxOf(hwnd);
    if (!b) return FALSE;
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(b));
            Dev().messageBoxes[b->record].box = hwnd;
            Layout(hwnd, *b);
            // The default button has the focus, so Return presses it.
            SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, DefaultButtonOf(b->type))), TRUE);
            return FALSE;
        case WM_PAINT:
            Paint(hwnd, *b);
            return TRUE;
        case WM_COMMAND: {
            int id = LOWORD(wp);
            // Escape, or closing the box, is the cancel button; a box with
            // only OK answers OK, one with neither ignores it ("If the
            // message box has no Cancel button, pressing ESC has no effect
            // - unless an MB_OK button is present", MessageBox reference).
            if (id == IDCANCEL && !HasButton(b->type, IDCANCEL)) {
                if ((b->type & MB_TYPEMASK) == MB_OK) Answer(hwnd, *b, IDOK);
                return TRUE;
            }
            if (HasButton(b->type, id)) Answer(hwnd, *b, id);
            return TRUE;
        }
        case kMessageBoxAnswer:
            // The device's driver answers as a person would; an answer the
            // box has no button for is the one Escape gives, or cancel.
            if (HasButton(b->type, static_cast<int>(wp))) Answer(hwnd, *b, static_cast<int>(wp));
            else Answer(hwnd, *b, (b->type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

}  // namespace sim::ctl

using namespace sim::ctl;

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    SimThread* self = Scheduler::Current();
    if (!self) Unsupported("MessageBoxW from the test driver");
    if ((uType & MB_TYPEMASK) > MB_RETRYCANCEL) Unsupported("MessageBoxW with this button set");
    if ((uType & MB_ICONMASK) > MB_ICONINFORMATION) Unsupported("MessageBoxW with this icon");
    if ((uType & MB_DEFMASK) > MB_DEFBUTTON3) Unsupported("MessageBoxW with this default button");
    DeviceState& d = Dev();
    Box b;
    b.type = uType;
    b.caption = lpCaption ? lpCaption : u"Error";
    b.text = FromPtr(lpText);
    MessageBoxInfo info;
    info.owner = hWnd;
    info.text = b.text;
    info.caption = b.caption;
    info.style = uType;
    info.pid = self->process ? self->process->pid : 0;
    d.messageBoxes.push_back(info);
    b.record = d.messageBoxes.size() - 1;
    INT_PTR result = RunPixelDialog(hWnd && IsWindow(hWnd) ? hWnd : nullptr, b.caption, MessageBoxProc,
                                    reinterpret_cast<LPARAM>(&b), WS_EX_TOPMOST);
    MessageBoxInfo& record = d.messageBoxes[b.record];
    // A box that went without an answer (its program ending it) counts as cancelled.
    if (!record.answered) return (uType & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    return result > 0 ? static_cast<int>(result) : record.answer;
}

BOOL MessageBeep(UINT) { return TRUE; }

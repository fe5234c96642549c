// What the controls share: their state table, fonts, notifications and the
// drawing helpers of the Pocket PC look.
#include "ctl/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/scheduler.h"
#include "ppc/kernel.h"
#include "shell/shell.h"
#include "wm/window_manager.h"

namespace sim::ctl {

// Holds what the controls have in common: one state table per device, made on first use and keyed
// by window, and the helpers that work on it. CommonMessage stores a control's font there, FontOf
// reads it back for the text helpers, and Forget drops the entry. The shapes are all painted
// through Fill, and wrapped text is measured and drawn in the same selected font. A message that a
// control does not handle goes to the Refuse functions, which stop the device if they know it and
// otherwise return so that default handling can follow.
ModuleState& Module() {
    DeviceState& d = Dev();
    if (!d.controls) d.controls = std::make_unique<ModuleState>();
    return *d.controls;
}

// Destroys the control's state, so a reference obtained from Data must not be used afterwards. A
// window with no entry is ignored.
void Forget(HWND hwnd) { Module().controls.erase(hwnd); }

// Leaves result untouched when it returns false. WM_DESTROY is among the messages it does not
// take, so a control has to call Forget itself.
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    switch (msg) {
        case WM_SETFONT: {
            auto& slot = Module().controls[hwnd];
            if (!slot) return false;  // the control makes its state first
            // Only the handle is kept: the sender still owns the font and must keep it alive while
            // the control uses it.
            slot->font = reinterpret_cast<HFONT>(wp);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            *result = 0;
            return true;
        }
        case WM_GETFONT: {
            // Looking up with find rather than the index operator keeps a mere question from
            // adding an entry to the table.
            auto it = Module().controls.find(hwnd);
            *result = it == Module().controls.end() ? 0 : reinterpret_cast<LRESULT>(it->second->font);
            return true;
        }
        case WM_ENABLE:
            // The disabled look differs from the enabled one, so a change of state needs a
            // repaint.
            InvalidateRect(hwnd, nullptr, TRUE);
            *result = 0;
            return true;
        case WM_ERASEBKGND:
            *result = 1;  // each control paints its whole face
            return true;
        default:
            return false;
    }
}

// The result is borrowed, either from whoever set the font or from the system's stock, so callers
// must not delete it.
HFONT FontOf(HWND hwnd) {
    auto it = Module().controls.find(hwnd);
    if (it != Module().controls.end() && it->second->font) return it->second->font;
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// The message is sent, not posted: the parent's handler has run by the time this returns and may
// have destroyed the control, so a caller should check the window before touching its state again.
void Notify(HWND control, int code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    int id = GetDlgCtrlID(control);
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// Right and bottom are exclusive. An empty or inverted rectangle paints nothing, which lets
// callers pass computed strips without checking them first.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// The top and bottom strips span the full width and the sides fill only the space between them, so
// no corner is painted twice. For a height of 10 and a thickness of 1 the sides are 8 high; at
// twice the thickness they are empty and Fill drops them.
void Frame(HDC dc, const RECT& r, COLORREF colour, int t) {
    Fill(dc, {r.left, r.top, r.right, r.top + t}, colour);
    Fill(dc, {r.left, r.bottom - t, r.right, r.bottom}, colour);
    Fill(dc, {r.left, r.top + t, r.left + t, r.bottom - t}, colour);
    Fill(dc, {r.right - t, r.top + t, r.right, r.bottom - t}, colour);
}

// Only the font is put back afterwards; the transparent background mode and the text colour stay
// set on the device context.
void Text(HDC dc, HWND control, const std::u16string& text, RECT r, UINT format, COLORREF colour) {
    HGDIOBJ old = SelectObject(dc, FontOf(control));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SelectObject(dc, old);
}

std::vector<std::u16string> WrapLines(HDC dc, const std::u16string& text, int width) {
    auto fits = [&](const std::u16string& s) {
        SIZE size{};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return size.cx <= width;
    };
    // Lines break at line ends and between words; a word wider than the line breaks where it must.
    std::vector<std::u16string> lines;
    size_t start = 0;
    // The comparison includes the end of the text, so empty text gives one empty line and "a\n"
    // gives "a" followed by an empty line.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        std::u16string para = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        // Drops the carriage return of a CR LF pair, which would otherwise be measured and drawn.
        if (!para.empty() && para.back() == u'\r') para.pop_back();
        std::u16string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t next = para.find(u' ', i);
            std::u16string word = para.substr(i, next == std::u16string::npos ? std::u16string::npos : next - i);
            // Each space separates two words, so a double space yields an empty word and survives
            // inside a line. At the start of a line the empty word adds nothing, and leading
            // spaces disappear.
            std::u16string candidate = line.empty() ? word : line + u" " + word;
            if (fits(candidate)) {
                line = candidate;
            } else {
                if (!line.empty()) lines.push_back(line);
                line.clear();
                // Cuts the longest piece that fits from the front and repeats. A ten-letter word
                // with room for four becomes 4, 4 and 2 letters, and the last piece stays open so
                // that the next word can join it.
                while (!word.empty() && !fits(word)) {
                    size_t n = word.size() - 1;
                    while (n > 1 && !fits(word.substr(0, n))) --n;
                    lines.push_back(word.substr(0, n));
                    word = word.substr(n);
                }
                line = word;
            }
            if (next == std::u16string::npos) break;
            i = next + 1;
        }
        // Pushed even when empty, so that a blank line in the text keeps its height on the screen.
        lines.push_back(line);
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return lines;
}

void WrappedText(HDC dc, HWND control, const std::u16string& text, RECT r, UINT align, COLORREF colour) {
    HFONT font = FontOf(control);
    // The font has to be selected before WrapLines runs, because that measures with whatever font
    // the device context holds.
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<std::u16string> lines = WrapLines(dc, text, r.right - r.left);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    int height = LineHeight(font);
    RECT line = r;
    for (const std::u16string& l : lines) {
        if (line.top >= r.bottom) break;
        // The last line may be cut short: with 30 pixels and a line height of 12, lines start at
        // 0, 12 and 24, and the third gets a rectangle only 6 high.
        line.bottom = std::min<LONG>(r.bottom, line.top + height);
        // The lines are already broken, so DrawTextW must not break them again; DT_NOPREFIX keeps
        // an ampersand as a character instead of an underline mark.
        DrawTextW(dc, l.c_str(), static_cast<int>(l.size()), &line, align | DT_SINGLELINE | DT_NOPREFIX);
        line.top += height;
    }
    SelectObject(dc, old);
}

void Arrow(HDC dc, const RECT& r, bool down, COLORREF colour) {
    // Rows of a triangle, each one pixel narrower at each side than the last.
    int width = std::min(r.right - r.left - Scaled(4), Scaled(9));
    // An odd width lets the triangle end in a single pixel. In a box 20 wide at 96 dpi the width
    // is min(16, 9) = 9, which gives five rows of 9, 7, 5, 3 and 1 pixels.
    width -= (width % 2 == 0) ? 1 : 0;
    if (width < 1) return;
    int rows = (width + 1) / 2;
    int left = r.left + (r.right - r.left - width) / 2;
    int top = r.top + (r.bottom - r.top - rows) / 2;
    for (int i = 0; i < rows; ++i) {
        // The widest row is painted first, at the top for a downward arrow and at the bottom for
        // an upward one.
        int row = down ? top + i : top + rows - 1 - i;
        Fill(dc, {left + i, row, left + width - i, row + 1}, colour);
    }
}

// The point (x, y) is the top left corner of the disc's bounding square, not its centre.
void Disc(HDC dc, int x, int y, int d, COLORREF colour) {
    // Scan lines of a circle through pixel centres: crisp at every size.
    double radius = d / 2.0;
    for (int row = 0; row < d; ++row) {
        // The half pixel measures from the middle of the row. For d = 4 the first row has dy =
        // -1.5 and half = 1.32, so it runs from 1 to 3; the four rows are 2, 4, 4 and 2 pixels
        // wide.
        double dy = row + 0.5 - radius;
        double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        int from = static_cast<int>(std::lround(radius - half)), to = static_cast<int>(std::lround(radius + half));
        if (to > from) Fill(dc, {x + from, y + row, x + to, y + row + 1}, colour);
    }
}

// Measures in a temporary memory context, so no window is needed. The height is ascent plus
// descent, without the external leading.
int LineHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight;
}

// Reads the title held by the window manager without sending WM_GETTEXT, so a window procedure
// that answers that message itself is not asked. An unknown window gives an empty string.
std::u16string WindowText(HWND hwnd) {
    Window* w = WM().Get(hwnd);
    return w ? w->title : std::u16string();
}

DialogUnits BaseUnitsOf(HFONT font) {
    // The average width of the 52 letters, rounded, and the font's height,
    // as the dialog manager of Windows measures a dialog's font. They are
    // measured on the font as it is at 96 dpi and scaled to the screen, so
    // that a dialog keeps its proportions at every density. Where the scale
    // leaves a fraction (144 dpi) it is dropped: a dialog drawn to fill the
    // screen at 96 dpi must not grow past it.
    int dpi = Dev().config.dpi;
    LOGFONTW lf{};
    GetObjectW(font, sizeof(lf), &lf);
    // Undoes the scaling done when the dialog font was made. Eight points at 192 dpi is -21, and
    // -21 * 96 / 192 = -10.5 rounds to -11, the height the same font has at 96 dpi.
    lf.lfHeight = MulDivRound(lf.lfHeight, 96, dpi);
    HFONT plain = CreateFontIndirectW(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, plain);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    GetTextExtentPoint32W(dc, kLetters, 52, &size);
    // The temporary font must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(plain);
    // Dividing by 26 gives twice the average width, so adding 1 and halving rounds it: 286 pixels
    // give 11, then 6. Multiplying by the dpi before dividing by 96 keeps the precision until the
    // end: a width of 5 at 144 dpi is 720 / 96 = 7.
    return {(size.cx / 26 + 1) / 2 * dpi / 96, tm.tmHeight * dpi / 96};
}

// --- control messages a control does not handle ------------------------------------------

namespace {

struct MessageName {
    UINT message;
    const char* name;
};

// The standard controls' messages by number, as the platform's headers name them.
constexpr MessageName kControlMessages[] = {
    {0x00B0, "EM_GETSEL"},
    {0x00B1, "EM_SETSEL"},
    {0x00B2, "EM_GETRECT"},
    {0x00B3, "EM_SETRECT"},
    {0x00B4, "EM_SETRECTNP"},
    {0x00B5, "EM_SCROLL"},
    {0x00B6, "EM_LINESCROLL"},
    {0x00B7, "EM_SCROLLCARET"},
    {0x00B8, "EM_GETMODIFY"},
    {0x00B9, "EM_SETMODIFY"},
    {0x00BA, "EM_GETLINECOUNT"},
    {0x00BB, "EM_LINEINDEX"},
    {0x00BC, "EM_SETHANDLE"},
    {0x00BD, "EM_GETHANDLE"},
    {0x00BE, "EM_GETTHUMB"},
    {0x00C1, "EM_LINELENGTH"},
    {0x00C2, "EM_REPLACESEL"},
    {0x00C4, "EM_GETLINE"},
    {0x00C5, "EM_LIMITTEXT"},
    {0x00C6, "EM_CANUNDO"},
    {0x00C7, "EM_UNDO"},
    {0x00C8, "EM_FMTLINES"},
    {0x00C9, "EM_LINEFROMCHAR"},
    {0x00CB, "EM_SETTABSTOPS"},
    {0x00CC, "EM_SETPASSWORDCHAR"},
    {0x00CD, "EM_EMPTYUNDOBUFFER"},
    {0x00CE, "EM_GETFIRSTVISIBLELINE"},
    {0x00CF, "EM_SETREADONLY"},
    {0x00D0, "EM_SETWORDBREAKPROC"},
    {0x00D1, "EM_GETWORDBREAKPROC"},
    {0x00D2, "EM_GETPASSWORDCHAR"},
    {0x00D3, "EM_SETMARGINS"},
    {0x00D4, "EM_GETMARGINS"},
    {0x00D5, "EM_GETLIMITTEXT"},
    {0x00D6, "EM_POSFROMCHAR"},
    {0x00D7, "EM_CHARFROMPOS"},
    {0x00D8, "EM_SETIMESTATUS"},
    {0x00D9, "EM_GETIMESTATUS"},
    {0x00DA, "EM_ENABLEFEATURE"},
    {0x00F0, "BM_GETCHECK"},
    {0x00F1, "BM_SETCHECK"},
    {0x00F2, "BM_GETSTATE"},
    {0x00F3, "BM_SETSTATE"},
    {0x00F4, "BM_SETSTYLE"},
    {0x00F5, "BM_CLICK"},
    {0x00F6, "BM_GETIMAGE"},
    {0x00F7, "BM_SETIMAGE"},
    {0x00F8, "BM_SETDONTCLICK"},
    {0x0140, "CB_GETEDITSEL"},
    {0x0141, "CB_LIMITTEXT"},
    {0x0142, "CB_SETEDITSEL"},
    {0x0143, "CB_ADDSTRING"},
    {0x0144, "CB_DELETESTRING"},
    {0x0145, "CB_DIR"},
    {0x0146, "CB_GETCOUNT"},
    {0x0147, "CB_GETCURSEL"},
    {0x0148, "CB_GETLBTEXT"},
    {0x0149, "CB_GETLBTEXTLEN"},
    {0x014A, "CB_INSERTSTRING"},
    {0x014B, "CB_RESETCONTENT"},
    {0x014C, "CB_FINDSTRING"},
    {0x014D, "CB_SELECTSTRING"},
    {0x014E, "CB_SETCURSEL"},
    {0x014F, "CB_SHOWDROPDOWN"},
    {0x0150, "CB_GETITEMDATA"},
    {0x0151, "CB_SETITEMDATA"},
    {0x0152, "CB_GETDROPPEDCONTROLRECT"},
    {0x0153, "CB_SETITEMHEIGHT"},
    {0x0154, "CB_GETITEMHEIGHT"},
    {0x0155, "CB_SETEXTENDEDUI"},
    {0x0156, "CB_GETEXTENDEDUI"},
    {0x0157, "CB_GETDROPPEDSTATE"},
    {0x0158, "CB_FINDSTRINGEXACT"},
    {0x0159, "CB_SETLOCALE"},
    {0x015A, "CB_GETLOCALE"},
    {0x015B, "CB_GETTOPINDEX"},
    {0x015C, "CB_SETTOPINDEX"},
    {0x015D, "CB_GETHORIZONTALEXTENT"},
    {0x015E, "CB_SETHORIZONTALEXTENT"},
    {0x015F, "CB_GETDROPPEDWIDTH"},
    {0x0160, "CB_SETDROPPEDWIDTH"},
    {0x0161, "CB_INITSTORAGE"},
    {0x0163, "CB_MULTIPLEADDSTRING"},
    {0x0164, "CB_GETCOMBOBOXINFO"},
    {0x0170, "STM_SETICON"},
    {0x0171, "STM_GETICON"},
    {0x0172, "STM_SETIMAGE"},
    {0x0173, "STM_GETIMAGE"},
    {0x0180, "LB_ADDSTRING"},
    {0x0181, "LB_INSERTSTRING"},
    {0x0182, "LB_DELETESTRING"},
    {0x0183, "LB_SELITEMRANGEEX"},
    {0x0184, "LB_RESETCONTENT"},
    {0x0185, "LB_SETSEL"},
    {0x0186, "LB_SETCURSEL"},
    {0x0187, "LB_GETSEL"},
    {0x0188, "LB_GETCURSEL"},
    {0x0189, "LB_GETTEXT"},
    {0x018A, "LB_GETTEXTLEN"},
    {0x018B, "LB_GETCOUNT"},
    {0x018C, "LB_SELECTSTRING"},
    {0x018D, "LB_DIR"},
    {0x018E, "LB_GETTOPINDEX"},
    {0x018F, "LB_FINDSTRING"},
    {0x0190, "LB_GETSELCOUNT"},
    {0x0191, "LB_GETSELITEMS"},
    {0x0192, "LB_SETTABSTOPS"},
    {0x0193, "LB_GETHORIZONTALEXTENT"},
    {0x0194, "LB_SETHORIZONTALEXTENT"},
    {0x0195, "LB_SETCOLUMNWIDTH"},
    {0x0196, "LB_ADDFILE"},
    {0x0197, "LB_SETTOPINDEX"},
    {0x0198, "LB_GETITEMRECT"},
    {0x0199, "LB_GETITEMDATA"},
    {0x019A, "LB_SETITEMDATA"},
    {0x019B, "LB_SELITEMRANGE"},
    {0x019C, "LB_SETANCHORINDEX"},
    {0x019D, "LB_GETANCHORINDEX"},
    {0x019E, "LB_SETCARETINDEX"},
    {0x019F, "LB_GETCARETINDEX"},
    {0x01A0, "LB_SETITEMHEIGHT"},
    {0x01A1, "LB_GETITEMHEIGHT"},
    {0x01A2, "LB_FINDSTRINGEXACT"},
    {0x01A5, "LB_SETLOCALE"},
    {0x01A6, "LB_GETLOCALE"},
    {0x01A7, "LB_SETCOUNT"},
    {0x01A8, "LB_INITSTORAGE"},
    {0x01A9, "LB_ITEMFROMPOINT"},
    {0x01B1, "LB_MULTIPLEADDSTRING"},
    {0x01B2, "LB_GETLISTBOXINFO"},
};

// The messages of the common controls, the property sheet and the dialog
// manager, numbered from WM_USER and so named only by the window that gets them.
constexpr MessageName kUpDownMessages[] = {
    {WM_USER + 101, "UDM_SETRANGE"},
    {WM_USER + 102, "UDM_GETRANGE"},
    {WM_USER + 103, "UDM_SETPOS"},
    {WM_USER + 104, "UDM_GETPOS"},
    {WM_USER + 105, "UDM_SETBUDDY"},
    {WM_USER + 106, "UDM_GETBUDDY"},
    {WM_USER + 107, "UDM_SETACCEL"},
    {WM_USER + 108, "UDM_GETACCEL"},
    {WM_USER + 109, "UDM_SETBASE"},
    {WM_USER + 110, "UDM_GETBASE"},
    {WM_USER + 111, "UDM_SETRANGE32"},
    {WM_USER + 112, "UDM_GETRANGE32"},
    {WM_USER + 113, "UDM_SETPOS32"},
    {WM_USER + 114, "UDM_GETPOS32"},
};
// These numbers overlap those of the up-down control, so the tables cannot be merged: WM_USER +
// 103 is UDM_SETPOS for one and PSM_ADDPAGE for the other.
constexpr MessageName kSheetMessages[] = {
    {WM_USER + 101, "PSM_SETCURSEL"},
    {WM_USER + 102, "PSM_REMOVEPAGE"},
    {WM_USER + 103, "PSM_ADDPAGE"},
    {WM_USER + 104, "PSM_CHANGED"},
    {WM_USER + 105, "PSM_RESTARTWINDOWS"},
    {WM_USER + 106, "PSM_REBOOTSYSTEM"},
    {WM_USER + 107, "PSM_CANCELTOCLOSE"},
    {WM_USER + 108, "PSM_QUERYSIBLINGS"},
    {WM_USER + 109, "PSM_UNCHANGED"},
    {WM_USER + 110, "PSM_APPLY"},
    {WM_USER + 111, "PSM_SETTITLEA"},
    {WM_USER + 112, "PSM_SETWIZBUTTONS"},
    {WM_USER + 113, "PSM_PRESSBUTTON"},
    {WM_USER + 114, "PSM_SETCURSELID"},
    {WM_USER + 115, "PSM_SETFINISHTEXTA"},
    {WM_USER + 116, "PSM_GETTABCONTROL"},
    {WM_USER + 117, "PSM_ISDIALOGMESSAGE"},
    {WM_USER + 118, "PSM_GETCURRENTPAGEHWND"},
    {WM_USER + 119, "PSM_INSERTPAGE"},
    {WM_USER + 120, "PSM_SETTITLEW"},
    {WM_USER + 121, "PSM_SETFINISHTEXTW"},
    {WM_USER + 125, "PSM_SETHEADERTITLEA"},
    {WM_USER + 126, "PSM_SETHEADERTITLEW"},
    {WM_USER + 127, "PSM_SETHEADERSUBTITLEA"},
    {WM_USER + 128, "PSM_SETHEADERSUBTITLEW"},
    {WM_USER + 129, "PSM_HWNDTOINDEX"},
    {WM_USER + 130, "PSM_INDEXTOHWND"},
    {WM_USER + 131, "PSM_PAGETOINDEX"},
    {WM_USER + 132, "PSM_INDEXTOPAGE"},
    {WM_USER + 133, "PSM_IDTOINDEX"},
    {WM_USER + 134, "PSM_INDEXTOID"},
    {WM_USER + 135, "PSM_GETRESULT"},
    {WM_USER + 136, "PSM_RECALCPAGESIZES"},
};
// DefaultDialogMessage answers the first two itself, so of these only DM_REPOSITION gets from
// there to the refusal.
constexpr MessageName kDialogMessages[] = {
    {WM_USER + 0, "DM_GETDEFID"},
    {WM_USER + 1, "DM_SETDEFID"},
    {WM_USER + 2, "DM_REPOSITION"},
};

// A linear search; null means that the number is not in the table, which the two callers treat
// differently.
template <size_t N>
const char* Find(const MessageName (&table)[N], UINT message) {
    for (const MessageName& m : table)
        if (m.message == message) return m.name;
    return nullptr;
}

// Being noreturn, it lets callers go straight on to the next case without a return after a match.
[[noreturn]] void Refuse(const char* name) { Unsupported(name); }

}  // namespace

// Meant for the end of a control's message handling. Outside the ranges it returns, and the caller
// goes on with its default handling; inside them it does not return.
void RefuseControlMessage(UINT msg) {
    // LB_ 0x0180-0x01C0, CB_ 0x0140-0x0165, EM_ 0x00B0-0x00DA, BM_ 0x00F0-0x00F8, STM_ 0x0170-0x0173.
    bool ranged = (msg >= 0x00B0 && msg <= 0x00DA) || (msg >= 0x00F0 && msg <= 0x00F8) ||
                  (msg >= 0x0140 && msg <= 0x0165) || (msg >= 0x0170 && msg <= 0x0173) ||
                  (msg >= 0x0180 && msg <= 0x01C0);
    if (!ranged) return;
    const char* name = Find(kControlMessages, msg);
    if (name) Refuse(name);
    char text[48];
    // Reached by numbers that lie in a range but have no name in the table: 0x00BF is reported as
    // "control message 0x00BF".
    std::snprintf(text, sizeof text, "control message 0x%04X", msg);
    Refuse(text);
}

// Unlike RefuseControlMessage, it lets a number without a name pass, because programs also number
// their own private messages from WM_USER up.
void RefuseFamilyMessage(ControlFamily family, UINT msg) {
    if (msg < WM_USER) return;
    const char* name = nullptr;
    // There is no default case: a family added to the enum needs its own table here, or its
    // messages pass unnamed.
    switch (family) {
        case ControlFamily::UpDown: name = Find(kUpDownMessages, msg); break;
        case ControlFamily::Sheet: name = Find(kSheetMessages, msg); break;
        case ControlFamily::Dialog: name = Find(kDialogMessages, msg); break;
    }
    if (name) Refuse(name);
}

// In screen pixels, with right and bottom exclusive. Without a shell or a taskbar window the area
// is the whole screen; a taskbar whose bottom is at 26 on a 240 by 320 screen gives {0, 26, 240,
// 320}.
RECT WorkArea() {
    DeviceState& d = Dev();
    int top = 0;
    if (d.shell)
        if (Window* taskbar = WM().Get(d.shell->taskbar)) top = std::max<int>(0, taskbar->rect.bottom);
    return {0, top, d.screenWidth, d.screenHeight};
}

}  // namespace sim::ctl

namespace sim::ctl {

LRESULT CALLBACK ButtonWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticWindowProc(HWND, UINT, WPARAM, LPARAM);

void RegisterListClasses();

// Runs before each dialog is made from a template, so repeated calls have to be harmless.
void RegisterStandardClasses() {
    WindowManager& wm = WM();
    RegisterDialogClass();
    RegisterListClasses();
    struct Entry {
        const char16_t* name;
        WNDPROC proc;
    } const entries[] = {{u"BUTTON", ButtonWindowProc}, {u"EDIT", EditWindowProc}, {u"STATIC", StaticWindowProc}};
    // A name that is already registered is left as it is. CS_DBLCLKS makes the windows of these
    // classes receive double-click messages.
    for (const Entry& e : entries)
        if (!wm.FindClass(e.name, nullptr)) wm.RegisterSystemClass(e.name, e.proc, CS_DBLCLKS);
}

}  // namespace sim::ctl

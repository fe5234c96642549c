// The colour chooser: a palette of basic colours and the caller's 16
// custom colours, a sample of the chosen one, ok and cancel; full screen
// as the Pocket PC's dialogs are, with its ok in the taskbar and an empty
// menu bar of its own. Its extended
// part (shown with CC_FULLOPEN, or by "Define Custom Colors >>" unless
// CC_PREVENTFULLOPEN) has the colour's red, green and blue numbers and
// "Add to Custom Colors", which puts the colour into the chosen custom box
// and the caller's array at once, as the platform's chooser does:
// techshelps.github.io/Win32Api%20Documentation/html/mieesm.htm
// ("Basic and Extended Color Dialog Boxes").
#include <algorithm>
#include <array>

#include "ctl/common_dialogs.h"
#include "ppc/commdlg.h"
#include "ppc/kernel.h"

namespace sim::ctl {

namespace {

// The size programs built for the device give (32-bit pointers).
constexpr DWORD kDeviceChooseColorSize = 36;

// Control ids of the platform's chooser, so that a hook finds them.
constexpr int kRed = 706, kGreen = 707, kBlue = 708, kAdd = 712, kMix = 719;
constexpr int kLabel = -1;
constexpr DWORD kKnownFlags = CC_RGBINIT | CC_FULLOPEN | CC_PREVENTFULLOPEN | CC_SHOWHELP | CC_ENABLEHOOK |
                              CC_ENABLETEMPLATE | CC_ENABLETEMPLATEHANDLE | CC_SOLIDCOLOR | CC_ANYCOLOR;

// The basic colours, eight to a row, as the desktop's chooser offers them.
constexpr std::array<COLORREF, 48> kBasic = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),   RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),   RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),     RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128), RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

struct Chooser {
    CHOOSECOLORW* cc = nullptr;
    size_t record = 0;
    COLORREF current = 0;
    std::vector<RECT> swatches;  // 48 basic, then 16 custom
    std::vector<COLORREF> colours;
    RECT sample{};
    RECT basicLabel{}, customLabel{};
    bool full = false;      // the extended part is shown
    size_t slot = 0;        // the custom box the next added colour goes into
    bool updating = false;  // the numbers are being written, not typed
    std::vector<HWND> extended;  // the extended part's controls
};

Chooser* ChooserOf(HWND hwnd) { return reinterpret_cast<Chooser*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

int TextWidth(HDC dc, const char16_t* text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    return size.cx;
}

// Full screen below the taskbar, above a menu bar of its own. In portrait
// the boxes of colours stand above the colour's sample, numbers and
// buttons; where the screen is too low for that (landscape) the boxes take
// the left and the rest the right.
void Layout(HWND hwnd, Chooser& c) {
    RECT r;
    GetClientRect(hwnd, &r);
    int gap = Scaled(3), margin = Scaled(6);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    int line = LineHeight(font);
    int bh = std::max(Scaled(22), line + Scaled(8));
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    const struct {
        const char16_t* label;
        int id;
    } numbers[] = {{u"Red:", kRed}, {u"Green:", kGreen}, {u"Blue:", kBlue}};
    int labelW[3], labels = 0, widestLabel = 0;
    for (int i = 0; i < 3; ++i) {
        labelW[i] = TextWidth(dc, numbers[i].label);
        labels += labelW[i] + gap;
        widestLabel = std::max(widestLabel, labelW[i]);
    }
    int bw = std::max(Scaled(44), std::max(TextWidth(dc, u"OK"), TextWidth(dc, u"Cancel")) + Scaled(12));
    int addW = TextWidth(dc, u"Add to Custom Colors") + Scaled(12);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);

    int width = r.right - 2 * margin;
    // One column: the labels and boxes, then the sample row, then "Add" with ok and cancel (or "Add" alone above them).
    bool addAlone = addW + 2 * bw + 2 * gap > width;
    int rowsBelow = addAlone ? 3 : 2;
    int fixed = 2 * margin + 2 * (line + gap) + 2 * gap + rowsBelow * (bh + gap);
    int size = std::min({(r.bottom - fixed) / 8 - gap, (width - 7 * gap) / 8, Scaled(21)});
    bool twoColumns = size < Scaled(14);
    int gridTop = margin, gridLeft = margin;
    if (twoColumns) {
        int room = r.bottom - 2 * margin - 2 * (line + gap) - gap;
        size = std::min({room / 8 - gap, Scaled(21), (width / 2 - 7 * gap) / 8});
    }
    int gridW = 8 * size + 7 * gap;

    int y = gridTop;
    c.basicLabel = {gridLeft, y, gridLeft + gridW, y + line};
    y += line + gap;
    c.swatches.clear();
    c.colours.clear();
    for (int i = 0; i < 48; ++i) {
        int x = gridLeft + (i % 8) * (size + gap), top = y + (i / 8) * (size + gap);
        c.swatches.push_back({x, top, x + size, top + size});
        c.colours.push_back(kBasic[static_cast<size_t>(i)]);
    }
    y += 6 * (size + gap) + gap;
    c.customLabel = {gridLeft, y, gridLeft + gridW, y + line};
    y += line + gap;
    for (int i = 0; i < 16; ++i) {
        int x = gridLeft + (i % 8) * (size + gap), top = y + (i / 8) * (size + gap);
        c.swatches.push_back({x, top, x + size, top + size});
        c.colours.push_back(c.cc->lpCustColors[i]);
    }
    y += 2 * (size + gap) + gap;

    HWND mix = nullptr;
    if (!twoColumns) {
        // The sample, and beside it the colour's numbers, each after its label, or the button that shows them.
        int sampleW = size + size / 2;
        c.sample = {margin, y, margin + sampleW, y + bh};
        int left = c.sample.right + 2 * gap;
        int field = std::max<int>(Scaled(24), (r.right - margin - left - labels - 2 * gap) / 3);
        int x = left;
        for (int i = 0; i < 3; ++i) {
            int top = y + (bh - line) / 2;  // level with the numbers' text
            c.extended.push_back(AddControl(hwnd, u"STATIC", numbers[i].label, SS_LEFT, {x, top, x + labelW[i], top + line}, kLabel));
            x += labelW[i] + gap;
            HWND edit = AddControl(hwnd, u"EDIT", u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER,
                                   {x, y, std::min<int>(x + field, r.right - margin), y + bh}, numbers[i].id);
            SendMessageW(edit, EM_LIMITTEXT, 3, 0);
            c.extended.push_back(edit);
            x += field + gap;
        }
        mix = AddControl(hwnd, u"BUTTON", u"Define Custom Colors >>", BS_PUSHBUTTON | WS_TABSTOP,
                         {left, y, r.right - margin, y + bh}, kMix);
        y += bh + gap;
        int addRight = addAlone ? r.right - margin : r.right - margin - 2 * bw - 2 * gap;
        c.extended.push_back(AddControl(hwnd, u"BUTTON", u"Add to Custom Colors", BS_PUSHBUTTON | WS_TABSTOP,
                                        {margin, y, addRight, y + bh}, kAdd));
        if (addAlone) y += bh + gap;
    } else {
        // The right-hand column: the sample, the numbers one under another
        // (or the button that shows them), "Add", then ok and cancel.
        int left = gridLeft + gridW + 2 * margin, right = r.right - margin;
        y = margin;
        c.sample = {left, y, right, y + bh};
        y += bh + gap;
        int mixTop = y;
        for (int i = 0; i < 3; ++i) {
            int top = y + (bh - line) / 2;
            c.extended.push_back(
                AddControl(hwnd, u"STATIC", numbers[i].label, SS_LEFT, {left, top, left + widestLabel, top + line}, kLabel));
            HWND edit = AddControl(hwnd, u"EDIT", u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER,
                                   {left + widestLabel + gap, y, right, y + bh}, numbers[i].id);
            SendMessageW(edit, EM_LIMITTEXT, 3, 0);
            c.extended.push_back(edit);
            y += bh + gap;
        }
        mix = AddControl(hwnd, u"BUTTON", u"Define Custom Colors >>", BS_PUSHBUTTON | WS_TABSTOP,
                         {left, mixTop, right, mixTop + bh}, kMix);
        c.extended.push_back(AddControl(hwnd, u"BUTTON", u"Add to Custom Colors", BS_PUSHBUTTON | WS_TABSTOP,
                                        {left, y, right, y + bh}, kAdd));
        y += bh + gap;
    }
    AddControl(hwnd, u"BUTTON", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP,
               {r.right - margin - 2 * bw - gap, y, r.right - margin - bw - gap, y + bh}, IDOK);
    AddControl(hwnd, u"BUTTON", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {r.right - margin - bw, y, r.right - margin, y + bh},
               IDCANCEL);
    if (c.cc->Flags & CC_PREVENTFULLOPEN) EnableWindow(mix, FALSE);
}

// The numbers show the current colour.
void ShowNumbers(HWND hwnd, Chooser& c) {
    c.updating = true;
    SetDlgItemInt(hwnd, kRed, GetRValue(c.current), FALSE);
    SetDlgItemInt(hwnd, kGreen, GetGValue(c.current), FALSE);
    SetDlgItemInt(hwnd, kBlue, GetBValue(c.current), FALSE);
    c.updating = false;
}

// Shows or hides the extended part; the button that opens it goes once it is open.
void ShowExtended(HWND hwnd, Chooser& c, bool full) {
    c.full = full;
    for (HWND h : c.extended) ShowWindow(h, full ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(hwnd, kMix), full ? SW_HIDE : SW_SHOW);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// A number typed into the extended part; above 255 it is taken, and shown, as 255.
void NumberTyped(HWND hwnd, Chooser& c, int id) {
    if (c.updating) return;
    BOOL ok = FALSE;
    UINT value = GetDlgItemInt(hwnd, id, &ok, FALSE);
    if (!ok) return;  // empty while the user retypes it
    if (value > 255) {
        value = 255;
        c.updating = true;
        SetDlgItemInt(hwnd, id, value, FALSE);
        c.updating = false;
    }
    BYTE r = GetRValue(c.current), g = GetGValue(c.current), b = GetBValue(c.current);
    (id == kRed ? r : id == kGreen ? g : b) = static_cast<BYTE>(value);
    c.current = RGB(r, g, b);
    InvalidateRect(hwnd, &c.sample, TRUE);
}

// "Add to Custom Colors": the colour goes into the chosen custom box and the
// caller's array, and the next box is chosen.
void AddCustom(HWND hwnd, Chooser& c) {
    c.cc->lpCustColors[c.slot] = c.current;
    c.colours[48 + c.slot] = c.current;
    c.slot = (c.slot + 1) % 16;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd, Chooser& c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kBlack);
    DrawTextW(dc, u"Basic colors:", -1, &c.basicLabel, DT_LEFT | DT_SINGLELINE);
    DrawTextW(dc, u"Custom colors:", -1, &c.customLabel, DT_LEFT | DT_SINGLELINE);
    int t = Scaled(1);
    bool marked = false;
    for (size_t i = 0; i < c.swatches.size(); ++i) {
        Fill(dc, c.swatches[i], c.colours[i]);
        bool chosen = !marked && c.colours[i] == c.current;
        marked = marked || chosen;
        // The custom box that "Add to Custom Colors" fills is framed too.
        bool slot = c.full && i == 48 + c.slot;
        Frame(dc, c.swatches[i], chosen || slot ? kBlack : kGrey, chosen ? 2 * t : t);
        if (chosen) {
            RECT inner = c.swatches[i];
            InflateRect(&inner, -2 * t, -2 * t);
            Frame(dc, inner, kWhite, t);
        }
    }
    Fill(dc, c.sample, c.current);
    Frame(dc, c.sample, kBlack, t);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

void Finish(HWND hwnd, Chooser& c, bool ok) {
    if (ok) c.cc->rgbResult = c.current;
    CommonDialogInfo& info = CommonDialogAt(c.record);
    info.answered = true;
    info.confirmed = ok;
    EndDialog(hwnd, ok ? IDOK : IDCANCEL);
}

INT_PTR CALLBACK ChooserProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Chooser* c = msg == WM_INITDIALOG ? reinterpret_cast<Chooser*>(lp) : ChooserOf(hwnd);
    if (!c) return FALSE;
    // A hook sees every message first; an answer other than 0 means it handled it.
    if ((c->cc->Flags & CC_ENABLEHOOK) && c->cc->lpfnHook && msg != WM_INITDIALOG &&
        c->cc->lpfnHook(hwnd, msg, wp, lp))
        return TRUE;
    switch (msg) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(c));
            CommonDialogAt(c->record).window = hwnd;
            FillScreen(hwnd);
            Layout(hwnd, *c);
            ShowNumbers(hwnd, *c);
            ShowExtended(hwnd, *c, (c->cc->Flags & CC_FULLOPEN) != 0);
            if ((c->cc->Flags & CC_ENABLEHOOK) && c->cc->lpfnHook)
                return static_cast<INT_PTR>(c->cc->lpfnHook(hwnd, msg, wp, reinterpret_cast<LPARAM>(c->cc)));
            return TRUE;
        }
        case WM_PAINT:
            Paint(hwnd, *c);
            return TRUE;
        case WM_LBUTTONDOWN: {
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            for (size_t i = 0; i < c->swatches.size(); ++i)
                if (PtInRect(&c->swatches[i], pt)) {
                    c->current = c->colours[i];
                    if (i >= 48) c->slot = i - 48;  // a custom box is also where the next colour goes
                    ShowNumbers(hwnd, *c);
                    InvalidateRect(hwnd, nullptr, TRUE);
                }
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                case IDCANCEL:
                    Finish(hwnd, *c, LOWORD(wp) == IDOK);
                    break;
                case kMix:
                    if (HIWORD(wp) == BN_CLICKED && !c->full) {
                        ShowExtended(hwnd, *c, true);
                        SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, kRed)), TRUE);
                    }
                    break;
                case kAdd:
                    if (HIWORD(wp) == BN_CLICKED && c->full) AddCustom(hwnd, *c);
                    break;
                case kRed:
                case kGreen:
                case kBlue:
                    if (HIWORD(wp) == EN_CHANGE) NumberTyped(hwnd, *c, LOWORD(wp));
                    break;
                default:
                    break;
            }
            return TRUE;
        case kAnswerMessage:
            c->current = static_cast<COLORREF>(wp);
            SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

}  // namespace sim::ctl

using namespace sim;
using namespace sim::ctl;

BOOL ChooseColorW(LPCHOOSECOLORW lpcc) {
    SetCommDlgError(0);
    if (!lpcc || (lpcc->lStructSize != sizeof(CHOOSECOLORW) && lpcc->lStructSize != kDeviceChooseColorSize)) {
        SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (!lpcc->lpCustColors || ((lpcc->Flags & CC_ENABLEHOOK) && !lpcc->lpfnHook)) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if (lpcc->Flags & (CC_ENABLETEMPLATE | CC_ENABLETEMPLATEHANDLE | CC_SHOWHELP))
        Unsupported("colour choosers with templates of their own or help");
    // Every colour of this screen is solid, so CC_SOLIDCOLOR asks nothing more.
    if (lpcc->Flags & ~kKnownFlags) Unsupported("ChooseColorW with flags it does not know");
    Chooser c;
    c.cc = lpcc;
    c.current = (lpcc->Flags & CC_RGBINIT) ? lpcc->rgbResult : RGB(0, 0, 0);
    c.record = RecordCommonDialog(CommonDialogInfo::Kind::Color, lpcc->hwndOwner, u"Color", lpcc->Flags);
    INT_PTR result = RunPixelDialog(lpcc->hwndOwner, u"Color", ChooserProc, reinterpret_cast<LPARAM>(&c), WS_EX_CAPTIONOKBTN);
    if (result == -1) SetCommDlgError(CDERR_DIALOGFAILURE);
    CommonDialogAt(c.record).answered = true;
    return result == IDOK;
}

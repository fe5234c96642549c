// The input panel: the shell's on-screen keyboard, docked along the bottom
// of the screen just above the menu bar, and the calls programs use to show
// it, ask about it and follow it.
//
// Its taps type into the focused window of the program in front as key
// strokes with their characters, as the platform's own panel does through
// the keyboard driver. It never takes the activation or the focus.
//
// Showing or hiding it tells every top-level window with WM_SETTINGCHANGE,
// wParam SPI_SETSIPINFO: "When the user changes the input panel state, the
// operating system sends a WM_SETTINGCHANGE message to all active
// applications. This message has SPI_SETSIPINFO in its wParam parameter."
// (How to: Access and Modify the Input Panel State, Windows Mobile). On
// Windows CE 2.10 and later its lParam "is not used" (WM_SETTINGCHANGE,
// Windows CE 5.0): it is 0 here.
#include <algorithm>
#include <iterator>

#include "kernel/device_state.h"
#include "ppc/gdi.h"
#include "ppc/kernel.h"
#include "ppc/sip.h"
#include "shell/shell.h"
#include "wm/window_manager.h"

namespace sim {

namespace {

constexpr const char16_t* kPanelClass = u"SipWndClass";
constexpr const char16_t* kMenuBarClass = u"menu_worker";
// Posted to the panel by SHSipPreference(SIP_DOWN): lower it after a moment.
constexpr UINT kLowerLaterMessage = WM_APP + 0x310;
constexpr UINT_PTR kLowerTimer = 1;
// SIP_DOWN lowers the panel "only after the timer message is received", so
// that a control asking for it up at once keeps it from flickering
// (SHSipPreference); the delay is not documented.
constexpr UINT kLowerDelayMs = 100;

// The size programs built for the device give SHACTIVATEINFO (32-bit handles).
constexpr DWORD kDeviceActivateInfoSize = 12;

ShellState& Shell() { return *Dev().shell; }

// The menu bar's height (as SHCreateMenuBar makes it) and the panel's.
int MenuBarHeight() { return Scaled(26); }
int PanelHeight() { return Scaled(80); }

RECT PanelRect() {
    DeviceState& d = Dev();
    int bottom = d.screenHeight - MenuBarHeight();
    return {0, bottom - PanelHeight(), d.screenWidth, bottom};
}

// The screen below the taskbar that the panel leaves free; with the panel
// down, the screen down to the menu bar.
RECT VisibleDesktop(bool on) {
    DeviceState& d = Dev();
    return {0, TaskbarHeight(d.config.dpi), d.screenWidth, on ? PanelRect().top : d.screenHeight - MenuBarHeight()};
}

// --- the keys ------------------------------------------------------------------------

enum class KeyKind { Char, Shift, Back, Return, Space, Page };

struct PanelKey {
    KeyKind kind;
    char16_t c;          // Char: the character (lower case on the letters page)
    int width;           // in twentieths of the panel's width
    const char16_t* label;  // for the keys that are not characters
};

constexpr int kRows = 4;
constexpr int kColumns = 20;

constexpr PanelKey C(char16_t c) { return {KeyKind::Char, c, 2, nullptr}; }

// Two pages of four rows, each row twenty units wide.
constexpr PanelKey kLetters[kRows][11] = {
    {C(u'q'), C(u'w'), C(u'e'), C(u'r'), C(u't'), C(u'y'), C(u'u'), C(u'i'), C(u'o'), C(u'p')},
    {C(u'a'), C(u's'), C(u'd'), C(u'f'), C(u'g'), C(u'h'), C(u'j'), C(u'k'), C(u'l'), {KeyKind::Back, 0, 2, u"\u2190"}},
    {{KeyKind::Shift, 0, 3, u"Shift"}, C(u'z'), C(u'x'), C(u'c'), C(u'v'), C(u'b'), C(u'n'), C(u'm'),
     {KeyKind::Return, 0, 3, u"Enter"}},
    {{KeyKind::Page, 0, 3, u"123"}, C(u','), {KeyKind::Space, u' ', 8, u""}, C(u'.'), C(u'-'), {KeyKind::Char, u'\'', 3, nullptr}},
};
constexpr PanelKey kSymbols[kRows][11] = {
    {C(u'1'), C(u'2'), C(u'3'), C(u'4'), C(u'5'), C(u'6'), C(u'7'), C(u'8'), C(u'9'), C(u'0')},
    {C(u'!'), C(u'@'), C(u'#'), C(u'$'), C(u'%'), C(u'&'), C(u'*'), C(u'('), C(u')'), {KeyKind::Back, 0, 2, u"\u2190"}},
    {C(u'+'), C(u'='), C(u'/'), C(u'\\'), C(u':'), C(u';'), C(u'"'), C(u'?'), C(u'_'), {KeyKind::Return, 0, 2, u"\u21B5"}},
    {{KeyKind::Page, 0, 3, u"abc"}, C(u'<'), {KeyKind::Space, u' ', 7, u""}, C(u'>'), C(u'['), C(u']'), {KeyKind::Char, u'~', 2, nullptr}},
};

// The keys of the page shown, each with its rectangle (panel client coordinates).
struct PlacedKey {
    const PanelKey* key;
    RECT rect;
};

std::vector<PlacedKey> PlacedKeys() {
    const auto& page = Shell().panelSymbols ? kSymbols : kLetters;
    RECT panel = PanelRect();
    int width = panel.right - panel.left, height = panel.bottom - panel.top;
    std::vector<PlacedKey> keys;
    for (int row = 0; row < kRows; ++row) {
        int column = 0;
        for (const PanelKey& k : page[row]) {
            if (!k.width) break;
            RECT r{column * width / kColumns, row * height / kRows, (column + k.width) * width / kColumns,
                   (row + 1) * height / kRows};
            keys.push_back({&k, r});
            column += k.width;
        }
    }
    return keys;
}

int KeyAt(POINT pt) {
    std::vector<PlacedKey> keys = PlacedKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (PtInRect(&keys[i].rect, pt)) return static_cast<int>(i);
    return -1;
}

char16_t Shifted(char16_t c, bool shift) { return shift && c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// A key and its characters, down and up, for the program in front.
void Stroke(BYTE vk, char16_t c) {
    std::u16string chars(1, c);
    WindowManager& wm = WM();
    wm.KeyStroke(vk, 0, 0, &chars);
    wm.KeyStroke(vk, 0, KEYEVENTF_KEYUP);
}

void Press(const PanelKey& k) {
    ShellState& s = Shell();
    switch (k.kind) {
        case KeyKind::Char:
            WM().TypeCharacter(Shifted(k.c, s.panelShift));
            s.panelShift = false;  // Shift holds for one character
            break;
        case KeyKind::Space:
            Stroke(VK_SPACE, u' ');
            break;
        case KeyKind::Back:
            Stroke(VK_BACK, u'\b');
            break;
        case KeyKind::Return:
            Stroke(VK_RETURN, u'\r');
            break;
        case KeyKind::Shift:
            s.panelShift = !s.panelShift;
            break;
        case KeyKind::Page:
            s.panelSymbols = !s.panelSymbols;
            s.panelShift = false;
            break;
    }
}

// --- drawing ---------------------------------------------------------------------------

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void FrameColour(HDC dc, const RECT& r, COLORREF colour) {
    int t = Scaled(1);
    FillColour(dc, {r.left, r.top, r.right, r.top + t}, colour);
    FillColour(dc, {r.left, r.bottom - t, r.right, r.bottom}, colour);
    FillColour(dc, {r.left, r.top, r.left + t, r.bottom}, colour);
    FillColour(dc, {r.right - t, r.top, r.right, r.bottom}, colour);
}

// Plain keys: white faces with a grey frame on a light grey panel; the key
// under the pen, and Shift while it holds, drawn dark.
void PaintPanel(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillColour(dc, client, RGB(210, 210, 210));
    ShellState& s = Shell();
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    std::vector<PlacedKey> keys = PlacedKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        const PanelKey& k = *keys[i].key;
        RECT face = keys[i].rect;
        InflateRect(&face, -Scaled(1), -Scaled(1));
        bool dark = static_cast<int>(i) == s.panelPressed || (k.kind == KeyKind::Shift && s.panelShift);
        FillColour(dc, face, dark ? RGB(64, 64, 64) : RGB(255, 255, 255));
        FrameColour(dc, face, RGB(128, 128, 128));
        SetTextColor(dc, dark ? RGB(255, 255, 255) : RGB(0, 0, 0));
        char16_t text[2] = {Shifted(k.c, s.panelShift), 0};
        const char16_t* label = k.label ? k.label : text;
        DrawTextW(dc, label, -1, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// --- showing and hiding -------------------------------------------------------------------

// Places the panel, shows or hides it and tells the top-level windows.
void SetPanel(bool on) {
    ShellState& s = Shell();
    WindowManager& wm = WM();
    Window* panel = wm.Get(s.inputPanel);
    s.lowerPending = false;
    if (s.panelOn == on) return;
    s.panelOn = on;
    s.panelPressed = -1;
    RECT r = PanelRect();
    if (panel)
        wm.SetPos(panel, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                  SWP_NOACTIVATE | (on ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    else if (on)  // made on the shell's thread the first time it shows
        wm.Post(wm.Get(s.desktop), kMakeInputPanelMessage, 0, 0);
    // The list as it is now: a window made or destroyed meanwhile changes it.
    std::vector<HWND> tops;
    for (Window* w : wm.TopLevel())
        if (w != panel && !w->destroyed) tops.push_back(w->handle);
    for (HWND h : tops)
        if (Window* w = wm.Get(h)) wm.SendNotify(w, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ShellState& s = Shell();
    switch (msg) {
        case WM_PAINT:
            PaintPanel(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            s.panelPressed = KeyAt({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            // A key acts when the pen leaves the screen over it.
            int pressed = s.panelPressed;
            s.panelPressed = -1;
            ReleaseCapture();
            if (pressed >= 0 && pressed == KeyAt({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}))
                Press(*PlacedKeys()[static_cast<size_t>(pressed)].key);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case kLowerLaterMessage:
            s.lowerPending = true;
            SetTimer(hwnd, kLowerTimer, kLowerDelayMs, nullptr);
            return 0;
        case WM_TIMER:
            KillTimer(hwnd, kLowerTimer);
            if (s.lowerPending) SetPanel(false);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

bool PanelReady() { return Dev().shell && WM().Get(Dev().shell->desktop); }

Window* MenuBarOf(Window* w) {
    for (Window* top : WM().TopLevel())
        if (top->owner == w && !top->destroyed && (top->style & WS_VISIBLE) && top->cls->name == kMenuBarClass)
            return top;
    return nullptr;
}

bool ValidActivateInfo(const SHACTIVATEINFO* psai) {
    return psai && (psai->cbSize == sizeof(SHACTIVATEINFO) || psai->cbSize == kDeviceActivateInfoSize);
}

}  // namespace

void CreateInputPanel(HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = instance;
    wc.lpszClassName = kPanelClass;
    RegisterClassW(&wc);
    RECT r = PanelRect();
    // A tool window that never takes the activation: the focus stays in the
    // program it types into.
    ShellState& s = *Dev().shell;
    s.inputPanel = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kPanelClass, u"Input Panel",
                                   WS_POPUP | (s.panelOn ? WS_VISIBLE : 0), r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, nullptr, nullptr, instance, nullptr);
}

void PlaceInputPanel() {
    ShellState& s = Shell();
    if (!s.panelOn) return;
    RECT r = PanelRect();
    MoveWindow(s.inputPanel, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace sim

using namespace sim;

BOOL SipShowIM(DWORD dwFlag) {
    if ((dwFlag != SIPF_ON && dwFlag != SIPF_OFF) || !PanelReady()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetPanel(dwFlag == SIPF_ON);
    return TRUE;
}

BOOL SipGetInfo(SIPINFO* pSipInfo) {
    if (!pSipInfo || pSipInfo->cbSize != sizeof(SIPINFO) || !PanelReady()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // "If no IM data is available, a request to retrieve IM data causes
    // SipGetInfo to fail" (SipGetInfo): the panel's keyboard has none.
    if (pSipInfo->dwImDataSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool on = Dev().shell->panelOn;
    pSipInfo->fdwFlags = SIPF_DOCKED | (on ? SIPF_ON : SIPF_OFF);
    pSipInfo->rcVisibleDesktop = VisibleDesktop(on);
    pSipInfo->rcSipRect = PanelRect();
    pSipInfo->pvImData = nullptr;
    return TRUE;
}

BOOL SHSipInfo(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
    (void)uiParam;  // only a hint for speed (the lParam of WM_SETTINGCHANGE)
    (void)fWinIni;  // reserved
    auto* info = static_cast<SIPINFO*>(pvParam);
    switch (uiAction) {
        case SPI_GETSIPINFO:
            return SipGetInfo(info);
        case SPI_SETSIPINFO:
            // Only the panel's state can be set; its place is its own.
            if (!info || info->cbSize != sizeof(SIPINFO)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            return SipShowIM((info->fdwFlags & SIPF_ON) ? SIPF_ON : SIPF_OFF);
        default:
            Unsupported("SHSipInfo with an input method action (SPI_SETCURRENTIM, SPI_GETCURRENTIM)");
    }
}

BOOL SHSipPreference(HWND hwnd, SIPSTATE st) {
    Window* w = WM().Get(hwnd);
    if (!w || !PanelReady()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ShellState& s = *Dev().shell;
    HWND top = WM().Top(w)->handle;
    std::erase_if(s.inputDialogs, [](HWND h) { return !WM().Get(h); });
    switch (st) {
        case SIP_UP:
            SetPanel(true);  // and any lowering asked for is off
            return TRUE;
        case SIP_DOWN:
            // An input dialog keeps the panel up until the user lowers it.
            if (std::find(s.inputDialogs.begin(), s.inputDialogs.end(), top) != s.inputDialogs.end()) return TRUE;
            if (Window* panel = WM().Get(s.inputPanel))
                WM().Post(panel, kLowerLaterMessage, 0, 0);
            else
                SetPanel(false);
            return TRUE;
        case SIP_FORCEDOWN:
            SetPanel(false);
            return TRUE;
        case SIP_UNCHANGED:
            s.lowerPending = false;
            return TRUE;
        case SIP_INPUTDIALOG:
            if (std::find(s.inputDialogs.begin(), s.inputDialogs.end(), top) == s.inputDialogs.end())
                s.inputDialogs.push_back(top);
            return TRUE;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai) {
    (void)lParam;
    Window* w = WM().Get(hwnd);
    if (!w || !ValidActivateInfo(psai) || !PanelReady()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (wParam != SPI_SETSIPINFO) return TRUE;  // another setting: nothing to size for
    // "When the input panel is raised, the window specified in hwnd will be
    // sized from just below the taskbar or navigation bar to just above the
    // top of the input panel. When the input panel is lowered, [...] to the
    // bottom of the screen" (SHHandleWMSettingChange); a window with a menu
    // bar ends where its bar begins.
    // A window in the background sizes itself now too; the state it keeps
    // for its return is the one it had when it left (SHHandleWMActivate).
    bool on = Dev().shell->panelOn;
    if (psai->fActive) psai->fSipUp = on ? 1 : 0;
    RECT visible = VisibleDesktop(on);
    int bottom = on ? visible.bottom : (MenuBarOf(w) ? visible.bottom : Dev().screenHeight);
    RECT r = WM().ScreenRect(w);
    return SetWindowPos(hwnd, nullptr, r.left, visible.top, r.right - r.left, bottom - visible.top,
                        SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags) {
    (void)lParam;
    Window* w = WM().Get(hwnd);
    if (!w || !ValidActivateInfo(psai) || !PanelReady()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dwFlags & ~static_cast<DWORD>(SHA_INPUTDIALOG)) Unsupported("SHHandleWMActivate with these flags");
    bool on = Dev().shell->panelOn;
    auto ownFocus = [w](HWND focus) {
        for (Window* f = WM().Get(focus); f; f = f->parent)
            if (f == w) return true;
        return false;
    };
    if (LOWORD(wParam) == WA_INACTIVE) {
        // Leaving: the panel's state and the focus, to give back on return.
        // Another program's activation may have changed both before this
        // window hears that it left: the panel as this window last saw it,
        // and the focus its thread is about to be told it lost.
        psai->fSipOnDeactivation = psai->fActive ? psai->fSipUp : (on ? 1 : 0);
        psai->fActive = 0;
        HWND focus = GetFocus();
        if (!focus)
            if (ThreadQueue* q = WM().FindQueue(Scheduler::Current()))
                for (const SentMessage* m : q->sent)
                    if (m->message == WM_KILLFOCUS) focus = m->hwnd;
        psai->hwndLastFocus = ownFocus(focus) ? focus : nullptr;
        return TRUE;
    }
    // "When a window is activated, the input panel should be restored to the
    // state it was in when the window lost activation" (SHHandleWMActivate);
    // an input dialog keeps it up.
    psai->fActive = 1;
    bool want = psai->fSipOnDeactivation || ((dwFlags & SHA_INPUTDIALOG) && on);
    SetPanel(want);
    psai->fSipUp = want ? 1 : 0;
    if (psai->hwndLastFocus && IsWindow(psai->hwndLastFocus) && ownFocus(psai->hwndLastFocus))
        SetFocus(psai->hwndLastFocus);
    return TRUE;
}

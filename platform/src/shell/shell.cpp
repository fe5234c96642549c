#include "shell/shell.h"

#include "kernel/device_state.h"
#include "shell/folders.h"
#include "ppc/gdi.h"
#include "ppc/kernel.h"
#include "ppc/registry.h"
#include "wm/window_manager.h"

namespace sim {

int TaskbarHeight(int dpi) { return (dpi * 26 + 48) / 96; }

namespace {
// The Start glyph: a square of this side, this far from the taskbar's left end.
int GlyphSide() { return 2 * Scaled(7) + 1; }
int GlyphLeft() { return Scaled(5); }
}  // namespace

RECT StartButtonRect() { return {0, 0, GlyphLeft() + GlyphSide() + Scaled(4), TaskbarHeight(Dev().config.dpi)}; }

namespace {

// The taskbar's colour is the shell's colour scheme entry "8"; devices ship
// it set, and without it the shell uses the scheme's standard blue.
COLORREF TaskbarColour() {
    COLORREF colour = RGB(18, 87, 177);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Color", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD value = 0, size = sizeof(value);
        if (RegQueryValueExW(key, u"8", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            size == sizeof(value))
            colour = value;
        RegCloseKey(key);
    }
    return colour;
}

void FillColour(HDC dc, RECT r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Where the shell's own button at the taskbar's right end answers a tap.
RECT ButtonRect(const RECT& client) { return {client.right - Scaled(30), 0, client.right, client.bottom}; }

bool buttonDown = false;

// A tap on the shell's own button: "ok" sends the foreground window IDOK
// when it shows the ok button in its caption; otherwise the "X" is a smart
// minimise, which sends the program to the back and leaves it running.
void OnShellButton() {
    HWND front = GetForegroundWindow();
    if (!front || front == Dev().shell->desktop) return;
    if (GetWindowLongW(front, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN)
        PostMessageW(front, WM_COMMAND, IDOK, 0);
    else
        ShowWindow(front, SW_MINIMIZE);
}

LRESULT OnTaskbarPen(HWND hwnd, UINT msg, LPARAM lp) {
    RECT client;
    GetClientRect(hwnd, &client);
    RECT button = ButtonRect(client);
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    bool inside = PtInRect(&button, pt) != FALSE;
    if (msg == WM_LBUTTONDOWN) {
        buttonDown = inside;
        // The Start menu opens as the pen goes down, as the device's menus do.
        RECT start = StartButtonRect();
        if (PtInRect(&start, pt)) OpenStartMenu(hwnd);
        return 0;
    }
    // The button acts when the pen leaves the screen over it.
    if (buttonDown && inside) OnShellButton();
    buttonDown = false;
    return 0;
}

// The Start flag, the foreground program's title, and the shell's own close
// button at the right end (which an add-on may cover).
void PaintTaskbar(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillColour(dc, r, TaskbarColour());

    // The Start glyph, plain and our own: a white ring around a white dot.
    int side = GlyphSide(), x = GlyphLeft(), y = (r.bottom - side) / 2;
    HPEN ring = CreatePen(PS_SOLID, Scaled(2), RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, ring);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, x, y, x + side, y + side);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    int dot = side / 3;
    Ellipse(dc, x + dot, y + dot, x + side - dot, y + side - dot);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(ring);

    WCHAR title[64] = {0};
    HWND front = GetForegroundWindow();
    if (front && front != Dev().shell->desktop) GetWindowTextW(front, title, 64);
    else lstrcpyW(title, u"Start");
    LOGFONTW lf;
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT text{x + side + Scaled(7), 0, r.right - Scaled(30), r.bottom};
    DrawTextW(dc, title, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);

    // The shell's own button: "ok" for a window with the ok style, else the smart-minimise "X".
    RECT button = ButtonRect(r);
    bool ok = front && (GetWindowLongW(front, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN);
    DrawTextW(dc, ok ? u"ok" : u"X", -1, &button, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(hwnd, &ps);
}

void PaintDesktop(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillColour(dc, r, GetSysColor(COLOR_WINDOW));
    RECT band{0, 0, r.right, Scaled(22)};
    FillColour(dc, band, RGB(214, 226, 245));
    band.left = Scaled(6);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 102));
    DrawTextW(dc, u"Today", -1, &band, DT_SINGLELINE | DT_VCENTER);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TaskbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT:
            PaintTaskbar(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTINGCHANGE:
            // The shell's own taskbar lays its icons out again; nothing to move here.
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            return OnTaskbarPen(hwnd, msg, lp);
        case WM_MEASUREITEM:
            // The Start menu is the only menu the taskbar owns.
            MeasureStartMenuRow(reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
            return TRUE;
        case WM_DRAWITEM:
            DrawStartMenuRow(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void OnScreenChanged() {
    DeviceState& d = Dev();
    int h = TaskbarHeight(d.config.dpi);
    MoveWindow(d.shell->desktop, 0, h, d.screenWidth, d.screenHeight - h, TRUE);
    MoveWindow(d.shell->taskbar, 0, 0, d.screenWidth, h, TRUE);
    PlaceInputPanel();
    // The notice that the work area was reset, as after a rotation.
    SendMessageW(d.shell->taskbar, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
}

// The shell's own screens: the settings screen (confirmed by its ok
// button) and the programs folder. Both go away when confirmed.
LRESULT CALLBACK ScreenProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK) DestroyWindow(hwnd);
            return 0;
        case WM_CLOSE:
            // The shell's screens are never closed by others; they step back.
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            FillColour(dc, r, GetSysColor(COLOR_WINDOW));
            WCHAR title[32];
            GetWindowTextW(hwnd, title, 32);
            RECT band{Scaled(6), 0, r.right, Scaled(22)};
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(0, 0, 102));
            DrawTextW(dc, title, -1, &band, DT_SINGLELINE | DT_VCENTER);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void ShowScreen(ShellScreen which) {
    const bool settings = which == ShellScreen::Settings;
    LPCWSTR cls = settings ? u"Dialog" : u"Explore";
    HWND existing = FindWindowW(cls, settings ? u"Settings" : u"Programs");
    if (existing) {
        ShowWindow(existing, SW_SHOW);
        return;
    }
    CreateWindowExW(settings ? WS_EX_CAPTIONOKBTN : 0, cls, settings ? u"Settings" : u"Programs",
                    WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                    nullptr, reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Dev().shell->desktop, GWLP_HINSTANCE)),
                    nullptr);
}

LRESULT CALLBACK DesktopProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case kScreenChangedMessage:
            OnScreenChanged();
            return 0;
        case kShowScreenMessage:
            ShowScreen(static_cast<ShellScreen>(wp));
            return 0;
        case kMakeInputPanelMessage:
            if (!Dev().shell->inputPanel)
                CreateInputPanel(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)));
            return 0;
        case kForegroundChangedMessage:
            InvalidateRect(Dev().shell->taskbar, nullptr, FALSE);
            return 0;
        case WM_PAINT:
            PaintDesktop(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_CLOSE:
            return 0;  // the desktop stays
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

int ShellMain(HINSTANCE instance, LPWSTR, int) {
    DeviceState& d = Dev();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DesktopProc;
    wc.hInstance = instance;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = u"DesktopExplorerWindow";
    RegisterClassW(&wc);
    wc.lpfnWndProc = TaskbarProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_ACTIVECAPTION);
    wc.lpszClassName = u"HHTaskBar";
    RegisterClassW(&wc);

    wc.lpfnWndProc = ScreenProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = u"Dialog";
    RegisterClassW(&wc);
    wc.lpszClassName = u"Explore";
    RegisterClassW(&wc);

    int h = TaskbarHeight(d.config.dpi);
    d.shell->pid = GetCurrentProcessId();
    d.shell->desktop = CreateWindowExW(0, u"DesktopExplorerWindow", u"Desktop", WS_POPUP | WS_VISIBLE, 0, h,
                                       d.screenWidth, d.screenHeight - h, nullptr, nullptr, instance, nullptr);
    d.shell->taskbar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"HHTaskBar", u"", WS_POPUP | WS_VISIBLE, 0,
                                       0, d.screenWidth, h, nullptr, nullptr, instance, nullptr);
    // The device's storage keeps its standard folders; the programs of the
    // start-up folder run once the taskbar and desktop are there.
    CreateSpecialFolders();
    StartStartupShortcuts();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

HWND Device::ShowShellScreen(ShellScreen screen) {
    sim::Window* desktop = state_->wm->Get(state_->shell->desktop);
    if (!desktop) return nullptr;
    state_->wm->Post(desktop, kShowScreenMessage, static_cast<WPARAM>(screen), 0);
    RunUntilIdle();
    const char16_t* cls = screen == ShellScreen::Settings ? u"Dialog" : u"Explore";
    for (sim::Window* w : state_->wm->TopLevel())
        if (w->cls->name == cls && w->thread && w->thread->process && w->thread->process->pid == state_->shell->pid)
            return w->handle;
    return nullptr;
}

}  // namespace sim

// The bar window, docked at the right end of the shell's taskbar, and the
// two procedures the bar puts in front of other windows' procedures.
#include "appearance/appearance.h"
#include "core/bar.h"
#include "tasks/tasks.h"

HINSTANCE barInstance = NULL;
HWND barWindow = NULL;
HWND hwndTaskbar = NULL;
RECT taskbarRect = {0, 0, 0, 0};
RECT barRect = {0, 0, 0, 0};
// The bar's docked width: 29 pixels at 96 dots per inch, wider where the
// button order puts a face that would not fit (set by the layout).
int barWidth = 0;
UINT updateMessage = 0;
WNDPROC prevTaskbarProc = NULL;
WNDPROC prevMenuProc = NULL;
POINT menuPenUp = {0, 0};

static ATOM RegisterBarClass(HINSTANCE instance)
{
    WNDCLASS wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = BarWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = GetSysColorBrush(COLOR_ACTIVECAPTION);
    wc.lpszClassName = BAR_CLASS_NAME;
    return RegisterClassW(&wc);
}

BOOL InitBar(HINSTANCE instance, int showCommand)
{
    barInstance = instance;
    InitCommonControls();
    if (!RegisterBarClass(instance))
        return FALSE;

    hwndTaskbar = FindWindowW(TASKBAR_CLASS_NAME, NULL);
    // Without a taskbar there is nothing to dock into.
    if (!hwndTaskbar)
        return FALSE;
    ScanHiddenProcesses();

    GetWindowRect(hwndTaskbar, &taskbarRect);
    barWidth = MinBarWidth();
    int width = barWidth;
    SetRect(&barRect, 0, 0, width, taskbarRect.bottom);

    // A child of the taskbar: Windows CE makes a window with a parent a child
    // by itself, a desktop Windows only when asked.
    HWND window = CreateWindowExW(0, BAR_CLASS_NAME, TEXT(""), WS_CHILD | WS_VISIBLE, taskbarRect.right - width,
                                  taskbarRect.top, width, taskbarRect.bottom, hwndTaskbar, NULL, instance, NULL);
    if (!window)
        return FALSE;
    barWindow = window;
    updateMessage = RegisterWindowMessageW(BAR_UPDATE_MESSAGE_NAME);

    if (barSettings.displayItems & DISPLAY_METER) {
        UpdateMeter();
        InvalidateRect(barWindow, &buttonSlots[SLOT_MENU].rect, TRUE);
    }
    ShowWindow(barWindow, showCommand);
    UpdateWindow(barWindow);
    return TRUE;
}

// Whether a child of the taskbar is the bar window, as every program finds
// it: its class name is the bar's, letter case included.
BOOL IsBarWindow(HWND window)
{
    WCHAR className[CLASS_NAME_CHARS];
    return GetClassNameW(window, className, CLASS_NAME_CHARS) && lstrcmpW(className, BAR_CLASS_NAME) == 0;
}

// Moves the bar back to the taskbar's right end; the buttons keep their layout.
void RelayoutBar(void)
{
    GetWindowRect(hwndTaskbar, &taskbarRect);
    int width = barWidth;
    SetRect(&barRect, 0, 0, width, taskbarRect.bottom);
    MoveWindow(barWindow, taskbarRect.right - width, taskbarRect.top, width, taskbarRect.bottom, TRUE);
}

// The bar grows to the left for its faces at most over half the taskbar, so
// that the Start button and the title beside it stay in reach.
int MaxBarWidth(void)
{
    int half = (taskbarRect.right - taskbarRect.left) / 2;
    return half > MinBarWidth() ? half : MinBarWidth();
}

// After a load: the bar takes the width its layout chose, keeping its right
// end at the taskbar's.
void FitBarToWidth(void)
{
    RECT now;
    if (!barWindow || !GetWindowRect(barWindow, &now) || now.right - now.left == barWidth)
        return;
    RelayoutBar();
}

LRESULT CALLBACK TaskbarHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // After a rotation the taskbar has its new width: follow its right end
    // before the taskbar itself handles the notice.
    if (message == WM_SETTINGCHANGE && wParam == SETTINGCHANGE_RESET)
        RelayoutBar();
    return CallWindowProcW(prevTaskbarProc, hwnd, message, wParam, lParam);
}

// Takes the bar's procedure out of the taskbar's chain as the bar ends.
// Only while it is still in front may it put its predecessor back: a
// procedure hooked later passes on to it, and would be cut off. That one is
// most likely a second bar, started when the single-instance mutex could not
// be made; it is asked to pass on to this bar's predecessor itself, so that
// nothing calls into this program once it has ended. A procedure of another
// program stays as it is, and keeps passing on through this one.
void UnhookTaskbar(void)
{
    if (!prevTaskbarProc)
        return;
    if ((WNDPROC)GetWindowLongPtrW(hwndTaskbar, GWLP_WNDPROC) == TaskbarHookProc) {
        SetWindowLongPtrW(hwndTaskbar, GWLP_WNDPROC, (LONG_PTR)prevTaskbarProc);
        prevTaskbarProc = NULL;
        return;
    }
    for (HWND child = GetWindow(hwndTaskbar, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child != barWindow && IsBarWindow(child) &&
            SendMessageW(child, UnhookTaskbarMessage, (WPARAM)TaskbarHookProc, (LPARAM)prevTaskbarProc)) {
            prevTaskbarProc = NULL;
            return;
        }
    }
}

// Another bar that this one passes on to is ending: pass on past it, to its
// predecessor. 1 when this bar was the one in front of it.
LRESULT OnUnhookTaskbar(WPARAM endingProc, LPARAM itsPrevProc)
{
    WNDPROC ending = (WNDPROC)endingProc;
    WNDPROC next = (WNDPROC)itsPrevProc;
    if (!prevTaskbarProc || prevTaskbarProc != ending || !next || next == TaskbarHookProc)
        return 0;
    prevTaskbarProc = next;
    return 1;
}

BOOL HookMenuWindow(void)
{
    HWND menuWindow = FindWindowW(MENU_WINDOW_CLASS_NAME, NULL);
    if (!menuWindow)
        return FALSE;
    // A menu window that is hooked already keeps its first predecessor;
    // hooking it again would make MenuHookProc call itself.
    if ((WNDPROC)GetWindowLongPtrW(menuWindow, GWLP_WNDPROC) == MenuHookProc)
        return TRUE;
    prevMenuProc = (WNDPROC)SetWindowLongPtrW(menuWindow, GWLP_WNDPROC, (LONG_PTR)MenuHookProc);
    return TRUE;
}

LRESULT CALLBACK MenuHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)prevMenuProc);
        break;
    case WM_LBUTTONUP:
        // Where the pen left the menu tells a tap on a row's close box from a tap on the row.
        menuPenUp.x = GET_X_LPARAM(lParam);
        menuPenUp.y = GET_Y_LPARAM(lParam);
        break;
    }
    return CallWindowProcW(prevMenuProc, hwnd, message, wParam, lParam);
}

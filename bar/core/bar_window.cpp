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
UINT updateMessage = 0;
WNDPROC prevTaskbarProc = NULL;
WNDPROC prevMenuProc = NULL;
POINT menuPenUp = {0, 0};

static int BarWidth(void)
{
    return ScaleX(29);
}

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
    int width = BarWidth();
    SetRect(&barRect, 0, 0, width, taskbarRect.bottom);

    HWND window = CreateWindowExW(0, BAR_CLASS_NAME, TEXT(""), WS_VISIBLE, taskbarRect.right - width, taskbarRect.top,
                                  width, taskbarRect.bottom, hwndTaskbar, NULL, instance, NULL);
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

// Moves the bar back to the taskbar's right end; the buttons keep their layout.
void RelayoutBar(void)
{
    GetWindowRect(hwndTaskbar, &taskbarRect);
    int width = BarWidth();
    SetRect(&barRect, 0, 0, width, taskbarRect.bottom);
    MoveWindow(barWindow, taskbarRect.right - width, taskbarRect.top, width, taskbarRect.bottom, TRUE);
}

LRESULT CALLBACK TaskbarHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // After a rotation the taskbar has its new width: follow its right end
    // before the taskbar itself handles the notice.
    if (message == WM_SETTINGCHANGE && wParam == SETTINGCHANGE_RESET)
        RelayoutBar();
    return CallWindowProcW(prevTaskbarProc, hwnd, message, wParam, lParam);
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

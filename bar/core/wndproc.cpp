// The bar window's procedure and the commands of the bar.
#include "appearance/appearance.h"
#include "core/bar.h"
#include "tasks/tasks.h"

BOOL menuOpen = FALSE;
BOOL busy = FALSE;

static LRESULT OnCreate(HWND hwnd)
{
    // The message box below dispatches messages before CreateWindowExW has
    // returned: a second start's toggle, a tap or a rotation already draw
    // into and move the bar window.
    barWindow = hwnd;
    BOOL loaded = ReloadAppearance(hwnd);
    // The bar follows the taskbar whether or not its settings loaded, also
    // while the box waits for the user; ended from the box's loop, the bar
    // unhooks on its way out.
    prevTaskbarProc = (WNDPROC)SetWindowLongPtrW(hwndTaskbar, GWLP_WNDPROC, (LONG_PTR)TaskbarHookProc);
    if (!loaded)
        MessageBoxW(hwnd, TEXT("cannot initialize"), TEXT("error"), MB_OK | MB_ICONERROR);
    return 0;
}

static LRESULT OnDestroy(void)
{
    ReleaseAppearance();
    UnhookTaskbar();
    PostQuitMessage(0);
    return 0;
}

static LRESULT OnTimer(HWND hwnd, WPARAM timerId)
{
    if (timerId == TRACK_TIMER_ID) {
        CheckForeground(hwnd);
    } else {
        UpdateMeter();
        InvalidateRect(hwnd, &buttonSlots[SLOT_MENU].rect, TRUE);
    }
    return 0;
}

static LRESULT OnExitMenuLoop(void)
{
    SetButtonPressed(SLOT_MENU, FALSE);
    menuOpen = FALSE;
    return 0;
}

// The settings tool wrote new settings: load them all again and show them.
static LRESULT OnUpdateNotify(void)
{
    busy = TRUE;
    ReloadAppearance(barWindow);
    InvalidateRect(barWindow, &barRect, TRUE);
    UpdateWindow(barWindow);
    busy = FALSE;
    return 0;
}

LRESULT CALLBACK BarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_DESTROY:
        return OnDestroy();
    case WM_PAINT:
        PaintBar(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // PaintBar covers the whole bar
    case WM_SETTINGCHANGE:
        ReadTaskbarColor();
        ForgetOkScreen();
        return 1;
    case WM_DRAWITEM:
        DrawTaskItem((const DRAWITEMSTRUCT*)lParam);
        return 1;
    case WM_MEASUREITEM:
        MeasureTaskItem(hwnd, (MEASUREITEMSTRUCT*)lParam);
        return 1;
    case WM_COMMAND:
        return OnCommand(hwnd, wParam, lParam);
    case WM_TIMER:
        return OnTimer(hwnd, wParam);
    case WM_LBUTTONDOWN:
        return OnPenDown(hwnd, wParam, lParam);
    case WM_MOUSEMOVE:
        return OnPenMove(hwnd, wParam, lParam);
    case WM_LBUTTONUP:
        return OnPenUp(hwnd, wParam, lParam);
    case WM_ENTERMENULOOP:
        HookMenuWindow();
        return 0;
    case WM_EXITMENULOOP:
        return OnExitMenuLoop();
    case ToggleMenuMessage:
        ToggleTaskMenu(hwnd);
        return 0;
    case UnhookTaskbarMessage:
        return OnUnhookTaskbar(wParam, lParam);
    default:
        if (message == updateMessage && updateMessage != 0)
            return OnUpdateNotify();
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

static void StartSettingsTool(void)
{
    WCHAR path[MAX_PATH];
    if (!BuildSetupPath(path))
        return;
    SHELLEXECUTEINFO info = {};
    info.cbSize = sizeof(info);
    info.lpFile = path;
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteEx(&info);
}

static void ShowExplorer(void)
{
    HWND explorer = FindWindowW(TEXT("Explore"), NULL);
    if (explorer)
        SetForegroundWindow(explorer);
}

// A task row of the menu: its close box closes the task, the rest of the row switches to it.
static void OnTaskCommand(int row)
{
    const TaskEntry* entry = &taskEntries[row];
    int closeBoxWidth = ScaleX(CLOSE_BOX_WIDTH_96);
    if (menuPenUp.x >= closeBoxLeft && menuPenUp.x <= closeBoxLeft + closeBoxWidth && entry->hiddenProcess == 0) {
        CloseTasks(FALSE, row);
    } else {
        SetForegroundWindow(entry->window);
        SetActiveWindow(entry->window);
    }
}

LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    int id = LOWORD(wParam);
    switch (id) {
    case IDM_EXIT:
        SendMessageW(hwnd, WM_ACTIVATE, WA_INACTIVE, (LPARAM)hwnd);
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case IDM_CLOSEALL:
        CloseTasks(FALSE, -1);
        return 0;
    case IDM_CLOSEALLEXCEPTACTIVE:
        CloseTasks(TRUE, -1);
        return 0;
    case IDM_SETTINGS:
        StartSettingsTool();
        return 0;
    case IDM_EXPLORE:
        ShowExplorer();
        return 0;
    default:
        if (id >= IDM_TASKFIRST && id < IDM_TASKFIRST + taskCount)
            OnTaskCommand(id - IDM_TASKFIRST);
        return DefWindowProcW(hwnd, WM_COMMAND, wParam, lParam);
    }
}

void ToggleTaskMenu(HWND hwnd)
{
    if (menuOpen) {
        menuOpen = FALSE;
        HWND menuWindow = FindWindowW(MENU_WINDOW_CLASS_NAME, NULL);
        if (menuWindow)
            SendMessageW(menuWindow, WM_CLOSE, 0, 0);
        SetButtonPressed(SLOT_MENU, FALSE);
        return;
    }
    pressedSlot = -1;
    SetButtonPressed(SLOT_MENU, TRUE);
    BuildTaskMenu();
    if (!taskMenu) {
        // No memory for the menu: nothing opens, and the button comes back up.
        SetButtonPressed(SLOT_MENU, FALSE);
        return;
    }
    menuOpen = TRUE;
    TrackPopupMenuEx(taskMenu, 0, taskbarRect.right, TaskbarHeight(), hwnd, NULL);
}

void SetButtonPressed(int slot, BOOL on)
{
    pressedSlot = on ? slot : -1;
    InvalidateRect(barWindow, &buttonSlots[slot].rect, TRUE);
    UpdateWindow(barWindow);
}

// Closing and confirming tasks. Other programs are only asked, through
// window messages, key strokes and the shell's own ok button; nothing is
// ended by force.
#include "core/bar.h"
#include "tasks/tasks.h"

#define CLOSE_PASSES 4
#define PASS_WINDOWS 25
#define SHORT_CLASS_CHARS 16
#define VK_Q 0x51

typedef struct PassWindow {
    HWND window;
    int confirm;
} PassWindow;

// Media players close on Ctrl+Q; WM_CLOSE only sends them to the back.
static BOOL IsMediaPlayerClass(LPCWSTR className)
{
    return className[0] == TEXT('W') && className[1] == TEXT('M') && className[2] == TEXT('P') &&
           className[3] == TEXT(' ');
}

static void SendControlQ(void)
{
    keybd_event(VK_CONTROL, 0, 0, 1);
    keybd_event(VK_Q, 0, 0, 1);
    keybd_event(VK_Q, 0, KEYEVENTF_KEYUP, 1);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 1);
}

void CloseTask(HWND window)
{
    SetForegroundWindow(window);
    WCHAR className[SHORT_CLASS_CHARS];
    if (GetClassNameW(window, className, SHORT_CLASS_CHARS) > 0) {
        if (IsMediaPlayerClass(className)) {
            // Give the player time to become the foreground before the keys reach it.
            Sleep(100);
            SendControlQ();
        }
        if (SameText(className, TEXT("Dialog"))) {
            ConfirmTask(window);
            if (!IsWindow(window))
                return;
        }
    }
    PostMessageW(window, WM_ACTIVATE, WA_INACTIVE, (LPARAM)window);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// Answers ok through the shell: its own ok button lies at the taskbar's
// right end, under the bar, and a tap there confirms the foreground window.
static void TapShellOkButton(void)
{
    RECT bar;
    GetWindowRect(barWindow, &bar);
    int k = barWidth;  // docked, k - 13 lies 13 pixels inside the taskbar's right end
    POINT p;
    p.x = bar.right - taskbarRect.right + k - 13;
    p.y = bar.top + 13;
    ClientToScreen(barWindow, &p);
    ScreenToClient(GetParent(barWindow), &p);
    HWND taskbar = GetParent(barWindow);
    LPARAM at = MAKELPARAM(p.x, p.y);
    SendMessageW(taskbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(taskbar, WM_LBUTTONUP, 0, at);
}

void ConfirmTask(HWND window)
{
    WCHAR title[TASK_TEXT_CHARS];
    WCHAR className[TASK_TEXT_CHARS];
    className[0] = 0;
    if (GetWindowTextW(window, title, TASK_TEXT_CHARS) <= 0)
        title[0] = 0;
    if (GetClassNameW(window, className, TASK_TEXT_CHARS) <= 0)
        className[0] = 0;

    BOOL dialog = SameText(className, TEXT("Dialog")) && !SameText(title, TEXT("Phone"));
    if (dialog || SameText(className, TEXT("Worker")) || SameText(className, TEXT("BOOKWIN")) ||
        SameText(className, TEXT("Explore"))) {
        PostMessageW(window, WM_COMMAND, IDOK, 0);
        return;
    }
    SetForegroundWindow(window);
    SetActiveWindow(window);
    TapShellOkButton();
}

static void HandlePassWindow(const PassWindow* item)
{
    if (item->confirm)
        ConfirmTask(item->window);
    else
        CloseTask(item->window);
}

// Whether a closing pass takes window w, given its title and class.
static BOOL SelectForClosing(HWND w, LPCWSTR title, LPCWSTR className, BOOL exceptActive, int row, HWND active)
{
    if (row >= 0) {
        if (row >= MAX_TASKS)
            return FALSE;
        const TaskEntry* entry = &taskEntries[row];
        if (SameText(className, entry->className) && w != entry->window)
            return FALSE;
        return SameText(title, entry->title);
    }
    if (exceptActive)
        return w != active;
    return TRUE;
}

static BOOL TakenInPass(int pass, LPCWSTR className)
{
    if (pass == 1 || pass == 3)
        return TRUE;
    return SameText(className, TEXT("Worker")) || SameText(className, TEXT("Dialog"));
}

static void HandleList(const PassWindow* list, int count)
{
    for (int i = 0; i < count; i++)
        HandlePassWindow(&list[i]);
    // Once more for every window that has not gone yet.
    for (int i = 0; i < count; i++)
        if (IsWindow(list[i].window))
            HandlePassWindow(&list[i]);
}

static void RunClosingPass(int pass, BOOL exceptActive, int row, HWND active)
{
    PassWindow list[PASS_WINDOWS];
    int count = 0;
    HWND w = GetWindow(NULL, GW_CHILD);
    while (w) {
        WCHAR title[TASK_TEXT_CHARS];
        WCHAR className[TASK_TEXT_CHARS];
        int hiddenProcess = 0;
        // Shell windows are never closed, even those listed in the menu.
        if (ClassifyWindow(w, title, className, NULL, &hiddenProcess) && !hiddenProcess &&
            SelectForClosing(w, title, className, exceptActive, row, active) && TakenInPass(pass, className)) {
            if (count == PASS_WINDOWS) {
                // A full list is handled before the walk goes on, so that the
                // pass reaches every window however many there are. The
                // windows handled come to the front, above this one.
                HandleList(list, count);
                count = 0;
                if (!IsWindow(w)) {
                    w = GetWindow(NULL, GW_CHILD);
                    continue;
                }
            }
            list[count].window = w;
            list[count].confirm = SameText(className, TEXT("Dialog"));
            count++;
        }
        w = GetWindow(w, GW_HWNDNEXT);
    }
    HandleList(list, count);
}

void CloseTasks(BOOL exceptActive, int row)
{
    HWND active = NULL;
    if (exceptActive)
        active = GetForegroundWindow();
    busy = TRUE;
    for (int pass = 0; pass < CLOSE_PASSES; pass++)
        RunClosingPass(pass, exceptActive, row, active);
    if (!exceptActive && row < 0) {
        HWND desktop = FindWindowW(TEXT("DesktopExplorerWindow"), NULL);
        if (desktop)
            SetForegroundWindow(desktop);
    }
    busy = FALSE;
}

// The task list menu: one owner-drawn row per task above the bar's commands.
//
// Not yet filled in: the menu lists no tasks, only "Settings" and "Exit Trelo".
#include "core/bar.h"
#include "tasks/tasks.h"

TaskEntry taskEntries[MAX_TASKS];
int taskCount = 0;
HMENU taskMenu = NULL;
int closeBoxLeft = 0;

void DestroyTaskMenu(void)
{
    if (taskMenu) {
        DestroyMenu(taskMenu);
        taskMenu = NULL;
    }
}

void BuildTaskMenu(void)
{
    DestroyTaskMenu();
    taskMenu = CreatePopupMenu();
    if (!taskMenu)
        return;
    AppendMenuW(taskMenu, MF_STRING, IDM_SETTINGS, TEXT("Settings"));
    AppendMenuW(taskMenu, MF_STRING, IDM_EXIT, TEXT("Exit Trelo"));
}

void MeasureTaskItem(HWND window, MEASUREITEMSTRUCT* measure)
{
    UNREFERENCED_PARAMETER(window);
    UNREFERENCED_PARAMETER(measure);
}

void DrawTaskItem(const DRAWITEMSTRUCT* draw)
{
    UNREFERENCED_PARAMETER(draw);
}

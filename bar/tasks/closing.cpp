// Closing and confirming tasks.
//
// Not yet filled in: nothing is closed or confirmed.
#include "tasks/tasks.h"

void CloseTasks(BOOL exceptActive, int row)
{
    UNREFERENCED_PARAMETER(exceptActive);
    UNREFERENCED_PARAMETER(row);
}

void CloseTask(HWND window)
{
    UNREFERENCED_PARAMETER(window);
}

void ConfirmTask(HWND window)
{
    UNREFERENCED_PARAMETER(window);
}

// Which top-level windows are tasks, and the shell's own processes.
//
// Not yet filled in: no window counts as a task.
#include "tasks/tasks.h"

void ScanHiddenProcesses(void)
{
}

BOOL ClassifyWindow(HWND window, LPWSTR title, LPWSTR className, DWORD* processId, int* hiddenProcess)
{
    UNREFERENCED_PARAMETER(window);
    UNREFERENCED_PARAMETER(title);
    UNREFERENCED_PARAMETER(className);
    UNREFERENCED_PARAMETER(processId);
    UNREFERENCED_PARAMETER(hiddenProcess);
    return FALSE;
}

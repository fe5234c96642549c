// Pen input on the bar's buttons and the watch over the foreground window.
//
// Not yet filled in: a pen-down or pen-up on the bar changes nothing, and
// the foreground check only keeps the busy rule.
#include "appearance/appearance.h"
#include "core/bar.h"

BOOL gestureClosed = FALSE;

int HitTestButtons(POINT pt)
{
    UNREFERENCED_PARAMETER(pt);
    return -1;
}

LRESULT OnPenDown(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(hwnd);
    UNREFERENCED_PARAMETER(wParam);
    UNREFERENCED_PARAMETER(lParam);
    return 0;
}

LRESULT OnPenUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(hwnd);
    UNREFERENCED_PARAMETER(wParam);
    UNREFERENCED_PARAMETER(lParam);
    return 0;
}

void CheckForeground(HWND hwnd)
{
    UNREFERENCED_PARAMETER(hwnd);
    if (busy)
        return;
}

// Pen input on the bar's buttons and the watch over the foreground window.
#include "appearance/appearance.h"
#include "core/bar.h"
#include "tasks/tasks.h"

BOOL gestureClosed = FALSE;

// The face the pen went down on, while that pen is still down; -1 otherwise.
// The face follows the pen as a push button does: sunken while the pen is
// over it, raised while it is away, raised again at the lift.
static int penSlot = -1;

// Shell screens that carry an ok button of their own, by title and class.
typedef struct OkScreen {
    LPCWSTR title;
    LPCWSTR className;
} OkScreen;

static const OkScreen okScreens[] = {
    {TEXT("Programs"), TEXT("Explore")},
    {TEXT("Settings"), TEXT("Dialog")},
    {TEXT("Programme"), TEXT("Explore")},
};

static POINT PenPoint(LPARAM lParam)
{
    POINT pt;
    pt.x = GET_X_LPARAM(lParam);
    pt.y = GET_Y_LPARAM(lParam);
    return pt;
}

int HitTestButtons(POINT pt)
{
    // The ok face comes before the close face, so it wins while both are shown.
    for (int slot = SLOT_MENU; slot <= SLOT_CLOSE; slot++) {
        if (buttonSlots[slot].shown && PtInRect(&buttonSlots[slot].rect, pt))
            return slot;
    }
    return -1;
}

// The task menu opens at the pen's x, hanging from the bottom of the taskbar.
static void OpenTaskMenuAtPen(POINT pt)
{
    SetButtonPressed(SLOT_MENU, TRUE);
    POINT screen = pt;
    ClientToScreen(barWindow, &screen);
    BuildTaskMenu();
    menuOpen = TRUE;
    TrackPopupMenuEx(taskMenu, 0, screen.x, TaskbarHeight(), barWindow, NULL);
}

// With tap-and-hold closing, a hold on the ok/close position closes the
// foreground task at once; the lift that follows is swallowed.
static void RecogniseHold(POINT pt)
{
    SHRGINFO info = {};
    info.cbSize = sizeof(info);
    info.hwndClient = barWindow;
    info.ptDown = pt;
    info.dwFlags = SHRG_RETURNCMD | SHRG_NOANIMATION;
    if (SHRecognizeGesture(&info) != GN_CONTEXTMENU)
        return;
    HWND foreground = GetForegroundWindow();
    if (foreground && ClassifyWindow(foreground, NULL, NULL, NULL, NULL))
        CloseTask(foreground);
    gestureClosed = TRUE;
}

// Whether the ok/close position shows a face at the slot: the close face
// over a window that is not a task is blank, and a tap there does nothing.
static BOOL ShowsFace(int slot)
{
    return slot == SLOT_OK || (slot == SLOT_CLOSE && buttonSlots[SLOT_CLOSE].enabled);
}

LRESULT OnPenDown(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(hwnd);
    UNREFERENCED_PARAMETER(wParam);
    POINT pt = PenPoint(lParam);
    int slot = HitTestButtons(pt);
    pressedSlot = -1;
    // Each stroke starts clean: a hold whose lift ended elsewhere is over.
    gestureClosed = FALSE;
    penSlot = -1;
    if (slot == SLOT_MENU) {
        OpenTaskMenuAtPen(pt);
    } else if (ShowsFace(slot)) {
        penSlot = slot;
        // The moves and the lift come to the bar wherever the pen goes.
        SetCapture(barWindow);
        SetButtonPressed(slot, TRUE);
        if (barSettings.tapHoldClose)
            RecogniseHold(pt);
    }
    return 0;
}

LRESULT OnPenMove(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(hwnd);
    UNREFERENCED_PARAMETER(wParam);
    if (penSlot < 0)
        return 0;
    POINT pt = PenPoint(lParam);
    BOOL over = PtInRect(&buttonSlots[penSlot].rect, pt);
    if (over && pressedSlot != penSlot)
        SetButtonPressed(penSlot, TRUE);
    else if (!over && pressedSlot == penSlot)
        SetButtonPressed(penSlot, FALSE);
    return 0;
}

// The lift ends the stroke: the face comes back up wherever the pen left
// the screen.
static void EndPenStroke(void)
{
    if (GetCapture() == barWindow)
        ReleaseCapture();
    // The menu button is released by the end of its menu, not here.
    if (pressedSlot >= 0 && pressedSlot != SLOT_MENU)
        SetButtonPressed(pressedSlot, FALSE);
    penSlot = -1;
}

static void OnOkTapped(void)
{
    if (barSettings.tapHoldClose && gestureClosed) {
        gestureClosed = FALSE;
        return;
    }
    ConfirmTask(GetForegroundWindow());
}

static void OnCloseTapped(void)
{
    HWND foreground = GetForegroundWindow();
    if (barSettings.tapHoldClose) {
        if (gestureClosed) {
            gestureClosed = FALSE;  // the hold has closed the task already
            return;
        }
        if (foreground)
            ShowWindow(foreground, SW_MINIMIZE);
        return;
    }
    if (foreground && ClassifyWindow(foreground, NULL, NULL, NULL, NULL))
        CloseTask(foreground);
}

LRESULT OnPenUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(hwnd);
    UNREFERENCED_PARAMETER(wParam);
    int slot = HitTestButtons(PenPoint(lParam));
    EndPenStroke();
    if (!ShowsFace(slot))
        return 0;
    if (slot == SLOT_OK)
        OnOkTapped();
    else
        OnCloseTapped();
    return 0;
}

// The answer for the window, title and class compared last. The comparison
// follows the user's locale, which changes only with a settings change
// (ForgetOkScreen): the same texts give the same answer until then.
static BOOL comparedAnswer = FALSE;
static BOOL compared = FALSE;

void ForgetOkScreen(void)
{
    compared = FALSE;
}

static BOOL IsOkScreen(LPCWSTR title, LPCWSTR className, BOOL unchanged)
{
    if (compared && unchanged)
        return comparedAnswer;
    BOOL answer = FALSE;
    for (int i = 0; i < (int)ARRAYSIZE(okScreens) && !answer; i++) {
        if (lstrcmpiW(title, okScreens[i].title) == 0 && lstrcmpiW(className, okScreens[i].className) == 0)
            answer = TRUE;
    }
    comparedAnswer = answer;
    compared = TRUE;
    return answer;
}

static BOOL AsksForOk(HWND window, LPCWSTR title, LPCWSTR className, BOOL unchanged)
{
    if (window && (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN))
        return TRUE;
    return IsOkScreen(title, className, unchanged);
}

// Twice a second: show the ok face or the close face for the window in front,
// and repaint the position only when that changed.
void CheckForeground(HWND hwnd)
{
    if (busy)
        return;
    busy = TRUE;

    HWND foreground = GetForegroundWindow();
    int previousFace = okCloseSlot;
    WCHAR title[TASK_TEXT_CHARS];
    title[0] = 0;
    LPCWSTR className = TEXT("");
    BOOL unchanged = FALSE;
    BOOL isTask = foreground ? ClassifyForeground(foreground, title, &className, &unchanged) : FALSE;
    if (!unchanged)
        ForgetOkScreen();

    BOOL changed = FALSE;
    ButtonSlot* ok = &buttonSlots[SLOT_OK];
    ButtonSlot* close = &buttonSlots[SLOT_CLOSE];
    if (AsksForOk(foreground, title, className, unchanged)) {
        okCloseSlot = SLOT_OK;
        ok->shown = 1;
        ok->enabled = 1;
        close->shown = 0;
    } else {
        okCloseSlot = SLOT_CLOSE;
        ok->shown = 0;
        close->shown = 1;
        int enabled = isTask ? 1 : 0;
        if (close->enabled != enabled)
            changed = TRUE;
        close->enabled = enabled;
    }
    if (okCloseSlot != previousFace || changed) {
        InvalidateRect(hwnd, &ok->rect, TRUE);
        changed = TRUE;
    }
    // Without a class name the repaint waits for the next ordinary paint.
    if (className[0] != 0 && changed)
        UpdateWindow(hwnd);

    busy = FALSE;
}

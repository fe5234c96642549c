// The task list menu: one owner-drawn row per task, merged by program,
// above the bar's fixed commands.
#include "appearance/appearance.h"
#include "core/bar.h"
#include "tasks/tasks.h"

TaskEntry taskEntries[MAX_TASKS];
int taskCount = 0;
HMENU taskMenu = NULL;
int closeBoxLeft = 0;
// How many rows the menu being built may list: 25, or fewer where the screen
// is too short for them and the fixed commands below the taskbar.
int taskRowLimit = MAX_TASKS;
// The widest fixed command measured in the rows' font, which lasts until the
// next load of the appearance: measured at the first opening after it.
static SIZE commandTextSize = {0, 0};

// The rows' own icons; icons that belong to windows are left to them, and
// programs' icons to the table that keeps them while the programs run.
static void ReleaseTaskIcons(void)
{
    for (int i = 0; i < MAX_TASKS; i++) {
        if (taskEntries[i].iconOwned && taskEntries[i].icon && !IsKeptProgramIcon(taskEntries[i].icon))
            DestroyIcon(taskEntries[i].icon);
        taskEntries[i].icon = NULL;
        taskEntries[i].iconOwned = 0;
    }
}

void DestroyTaskMenu(void)
{
    if (taskMenu) {
        DestroyMenu(taskMenu);
        taskMenu = NULL;
    }
    ReleaseTaskIcons();
    GiveBackProgramIcons();
    commandTextSize.cx = commandTextSize.cy = 0;
}

static BOOL MoreRoom(void)
{
    return taskCount < taskRowLimit;
}

// A title's size in the rows' font, measured on the bar's off-screen context.
static SIZE TitleSize(LPCWSTR title)
{
    SIZE text = {0, 0};
    HGDIOBJ oldFont = NULL;
    if (menuFont)
        oldFont = SelectObject(offscreenDC, menuFont);
    GetTextExtentExPointW(offscreenDC, title, lstrlenW(title), 0, NULL, NULL, &text);
    if (oldFont)
        SelectObject(offscreenDC, oldFont);
    return text;
}

// A row is the menu bar's height less sY(4), or its title's height, and at
// least sY(18).
static int RowHeight(SIZE title)
{
    int height = GetSystemMetrics(SM_CYMENU) - ScaleY(ROW_MENU_BAR_INSET_96);
    if (title.cy > height)
        height = title.cy;
    if (ScaleY(ROW_MIN_HEIGHT_96) > height)
        height = ScaleY(ROW_MIN_HEIGHT_96);
    return height;
}

// How many rows fit between the taskbar's bottom, where the menu hangs, and
// the screen's bottom, together with the fixed commands: a menu taller than
// that would be pushed up over the taskbar and, taller than the screen, lose
// its last items, "Settings" and "Exit Trelo". The rows left out are the
// lowest in the Z-order; Close All still reaches them.
static int RowsThatFit(void)
{
    if (commandTextSize.cy == 0)
        commandTextSize = TitleSize(TEXT("Close All Except Active"));
    int row = RowHeight(commandTextSize);
    int room = GetSystemMetrics(SM_CYSCREEN) - TaskbarHeight() - 2 * ScaleY(MENU_FRAME_96);
    int fixed = 4 * row + 2 * ScaleY(MENU_SEPARATOR_96);
    int rows = row > 0 ? (room - fixed) / row : MAX_TASKS;
    if (rows < 0)
        return 0;
    return rows < MAX_TASKS ? rows : MAX_TASKS;
}

static BOOL AddTaskRow(HWND window, LPCWSTR title, LPCWSTR className, DWORD processId, int hiddenProcess)
{
    int n = taskCount;
    InsertMenuW(taskMenu, n, MF_BYPOSITION | MF_OWNERDRAW, IDM_TASKFIRST + n, NULL);
    TaskEntry* entry = &taskEntries[n];
    entry->hiddenProcess = hiddenProcess;
    entry->window = window;
    lstrcpynW(entry->title, title, TASK_TEXT_CHARS);
    lstrcpynW(entry->className, className, TASK_TEXT_CHARS);
    entry->processId = processId;
    entry->icon = GetTaskIcon(className, window, processId, &entry->iconOwned);
    taskCount++;
    return MoreRoom();
}

BOOL CALLBACK EnumTaskWindow(HWND window, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(lParam);
    WCHAR title[TASK_TEXT_CHARS];
    WCHAR className[TASK_TEXT_CHARS];
    DWORD processId = 0;
    int hiddenProcess = 0;
    if (!ClassifyWindow(window, title, className, &processId, &hiddenProcess))
        return MoreRoom();

    // A dialog or worker window takes over the row of its title, in any
    // process, so that switching to the row brings it to the front.
    if (SameText(className, TEXT("Dialog")) || SameText(className, TEXT("Worker"))) {
        for (int i = 0; i < taskCount; i++) {
            TaskEntry* entry = &taskEntries[i];
            if (!SameText(entry->title, title))
                continue;
            entry->window = window;
            entry->processId = processId;
            lstrcpynW(entry->className, className, TASK_TEXT_CHARS);
            return TRUE;
        }
        return AddTaskRow(window, title, className, processId, hiddenProcess);
    }

    // Other windows of one program and one title share a row, unless they
    // are of one class too (the reader's pages always share theirs).
    for (int i = 0; i < taskCount; i++) {
        TaskEntry* entry = &taskEntries[i];
        if (entry->processId != processId || !SameText(entry->title, title))
            continue;
        if (!SameText(entry->className, className))
            return TRUE;
        if (SameText(className, TEXT("BOOKWIN")))
            return TRUE;
    }
    return AddTaskRow(window, title, className, processId, hiddenProcess);
}

void BuildTaskMenu(void)
{
    if (taskMenu) {
        DestroyMenu(taskMenu);
        taskMenu = NULL;
    }
    taskMenu = CreatePopupMenu();
    if (!taskMenu)
        return;

    ReleaseTaskIcons();
    for (int i = 0; i < MAX_TASKS; i++) {
        TaskEntry empty = {};
        taskEntries[i] = empty;
    }
    taskCount = 0;
    LoadMenuObjects();
    taskRowLimit = RowsThatFit();
    StartListingProgramIcons();
    if (taskRowLimit > 0)
        EnumWindows(EnumTaskWindow, 0);
    GiveBackEndedProgramIcons();

    if (taskCount > 0) {
        AppendMenuW(taskMenu, MF_SEPARATOR, 0, NULL);
        AppendMenuW(taskMenu, MF_STRING, IDM_CLOSEALL, TEXT("Close All"));
        AppendMenuW(taskMenu, MF_STRING, IDM_CLOSEALLEXCEPTACTIVE, TEXT("Close All Except Active"));
        AppendMenuW(taskMenu, MF_SEPARATOR, 0, NULL);
    }
    AppendMenuW(taskMenu, MF_STRING, IDM_SETTINGS, TEXT("Settings"));
    AppendMenuW(taskMenu, MF_STRING, IDM_EXIT, TEXT("Exit Trelo"));
}

// Where a row's title starts: past the icon column and the gap.
static int TitleIndent(void)
{
    return ScaleX(ROW_ICON_COLUMN_96) + ScaleX(ROW_GAP_96);
}

static const TaskEntry* RowOfItem(UINT itemId)
{
    if (itemId < IDM_TASKFIRST || itemId >= (UINT)(IDM_TASKFIRST + taskCount))
        return NULL;
    return &taskEntries[itemId - IDM_TASKFIRST];
}

void MeasureTaskItem(HWND window, MEASUREITEMSTRUCT* measure)
{
    UNREFERENCED_PARAMETER(window);
    const TaskEntry* entry = RowOfItem(measure->itemID);
    if (!entry)
        return;

    SIZE text = TitleSize(entry->title);
    measure->itemHeight = RowHeight(text);
    // The close box's column mirrors the icon's, so the title sits in the middle.
    measure->itemWidth = text.cx + 2 * TitleIndent();
}

void DrawTaskItem(const DRAWITEMSTRUCT* draw)
{
    const TaskEntry* entry = RowOfItem(draw->itemID);
    if (!entry)
        return;
    HDC dc = draw->hDC;
    RECT r = draw->rcItem;

    HGDIOBJ oldFont = NULL;
    if (menuFont)
        oldFont = SelectObject(dc, menuFont);
    BOOL selected = (draw->itemState & ODS_SELECTED) != 0;
    COLORREF oldColor =
        SetTextColor(dc, GetSysColor((selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT) | SYS_COLOR_INDEX_FLAG));
    int oldMode = SetBkMode(dc, TRANSPARENT);

    FillRect(dc, &r, GetSysColorBrush((selected ? COLOR_HIGHLIGHT : COLOR_MENU) | SYS_COLOR_INDEX_FLAG));

    RECT text = r;
    text.left += TitleIndent();
    DrawTextW(dc, entry->title, -1, &text, DT_SINGLELINE | DT_VCENTER);

    // Rows of the shell's own screens have neither icon nor close box:
    // they are switched to, never closed.
    // Both icons are centred in the row. The task's small icon is the
    // shell's, sY(16) at every density; the close box comes in the size of
    // its set, 16 pixels also at 144 dots per inch.
    int height = r.bottom - r.top;
    if (entry->hiddenProcess == 0 && entry->icon) {
        int y = r.top + (height - ScaleY(ROW_ICON_96)) / 2;
        DrawIconEx(dc, r.left + ScaleX(ROW_ICON_MARGIN_96), y, entry->icon, 0, 0, 0, NULL, DI_NORMAL);
    }
    if (entry->hiddenProcess == 0) {
        int x = r.right - ScaleX(ROW_ICON_COLUMN_96);
        closeBoxLeft = x;
        HICON box = selected ? rowCloseIconSelected : rowCloseIcon;
        if (box)
            DrawIconEx(dc, x, r.top + (height - RowIconSize()) / 2, box, 0, 0, 0, NULL, DI_NORMAL);
    }

    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
    if (oldFont)
        SelectObject(dc, oldFont);
}

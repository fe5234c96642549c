// Task management: which windows are tasks, the task list menu, and
// closing and confirming tasks.
#pragma once

#include "winapi.h"

#define MAX_TASKS 25
#define TASK_TEXT_CHARS 48
#define MAX_HIDDEN_PROCESSES 4

// A task row at 96 dots per inch, from the left: a 22-pixel column holding
// the task's icon 6 pixels in, a gap of 2, the title, and at the right end
// a column of the same 22 pixels whose first 16 are the close box.
#define ROW_ICON_COLUMN_96 22
#define ROW_ICON_MARGIN_96 6
#define ROW_GAP_96 2
#define ROW_ICON_96 16
#define CLOSE_BOX_WIDTH_96 16
#define ROW_MIN_HEIGHT_96 18
#define ROW_MENU_BAR_INSET_96 4  // a row is at least the menu bar's height less this
// The platform draws the fixed commands, the separators and the menu's frame
// itself; what the bar reckons for them when it counts the rows that fit
// (a command as high as a row, a separator 6 pixels, the frame 1 pixel a side).
#define MENU_SEPARATOR_96 6
#define MENU_FRAME_96 1

typedef struct TaskEntry {
    int hiddenProcess;
    HWND window;
    WCHAR title[TASK_TEXT_CHARS];
    WCHAR className[TASK_TEXT_CHARS];
    HICON icon;
    int iconOwned;
    DWORD processId;
} TaskEntry;

extern TaskEntry taskEntries[MAX_TASKS];
extern int taskCount;
extern HMENU taskMenu;
extern int closeBoxLeft;
extern int taskRowLimit;

// Whole texts, equal unit for unit (lstrcmpW sorts by words and would take
// "Co-op" for "Coop").
BOOL SameText(LPCWSTR a, LPCWSTR b);

// Classification
extern DWORD hiddenProcessIds[MAX_HIDDEN_PROCESSES];
extern int hiddenProcessCount;

BOOL ScanHiddenProcesses(void);
BOOL ClassifyWindow(HWND window, LPWSTR title, LPWSTR className, DWORD* processId, int* hiddenProcess);
// ClassifyWindow for the foreground check: the title into `title` (48
// units), the class name as *className (kept by the classification), and
// whether window, title and class are those of the call before.
BOOL ClassifyForeground(HWND window, LPWSTR title, LPCWSTR* className, BOOL* unchanged);
HICON GetTaskIcon(LPCWSTR className, HWND window, DWORD processId, int* iconOwned);

// Program icons taken from the shell, kept while their programs run
#define MAX_PROGRAM_ICONS 32  // more than a menu's rows: a full table always has one to give back

typedef struct ProgramIcon {
    DWORD processId;
    HANDLE process;  // held open while the icon is kept
    HICON icon;      // none: a free entry
    int host;        // the program hosts several tasks, some with icons of their own
    int listed;      // a row of the menu being built shows it
} ProgramIcon;

extern ProgramIcon programIcons[MAX_PROGRAM_ICONS];

BOOL IsKeptProgramIcon(HICON icon);
void StartListingProgramIcons(void);
void GiveBackEndedProgramIcons(void);
void GiveBackProgramIcons(void);

// The task list menu
void BuildTaskMenu(void);
BOOL CALLBACK EnumTaskWindow(HWND window, LPARAM lParam);
void MeasureTaskItem(HWND window, MEASUREITEMSTRUCT* measure);
void DrawTaskItem(const DRAWITEMSTRUCT* draw);
void DestroyTaskMenu(void);

// Closing and confirming
void CloseTasks(BOOL exceptActive, int row);
void CloseTask(HWND window);
void ConfirmTask(HWND window);

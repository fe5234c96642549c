// Which top-level windows are tasks, the titles and icons they are shown
// with, and the shell's own processes, whose windows are never closed.
#include "tasks/tasks.h"

static const LPCWSTR hiddenProcessNames[] = {TEXT("shell32.exe")};
static const LPCWSTR excludedTitles[] = {TEXT("Pocket PC Emulation"), TEXT("CursorWindow")};
static const LPCWSTR excludedClasses[] = {TEXT("menu_worker"), TEXT("HHTaskBar"), TEXT("MS_SIPBUTTON")};

#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

DWORD hiddenProcessIds[MAX_HIDDEN_PROCESSES];
int hiddenProcessCount = 0;

BOOL SameText(LPCWSTR a, LPCWSTR b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// The same, ignoring the letter case of A to Z.
static BOOL SameTextIgnoringCase(LPCWSTR a, LPCWSTR b)
{
    for (;; a++, b++) {
        WCHAR x = (*a >= TEXT('a') && *a <= TEXT('z')) ? (WCHAR)(*a - 32) : *a;
        WCHAR y = (*b >= TEXT('a') && *b <= TEXT('z')) ? (WCHAR)(*b - 32) : *b;
        if (x != y)
            return FALSE;
        if (!x)
            return TRUE;
    }
}

static BOOL InList(LPCWSTR text, const LPCWSTR* list, int count)
{
    for (int i = 0; i < count; i++)
        if (SameText(text, list[i]))
            return TRUE;
    return FALSE;
}

// The file-name part of an executable's name.
static LPCWSTR FileNamePart(LPCWSTR path)
{
    LPCWSTR name = path;
    for (LPCWSTR p = path; *p; p++)
        if (*p == TEXT('\\'))
            name = p + 1;
    return name;
}

// Whether the foreground check has judged the window in front under its
// present title (ClassifyForeground, below).
static BOOL foregroundDecided = FALSE;

BOOL ScanHiddenProcesses(void)
{
    foregroundDecided = FALSE;  // the foreground window is judged against the new table
    hiddenProcessCount = 0;
    for (int i = 0; i < MAX_HIDDEN_PROCESSES; i++)
        hiddenProcessIds[i] = 0;

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return FALSE;

    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        LPCWSTR name = FileNamePart(entry.szExeFile);
        for (int i = 0; i < (int)COUNT_OF(hiddenProcessNames); i++) {
            if (!SameText(name, hiddenProcessNames[i]))
                continue;
            // The table holds four ids; a further match is left out rather
            // than written past its end.
            if (hiddenProcessCount < MAX_HIDDEN_PROCESSES)
                hiddenProcessIds[hiddenProcessCount++] = entry.th32ProcessID;
            break;
        }
    }
    CloseToolhelp32Snapshot(snapshot);
    return TRUE;
}

static BOOL IsShellProcess(DWORD processId)
{
    return hiddenProcessCount > 0 && hiddenProcessIds[0] == processId;
}

// The classification of a window whose process id, title (read into
// `title` when it is given) and class name are read. `classShown` tells
// whether the class output is to be filled, `titleShown` the title shown.
static BOOL Decide(HWND window, DWORD pid, LPCWSTR windowTitle, LPCWSTR windowClass, LPWSTR title, BOOL* classShown,
                   int* hiddenProcess, LPCWSTR* titleShown)
{
    *classShown = FALSE;
    *titleShown = windowTitle;
    // The display title: untitled shell windows are settings screens, the
    // shell's desktop is shown as "Start", the calculator has no title.
    BOOL settingsScreen = FALSE;
    LPCWSTR displayTitle = windowTitle;
    if (windowTitle[0] == 0) {
        if (IsShellProcess(pid)) {
            displayTitle = TEXT("Settings");
            settingsScreen = TRUE;
        } else if (SameTextIgnoringCase(windowClass, TEXT("ADVCALC"))) {
            displayTitle = TEXT("Calculator");
        } else {
            return FALSE;
        }
    } else if (IsShellProcess(pid) && SameText(windowTitle, TEXT("Desktop"))) {
        displayTitle = TEXT("Start");
    }
    *titleShown = displayTitle;
    if (title && title != displayTitle)
        lstrcpynW(title, displayTitle, TASK_TEXT_CHARS);

    if (InList(displayTitle, excludedTitles, (int)COUNT_OF(excludedTitles)))
        return FALSE;
    if (InList(windowClass, excludedClasses, (int)COUNT_OF(excludedClasses)))
        return FALSE;
    *classShown = TRUE;
    if (settingsScreen)
        return FALSE;
    // The bar's own windows (its "cannot initialize" box) are never tasks:
    // closing all tasks must not answer the bar's own question.
    if (pid == GetCurrentProcessId())
        return FALSE;

    // Windows of the shell are tasks only for callers that ask for the flag,
    // and only while they show an ok button in their caption.
    for (int i = 0; i < hiddenProcessCount; i++) {
        if (hiddenProcessIds[i] != pid)
            continue;
        if (!hiddenProcess)
            return FALSE;
        *hiddenProcess = 1;
        if (!(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN))
            return FALSE;
    }
    return TRUE;
}

BOOL ClassifyWindow(HWND window, LPWSTR title, LPWSTR className, DWORD* processId, int* hiddenProcess)
{
    if (title)
        title[0] = 0;
    if (className)
        className[0] = 0;
    if (hiddenProcess)
        *hiddenProcess = 0;

    // The process id is reported for rejected windows too.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (processId)
        *processId = pid;

    if (!IsWindowVisible(window))
        return FALSE;

    WCHAR ownTitle[TASK_TEXT_CHARS];
    WCHAR windowClass[TASK_TEXT_CHARS];
    LPWSTR windowTitle = title ? title : ownTitle;
    if (GetWindowTextW(window, windowTitle, TASK_TEXT_CHARS) <= 0)
        windowTitle[0] = 0;
    if (GetClassNameW(window, windowClass, TASK_TEXT_CHARS) <= 0) {
        windowTitle[0] = 0;
        return FALSE;
    }
    BOOL classShown = FALSE;
    LPCWSTR titleShown = NULL;
    BOOL task = Decide(window, pid, windowTitle, windowClass, title, &classShown, hiddenProcess, &titleShown);
    if (className && classShown)
        lstrcpynW(className, windowClass, TASK_TEXT_CHARS);
    return task;
}

// The foreground check asks about the window in front twice a second. The
// class name and process of the window it asked about last are kept: a
// window keeps both for its life, and the window manager never hands a
// handle out twice (a handle kept after its window went names no window,
// never a newer one), so they cannot change while the handle stays the same.
// Nor can the answer for the same title: the rest of the classification
// depends on the process alone (the shell's ids are taken once at start).
static HWND foregroundWindow = NULL;
static DWORD foregroundProcessId = 0;
static WCHAR foregroundClass[TASK_TEXT_CHARS];
static WCHAR foregroundTitle[TASK_TEXT_CHARS];
static int foregroundTitleLength = 0;
static LPCWSTR foregroundDisplayTitle = NULL;  // a title of the bar's own, or none: the window's
static BOOL foregroundClassShown = FALSE;
static BOOL foregroundTask = FALSE;

BOOL ClassifyForeground(HWND window, LPWSTR title, LPCWSTR* className, BOOL* unchanged)
{
    title[0] = 0;
    *className = TEXT("");
    *unchanged = FALSE;
    if (window != foregroundWindow || !window) {
        foregroundWindow = window;
        foregroundDecided = FALSE;
        foregroundProcessId = 0;
        GetWindowThreadProcessId(window, &foregroundProcessId);
        if (GetClassNameW(window, foregroundClass, TASK_TEXT_CHARS) <= 0)
            foregroundClass[0] = 0;
    }
    if (!IsWindowVisible(window))
        return FALSE;
    int length = GetWindowTextW(window, title, TASK_TEXT_CHARS);
    if (length <= 0) {
        title[0] = 0;
        length = 0;
    }
    if (foregroundClass[0] == 0) {
        title[0] = 0;
        return FALSE;
    }
    int same = foregroundDecided && length == foregroundTitleLength ? 0 : -1;
    while (same >= 0 && same < length && title[same] == foregroundTitle[same])
        same++;
    if (same == length) {
        *unchanged = TRUE;
        if (foregroundDisplayTitle)
            lstrcpynW(title, foregroundDisplayTitle, TASK_TEXT_CHARS);
    } else {
        lstrcpynW(foregroundTitle, title, TASK_TEXT_CHARS);
        foregroundTitleLength = length;
        LPCWSTR titleShown = NULL;
        foregroundTask = Decide(window, foregroundProcessId, foregroundTitle, foregroundClass, title,
                                &foregroundClassShown, NULL, &titleShown);
        // A title of the classification's own (a constant), or none: the window's.
        foregroundDisplayTitle = titleShown == foregroundTitle ? NULL : titleShown;
        foregroundDecided = TRUE;
    }
    if (foregroundClassShown)
        *className = foregroundClass;
    return foregroundTask;
}

// Puts `replacement` in place of the text from `at` on; false, with the path
// unchanged, when the result would not fit in MAX_PATH units.
static BOOL RewritePathFrom(LPWSTR path, LPWSTR at, LPCWSTR replacement)
{
    int keep = (int)(at - path);
    if (keep + lstrlenW(replacement) >= MAX_PATH)
        return FALSE;
    lstrcpyW(at, replacement);
    return TRUE;
}

static LPWSTR FindText(LPWSTR text, LPCWSTR part)
{
    int partLength = lstrlenW(part);
    for (LPWSTR p = text; *p; p++) {
        int i = 0;
        while (i < partLength && p[i] == part[i])
            i++;
        if (i == partLength)
            return p;
    }
    return NULL;
}

// The icons of running programs that the shell gave the bar, one for each
// program, kept while it runs: a running program's icon is that of its own
// module, which stays as it is while the program runs (the shell answers
// from the running copy's resources), and the program's path and the
// screen's density it depends on do not change either. The process handle
// is held so that the id names no other program meanwhile, and tells when
// the program has ended. Icons of shortcuts are not kept: their files may
// change at any time.
ProgramIcon programIcons[MAX_PROGRAM_ICONS];

static ProgramIcon* KeptProgramIcon(DWORD processId)
{
    for (int i = 0; i < MAX_PROGRAM_ICONS; i++)
        if (programIcons[i].icon && programIcons[i].processId == processId)
            return &programIcons[i];
    return NULL;
}

static void GiveBackProgramIcon(ProgramIcon* kept)
{
    DestroyIcon(kept->icon);
    CloseHandle(kept->process);
    ProgramIcon empty = {};
    *kept = empty;
}

// Keeps a program's icon with its process handle; FALSE when there is no
// room, and the caller keeps both.
static BOOL KeepProgramIcon(DWORD processId, HANDLE process, HICON icon, BOOL host)
{
    ProgramIcon* slot = NULL;
    for (int i = 0; i < MAX_PROGRAM_ICONS && !slot; i++)
        if (!programIcons[i].icon)
            slot = &programIcons[i];
    // A full table gives back the icon of a program the menu does not list now.
    for (int i = 0; i < MAX_PROGRAM_ICONS && !slot; i++)
        if (!programIcons[i].listed) {
            GiveBackProgramIcon(&programIcons[i]);
            slot = &programIcons[i];
        }
    if (!slot)
        return FALSE;
    slot->processId = processId;
    slot->process = process;
    slot->icon = icon;
    slot->host = host;
    slot->listed = 1;
    return TRUE;
}

BOOL IsKeptProgramIcon(HICON icon)
{
    for (int i = 0; i < MAX_PROGRAM_ICONS; i++)
        if (programIcons[i].icon == icon)
            return TRUE;
    return FALSE;
}

void StartListingProgramIcons(void)
{
    for (int i = 0; i < MAX_PROGRAM_ICONS; i++)
        programIcons[i].listed = 0;
}

// Gives back the icons of the programs that have ended since they were taken.
void GiveBackEndedProgramIcons(void)
{
    for (int i = 0; i < MAX_PROGRAM_ICONS; i++) {
        ProgramIcon* kept = &programIcons[i];
        if (kept->icon && !kept->listed && WaitForSingleObject(kept->process, 0) == WAIT_OBJECT_0)
            GiveBackProgramIcon(kept);
    }
}

void GiveBackProgramIcons(void)
{
    for (int i = 0; i < MAX_PROGRAM_ICONS; i++)
        if (programIcons[i].icon)
            GiveBackProgramIcon(&programIcons[i]);
}

HICON GetTaskIcon(LPCWSTR className, HWND window, DWORD processId, int* iconOwned)
{
    *iconOwned = 0;
    ProgramIcon* kept = KeptProgramIcon(processId);
    if (kept) {
        kept->listed = 1;
        // A program hosting several tasks shows other icons for some of them.
        if (!kept->host) {
            *iconOwned = 1;
            return kept->icon;
        }
    }
    HANDLE process = OpenProcess(0, FALSE, processId);
    if (!process)
        return NULL;

    WCHAR path[MAX_PATH];
    path[0] = 0;
    if (GetModuleFileNameW((HMODULE)process, path, MAX_PATH) == 0)
        path[0] = 0;

    // The organiser hosts several tasks in one executable; its contacts and
    // calendar have shortcuts of their own beside it, with their own icons.
    BOOL shortcut = FALSE;
    LPWSTR host = FindText(path, TEXT("poutlook"));
    if (host) {
        if (SameText(className, TEXT("Contacts")) || SameText(className, TEXT("Calendar"))) {
            LPCWSTR name = SameText(className, TEXT("Contacts")) ? TEXT("addrbook.lnk") : TEXT("calendar.lnk");
            if (!RewritePathFrom(path, host, name)) {
                CloseHandle(process);
                return NULL;
            }
            shortcut = TRUE;
        } else {
            HICON own = (HICON)SendMessageW(window, WM_GETICON, ICON_SMALL, 0);
            if (own) {
                CloseHandle(process);
                return own;
            }
        }
    }
    *iconOwned = 1;
    if (kept && !shortcut) {
        CloseHandle(process);
        return kept->icon;
    }

    SHFILEINFO info = {};
    HICON icon = NULL;
    if (SHGetFileInfo(path, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON))
        icon = info.hIcon;
    if (icon && !shortcut && KeepProgramIcon(processId, process, icon, host != NULL))
        return icon;
    CloseHandle(process);
    return icon;
}

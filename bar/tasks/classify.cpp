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

BOOL ScanHiddenProcesses(void)
{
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

    WCHAR windowTitle[TASK_TEXT_CHARS];
    WCHAR windowClass[TASK_TEXT_CHARS];
    if (GetWindowTextW(window, windowTitle, TASK_TEXT_CHARS) <= 0)
        windowTitle[0] = 0;
    if (GetClassNameW(window, windowClass, TASK_TEXT_CHARS) <= 0)
        return FALSE;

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
    if (title)
        lstrcpynW(title, displayTitle, TASK_TEXT_CHARS);

    if (InList(displayTitle, excludedTitles, (int)COUNT_OF(excludedTitles)))
        return FALSE;
    if (InList(windowClass, excludedClasses, (int)COUNT_OF(excludedClasses)))
        return FALSE;
    if (className)
        lstrcpynW(className, windowClass, TASK_TEXT_CHARS);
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

HICON GetTaskIcon(LPCWSTR className, HWND window, DWORD processId, int* iconOwned)
{
    *iconOwned = 0;
    HANDLE process = OpenProcess(0, FALSE, processId);
    if (!process)
        return NULL;

    WCHAR path[MAX_PATH];
    path[0] = 0;
    if (GetModuleFileNameW((HMODULE)process, path, MAX_PATH) == 0)
        path[0] = 0;

    // The organiser hosts several tasks in one executable; its contacts and
    // calendar have shortcuts of their own beside it, with their own icons.
    LPWSTR host = FindText(path, TEXT("poutlook"));
    if (host) {
        if (SameText(className, TEXT("Contacts")) || SameText(className, TEXT("Calendar"))) {
            LPCWSTR shortcut = SameText(className, TEXT("Contacts")) ? TEXT("addrbook.lnk") : TEXT("calendar.lnk");
            if (!RewritePathFrom(path, host, shortcut)) {
                CloseHandle(process);
                return NULL;
            }
        } else {
            HICON own = (HICON)SendMessageW(window, WM_GETICON, ICON_SMALL, 0);
            if (own) {
                CloseHandle(process);
                return own;
            }
        }
    }

    SHFILEINFO info = {};
    HICON icon = NULL;
    if (SHGetFileInfo(path, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON))
        icon = info.hIcon;
    *iconOwned = 1;
    CloseHandle(process);
    return icon;
}

// The organiser (poutlook.exe): one program that hosts two tasks, the
// contacts and the calendar, each in a window of its own: a list, a field
// under it and Add, Change and Delete buttons. Tapping a row puts it in the
// field; each list is kept in the registry after every change. The program
// ends when both windows are closed. The shell reaches each task through a
// shortcut beside the program ("addrbook.lnk" passes -c, "calendar.lnk" -d);
// a second start brings the task it names forward.
#include "winapi.h"

#include "resource.h"

#define CONTACTS_CLASS TEXT("Contacts")
#define CALENDAR_CLASS TEXT("Calendar")
#define CONTACTS_KEY TEXT("Software\\Samples\\Contacts")
#define CALENDAR_KEY TEXT("Software\\Samples\\Calendar")
#define COUNT_VALUE TEXT("Count")
#define MAX_ENTRY 128
#define MAX_ENTRIES 500

#define IDC_LIST 100
#define IDC_FIELD 101
#define IDC_ADD 102
#define IDC_CHANGE 103
#define IDC_DELETE 104

// Sent by a second start to the running program: open the task wParam names
// (0 the contacts, 1 the calendar) again and bring it forward.
#define WM_OPENTASK (WM_APP + 1)

static HINSTANCE instance;
static int openWindows;
static SHACTIVATEINFO sipInfo[2];  // the input panel as each task left it: contacts, calendar

// What a new list holds before the user has saved one of their own.
static LPCWSTR const contactsFirst[] = {TEXT("Alice Baker"), TEXT("Bob Carter"), TEXT("Carol Dunn"), NULL};
static LPCWSTR const calendarFirst[] = {TEXT("9:00 Meeting"), TEXT("12:30 Lunch"), TEXT("17:00 Train"), NULL};

static BOOL IsContacts(HWND hwnd)
{
    WCHAR className[16];
    GetClassNameW(hwnd, className, 16);
    return lstrcmpW(className, CONTACTS_CLASS) == 0;
}

static LPCWSTR KeyOf(HWND hwnd) { return IsContacts(hwnd) ? CONTACTS_KEY : CALENDAR_KEY; }

// Reads the list from the registry ("Count", then "0", "1", ...); a list
// never saved starts with a few entries.
static void LoadList(HWND hwnd, HWND list)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyOf(hwnd), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        for (LPCWSTR const* e = IsContacts(hwnd) ? contactsFirst : calendarFirst; *e; e++)
            SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)*e);
        return;
    }
    DWORD count = 0, type = 0, size = sizeof(count);
    if (RegQueryValueExW(key, COUNT_VALUE, NULL, &type, (BYTE*)&count, &size) != ERROR_SUCCESS || type != REG_DWORD)
        count = 0;
    for (DWORD i = 0; i < count && i < MAX_ENTRIES; i++) {
        WCHAR name[12], entry[MAX_ENTRY + 1] = {0};
        wsprintfW(name, TEXT("%u"), i);
        size = MAX_ENTRY * sizeof(WCHAR);
        // An entry of the wrong type or too long for the list is skipped.
        if (RegQueryValueExW(key, name, NULL, &type, (BYTE*)entry, &size) == ERROR_SUCCESS && type == REG_SZ)
            SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)entry);
    }
    RegCloseKey(key);
}

static BOOL SaveList(HWND hwnd, HWND list)
{
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyOf(hwnd), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, &disposition) !=
        ERROR_SUCCESS)
        return FALSE;
    DWORD count = (DWORD)SendMessageW(list, LB_GETCOUNT, 0, 0), old = 0, type = 0, size = sizeof(old);
    if (RegQueryValueExW(key, COUNT_VALUE, NULL, &type, (BYTE*)&old, &size) != ERROR_SUCCESS || type != REG_DWORD)
        old = 0;
    BOOL saved = TRUE;
    for (DWORD i = 0; i < count; i++) {
        WCHAR name[12], entry[MAX_ENTRY + 1] = {0};
        wsprintfW(name, TEXT("%u"), i);
        if (SendMessageW(list, LB_GETTEXTLEN, i, 0) <= MAX_ENTRY)
            SendMessageW(list, LB_GETTEXT, i, (LPARAM)entry);
        saved = saved && RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)entry,
                                        (DWORD)((lstrlenW(entry) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
    }
    saved = saved && RegSetValueExW(key, COUNT_VALUE, 0, REG_DWORD, (const BYTE*)&count, sizeof(count)) ==
                         ERROR_SUCCESS;
    // Entries past the new end go.
    for (DWORD i = count; i < old && i < MAX_ENTRIES; i++) {
        WCHAR name[12];
        wsprintfW(name, TEXT("%u"), i);
        RegDeleteValueW(key, name);
    }
    RegCloseKey(key);
    return saved;
}

static void OnCreate(HWND hwnd)
{
    HWND list = CreateWindowExW(0, TEXT("LISTBOX"), TEXT(""),
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                                    (IsContacts(hwnd) ? LBS_SORT : 0),
                                0, 0, 0, 0, hwnd, (HMENU)IDC_LIST, instance, NULL);
    HWND field = CreateWindowExW(0, TEXT("EDIT"), TEXT(""), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0,
                                 0, 0, hwnd, (HMENU)IDC_FIELD, instance, NULL);
    SendMessageW(field, EM_LIMITTEXT, MAX_ENTRY, 0);
    static const struct {
        int id;
        LPCWSTR label;
    } buttons[] = {{IDC_ADD, TEXT("Add")}, {IDC_CHANGE, TEXT("Change")}, {IDC_DELETE, TEXT("Delete")}};
    for (int i = 0; i < 3; i++)
        CreateWindowExW(0, TEXT("BUTTON"), buttons[i].label, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                        (HMENU)(UINT_PTR)buttons[i].id, instance, NULL);
    LoadList(hwnd, list);
    // An empty menu bar: its button shows the input panel for the field.
    SHMENUBARINFO mbi = {};
    mbi.cbSize = sizeof(mbi);
    mbi.hwndParent = hwnd;
    mbi.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&mbi);
    SHACTIVATEINFO* sai = &sipInfo[IsContacts(hwnd) ? 0 : 1];
    *sai = {};
    sai->cbSize = sizeof(*sai);
    openWindows++;
}

// The list fills the window above a row with the field and a row of buttons.
static void OnSize(HWND hwnd, int width, int height)
{
    int gap = GetSystemMetrics(SM_CXSMICON) / 4;
    int row = GetSystemMetrics(SM_CYMENU) + gap;
    int buttonsTop = height - row, fieldTop = buttonsTop - row;
    MoveWindow(GetDlgItem(hwnd, IDC_LIST), gap, gap, width - 2 * gap, fieldTop - 2 * gap, TRUE);
    MoveWindow(GetDlgItem(hwnd, IDC_FIELD), gap, fieldTop, width - 2 * gap, row - gap, TRUE);
    int buttonWidth = (width - gap) / 3;
    for (int i = 0; i < 3; i++)
        MoveWindow(GetDlgItem(hwnd, IDC_ADD + i), gap + i * buttonWidth, buttonsTop, buttonWidth - gap, row - gap,
                   TRUE);
}

static void OnCommand(HWND hwnd, int id, int code)
{
    HWND list = GetDlgItem(hwnd, IDC_LIST), field = GetDlgItem(hwnd, IDC_FIELD);
    int selected = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
    WCHAR text[MAX_ENTRY + 1] = {0};
    if (id == IDC_LIST && code == LBN_SELCHANGE) {
        if (selected != LB_ERR && SendMessageW(list, LB_GETTEXTLEN, selected, 0) <= MAX_ENTRY) {
            SendMessageW(list, LB_GETTEXT, selected, (LPARAM)text);
            SetWindowTextW(field, text);
        }
        return;
    }
    if (code != BN_CLICKED || id < IDC_ADD || id > IDC_DELETE)
        return;
    GetWindowTextW(field, text, MAX_ENTRY + 1);
    if (id != IDC_DELETE && text[0] == 0) {
        MessageBeep(0);  // nothing to add
        return;
    }
    if (id != IDC_ADD) {
        if (selected == LB_ERR) {
            MessageBeep(0);  // no row chosen to change or delete
            return;
        }
        SendMessageW(list, LB_DELETESTRING, selected, 0);
    }
    if (id == IDC_DELETE) {
        SetWindowTextW(field, TEXT(""));
    } else {
        int at = (int)SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)text);
        SendMessageW(list, LB_SETCURSEL, at, 0);
    }
    if (!SaveList(hwnd, list))
        MessageBoxW(hwnd, TEXT("The list could not be saved."), IsContacts(hwnd) ? CONTACTS_CLASS : CALENDAR_CLASS,
                    MB_OK | MB_ICONERROR);
}

static HWND OpenTask(LPCWSTR className, int show);

static void OnOpenTask(LPCWSTR className)
{
    HWND window = FindWindowW(className, NULL);
    if (!window)
        window = OpenTask(className, SW_SHOWNORMAL);
    if (window)
        SetForegroundWindow((HWND)((ULONG_PTR)window | 0x01));
}

static LRESULT CALLBACK TaskWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(hwnd);
        return 0;
    case WM_SIZE:
        OnSize(hwnd, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND:
        OnCommand(hwnd, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_OPENTASK:
        OnOpenTask(wParam ? CALENDAR_CLASS : CONTACTS_CLASS);
        return 0;
    case WM_ACTIVATE:
        DefWindowProcW(hwnd, message, wParam, lParam);
        SHHandleWMActivate(hwnd, wParam, lParam, &sipInfo[IsContacts(hwnd) ? 0 : 1], 0);
        return 0;
    case WM_SETTINGCHANGE:
        // The window ends above the input panel: the field and its buttons stay in view.
        SHHandleWMSettingChange(hwnd, wParam, lParam, &sipInfo[IsContacts(hwnd) ? 0 : 1]);
        return 0;
    case WM_DESTROY:
        // The program runs while either task is open.
        if (--openWindows == 0)
            PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

static BOOL RegisterClasses(void)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = TaskWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = CONTACTS_CLASS;
    if (!RegisterClassW(&wc))
        return FALSE;
    wc.lpszClassName = CALENDAR_CLASS;
    return RegisterClassW(&wc) != 0;
}

static HWND OpenTask(LPCWSTR className, int show)
{
    HWND window = CreateWindowExW(0, className, className, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, NULL, NULL, instance, NULL);
    if (window) {
        ShowWindow(window, show);
        UpdateWindow(window);
    }
    return window;
}

// Whether a command line names the calendar (-d); anything else is the contacts.
static BOOL AsksForCalendar(LPCWSTR commandLine)
{
    for (LPCWSTR p = commandLine; p && *p; p++)
        if (p[0] == TEXT('-') && (p[1] == TEXT('d') || p[1] == TEXT('D')))
            return TRUE;
    return FALSE;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd)
{
    UNREFERENCED_PARAMETER(hPrevInstance);
    instance = hInstance;
    BOOL calendar = AsksForCalendar(lpCmdLine);
    LPCWSTR task = calendar ? CALENDAR_CLASS : CONTACTS_CLASS;
    LPCWSTR other = calendar ? CONTACTS_CLASS : CALENDAR_CLASS;
    // Running already: the task asked for comes forward (see
    // SetForegroundWindow), or the program opens it again if it was closed.
    HWND previous = FindWindowW(task, NULL);
    if (previous) {
        if (!IsWindowVisible(previous))
            ShowWindow(previous, SW_SHOWNORMAL);
        SetForegroundWindow((HWND)((ULONG_PTR)previous | 0x01));
        return 0;
    }
    HWND running = FindWindowW(other, NULL);
    if (running) {
        PostMessageW(running, WM_OPENTASK, calendar, 0);
        return 0;
    }
    if (!RegisterClasses())
        return 1;
    // The other task first, so that the one asked for comes up in front.
    if (!OpenTask(other, nShowCmd) || !OpenTask(task, nShowCmd))
        return 1;

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}

// A stand-in for the Pocket PC shell on desktop Win32, so that the programs
// built for Windows meet the windows they look for: the taskbar ("HHTaskBar")
// across the top of the screen with the Start glyph at its left end, the
// foreground window's title and the shell's own ok/X button at its right end;
// the desktop ("DesktopExplorerWindow", "Desktop") below it; a Start menu of
// the programs beside the shell; and the start-up folder run at start.
//
// Run it in a Wine desktop of the device's size (explorer /desktop=...,240x320)
// so that the screen the programs measure is the handheld's.
#include <winapi.h>

#define TASKBAR_CLASS L"HHTaskBar"
#define DESKTOP_CLASS L"DesktopExplorerWindow"
#define DESKTOP_TITLE L"Desktop"
#define TRACK_TIMER 1
#define IDM_PROGRAM_FIRST 100
#define MAX_PROGRAMS 32

static HINSTANCE shellInstance;
static HWND taskbarWindow;
static HWND desktopWindow;
static int barHeight;
static HWND trackedForeground;
static BOOL trackedOk;
static WCHAR programPaths[MAX_PROGRAMS][MAX_PATH];
static WCHAR programNames[MAX_PROGRAMS][64];
static int programCount;

static int Scale(int length)
{
    HDC screen = GetDC(NULL);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    return (length * dpi + 48) / 96;
}

// The folder the shell was started from, with its trailing backslash.
static void ShellFolder(LPWSTR folder)
{
    DWORD length = GetModuleFileNameW(NULL, folder, MAX_PATH);
    while (length > 0 && folder[length - 1] != L'\\')
        length--;
    folder[length] = 0;
}

static BOOL IsOneOf(LPCWSTR name, const LPCWSTR* names, int count)
{
    for (int i = 0; i < count; i++)
        if (lstrcmpiW(name, names[i]) == 0)
            return TRUE;
    return FALSE;
}

// The Start menu lists the programs beside the shell, the shell's own tools
// and the bar (which starts with the device, not from the menu) left out.
static void FindPrograms(void)
{
    static const LPCWSTR notPrograms[] = {L"shell32.exe", L"wintop.exe", L"Trelo.exe"};
    WCHAR pattern[MAX_PATH];
    ShellFolder(pattern);
    int folderLength = lstrlenW(pattern);
    lstrcatW(pattern, L"*.exe");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (IsOneOf(found.cFileName, notPrograms, 3) || programCount == MAX_PROGRAMS)
            continue;
        if (folderLength + lstrlenW(found.cFileName) >= MAX_PATH)
            continue;
        lstrcpynW(programPaths[programCount], pattern, folderLength + 1);
        lstrcatW(programPaths[programCount], found.cFileName);
        lstrcpynW(programNames[programCount], found.cFileName, 64);
        int length = lstrlenW(programNames[programCount]);
        if (length > 4)
            programNames[programCount][length - 4] = 0;
        programCount++;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // FindNextFile's order is the file system's: sort by name for a stable menu.
    for (int i = 1; i < programCount; i++)
        for (int j = i; j > 0 && lstrcmpiW(programNames[j - 1], programNames[j]) > 0; j--) {
            WCHAR swap[MAX_PATH];
            lstrcpyW(swap, programPaths[j]);
            lstrcpyW(programPaths[j], programPaths[j - 1]);
            lstrcpyW(programPaths[j - 1], swap);
            lstrcpyW(swap, programNames[j]);
            lstrcpyW(programNames[j], programNames[j - 1]);
            lstrcpyW(programNames[j - 1], swap);
        }
}

static BOOL StartProgram(LPCWSTR path, LPCWSTR arguments)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpFile = path;
    info.lpParameters = arguments;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info);
}

// Shortcuts in the start-up folder are Windows CE's "N#target" text files;
// the target may be quoted, with arguments after it.
static void RunStartupFolder(void)
{
    WCHAR folder[MAX_PATH];
    if (!SHGetSpecialFolderPathW(NULL, folder, CSIDL_STARTUP, FALSE))
        return;
    WCHAR pattern[MAX_PATH];
    if (lstrlenW(folder) + 7 >= MAX_PATH)
        return;
    wsprintfW(pattern, L"%s\\*.lnk", folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        WCHAR path[MAX_PATH];
        if (lstrlenW(folder) + 1 + lstrlenW(found.cFileName) >= MAX_PATH)
            continue;
        wsprintfW(path, L"%s\\%s", folder, found.cFileName);
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        char bytes[MAX_PATH * 2];
        DWORD size = 0;
        BOOL read = ReadFile(file, bytes, sizeof(bytes) - 1, &size, NULL);
        CloseHandle(file);
        if (!read)
            continue;
        bytes[size] = 0;
        WCHAR text[MAX_PATH * 2];
        if (!MultiByteToWideChar(CP_ACP, 0, bytes, -1, text, MAX_PATH * 2))
            continue;
        // The count before "#" is not trusted: readers take what follows it.
        LPWSTR target = text;
        while (*target && *target != L'#')
            target++;
        if (!*target)
            continue;
        target++;
        LPWSTR arguments = NULL;
        if (*target == L'"') {
            target++;
            LPWSTR end = target;
            while (*end && *end != L'"')
                end++;
            if (*end) {
                *end = 0;
                arguments = end + 1;
            }
        }
        StartProgram(target, arguments);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

static RECT StartRect(void)
{
    RECT rect = {0, 0, barHeight, barHeight};
    return rect;
}

static RECT ButtonRect(void)
{
    RECT client;
    GetClientRect(taskbarWindow, &client);
    RECT rect = {client.right - barHeight, 0, client.right, barHeight};
    return rect;
}

// Whether the window in front shows an ok button in its caption. A Pocket PC
// property sheet always carries one (the system's sheet sets the style
// itself); a desktop property sheet does not, so a dialog holding a tab
// control counts as one here.
static BOOL HasOkButton(HWND window)
{
    if (!window)
        return FALSE;
    if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN)
        return TRUE;
    WCHAR className[16];
    return GetClassNameW(window, className, 16) && lstrcmpW(className, L"#32770") == 0 &&
           FindWindowExW(window, NULL, WC_TABCONTROLW, NULL) != NULL;
}

static BOOL IsShellWindow(HWND window)
{
    return window == taskbarWindow || window == desktopWindow || !window;
}

static void PaintTaskbar(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH background = CreateSolidBrush(RGB(0, 0, 153));
    FillRect(dc, &client, background);
    DeleteObject(background);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    HFONT font = CreateFontW(-Scale(12), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font);

    // The Start glyph: a round flag at the left end.
    RECT start = StartRect();
    InflateRect(&start, -Scale(4), -Scale(4));
    HBRUSH flag = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ oldBrush = SelectObject(dc, flag);
    Ellipse(dc, start.left, start.top, start.right, start.bottom);
    SelectObject(dc, oldBrush);
    DeleteObject(flag);

    HWND foreground = GetForegroundWindow();
    WCHAR title[48] = L"Start";
    if (!IsShellWindow(foreground))
        GetWindowTextW(foreground, title, 48);
    RECT text = {barHeight + Scale(4), 0, client.right - barHeight, barHeight};
    DrawTextW(dc, title, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);

    // The shell's own button: ok over a window with the ok style, else the
    // smart-minimise X.
    RECT button = ButtonRect();
    DrawTextW(dc, HasOkButton(foreground) ? L"ok" : L"X", -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    EndPaint(hwnd, &ps);
}

static void OpenStartMenu(HWND hwnd)
{
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < programCount; i++)
        AppendMenuW(menu, MF_STRING, IDM_PROGRAM_FIRST + i, programNames[i]);
    if (programCount == 0)
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"(no programs)");
    int chosen = TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, 0, barHeight, hwnd, NULL);
    DestroyMenu(menu);
    if (chosen >= IDM_PROGRAM_FIRST && chosen < IDM_PROGRAM_FIRST + programCount)
        StartProgram(programPaths[chosen - IDM_PROGRAM_FIRST], NULL);
}

// The right-end button: ok confirms the window in front (IDOK, as its
// caption's ok button does); X sends it to the back, where it keeps running.
static void PressShellButton(void)
{
    HWND foreground = GetForegroundWindow();
    if (IsShellWindow(foreground))
        return;
    if (HasOkButton(foreground))
        PostMessageW(foreground, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    else
        SetWindowPos(foreground, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

static LRESULT OnTaskbarLButtonDown(HWND hwnd, LPARAM lParam)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT start = StartRect();
    RECT button = ButtonRect();
    if (PtInRect(&start, pt))
        OpenStartMenu(hwnd);
    else if (PtInRect(&button, pt))
        PressShellButton();
    return 0;
}

// The title and the ok/X face follow the window in front.
static LRESULT OnTaskbarTimer(HWND hwnd)
{
    HWND foreground = GetForegroundWindow();
    BOOL ok = HasOkButton(foreground);
    if (foreground != trackedForeground || ok != trackedOk) {
        trackedForeground = foreground;
        trackedOk = ok;
        InvalidateRect(hwnd, NULL, TRUE);
    }
    // Stay above the programs' windows, as the device's taskbar does.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
}

static LRESULT CALLBACK TaskbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        PaintTaskbar(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        return OnTaskbarLButtonDown(hwnd, lParam);
    case WM_MOUSEACTIVATE:
        // A tap on the taskbar leaves the program in front where it is.
        return MA_NOACTIVATE;
    case WM_TIMER:
        return OnTaskbarTimer(hwnd);
    case WM_CLOSE:
        return 0;  // the shell's taskbar is not closed by programs
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

static void PaintDesktop(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, (HBRUSH)GetStockObject(WHITE_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    RECT line = {Scale(8), Scale(8), client.right, Scale(28)};
    DrawTextW(dc, L"Today", -1, &line, DT_LEFT | DT_SINGLELINE);
    EndPaint(hwnd, &ps);
}

static LRESULT CALLBACK DesktopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        PaintDesktop(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGING:
        // The desktop stays beneath every program.
        ((WINDOWPOS*)lParam)->hwndInsertAfter = HWND_BOTTOM;
        return 0;
    case WM_CLOSE:
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

static BOOL RegisterShellClass(LPCWSTR name, WNDPROC procedure)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = shellInstance;
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    shellInstance = instance;
    if (FindWindowW(TASKBAR_CLASS, NULL))
        return 1;  // one shell only
    if (!RegisterShellClass(TASKBAR_CLASS, TaskbarProc) || !RegisterShellClass(DESKTOP_CLASS, DesktopProc))
        return 1;
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    barHeight = Scale(26);
    desktopWindow = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, DESKTOP_CLASS, DESKTOP_TITLE, WS_POPUP | WS_VISIBLE, 0,
                                    barHeight, width, height - barHeight, NULL, NULL, instance, NULL);
    // Windows CE clips every window's children out of its painting; a
    // desktop window only with WS_CLIPCHILDREN: the bar docked in the
    // taskbar must not be painted over.
    taskbarWindow = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TASKBAR_CLASS, L"",
                                    WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, barHeight, NULL, NULL,
                                    instance, NULL);
    if (!desktopWindow || !taskbarWindow)
        return 1;
    // The work area below the taskbar, as the handheld's shell sets it. Under
    // Wine the other programs do not see it: the stand-in library asks the
    // taskbar itself where it ends.
    RECT work = {0, barHeight, width, height};
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, SPIF_SENDCHANGE);
    SetTimer(taskbarWindow, TRACK_TIMER, 250, NULL);
    FindPrograms();
    RunStartupFolder();

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}

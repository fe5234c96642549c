// The Pocket PC calls a desktop Win32 lacks, written over desktop Win32, so
// that the programs built for Windows run on a desktop system (Wine) beside
// the stand-in shell. Each behaves as Windows CE documents the call; where
// the desktop can only come close, the comment says how.
#include <winapi.h>

extern "C" {

// Windows CE's entry takes the command line as wide text; a desktop program
// built with -municode is entered through wWinMain with the same arguments.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand)
{
    return WinMain(instance, previous, commandLine, showCommand);
}

// The hold time of a tap-and-hold: 400 ms, 800 ms with the long delay
// (HKLM "System\GWE\Commctrl" "UseLongDelayForGestures", or SHRG_LONGDELAY).
static DWORD HoldTime(DWORD flags)
{
    if (flags & SHRG_LONGDELAY)
        return 800;
    HKEY key;
    DWORD longDelay = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\GWE\\Commctrl", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD size = sizeof(longDelay);
        if (RegQueryValueExW(key, L"UseLongDelayForGestures", NULL, NULL, (LPBYTE)&longDelay, &size) != ERROR_SUCCESS)
            longDelay = 0;
        RegCloseKey(key);
    }
    return longDelay == 1 ? 800 : 400;
}

// Waits while the pen (the left button) stays down near where it went down:
// GN_CONTEXTMENU once it stayed for the hold time, 0 when it lifted or moved
// away first. Messages of other kinds are dispatched while it waits, as the
// device's recogniser does; the pen's own messages stay queued for the caller.
DWORD SHRecognizeGesture(SHRGINFO* shrg)
{
    if (!shrg || shrg->cbSize != sizeof(SHRGINFO) || !IsWindow(shrg->hwndClient))
        return 0;
    const int tolerance = GetSystemMetrics(SM_CXDRAG) > 0 ? GetSystemMetrics(SM_CXDRAG) : 4;
    POINT down = shrg->ptDown;
    ClientToScreen(shrg->hwndClient, &down);
    DWORD start = GetTickCount();
    DWORD hold = HoldTime(shrg->dwFlags);
    for (;;) {
        if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000))
            return 0;
        POINT now;
        GetCursorPos(&now);
        if (abs(now.x - down.x) > tolerance || abs(now.y - down.y) > tolerance)
            return 0;
        DWORD waited = GetTickCount() - start;
        if (waited >= hold)
            break;
        MsgWaitForMultipleObjects(0, NULL, FALSE, hold - waited < 20 ? hold - waited : 20, QS_ALLINPUT & ~QS_MOUSE);
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, WM_MOUSEFIRST - 1, PM_REMOVE) ||
               PeekMessageW(&msg, NULL, WM_MOUSELAST + 1, 0xFFFFFFFF, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage((int)msg.wParam);
                return 0;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (shrg->dwFlags & SHRG_RETURNCMD)
        return GN_CONTEXTMENU;
    // Otherwise the window (or, with SHRG_NOTIFYPARENT, its parent) is told
    // by WM_NOTIFY with NM_RECOGNIZEGESTURE's successor, GN_CONTEXTMENU.
    NMHDR header = {};
    header.hwndFrom = shrg->hwndClient;
    header.idFrom = (UINT_PTR)GetDlgCtrlID(shrg->hwndClient);
    header.code = GN_CONTEXTMENU;
    HWND target = (shrg->dwFlags & SHRG_NOTIFYPARENT) ? GetParent(shrg->hwndClient) : shrg->hwndClient;
    if (target)
        SendMessageW(target, WM_NOTIFY, header.idFrom, (LPARAM)&header);
    return GN_CONTEXTMENU;
}

// The menu bar's window: the empty band along the screen's bottom edge.
static const WCHAR kMenuBarClass[] = L"menu_worker";

static LRESULT CALLBACK MenuBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rect;
        GetClientRect(hwnd, &rect);
        FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
        MoveToEx(dc, 0, 0, NULL);
        LineTo(dc, rect.right, 0);
        EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Makes an empty menu bar along the bottom of the screen, owned by the
// window that asked for it (on the device it is a top-level window of its
// own, hidden and shown with its owner). Commands and button bitmaps of a
// toolbar resource are not offered: the programs use only the empty bar.
BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi)
{
    if (!pmbi || pmbi->cbSize != sizeof(SHMENUBARINFO) || !IsWindow(pmbi->hwndParent))
        return FALSE;
    if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR)) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    HINSTANCE instance = GetModuleHandleW(NULL);
    WNDCLASSW wc = {};
    if (!GetClassInfoW(instance, kMenuBarClass, &wc)) {
        wc.lpfnWndProc = MenuBarProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
        wc.lpszClassName = kMenuBarClass;
        if (!RegisterClassW(&wc))
            return FALSE;
    }
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(NULL);
    int barHeight = (26 * GetDeviceCaps(screen, LOGPIXELSY) + 48) / 96;
    ReleaseDC(NULL, screen);
    HWND bar = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, kMenuBarClass, L"", WS_POPUP, 0, height - barHeight, width,
                               barHeight, pmbi->hwndParent, NULL, instance, NULL);
    if (!bar)
        return FALSE;
    // Shown without taking the foreground from its owner, as the device's
    // bar does (a visible pop-up made on a desktop would be activated).
    ShowWindow(bar, SW_SHOWNA);
    pmbi->hwndMB = bar;
    return TRUE;
}

// A desktop has no input panel: it never shows, the visible desktop is the
// work area, and a program that follows the panel has nothing to follow.
// The calls answer as the device's do while its panel is down.
BOOL SipShowIM(DWORD dwFlag)
{
    UNREFERENCED_PARAMETER(dwFlag);
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL SipGetInfo(SIPINFO* pSipInfo)
{
    if (!pSipInfo || pSipInfo->cbSize != sizeof(SIPINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pSipInfo->fdwFlags = SIPF_OFF;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &pSipInfo->rcVisibleDesktop, 0);
    SetRectEmpty(&pSipInfo->rcSipRect);
    pSipInfo->dwImDataSize = 0;
    return TRUE;
}

BOOL SHSipInfo(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni)
{
    UNREFERENCED_PARAMETER(uiParam);
    UNREFERENCED_PARAMETER(fWinIni);
    if (uiAction != SPI_GETSIPINFO) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    return SipGetInfo(static_cast<SIPINFO*>(pvParam));
}

BOOL SHSipPreference(HWND hwnd, SIPSTATE st)
{
    UNREFERENCED_PARAMETER(st);
    return IsWindow(hwnd);
}

BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai)
{
    UNREFERENCED_PARAMETER(wParam);
    UNREFERENCED_PARAMETER(lParam);
    return IsWindow(hwnd) && psai != NULL;
}

BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags)
{
    UNREFERENCED_PARAMETER(wParam);
    UNREFERENCED_PARAMETER(lParam);
    UNREFERENCED_PARAMETER(dwFlags);
    return IsWindow(hwnd) && psai != NULL;
}

// A bitmap file read whole: none on any failure. LoadImage reads the same
// depths the device does (1, 4, 8, 16, 24 and 32 bits; 2 bits per pixel
// only exists on Windows CE and fails here).
HBITMAP SHLoadDIBitmap(LPCTSTR szFileName)
{
    if (!szFileName)
        return NULL;
    return (HBITMAP)LoadImageW(NULL, szFileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
}

// Writes the Windows CE shortcut file "N#target", N the number of characters
// after the "#", as plain text; FALSE when the shortcut exists already.
DWORD WINAPI SHCreateShortcut(LPTSTR szShortcut, LPTSTR szTarget)
{
    if (!szShortcut || !szTarget)
        return FALSE;
    int length = lstrlenW(szTarget);
    WCHAR text[MAX_PATH + 16];
    if (length > MAX_PATH)
        return FALSE;
    wsprintfW(text, L"%d#%s", length, szTarget);
    char bytes[(MAX_PATH + 16) * 3];
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof(bytes), NULL, NULL);
    if (size <= 0)
        return FALSE;
    HANDLE file = CreateFileW(szShortcut, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes, (DWORD)(size - 1), &written, NULL) && written == (DWORD)(size - 1);
    CloseHandle(file);
    if (!ok)
        DeleteFileW(szShortcut);
    return ok;
}

// The desktop's power status in the Windows CE record; the backup battery
// is unknown on the desktop. fUpdate makes no difference there.
BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pstatus, BOOL fUpdate)
{
    (void)fUpdate;
    if (!pstatus)
        return FALSE;
    SYSTEM_POWER_STATUS status;
    if (!GetSystemPowerStatus(&status))
        return FALSE;
    ZeroMemory(pstatus, sizeof(*pstatus));
    pstatus->ACLineStatus = status.ACLineStatus;
    pstatus->BatteryFlag = status.BatteryFlag;
    pstatus->BatteryLifePercent = status.BatteryLifePercent;
    pstatus->BatteryLifeTime = status.BatteryLifeTime;
    pstatus->BatteryFullLifeTime = status.BatteryFullLifeTime;
    pstatus->BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
    pstatus->BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    pstatus->BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    pstatus->BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    return TRUE;
}

// Windows CE's CreateProcess takes no start-up information ("Creating a
// Process", Windows Mobile: it must be NULL); the desktop's requires one.
#undef CreateProcessW
BOOL WINAPI PocketPC_CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation)
{
    STARTUPINFOW empty = {};
    empty.cb = sizeof(empty);
    return CreateProcessW(lpApplicationName, lpCommandLine, lpProcessAttributes, lpThreadAttributes, bInheritHandles,
                          dwCreationFlags, lpEnvironment, lpCurrentDirectory, lpStartupInfo ? lpStartupInfo : &empty,
                          lpProcessInformation);
}

// The work area as the handheld has it: the screen below the shell's
// taskbar. Under Wine the shell's SPI_SETWORKAREA does not reach the other
// programs, so the taskbar itself is asked where it ends.
static void PocketWorkArea(RECT* work)
{
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, work, 0))
        SetRect(work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    HWND taskbar = FindWindowW(L"HHTaskBar", NULL);
    RECT bar;
    if (taskbar && IsWindowVisible(taskbar) && GetWindowRect(taskbar, &bar) && bar.top <= work->top &&
        bar.bottom > work->top && bar.bottom < work->bottom)
        work->top = bar.bottom;
}

// The program's own sheet callback, called after the placement; sheets
// nest (a sheet's page may open another), so the outer one's is kept aside.
static PFNPROPSHEETCALLBACK sheetCallback;

// Pocket PC sheets are full screen ("Property Sheets", Windows Mobile:
// PSH_MAXIMIZE), the title shown in the taskbar instead of a caption.
static int CALLBACK PlaceSheet(HWND sheet, UINT message, LPARAM lParam)
{
    if (message == PSCB_INITIALIZED && sheet) {
        LONG style = GetWindowLongW(sheet, GWL_STYLE);
        SetWindowLongW(sheet, GWL_STYLE, style & ~(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
        RECT work;
        PocketWorkArea(&work);
        SetWindowPos(sheet, NULL, work.left, work.top, work.right - work.left, work.bottom - work.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return sheetCallback ? sheetCallback(sheet, message, lParam) : 0;
}

#undef PropertySheetW
INT_PTR WINAPI PocketPC_PropertySheetW(LPCPROPSHEETHEADERW header)
{
    if (!header || header->dwSize > sizeof(PROPSHEETHEADERW) || header->dwSize < PROPSHEETHEADERW_V1_SIZE ||
        (header->dwFlags & PSH_MODELESS))
        return PropertySheetW(header);
    PROPSHEETHEADERW placed = {};
    CopyMemory(&placed, header, header->dwSize);
    PFNPROPSHEETCALLBACK outer = sheetCallback;
    sheetCallback = (header->dwFlags & PSH_USECALLBACK) ? header->pfnCallback : NULL;
    placed.dwFlags |= PSH_USECALLBACK;
    placed.pfnCallback = PlaceSheet;
    INT_PTR result = PropertySheetW(&placed);
    sheetCallback = outer;
    return result;
}

// Windows CE sizes a main window given CW_USEDEFAULT to the full screen
// ("Windows and Messages", Windows CE: use the full screen for the primary
// window, or CW_USEDEFAULT for its width and height); the desktop's
// default is a cascaded window of its own size ("Default Size and
// Position"). As on the device: x and y default to the work area's top
// left, the width to the screen's, the height to the screen's bottom.
#undef CreateWindowExW
HWND WINAPI PocketPC_CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                     HINSTANCE hInstance, LPVOID lpParam)
{
    if (!(dwStyle & WS_CHILD) && (X == CW_USEDEFAULT || Y == CW_USEDEFAULT || nWidth == CW_USEDEFAULT)) {
        RECT work;
        PocketWorkArea(&work);
        if (X == CW_USEDEFAULT) {
            // The y given with a default x is ignored, as on Windows.
            X = work.left;
            Y = work.top;
        }
        if (Y == CW_USEDEFAULT)
            Y = work.top;
        if (nWidth == CW_USEDEFAULT) {
            nWidth = GetSystemMetrics(SM_CXSCREEN);
            nHeight = GetSystemMetrics(SM_CYSCREEN) - Y;
        }
    }
    return CreateWindowExW(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu,
                           hInstance, lpParam);
}

// A desktop snapshot is a kernel handle.
BOOL WINAPI CloseToolhelp32Snapshot(HANDLE hSnapshot)
{
    return CloseHandle(hSnapshot);
}

}  // extern "C"

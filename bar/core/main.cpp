// Entry of the bar: one instance only, the first-run set-up, then the
// message loop of the bar window.
#include "core/bar.h"

int dpiX = 0;
int dpiY = 0;
BOOL newShell = FALSE;

// A second start hands over to the running bar: it opens or closes its task menu.
static void HandOverToRunningBar(void)
{
    HWND taskbar = FindWindowW(TASKBAR_CLASS_NAME, NULL);
    if (!taskbar)
        return;
    for (HWND child = GetWindow(taskbar, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsBarWindow(child)) {
            PostMessageW(child, ToggleMenuMessage, 0, 0);
            return;
        }
    }
}

void QueryDensity(void)
{
    if (dpiX != 0)
        return;
    HDC screen = GetDC(NULL);
    dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
}

static void QueryShellGeneration(void)
{
    OSVERSIONINFO version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExW(&version) && version.dwMajorVersion >= 5)
        newShell = TRUE;
}

// Settings that were never saved mean the user has not set the bar up yet.
BOOL IsFirstRun(void)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TEXT("Software\\Trelo"), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return TRUE;
    DWORD displayItems = 0;
    DWORD size = sizeof(displayItems);
    LONG result = RegQueryValueExW(key, TEXT("DisplayItems"), NULL, NULL, (LPBYTE)&displayItems, &size);
    RegCloseKey(key);
    return result != ERROR_SUCCESS || displayItems == 0;
}

// The settings tool lies beside the bar. FALSE when its path would not fit
// in MAX_PATH characters: a cut-off path must never be started.
BOOL BuildSetupPath(LPWSTR path)
{
    path[0] = 0;
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    int end = (int)length;
    while (end > 0 && path[end - 1] != TEXT('\\'))
        end--;
    if (end > 0)
        end--;  // drop the backslash itself
    else
        end = (int)length;  // no folder: keep the whole name
    if (end + lstrlenW(SETUP_FILE_NAME) >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    path[end] = 0;
    lstrcatW(path, SETUP_FILE_NAME);
    return TRUE;
}

void RunSetupAndWait(void)
{
    WCHAR path[MAX_PATH];
    if (!BuildSetupPath(path))
        return;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line it is given: never a literal.
    WCHAR commandLine[1] = {0};
    BOOL started = CreateProcessW(path, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &process);
    // Give the settings tool time to come up before waiting on it.
    Sleep(500);
    if (!started)
        return;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    HANDLE mutex = CreateMutexW(NULL, TRUE, BAR_MUTEX_NAME);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        HandOverToRunningBar();
        return 1;
    }

    QueryDensity();
    QueryShellGeneration();
    if (IsFirstRun())
        RunSetupAndWait();

    if (!InitBar(instance, showCommand)) {
        CloseHandle(mutex);
        return 0;
    }

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseHandle(mutex);
    return (int)msg.wParam;
}

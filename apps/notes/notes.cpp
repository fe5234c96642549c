// Notes: one page of text in a multi-line edit field, kept in the registry.
// The note is read back when the program starts; Ctrl+S saves it, and
// closing a changed note asks "Save changes?": Yes saves and ends the
// program, No ends it without saving, Cancel goes back to the note. One copy
// runs at a time: starting Notes again brings the running one forward.
#include "winapi.h"

#include "resource.h"

#define MAIN_CLASS TEXT("Notes")
#define PROGRAM_TITLE TEXT("Notes")
#define NOTES_KEY TEXT("Software\\Samples\\Notes")
#define NOTES_VALUE TEXT("Text")
#define IDC_NOTE 100
#define VK_S 0x53

static HINSTANCE instance;
static HWND mainWindow;
static HWND noteField;
static HICON smallIcon;
static BOOL asking;  // the question is up; a second close waits for its answer
static SHACTIVATEINFO sipInfo;  // the input panel as the page left it

// Pocket PC programs run once: a second start brings the first forward,
// shown again if it was sent away, together with a question it may be
// asking (the handle's lowest bit, see SetForegroundWindow).
static BOOL ActivatePreviousInstance(void)
{
    HWND previous = FindWindowW(MAIN_CLASS, NULL);
    if (!previous)
        return FALSE;
    if (!IsWindowVisible(previous))
        ShowWindow(previous, SW_SHOWNORMAL);
    SetForegroundWindow((HWND)((ULONG_PTR)previous | 0x01));
    return TRUE;
}

// Reads the saved note into the field; a missing or unreadable one leaves it empty.
static void LoadNote(void)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, NOTES_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, NOTES_VALUE, NULL, &type, NULL, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size > 0) {
        // One unit more than stored, so that the text ends even if the value does not.
        WCHAR* text = (WCHAR*)LocalAlloc(LPTR, size + sizeof(WCHAR));
        if (text) {
            if (RegQueryValueExW(key, NOTES_VALUE, NULL, &type, (BYTE*)text, &size) == ERROR_SUCCESS)
                SetWindowTextW(noteField, text);
            LocalFree(text);
        }
    }
    RegCloseKey(key);
}

// Writes the note; on failure says so and keeps it unsaved (FALSE).
static BOOL SaveNote(void)
{
    int length = GetWindowTextLengthW(noteField);
    WCHAR* text = (WCHAR*)LocalAlloc(LPTR, (length + 1) * sizeof(WCHAR));
    BOOL saved = FALSE;
    if (text) {
        GetWindowTextW(noteField, text, length + 1);
        HKEY key;
        DWORD disposition;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, NOTES_KEY, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, &disposition) ==
            ERROR_SUCCESS) {
            saved = RegSetValueExW(key, NOTES_VALUE, 0, REG_SZ, (const BYTE*)text,
                                   (DWORD)((length + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        LocalFree(text);
    }
    if (saved)
        SendMessageW(noteField, EM_SETMODIFY, FALSE, 0);
    else
        MessageBoxW(mainWindow, TEXT("The note could not be saved."), PROGRAM_TITLE, MB_OK | MB_ICONERROR);
    return saved;
}

static void OnCreate(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    noteField = CreateWindowExW(0, TEXT("EDIT"), TEXT(""),
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 0,
                                0, r.right, r.bottom, hwnd, (HMENU)IDC_NOTE, instance, NULL);
    LoadNote();
}

static void OnClose(HWND hwnd)
{
    if (asking)
        return;
    if (!SendMessageW(noteField, EM_GETMODIFY, 0, 0)) {
        DestroyWindow(hwnd);
        return;
    }
    asking = TRUE;
    int answer = MessageBoxW(hwnd, TEXT("Save changes?"), PROGRAM_TITLE, MB_YESNOCANCEL | MB_ICONQUESTION);
    asking = FALSE;
    if ((answer == IDYES && SaveNote()) || answer == IDNO)
        DestroyWindow(hwnd);
    // Cancel, or a save that failed: the note stays open.
}

static LRESULT CALLBACK NotesWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(hwnd);
        return 0;
    case WM_SIZE:
        MoveWindow(noteField, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_SETFOCUS:
        SetFocus(noteField);
        return 0;
    case WM_CLOSE:
        OnClose(hwnd);
        return 0;
    case WM_ACTIVATE:
        DefWindowProcW(hwnd, message, wParam, lParam);
        SHHandleWMActivate(hwnd, wParam, lParam, &sipInfo, 0);
        return 0;
    case WM_SETTINGCHANGE:
        // The page ends above the input panel, so what is typed stays in view.
        SHHandleWMSettingChange(hwnd, wParam, lParam, &sipInfo);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Ctrl+S, wherever the focus is in the program.
static BOOL IsSaveKey(const MSG* msg)
{
    return msg->message == WM_KEYDOWN && msg->wParam == VK_S && GetKeyState(VK_CONTROL) < 0;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd)
{
    UNREFERENCED_PARAMETER(hPrevInstance);
    UNREFERENCED_PARAMETER(lpCmdLine);
    instance = hInstance;
    sipInfo.cbSize = sizeof(sipInfo);
    if (ActivatePreviousInstance())
        return 0;
    WNDCLASS wc = {};
    wc.lpfnWndProc = NotesWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = MAIN_CLASS;
    if (!RegisterClassW(&wc))
        return 1;
    mainWindow = CreateWindowExW(0, MAIN_CLASS, PROGRAM_TITLE, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, NULL, NULL, instance, NULL);
    if (!mainWindow)
        return 1;
    // An empty menu bar: its button shows the input panel.
    SHMENUBARINFO mbi = {};
    mbi.cbSize = sizeof(mbi);
    mbi.hwndParent = mainWindow;
    mbi.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&mbi);
    int iconSize = GetSystemMetrics(SM_CXSMICON);
    smallIcon = (HICON)LoadImageW(instance, MAKEINTRESOURCE(IDI_NOTES), IMAGE_ICON, iconSize, iconSize, 0);
    SendMessageW(mainWindow, WM_SETICON, ICON_SMALL, (LPARAM)smallIcon);
    ShowWindow(mainWindow, nShowCmd);
    UpdateWindow(mainWindow);
    SetFocus(noteField);

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        if (IsSaveKey(&msg)) {
            SaveNote();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (smallIcon)
        DestroyIcon(smallIcon);
    return (int)msg.wParam;
}

// Notes: one page of text typed on the keyboard. Closing a page with
// unsaved changes asks "Save changes?" in a dialog that carries the
// program's title; ok saves the note (in the registry) and ends the program.
#include "winapi.h"

#include "resource.h"

#define MAIN_CLASS TEXT("Notes")
#define DIALOG_CLASS TEXT("Dialog")
#define PROGRAM_TITLE TEXT("Notes")
#define NOTES_KEY TEXT("Software\\Samples\\Notes")
#define MAX_NOTE 512

static HINSTANCE instance;
static HWND mainWindow;
static HWND askWindow;
static HICON smallIcon;
static WCHAR note[MAX_NOTE];
static int noteLength;
static BOOL changed;
static SHACTIVATEINFO sipInfo;  // the input panel as the page left it

static void SaveNote(void)
{
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, NOTES_KEY, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, &disposition) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, TEXT("Text"), 0, REG_SZ, (const BYTE*)note, (DWORD)((noteLength + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    changed = FALSE;
}

static void AskToSave(void)
{
    if (askWindow) {
        SetForegroundWindow(askWindow);
        return;
    }
    // A pop-up given the main window is owned by it and goes with it.
    askWindow = CreateWindowExW(WS_EX_CAPTIONOKBTN, DIALOG_CLASS, PROGRAM_TITLE, WS_POPUP | WS_VISIBLE, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, mainWindow, NULL, instance, NULL);
}

static void PaintText(HWND hwnd, LPCWSTR text)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    InflateRect(&r, -4, -4);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, text, -1, &r, DT_NOPREFIX);
    EndPaint(hwnd, &ps);
}

static void OnChar(HWND hwnd, WCHAR c)
{
    if (c == TEXT('\b')) {
        if (noteLength > 0)
            note[--noteLength] = 0;
    } else if (c >= TEXT(' ') || c == TEXT('\r')) {
        if (noteLength >= MAX_NOTE - 1)
            return;
        note[noteLength++] = c == TEXT('\r') ? TEXT('\n') : c;
        note[noteLength] = 0;
    } else {
        return;
    }
    changed = TRUE;
    InvalidateRect(hwnd, NULL, TRUE);
}

static void OnClose(HWND hwnd)
{
    if (changed)
        AskToSave();
    else
        DestroyWindow(hwnd);
}

static LRESULT CALLBACK NotesWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CHAR:
        OnChar(hwnd, (WCHAR)wParam);
        return 0;
    case WM_PAINT:
        PaintText(hwnd, note);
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

// The question: ok saves and ends the program, cancel goes back to the note.
static void OnAnswer(HWND hwnd, int id)
{
    if (id == IDOK) {
        SaveNote();
        DestroyWindow(hwnd);
        askWindow = NULL;
        DestroyWindow(mainWindow);
    } else if (id == IDCANCEL) {
        DestroyWindow(hwnd);
    }
}

static LRESULT CALLBACK AskWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        OnAnswer(hwnd, LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        OnAnswer(hwnd, IDCANCEL);
        return 0;
    case WM_PAINT:
        PaintText(hwnd, TEXT("Save changes?"));
        return 0;
    case WM_DESTROY:
        if (hwnd == askWindow)
            askWindow = NULL;
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

static BOOL RegisterClasses(void)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = NotesWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = MAIN_CLASS;
    if (!RegisterClassW(&wc))
        return FALSE;
    wc.lpfnWndProc = AskWndProc;
    wc.lpszClassName = DIALOG_CLASS;
    return RegisterClassW(&wc) != 0;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd)
{
    UNREFERENCED_PARAMETER(hPrevInstance);
    UNREFERENCED_PARAMETER(lpCmdLine);
    instance = hInstance;
    sipInfo.cbSize = sizeof(sipInfo);
    if (!RegisterClasses())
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

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (smallIcon)
        DestroyIcon(smallIcon);
    return (int)msg.wParam;
}

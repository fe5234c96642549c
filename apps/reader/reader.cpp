// A book reader: the library and the open book are two windows of one
// class ("BOOKWIN") and one title. The library lists the books in
// "My Documents" it knows and opens others through the file dialog; the
// book shows one page at a time, and a tap on its right side turns to the
// next page, on its left side back. Ok (IDOK) puts a book down, closing
// its window; the program ends when no window is left. One copy runs.
#include "winapi.h"

#include "resource.h"

#define BOOK_CLASS TEXT("BOOKWIN")
#define READER_TITLE TEXT("Reader")
#define FIRST_BOOK TEXT("\\My Documents\\Gull Point.txt")
#define MAX_BOOK_BYTES (256 * 1024)

#define IDC_BOOKS 100
#define IDC_OPEN 101

static HINSTANCE instance;
static HICON smallIcon;
static HWND library;
static HWND bookWindow;
static int openWindows;

// The open book: its text, broken into lines that fit the window's width.
// (The counts and the page are the program's globals, for its tests to read.)
static WCHAR* text;
int textLength;
static int* lineStart;  // lineCount + 1 entries; a line ends where the next starts
static int* lineLength;
int lineCount;
int page;
static WCHAR bookPath[MAX_PATH];

static int LinesPerPage(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    HDC dc = GetDC(hwnd);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    ReleaseDC(hwnd, dc);
    int lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 1;
    int lines = (r.bottom - r.top - 8) / lineHeight - 1;  // the last line shows the page number
    return lines > 1 ? lines : 1;
}

static int PageCount(void)
{
    int perPage = LinesPerPage(bookWindow);
    return lineCount > 0 ? (lineCount + perPage - 1) / perPage : 1;
}

// Breaks the text into lines at spaces (or inside a word too long for a
// line) and at its line ends.
static void BreakLines(HWND hwnd)
{
    lineCount = 0;
    if (!text)
        return;
    RECT r;
    GetClientRect(hwnd, &r);
    int width = r.right - r.left - 8;
    HDC dc = GetDC(hwnd);
    int at = 0;
    while (at < textLength) {
        int end = at;
        while (end < textLength && text[end] != TEXT('\n'))
            end++;
        int next = end < textLength ? end + 1 : end;
        int lineEnd = end > at && text[end - 1] == TEXT('\r') ? end - 1 : end;
        // One paragraph, as many lines as it needs.
        do {
            int fit = 0;
            SIZE size;
            GetTextExtentExPointW(dc, text + at, lineEnd - at, width, &fit, NULL, &size);
            int cut = at + fit;
            if (cut < lineEnd) {
                int space = cut;
                while (space > at && text[space] != TEXT(' '))
                    space--;
                cut = space > at ? space : (fit > 0 ? cut : at + 1);
            }
            lineStart[lineCount] = at;
            lineLength[lineCount] = cut - at;
            lineCount++;
            at = cut;
            while (at < lineEnd && text[at] == TEXT(' '))
                at++;
        } while (at < lineEnd);
        at = next;
    }
    ReleaseDC(hwnd, dc);
    if (page >= PageCount())
        page = PageCount() - 1;
}

static void CloseBook(void)
{
    LocalFree(text);
    LocalFree(lineStart);
    LocalFree(lineLength);
    text = NULL;
    lineStart = lineLength = NULL;
    textLength = lineCount = page = 0;
}

// Reads a text file: UTF-16 with its byte order mark, or single bytes.
static BOOL OpenBook(LPCWSTR path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD size = GetFileSize(file, NULL);
    BYTE* bytes = size != INVALID_FILE_SIZE && size <= MAX_BOOK_BYTES ? (BYTE*)LocalAlloc(LPTR, size + 2) : NULL;
    DWORD read = 0;
    BOOL ok = bytes && ReadFile(file, bytes, size, &read, NULL) && read == size;
    CloseHandle(file);
    if (!ok) {
        LocalFree(bytes);
        return FALSE;
    }
    CloseBook();
    BOOL wide = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    int length = wide ? (int)(size - 2) / 2 : (int)size;
    text = (WCHAR*)LocalAlloc(LPTR, (length + 1) * sizeof(WCHAR));
    lineStart = (int*)LocalAlloc(LPTR, (length + 2) * sizeof(int));
    lineLength = (int*)LocalAlloc(LPTR, (length + 2) * sizeof(int));
    if (!text || !lineStart || !lineLength) {
        LocalFree(bytes);
        CloseBook();
        return FALSE;
    }
    for (int i = 0; i < length; i++)
        text[i] = wide ? (WCHAR)(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8)) : (WCHAR)bytes[i];
    textLength = length;
    LocalFree(bytes);
    lstrcpynW(bookPath, path, MAX_PATH);
    BreakLines(bookWindow);
    return TRUE;
}

static void PaintBook(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    if (!text) {
        RECT inner = r;
        InflateRect(&inner, -4, -4);
        DrawTextW(dc, TEXT("No book is open. Choose one in the library."), -1, &inner, DT_WORDBREAK | DT_NOPREFIX);
    } else {
        int perPage = LinesPerPage(hwnd);
        for (int i = 0; i < perPage && page * perPage + i < lineCount; i++) {
            int line = page * perPage + i;
            ExtTextOutW(dc, 4, 4 + i * tm.tmHeight, 0, NULL, text + lineStart[line], lineLength[line], NULL);
        }
        WCHAR number[48];
        wsprintfW(number, TEXT("Page %d of %d"), page + 1, PageCount());
        RECT bottom = r;
        bottom.top = r.bottom - tm.tmHeight - 4;
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, number, -1, &bottom, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    EndPaint(hwnd, &ps);
}

static void TurnPage(HWND hwnd, int by)
{
    int next = page + by;
    if (!text || next < 0 || next >= PageCount())
        return;
    page = next;
    InvalidateRect(hwnd, NULL, TRUE);
}

// A tap on the left third of the page turns back, anywhere else forward.
static void OnBookTap(HWND hwnd, int x)
{
    RECT r;
    GetClientRect(hwnd, &r);
    TurnPage(hwnd, x < (r.right - r.left) / 3 ? -1 : 1);
}

static void OnBookKey(HWND hwnd, WPARAM key)
{
    if (key == VK_RIGHT || key == VK_DOWN || key == VK_SPACE || key == VK_NEXT)
        TurnPage(hwnd, 1);
    else if (key == VK_LEFT || key == VK_UP || key == VK_PRIOR)
        TurnPage(hwnd, -1);
}

static void ShowBook(void)
{
    InvalidateRect(bookWindow, NULL, TRUE);
    SetForegroundWindow(bookWindow);
}

// The library's list holds the books' paths; a new one is added once.
static void AddToLibrary(LPCWSTR path)
{
    HWND list = GetDlgItem(library, IDC_BOOKS);
    if (SendMessageW(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)path) == LB_ERR)
        SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)path);
}

static void OpenOther(HWND hwnd)
{
    WCHAR path[MAX_PATH] = {0};
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = hwnd;
    ofn.lpstrFilter = TEXT("Text files (*.txt)\0*.txt\0");
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = TEXT("\\My Documents");
    ofn.Flags = OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameW(&ofn))
        return;
    if (bookWindow && OpenBook(path)) {
        AddToLibrary(path);
        ShowBook();
    } else {
        MessageBoxW(hwnd, TEXT("This book cannot be opened."), READER_TITLE, MB_OK | MB_ICONWARNING);
    }
}

static void OnLibraryCommand(HWND hwnd, int id, int code)
{
    if (id == IDC_OPEN && code == BN_CLICKED) {
        OpenOther(hwnd);
    } else if (id == IDC_BOOKS && code == LBN_SELCHANGE && bookWindow) {
        HWND list = GetDlgItem(hwnd, IDC_BOOKS);
        int chosen = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
        WCHAR path[MAX_PATH] = {0};
        if (chosen >= 0 && SendMessageW(list, LB_GETTEXTLEN, chosen, 0) < MAX_PATH) {
            SendMessageW(list, LB_GETTEXT, chosen, (LPARAM)path);
            if (OpenBook(path))
                ShowBook();
            else
                MessageBoxW(hwnd, TEXT("This book cannot be opened."), READER_TITLE, MB_OK | MB_ICONWARNING);
        }
    }
}

static void LayOutLibrary(HWND hwnd, int width, int height)
{
    int gap = GetSystemMetrics(SM_CXSMICON) / 4;
    int row = GetSystemMetrics(SM_CYMENU) + gap;
    MoveWindow(GetDlgItem(hwnd, IDC_BOOKS), gap, gap, width - 2 * gap, height - row - 2 * gap, TRUE);
    MoveWindow(GetDlgItem(hwnd, IDC_OPEN), gap, height - row, width / 2, row - gap, TRUE);
}

static void OnCreate(HWND hwnd)
{
    openWindows++;
    if (library)
        return;  // the library comes first; the second window is the book
    CreateWindowExW(0, TEXT("LISTBOX"), TEXT(""),
                    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0,
                    hwnd, (HMENU)IDC_BOOKS, instance, NULL);
    CreateWindowExW(0, TEXT("BUTTON"), TEXT("Open..."), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                    (HMENU)IDC_OPEN, instance, NULL);
}

static LRESULT CALLBACK BookWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(hwnd);
        return 0;
    case WM_SIZE:
        if (hwnd == library)
            LayOutLibrary(hwnd, LOWORD(lParam), HIWORD(lParam));
        else
            BreakLines(hwnd);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            DestroyWindow(hwnd);
        else if (hwnd == library)
            OnLibraryCommand(hwnd, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        if (hwnd == bookWindow)
            OnBookTap(hwnd, GET_X_LPARAM(lParam));
        return 0;
    case WM_KEYDOWN:
        if (hwnd == bookWindow)
            OnBookKey(hwnd, wParam);
        return 0;
    case WM_PAINT:
        if (hwnd == bookWindow) {
            PaintBook(hwnd);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_DESTROY:
        if (hwnd == bookWindow) {
            CloseBook();
            bookWindow = NULL;
        } else if (hwnd == library) {
            library = NULL;
        }
        if (--openWindows == 0)
            PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

static HWND OpenBookWindow(int show)
{
    HWND window = CreateWindowExW(0, BOOK_CLASS, READER_TITLE, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, instance, NULL);
    if (window) {
        SendMessageW(window, WM_SETICON, ICON_SMALL, (LPARAM)smallIcon);
        ShowWindow(window, show);
        UpdateWindow(window);
    }
    return window;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd)
{
    UNREFERENCED_PARAMETER(hPrevInstance);
    UNREFERENCED_PARAMETER(lpCmdLine);
    instance = hInstance;
    // Running already: its front window comes forward (see SetForegroundWindow).
    HWND previous = FindWindowW(BOOK_CLASS, NULL);
    if (previous) {
        if (!IsWindowVisible(previous))
            ShowWindow(previous, SW_SHOWNORMAL);
        SetForegroundWindow((HWND)((ULONG_PTR)previous | 0x01));
        return 0;
    }
    WNDCLASS wc = {};
    wc.lpfnWndProc = BookWndProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = BOOK_CLASS;
    if (!RegisterClassW(&wc))
        return 1;
    int iconSize = GetSystemMetrics(SM_CXSMICON);
    smallIcon = (HICON)LoadImageW(hInstance, MAKEINTRESOURCE(IDI_READER), IMAGE_ICON, iconSize, iconSize, 0);
    library = OpenBookWindow(nShowCmd);
    if (!library)
        return 1;
    RECT r;
    GetClientRect(library, &r);
    LayOutLibrary(library, r.right, r.bottom);
    bookWindow = OpenBookWindow(nShowCmd);
    if (!bookWindow)
        return 1;
    // The book that comes with the device opens at once.
    if (GetFileAttributesW(FIRST_BOOK) != INVALID_FILE_ATTRIBUTES) {
        AddToLibrary(FIRST_BOOK);
        OpenBook(FIRST_BOOK);
        InvalidateRect(bookWindow, NULL, TRUE);
    }

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (smallIcon)
        DestroyIcon(smallIcon);
    return (int)msg.wParam;
}

// A calculator: a display over a keypad of buttons for the pen, and the
// same keys on the keyboard (digits, the point, + - * /, = or Return,
// Backspace, Esc to clear). Its window has no title, as the device's own
// calculator's has none. One copy runs at a time.
#include "winapi.h"

#include "resource.h"

#define CALC_CLASS TEXT("ADVCALC")
#define IDC_DISPLAY 100
#define MAX_DIGITS 12
#define CLEAR_KEY TEXT('C')
#define ERROR_TEXT TEXT("Error")

static HINSTANCE instance;
static HICON smallIcon;
static HWND display;

// The keypad, row by row; each button's id is the key it stands for.
static const struct {
    WCHAR key;
    LPCWSTR label;
} keypad[5][4] = {
    {{CLEAR_KEY, TEXT("C")}, {TEXT('\b'), TEXT("<-")}, {TEXT('%'), TEXT("%")}, {TEXT('/'), TEXT("/")}},
    {{TEXT('7'), TEXT("7")}, {TEXT('8'), TEXT("8")}, {TEXT('9'), TEXT("9")}, {TEXT('*'), TEXT("*")}},
    {{TEXT('4'), TEXT("4")}, {TEXT('5'), TEXT("5")}, {TEXT('6'), TEXT("6")}, {TEXT('-'), TEXT("-")}},
    {{TEXT('1'), TEXT("1")}, {TEXT('2'), TEXT("2")}, {TEXT('3'), TEXT("3")}, {TEXT('+'), TEXT("+")}},
    {{TEXT('0'), TEXT("0")}, {TEXT('.'), TEXT(".")}, {TEXT('='), TEXT("=")}, {0, NULL}},
};

// The calculation: the number being typed, the one before it and the
// operation waiting between them.
static WCHAR entry[MAX_DIGITS + 3];  // sign, digits, point
static BOOL typing;                  // entry holds what the user is typing
static double accumulator;
static WCHAR pending;  // + - * / or 0
static BOOL failed;    // a division by zero or a number too large shows "Error" until cleared

static double Parse(LPCWSTR text)
{
    double value = 0, scale = 0;
    BOOL negative = *text == TEXT('-');
    if (negative)
        text++;
    for (; *text; text++) {
        if (*text == TEXT('.')) {
            scale = 1;
        } else {
            value = value * 10 + (*text - TEXT('0'));
            if (scale)
                scale *= 10;
        }
    }
    if (scale)
        value /= scale;
    return negative ? -value : value;
}

// At most MAX_DIGITS significant digits, no trailing zeros; FALSE when the
// number does not fit the display.
static BOOL Format(double value, LPWSTR out)
{
    BOOL negative = value < 0;
    if (negative)
        value = -value;
    if (value >= 1e12)
        return FALSE;
    int decimals = 0;
    double limit = 1e11;
    while (decimals < 10 && value < limit) {
        decimals++;
        limit /= 10;
    }
    double scale = 1;
    for (int i = 0; i < decimals; i++)
        scale *= 10;
    unsigned long long scaled = (unsigned long long)(value * scale + 0.5);
    WCHAR digits[32];
    int n = 0;
    do {
        digits[n++] = (WCHAR)(TEXT('0') + scaled % 10);
        scaled /= 10;
    } while (scaled || n <= decimals);
    // Drop the zeros at the end of the fraction, and the point if nothing is left of it.
    int skip = 0;
    while (skip < decimals && digits[skip] == TEXT('0'))
        skip++;
    int o = 0;
    if (negative && (n > skip + 1 || digits[n - 1] != TEXT('0') || skip < decimals))
        out[o++] = TEXT('-');
    for (int i = n - 1; i >= skip; i--) {
        out[o++] = digits[i];
        if (i == decimals && i > skip)
            out[o++] = TEXT('.');
    }
    out[o] = 0;
    return TRUE;
}

static void Show(void)
{
    WCHAR text[40];
    if (failed)
        lstrcpyW(text, ERROR_TEXT);
    else if (typing)
        lstrcpyW(text, entry);
    else if (!Format(accumulator, text))
        lstrcpyW(text, ERROR_TEXT);
    SetWindowTextW(display, text);
}

static void Clear(void)
{
    accumulator = 0;
    pending = 0;
    typing = FALSE;
    failed = FALSE;
    lstrcpyW(entry, TEXT("0"));
}

static double Shown(void) { return typing ? Parse(entry) : accumulator; }

// Applies the waiting operation to the accumulator and the number shown.
static void Calculate(void)
{
    double operand = Shown();
    switch (pending) {
    case TEXT('+'):
        accumulator += operand;
        break;
    case TEXT('-'):
        accumulator -= operand;
        break;
    case TEXT('*'):
        accumulator *= operand;
        break;
    case TEXT('/'):
        if (operand == 0)
            failed = TRUE;
        else
            accumulator /= operand;
        break;
    default:
        accumulator = operand;
        break;
    }
    WCHAR check[40];
    if (!Format(accumulator, check))
        failed = TRUE;
    typing = FALSE;
}

static int CountDigits(void)
{
    int digits = 0;
    for (LPCWSTR p = entry; *p; p++)
        digits += *p >= TEXT('0') && *p <= TEXT('9');
    return digits;
}

static void OnDigit(WCHAR c)
{
    if (!typing) {
        lstrcpyW(entry, TEXT("0"));
        typing = TRUE;
    }
    if (c == TEXT('.')) {
        for (LPCWSTR p = entry; *p; p++)
            if (*p == TEXT('.'))
                return;
    } else if (lstrcmpW(entry, TEXT("0")) == 0) {
        entry[0] = 0;  // the first digit replaces the zero
    } else if (CountDigits() >= MAX_DIGITS) {
        MessageBeep(0);
        return;
    }
    int n = lstrlenW(entry);
    entry[n] = c;
    entry[n + 1] = 0;
}

static void OnBackspace(void)
{
    if (!typing)
        return;
    int n = lstrlenW(entry);
    entry[--n] = 0;
    if (n == 0 || lstrcmpW(entry, TEXT("-")) == 0)
        lstrcpyW(entry, TEXT("0"));
}

// Every key, from the keyboard or the keypad.
static void OnKey(WCHAR c)
{
    if (c == CLEAR_KEY || c == 0x1B) {
        Clear();
    } else if (failed) {
        MessageBeep(0);  // only Clear goes on from an error
        return;
    } else if ((c >= TEXT('0') && c <= TEXT('9')) || c == TEXT('.')) {
        OnDigit(c);
    } else if (c == TEXT('\b')) {
        OnBackspace();
    } else if (c == TEXT('+') || c == TEXT('-') || c == TEXT('*') || c == TEXT('/')) {
        // A second operation in a row only replaces the first.
        if (typing || !pending)
            Calculate();
        pending = c;
    } else if (c == TEXT('%')) {
        // Percent of the first number: 200 + 10 % is 200 + 20.
        double percent = Shown() / 100;
        if (pending == TEXT('+') || pending == TEXT('-'))
            percent *= accumulator;
        if (!Format(percent, entry))
            failed = TRUE;
        typing = TRUE;
    } else if (c == TEXT('=') || c == TEXT('\r')) {
        Calculate();
        pending = 0;
    } else {
        return;
    }
    Show();
}

static void OnCreate(HWND hwnd)
{
    display = CreateWindowExW(0, TEXT("STATIC"), TEXT("0"), WS_CHILD | WS_VISIBLE | WS_BORDER | SS_RIGHT, 0, 0, 0, 0,
                              hwnd, (HMENU)IDC_DISPLAY, instance, NULL);
    for (int row = 0; row < 5; row++)
        for (int col = 0; col < 4; col++)
            if (keypad[row][col].label)
                CreateWindowExW(0, TEXT("BUTTON"), keypad[row][col].label, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0,
                                0, 0, 0, hwnd, (HMENU)(UINT_PTR)keypad[row][col].key, instance, NULL);
    Clear();
    Show();
}

// The display across the top, the keypad's rows sharing the rest.
static void OnSize(HWND hwnd, int width, int height)
{
    int gap = GetSystemMetrics(SM_CXSMICON) / 4;
    int displayHeight = GetSystemMetrics(SM_CYMENU) * 3 / 2;
    MoveWindow(display, gap, gap, width - 2 * gap, displayHeight, TRUE);
    int top = displayHeight + 2 * gap;
    int cellWidth = (width - gap) / 4, cellHeight = (height - top) / 5;
    for (int row = 0; row < 5; row++)
        for (int col = 0; col < 4; col++) {
            HWND button = GetDlgItem(hwnd, keypad[row][col].key);
            if (keypad[row][col].label && button)
                MoveWindow(button, gap + col * cellWidth, top + row * cellHeight, cellWidth - gap, cellHeight - gap,
                           TRUE);
        }
}

static LRESULT CALLBACK CalcWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(hwnd);
        return 0;
    case WM_SIZE:
        OnSize(hwnd, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_CHAR:
        OnKey((WCHAR)wParam);
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) != IDC_DISPLAY) {
            OnKey((WCHAR)LOWORD(wParam));
            SetFocus(hwnd);  // the keyboard keeps working after a tap
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd)
{
    UNREFERENCED_PARAMETER(hPrevInstance);
    UNREFERENCED_PARAMETER(lpCmdLine);
    instance = hInstance;
    // A second start brings the running calculator forward (see SetForegroundWindow).
    HWND previous = FindWindowW(CALC_CLASS, NULL);
    if (previous) {
        if (!IsWindowVisible(previous))
            ShowWindow(previous, SW_SHOWNORMAL);
        SetForegroundWindow((HWND)((ULONG_PTR)previous | 0x01));
        return 0;
    }
    WNDCLASS wc = {};
    wc.lpfnWndProc = CalcWndProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = CALC_CLASS;
    if (!RegisterClassW(&wc))
        return 1;
    HWND window = CreateWindowExW(0, CALC_CLASS, TEXT(""), WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, NULL, NULL, hInstance, NULL);
    if (!window)
        return 1;
    int iconSize = GetSystemMetrics(SM_CXSMICON);
    smallIcon = (HICON)LoadImageW(hInstance, MAKEINTRESOURCE(IDI_CALCULATOR), IMAGE_ICON, iconSize, iconSize, 0);
    SendMessageW(window, WM_SETICON, ICON_SMALL, (LPARAM)smallIcon);
    ShowWindow(window, nShowCmd);
    UpdateWindow(window);

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (smallIcon)
        DestroyIcon(smallIcon);
    return (int)msg.wParam;
}

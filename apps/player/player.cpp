// A media player: a playlist, the track playing with its running time, and
// Play/Pause and Next buttons. As such players do, it keeps playing when
// asked to close: WM_CLOSE only sends it to the back. Ctrl+Q ends it. One
// copy runs at a time: a second start brings it forward, hidden or not.
#include "winapi.h"

#include "resource.h"

#define PLAYER_CLASS TEXT("WMP Player")
#define PLAYER_TITLE TEXT("Windows Media")
#define PLAY_TIMER 1
#define VK_Q 0x51

#define IDC_PLAYLIST 100
#define IDC_NOW 101
#define IDC_PLAY 102
#define IDC_NEXT 103

static HINSTANCE instance;
static HWND mainWindow;
static HICON smallIcon;

static const struct {
    LPCWSTR title;
    int seconds;
} playlist[] = {
    {TEXT("Morning Walk"), 185},
    {TEXT("Harbour Lights"), 242},
    {TEXT("Paper Boats"), 158},
    {TEXT("Night Train"), 301},
};
#define TRACKS ((int)(sizeof(playlist) / sizeof(playlist[0])))

static int track;
static int secondsPlayed;  // into the current track
static BOOL playing;

static void ShowNow(HWND hwnd)
{
    WCHAR text[96];
    wsprintfW(text, TEXT("%s %s\n%d:%02d / %d:%02d"), playing ? TEXT("Playing") : TEXT("Paused:"),
              playlist[track].title, secondsPlayed / 60, secondsPlayed % 60, playlist[track].seconds / 60,
              playlist[track].seconds % 60);
    SetWindowTextW(GetDlgItem(hwnd, IDC_NOW), text);
    SetWindowTextW(GetDlgItem(hwnd, IDC_PLAY), playing ? TEXT("Pause") : TEXT("Play"));
    SendMessageW(GetDlgItem(hwnd, IDC_PLAYLIST), LB_SETCURSEL, track, 0);
}

// The clock runs only while playing: a paused player costs nothing.
static void SetPlaying(HWND hwnd, BOOL on)
{
    if (on && !playing)
        SetTimer(hwnd, PLAY_TIMER, 1000, NULL);
    else if (!on && playing)
        KillTimer(hwnd, PLAY_TIMER);
    playing = on;
    ShowNow(hwnd);
}

static void ChooseTrack(HWND hwnd, int index)
{
    track = index;
    secondsPlayed = 0;
    ShowNow(hwnd);
}

// A second of music: at a track's end the next one starts; after the last the player stops.
static void OnTimer(HWND hwnd)
{
    if (++secondsPlayed < playlist[track].seconds) {
        ShowNow(hwnd);
    } else if (track + 1 < TRACKS) {
        ChooseTrack(hwnd, track + 1);
    } else {
        secondsPlayed = 0;
        track = 0;
        SetPlaying(hwnd, FALSE);
    }
}

static void OnCreate(HWND hwnd)
{
    HWND list = CreateWindowExW(0, TEXT("LISTBOX"), TEXT(""),
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0,
                                0, 0, 0, hwnd, (HMENU)IDC_PLAYLIST, instance, NULL);
    for (int i = 0; i < TRACKS; i++) {
        WCHAR row[64];
        wsprintfW(row, TEXT("%s  %d:%02d"), playlist[i].title, playlist[i].seconds / 60, playlist[i].seconds % 60);
        SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)row);
    }
    CreateWindowExW(0, TEXT("STATIC"), TEXT(""), WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 0, 0, hwnd,
                    (HMENU)IDC_NOW, instance, NULL);
    CreateWindowExW(0, TEXT("BUTTON"), TEXT("Play"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                    (HMENU)IDC_PLAY, instance, NULL);
    CreateWindowExW(0, TEXT("BUTTON"), TEXT("Next"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                    (HMENU)IDC_NEXT, instance, NULL);
    ShowNow(hwnd);
}

// The playlist fills the window above the track playing and the buttons.
static void OnSize(HWND hwnd, int width, int height)
{
    int gap = GetSystemMetrics(SM_CXSMICON) / 4;
    int row = GetSystemMetrics(SM_CYMENU) + gap;
    int buttonsTop = height - row, nowTop = buttonsTop - 2 * row;
    MoveWindow(GetDlgItem(hwnd, IDC_PLAYLIST), gap, gap, width - 2 * gap, nowTop - 2 * gap, TRUE);
    MoveWindow(GetDlgItem(hwnd, IDC_NOW), gap, nowTop, width - 2 * gap, 2 * row - gap, TRUE);
    int half = (width - gap) / 2;
    MoveWindow(GetDlgItem(hwnd, IDC_PLAY), gap, buttonsTop, half - gap, row - gap, TRUE);
    MoveWindow(GetDlgItem(hwnd, IDC_NEXT), gap + half, buttonsTop, half - gap, row - gap, TRUE);
}

static void OnCommand(HWND hwnd, int id, int code)
{
    if (id == IDC_PLAY && code == BN_CLICKED) {
        SetPlaying(hwnd, !playing);
    } else if (id == IDC_NEXT && code == BN_CLICKED) {
        ChooseTrack(hwnd, (track + 1) % TRACKS);
    } else if (id == IDC_PLAYLIST && code == LBN_SELCHANGE) {
        int chosen = (int)SendMessageW(GetDlgItem(hwnd, IDC_PLAYLIST), LB_GETCURSEL, 0, 0);
        if (chosen >= 0 && chosen < TRACKS && chosen != track)
            ChooseTrack(hwnd, chosen);
    }
}

static LRESULT CALLBACK PlayerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(hwnd);
        return 0;
    case WM_SIZE:
        OnSize(hwnd, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_TIMER:
        OnTimer(hwnd);
        return 0;
    case WM_COMMAND:
        OnCommand(hwnd, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        // The music goes on: step back instead of ending.
        ShowWindow(hwnd, SW_MINIMIZE);
        return 0;
    case WM_DESTROY:
        if (playing)
            KillTimer(hwnd, PLAY_TIMER);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Ctrl+Q, the keystroke that asks a Pocket PC program to close, wherever
// the focus is in the player.
static BOOL IsQuitKey(const MSG* msg)
{
    return msg->message == WM_KEYDOWN && msg->wParam == VK_Q && GetKeyState(VK_CONTROL) < 0;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd)
{
    UNREFERENCED_PARAMETER(hPrevInstance);
    UNREFERENCED_PARAMETER(lpCmdLine);
    instance = hInstance;
    // Running already, perhaps sent to the back: show it and bring it forward
    // (see SetForegroundWindow).
    HWND previous = FindWindowW(PLAYER_CLASS, NULL);
    if (previous) {
        if (!IsWindowVisible(previous))
            ShowWindow(previous, SW_SHOWNORMAL);
        SetForegroundWindow((HWND)((ULONG_PTR)previous | 0x01));
        return 0;
    }
    WNDCLASS wc = {};
    wc.lpfnWndProc = PlayerWndProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = PLAYER_CLASS;
    if (!RegisterClassW(&wc))
        return 1;
    mainWindow = CreateWindowExW(0, PLAYER_CLASS, PLAYER_TITLE, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, hInstance, NULL);
    if (!mainWindow)
        return 1;
    int iconSize = GetSystemMetrics(SM_CXSMICON);
    smallIcon = (HICON)LoadImageW(hInstance, MAKEINTRESOURCE(IDI_PLAYER), IMAGE_ICON, iconSize, iconSize, 0);
    SendMessageW(mainWindow, WM_SETICON, ICON_SMALL, (LPARAM)smallIcon);
    ShowWindow(mainWindow, nShowCmd);
    UpdateWindow(mainWindow);

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        if (IsQuitKey(&msg)) {
            DestroyWindow(mainWindow);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (smallIcon)
        DestroyIcon(smallIcon);
    return (int)msg.wParam;
}

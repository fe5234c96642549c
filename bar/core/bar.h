// The bar program: state and operations of its core (start-up, the bar
// window docked in the taskbar, its window procedure and pen input).
#pragma once

#include "winapi.h"

// Identity of the bar, for every program that reaches it.
#define BAR_CLASS_NAME TEXT("NuvikClass")
#define BAR_MUTEX_NAME TEXT("NuvikClass")
#define BAR_UPDATE_MESSAGE_NAME TEXT("nuvik_UpdateNotify")
#define TASKBAR_CLASS_NAME TEXT("HHTaskBar")
#define MENU_WINDOW_CLASS_NAME TEXT("MNU")
#define SETUP_FILE_NAME TEXT("\\TreloSetup.exe")

// Opens the task menu, or closes it when it is open.
#define ToggleMenuMessage 40008
// Sent by an ending bar to another bar hooked in front of it: wParam is the
// ending bar's taskbar procedure, lParam the one it passes on to.
#define UnhookTaskbarMessage 40009

// Commands accepted by the bar window as WM_COMMAND.
#define IDM_EXIT 40001
#define IDM_CLOSEALL 40002
#define IDM_CLOSEALLEXCEPTACTIVE 40003
#define IDM_SETTINGS 40006
#define IDM_EXPLORE 40007
#define IDM_TASKFIRST 40101

#define CLASS_NAME_CHARS 32

// Start-up
extern int dpiX;
extern int dpiY;
extern BOOL newShell;

// Lengths given at 96 dots per inch, scaled to the screen's density.
inline int ScaleX(int k) { return (dpiX * k + 48) / 96; }
inline int ScaleY(int k) { return (dpiY * k + 48) / 96; }

// The bar's width docked in the taskbar, 29 pixels at 96 dots per inch,
// unless its faces need more (barWidth).
#define BAR_WIDTH_96 29
inline int MinBarWidth(void) { return ScaleX(BAR_WIDTH_96); }

// The taskbar's height, 26 pixels at 96 dots per inch: the task menu hangs
// from it, and no image of the bar grows taller.
#define TASKBAR_HEIGHT_96 26
inline int TaskbarHeight(void) { return ScaleY(TASKBAR_HEIGHT_96); }

// The large set of images, icons and meter steps is for exactly 192 dots
// per inch; every other density takes the small set.
#define LARGE_SET_DPI 192
inline BOOL UseLargeSet(void) { return dpiX == LARGE_SET_DPI; }
// The task rows' close boxes come in the size of their set.
inline int RowIconSize(void) { return UseLargeSet() ? 32 : 16; }

void QueryDensity(void);
BOOL IsFirstRun(void);
BOOL BuildSetupPath(LPWSTR path);  // path holds MAX_PATH characters
void RunSetupAndWait(void);

// The bar window and its docking
extern HINSTANCE barInstance;
extern HWND barWindow;
extern HWND hwndTaskbar;
extern RECT taskbarRect;
extern RECT barRect;
extern int barWidth;
extern UINT updateMessage;
extern WNDPROC prevTaskbarProc;
extern WNDPROC prevMenuProc;
extern POINT menuPenUp;

BOOL InitBar(HINSTANCE instance, int showCommand);
BOOL IsBarWindow(HWND window);
void RelayoutBar(void);
int MaxBarWidth(void);
void FitBarToWidth(void);
LRESULT CALLBACK TaskbarHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void UnhookTaskbar(void);
LRESULT OnUnhookTaskbar(WPARAM endingProc, LPARAM itsPrevProc);
BOOL HookMenuWindow(void);
LRESULT CALLBACK MenuHookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window procedure
extern BOOL menuOpen;
extern BOOL busy;

LRESULT CALLBACK BarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
void ToggleTaskMenu(HWND hwnd);
void SetButtonPressed(int slot, BOOL on);

// Pen input and the foreground watch
extern BOOL gestureClosed;

int HitTestButtons(POINT pt);
LRESULT OnPenDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnPenMove(HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT OnPenUp(HWND hwnd, WPARAM wParam, LPARAM lParam);
void CheckForeground(HWND hwnd);
void ForgetOkScreen(void);

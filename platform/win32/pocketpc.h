// Pocket PC names for a Windows toolchain.
//
// winapi.h includes this after the toolchain's own headers. A Windows CE
// SDK declares all of these itself; the desktop headers of a mingw
// toolchain lack the ones that exist only on Pocket PC, so this file
// declares them, as Windows CE documents them, for the application code to
// compile there too. Each constant is guarded so that a toolchain's own
// definition wins; types and functions are declared only where the
// toolchain is not a Windows CE one.
#pragma once

// On Windows CE the shell's gestures and menu bars come from aygshell.h.
#if defined(_WIN32_WCE) && defined(__has_include)
#if __has_include(<aygshell.h>)
#include <aygshell.h>
#endif
#endif

// WM_SETTINGCHANGE notices the Pocket PC shell sends while it changes its
// layout (wParam), e.g. when the screen turns.
#ifndef SETTINGCHANGE_START
#define SETTINGCHANGE_START 0x3001
#endif
#ifndef SETTINGCHANGE_RESET
#define SETTINGCHANGE_RESET 0x3002
#endif
#ifndef SETTINGCHANGE_END
#define SETTINGCHANGE_END 0x3003
#endif

// Extended window styles of Windows CE.
#ifndef WS_EX_NOANIMATION
#define WS_EX_NOANIMATION 0x04000000L
#endif
#ifndef WS_EX_NOACTIVATE
#define WS_EX_NOACTIVATE 0x08000000L
#endif
// The caption shows an ok button instead of the close (X) button.
#ifndef WS_EX_CAPTIONOKBTN
#define WS_EX_CAPTIONOKBTN 0x80000000L
#endif

// On Windows CE the COLOR_* indexes may carry this flag; it marks a value
// as a system colour index rather than a colour.
#ifndef SYS_COLOR_INDEX_FLAG
#define SYS_COLOR_INDEX_FLAG 0x40000000
#endif

// Tap-and-hold gestures.
#ifndef SHRG_RETURNCMD
#define SHRG_RETURNCMD 0x00000001
#endif
#ifndef SHRG_NOTIFYPARENT
#define SHRG_NOTIFYPARENT 0x00000002
#endif
#ifndef SHRG_LONGDELAY
#define SHRG_LONGDELAY 0x00000008
#endif
#ifndef SHRG_NOANIMATION
#define SHRG_NOANIMATION 0x00000010
#endif
#ifndef GN_CONTEXTMENU
#define GN_CONTEXTMENU 1000
#endif

// Menu bar creation flags.
#ifndef SHCMBF_EMPTYBAR
#define SHCMBF_EMPTYBAR 0x0001
#endif
#ifndef SHCMBF_HIDDEN
#define SHCMBF_HIDDEN 0x0002
#endif
#ifndef SHCMBF_HIDESIPBUTTON
#define SHCMBF_HIDESIPBUTTON 0x0004
#endif
#ifndef SHCMBF_COLORBK
#define SHCMBF_COLORBK 0x0008
#endif
#ifndef SHCMBF_HMENU
#define SHCMBF_HMENU 0x0010
#endif

// Power status values (SYSTEM_POWER_STATUS_EX).
#ifndef AC_LINE_OFFLINE
#define AC_LINE_OFFLINE 0x00
#endif
#ifndef AC_LINE_ONLINE
#define AC_LINE_ONLINE 0x01
#endif
#ifndef AC_LINE_BACKUP_POWER
#define AC_LINE_BACKUP_POWER 0x02
#endif
#ifndef AC_LINE_UNKNOWN
#define AC_LINE_UNKNOWN 0xFF
#endif
#ifndef BATTERY_FLAG_HIGH
#define BATTERY_FLAG_HIGH 0x01
#endif
#ifndef BATTERY_FLAG_LOW
#define BATTERY_FLAG_LOW 0x02
#endif
#ifndef BATTERY_FLAG_CRITICAL
#define BATTERY_FLAG_CRITICAL 0x04
#endif
#ifndef BATTERY_FLAG_CHARGING
#define BATTERY_FLAG_CHARGING 0x08
#endif
#ifndef BATTERY_FLAG_NO_BATTERY
#define BATTERY_FLAG_NO_BATTERY 0x80
#endif
#ifndef BATTERY_FLAG_UNKNOWN
#define BATTERY_FLAG_UNKNOWN 0xFF
#endif
#ifndef BATTERY_PERCENTAGE_UNKNOWN
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#endif
#ifndef BATTERY_LIFE_UNKNOWN
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFF
#endif

// The input panel: its state flags, and SHSipInfo's actions (also
// WM_SETTINGCHANGE's wParam when the panel changed).
#ifndef SIPF_OFF
#define SIPF_OFF 0x00000000
#endif
#ifndef SIPF_ON
#define SIPF_ON 0x00000001
#endif
#ifndef SIPF_DOCKED
#define SIPF_DOCKED 0x00000002
#endif
#ifndef SIPF_LOCKED
#define SIPF_LOCKED 0x00000004
#endif
#ifndef SPI_SETSIPINFO
#define SPI_SETSIPINFO 224
#endif
#ifndef SPI_GETSIPINFO
#define SPI_GETSIPINFO 225
#endif
#ifndef SHA_INPUTDIALOG
#define SHA_INPUTDIALOG 0x00000001
#endif

#ifndef _WIN32_WCE

#ifdef __cplusplus
extern "C" {
#endif

// Describes where a tap-and-hold started, for SHRecognizeGesture.
typedef struct tagSHRGI {
    DWORD cbSize;
    HWND hwndClient;
    POINT ptDown;  // client coordinates of the pen-down point
    DWORD dwFlags; // SHRG_*
} SHRGINFO, *PSHRGINFO;

// Waits while the pen stays down; GN_CONTEXTMENU for a hold, else 0.
DWORD SHRecognizeGesture(SHRGINFO* shrg);

// A menu bar at the bottom of the screen.
typedef struct tagSHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;  // SHCMBF_*
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;  // out: the menu bar window
    COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;

BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi);

// Loads a bitmap from a .bmp file; the caller deletes it with DeleteObject.
HBITMAP SHLoadDIBitmap(LPCTSTR szFileName);

// Creates a .lnk shortcut file; documented as returning TRUE/FALSE.
DWORD WINAPI SHCreateShortcut(LPTSTR szShortcut, LPTSTR szTarget);

typedef struct _SYSTEM_POWER_STATUS_EX {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;  // 0..100, or BATTERY_PERCENTAGE_UNKNOWN
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
} SYSTEM_POWER_STATUS_EX, *PSYSTEM_POWER_STATUS_EX, *LPSYSTEM_POWER_STATUS_EX;

// fUpdate: TRUE asks the driver now instead of using the cached status.
BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pstatus, BOOL fUpdate);

// Releases a Toolhelp snapshot; Windows CE's own call (the desktop uses CloseHandle).
BOOL WINAPI CloseToolhelp32Snapshot(HANDLE hSnapshot);

// Windows CE takes no start-up information (it must be NULL); a desktop
// Windows requires it. On a desktop the programs' calls go through a
// stand-in that supplies an empty one when none is given.
BOOL WINAPI PocketPC_CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
#define CreateProcessW PocketPC_CreateProcessW

// A Pocket PC property sheet fills the screen below the taskbar, with no
// caption of its own; a desktop one takes its template's size wherever the
// dialog manager puts it. On a desktop the programs' sheets go through a
// stand-in that places them as the handheld does.
INT_PTR WINAPI PocketPC_PropertySheetW(LPCPROPSHEETHEADERW header);
#define PropertySheetW PocketPC_PropertySheetW

// A Pocket PC program's main window made with CW_USEDEFAULT fills the screen
// below the taskbar; a desktop Windows cascades it at a default size. On a
// desktop the programs' windows go through a stand-in that places them as
// the handheld does.
HWND WINAPI PocketPC_CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                     HINSTANCE hInstance, LPVOID lpParam);
#undef CreateWindowExW
#define CreateWindowExW PocketPC_CreateWindowExW

// The input panel.
typedef struct {
    DWORD cbSize;
    DWORD fdwFlags;
    RECT rcVisibleDesktop;
    RECT rcSipRect;
    DWORD dwImDataSize;
    void* pvImData;
} SIPINFO;
BOOL SipShowIM(DWORD dwFlag);
BOOL SipGetInfo(SIPINFO* pSipInfo);

typedef enum tagSIPSTATE { SIP_UP = 0, SIP_DOWN, SIP_FORCEDOWN, SIP_UNCHANGED, SIP_INPUTDIALOG } SIPSTATE;

typedef struct {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
} SHACTIVATEINFO, *PSHACTIVATEINFO;

BOOL SHSipInfo(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
BOOL SHSipPreference(HWND hwnd, SIPSTATE st);
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai);
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags);

// The program's entry point takes a wide command line on Windows CE.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);

#ifdef __cplusplus
}
#endif

#endif  // !_WIN32_WCE

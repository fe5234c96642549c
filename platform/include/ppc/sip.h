// The input panel (the on-screen keyboard), as programs call it: the
// core's SipShowIM and SipGetInfo, and the Pocket PC shell's calls that
// programs use to follow it.
#pragma once

#include "types.h"
#include "user.h"

// SIPINFO.fdwFlags, and SipShowIM's flag
#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
#define SIPF_DOCKED 0x00000002
#define SIPF_LOCKED 0x00000004

// SHSipInfo's actions; SPI_SETSIPINFO is also WM_SETTINGCHANGE's wParam
// when the panel was shown, hidden or moved.
#define SPI_SETSIPINFO 224
#define SPI_GETSIPINFO 225
#define SPI_SETCURRENTIM 226
#define SPI_GETCURRENTIM 227

typedef struct {
    DWORD cbSize;
    DWORD fdwFlags;          // SIPF_*
    RECT rcVisibleDesktop;   // the screen not covered by the panel, below the taskbar
    RECT rcSipRect;          // the panel's window
    DWORD dwImDataSize;      // 0: no input method data asked for
    void* pvImData;
} SIPINFO;

// Shows (SIPF_ON) or hides (SIPF_OFF) the panel.
BOOL SipShowIM(DWORD dwFlag);
BOOL SipGetInfo(SIPINFO* pSipInfo);

typedef enum tagSIPSTATE {
    SIP_UP = 0,
    SIP_DOWN,
    SIP_FORCEDOWN,
    SIP_UNCHANGED,
    SIP_INPUTDIALOG,
} SIPSTATE;

// SHHandleWMActivate's flag: an input dialog keeps the panel up.
#define SHA_INPUTDIALOG 0x00000001

typedef struct {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
} SHACTIVATEINFO, *PSHACTIVATEINFO;

// SPI_GETSIPINFO and SPI_SETSIPINFO with a SIPINFO.
BOOL SHSipInfo(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
// A window asks for the panel up or down.
BOOL SHSipPreference(HWND hwnd, SIPSTATE st);
// From WM_SETTINGCHANGE: sizes a full-screen window between the taskbar and
// the panel (or the bottom of the screen, or its menu bar).
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai);
// From WM_ACTIVATE: remembers the panel and the focus on leaving and gives
// them back on return.
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags);

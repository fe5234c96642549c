// The simulated shell program (\Windows\shell32.exe): the taskbar across the
// top of the screen and the desktop below it.
#pragma once

#include <string>
#include <vector>

#include "ppc/user.h"
#include "shell/folders.h"
#include "sim/device.h"

namespace sim {

// A row of the open Start menu as the taskbar draws it: the name, and the
// icon the shell shows for its shortcut (null when it has none, such as a
// shortcut to a program that is gone: its name keeps its place).
struct StartMenuRow {
    std::u16string name;
    HICON icon = nullptr;
};

struct ShellState {
    HWND taskbar = nullptr;
    HWND desktop = nullptr;
    DWORD pid = 0;
    // The input panel (input_panel.cpp): its window, whether it is up, its
    // page and Shift, the key under the pen (-1 for none), a lowering asked
    // for with SIP_DOWN, and the input dialogs that keep it up.
    HWND inputPanel = nullptr;
    bool panelOn = false;
    bool panelSymbols = false;
    bool panelShift = false;
    int panelPressed = -1;
    bool lowerPending = false;
    std::vector<HWND> inputDialogs;
    // The rows of the Start menu while it is open (start_menu.cpp).
    std::vector<StartMenuRow> startMenuRows;
};

constexpr const char16_t* kShellPath = u"\\Windows\\shell32.exe";
// Posted by the device to the desktop window when the screen changed size.
constexpr UINT kScreenChangedMessage = WM_APP + 0x300;
// Posted by the device to the desktop window when the foreground window changed.
constexpr UINT kForegroundChangedMessage = WM_APP + 0x301;

// Posted by the device to the desktop window: open one of the shell's own
// screens (wParam: a ShellScreen).
constexpr UINT kShowScreenMessage = WM_APP + 0x302;
// Posted to the desktop window when the input panel first shows: make its window.
constexpr UINT kMakeInputPanelMessage = WM_APP + 0x303;

int ShellMain(HINSTANCE instance, LPWSTR commandLine, int show);
// The input panel's window, on the shell's thread, the first time the panel
// shows; and its place again after the screen changed.
void CreateInputPanel(HINSTANCE instance);
void PlaceInputPanel();
// The taskbar's height on a screen of this density.
int TaskbarHeight(int dpi);

// Where the Start button at the taskbar's left end answers the pen (taskbar
// client coordinates; call it on a thread of the device).
RECT StartButtonRect();

// A row of the Start menu: a shortcut's file name without ".lnk", the
// shortcut file (device path), and what it starts.
struct StartMenuEntry {
    std::u16string name;
    std::u16string path;
    Shortcut shortcut;
};
// The rows the Start menu shows now (call it on a thread of the device).
std::vector<StartMenuEntry> StartMenuEntries();
// Shows the Start menu below the taskbar and starts the program chosen.
void OpenStartMenu(HWND taskbar);
// The Start menu's rows are drawn by the taskbar, its owner: each program's
// small icon left of its name. WM_MEASUREITEM and WM_DRAWITEM of the open
// menu's rows.
void MeasureStartMenuRow(MEASUREITEMSTRUCT* item);
void DrawStartMenuRow(const DRAWITEMSTRUCT* item);

}  // namespace sim

// What the colour chooser and the file dialog share: their record in the
// device's list, the messages by which the driver answers them, and the
// making of a dialog window whose controls are laid out in pixels.
#pragma once

#include <string>

#include "ctl/controls.h"

namespace sim::ctl {

// Posted by the device to a common dialog the driver answers.
constexpr UINT kAnswerMessage = WM_APP + 0x3C0;  // wParam: the colour (the chooser)
// Posted by the device to a message box the driver answers; wParam: the button.
constexpr UINT kMessageBoxAnswer = WM_APP + 0x3C1;

// Records a common dialog about to be shown; returns its index in the device's list.
size_t RecordCommonDialog(CommonDialogInfo::Kind kind, HWND owner, const std::u16string& title, DWORD flags);
CommonDialogInfo& CommonDialogAt(size_t index);
// The path the driver chose for an open file dialog.
std::u16string& AnsweredPath(size_t index);

// Runs a modal dialog with no controls of its own template: its procedure
// places it and makes them. The answer of EndDialog.
INT_PTR RunPixelDialog(HWND owner, const std::u16string& title, DLGPROC proc, LPARAM param, DWORD exStyle = 0);

// A control made in pixels in a dialog, with the dialog's font.
HWND AddControl(HWND dialog, const char16_t* cls, const std::u16string& text, DWORD style, RECT r, int id);

// Places a common dialog full screen below the taskbar, above a menu bar
// of its own, as Pocket PC shows them.
void FillScreen(HWND dialog);

void SetCommDlgError(DWORD error);

}  // namespace sim::ctl

// The controls module: the dialog manager, the standard and common
// controls, property sheets, the menu bar and the common dialogs.
//
// Every control keeps its state in the device's control table, keyed by its
// window, so that nothing outlives the device whatever way a window goes.
// Drawing follows the Pocket PC look: white faces, thin black frames, the
// highlight colour for selections, grey for what is disabled; every length
// is given at 96 dpi and scaled to the screen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/device_state.h"
#include "ppc/commctrl.h"
#include "ppc/dialog.h"
#include "ppc/gdi.h"
#include "ppc/user.h"

namespace sim::ctl {

// a * b / c rounded half away from zero, as MulDiv does.
inline int MulDivRound(int a, int b, int c) {
    int64_t p = int64_t{a} * b;
    int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(q);
}

// Key codes the controls answer (the platform's VK_ values).
constexpr UINT kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkEscape = 0x1B,
               kVkSpace = 0x20, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
               kVkDown = 0x28, kVkDelete = 0x2E;

// Scroll bar codes of WM_VSCROLL and WM_HSCROLL.
constexpr WORD kSbThumbPosition = 4, kSbEndScroll = 8;

struct ControlData {
    virtual ~ControlData() = default;
    HFONT font = nullptr;  // WM_SETFONT; null means the system font
};

struct ModuleState {
    std::unordered_map<HWND, std::unique_ptr<ControlData>> controls;
    std::unordered_map<HWND, void*> sheets;  // property sheets being shown
    DWORD commDlgError = 0;
    std::vector<std::u16string> answeredPaths;  // by common dialog, the driver's answers
};

ModuleState& Module();

// The state of a control of kind T, made on first use.
template <class T>
T& Data(HWND hwnd) {
    auto& slot = Module().controls[hwnd];
    if (!slot) slot = std::make_unique<T>();
    return static_cast<T&>(*slot);
}
void Forget(HWND hwnd);

// The standard controls' messages every control answers alike:
// WM_SETFONT, WM_GETFONT, WM_DESTROY. True when handled.
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
HFONT FontOf(HWND hwnd);

// Fail loudly: a control that does not handle a message of the standard
// controls (LB_, CB_, EM_, BM_, STM_) stops the device with "unsupported: "
// and the message's name, rather than answering 0 as if it had worked. The
// messages numbered from WM_USER are named only by the kind of window that
// gets them: the up-down control (UDM_), the property sheet (PSM_) and the
// dialog manager (DM_).
void RefuseControlMessage(UINT msg);
enum class ControlFamily { UpDown, Sheet, Dialog };
void RefuseFamilyMessage(ControlFamily family, UINT msg);

// Sends WM_COMMAND with a notification to the control's parent.
void Notify(HWND control, int code);

// Registers the standard classes (once per device) and the common ones.
void RegisterStandardClasses();
void RegisterDialogClass();
void RegisterUpDownClass(Process* process);

// --- drawing -------------------------------------------------------------------------
void Fill(HDC dc, const RECT& r, COLORREF colour);
void Frame(HDC dc, const RECT& r, COLORREF colour, int thickness);
// Text in the control's font, clipped to r.
void Text(HDC dc, HWND control, const std::u16string& text, RECT r, UINT format, COLORREF colour);
// Text broken into lines at line ends and word boundaries to fit `width`,
// measured in the font selected into dc.
std::vector<std::u16string> WrapLines(HDC dc, const std::u16string& text, int width);
// Text broken into lines at word boundaries to fit r's width.
void WrappedText(HDC dc, HWND control, const std::u16string& text, RECT r, UINT align, COLORREF colour);
// A filled triangle pointing down (or up) centred in r.
void Arrow(HDC dc, const RECT& r, bool down, COLORREF colour);
// A filled disc of diameter d at (x, y).
void Disc(HDC dc, int x, int y, int d, COLORREF colour);
// The line height of a font.
int LineHeight(HFONT font);
std::u16string WindowText(HWND hwnd);

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kLightGrey = RGB(192, 192, 192);

// --- dialogs ---------------------------------------------------------------------------
// A dialog's font and base units.
struct DialogUnits {
    int x = 0, y = 0;
};
DialogUnits BaseUnitsOf(HFONT font);

// An icon control takes an icon the dialog manager loaded for it, and destroys it.
void StaticAdoptIcon(HWND control, HICON icon);

// A dialog template found in a program's resources; null when missing.
LPCDLGTEMPLATEW FindDialogTemplate(HINSTANCE instance, LPCWSTR name);
// The caption of a template (for property sheet tabs).
std::u16string TemplateCaption(LPCDLGTEMPLATEW tmpl);

// Runs a modal loop until done(); keys go through IsDialogMessageW of the
// dialog keysTo() names.
void DialogLoop(const std::function<HWND()>& keysTo, const std::function<bool()>& done);
// Makes a dialog from a template with some styles of the template replaced.
HWND CreateDialogFrom(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param,
                      DWORD addStyle, DWORD removeStyle);
// Whether the dialog was ended and with what.
bool DialogEnded(HWND dialog, INT_PTR* result);

// The area below the taskbar.
RECT WorkArea();

}  // namespace sim::ctl

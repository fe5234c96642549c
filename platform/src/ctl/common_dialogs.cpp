// The common dialogs' shared parts and the device's answers to them.
#include "ctl/common_dialogs.h"

#include <cstring>
#include <vector>

#include "kernel/kernel.h"
#include "ppc/commdlg.h"
#include "ppc/kernel.h"
#include "ppc/menubar.h"
#include "wm/window_manager.h"

namespace sim::ctl {

namespace {
// Keeps the device's list of common dialogs and lets the driver answer them. RecordCommonDialog
// appends an entry and keeps the path list at the same length, so one index serves both. The
// Device methods look for the newest open entry and post a message to its window, so the answer
// takes effect only when the dialog's own loop handles that message. The remaining helpers build
// the dialog window and hold the last error.
std::vector<std::u16string>& Paths() { return Module().answeredPaths; }
}  // namespace

// The window is not filled in here, and NewestOpen passes over an entry until the window manager
// knows its window.
size_t RecordCommonDialog(CommonDialogInfo::Kind kind, HWND owner, const std::u16string& title, DWORD flags) {
    CommonDialogInfo info;
    info.kind = kind;
    info.owner = owner;
    info.title = title;
    info.flags = flags;
    info.pid = GetCurrentProcessId();
    Dev().commonDialogs.push_back(info);
    Paths().resize(Dev().commonDialogs.size());
    return Dev().commonDialogs.size() - 1;
}

// The reference points into a vector that the next RecordCommonDialog may reallocate, so keep the
// index across calls. An index past the end throws.
CommonDialogInfo& CommonDialogAt(size_t index) { return Dev().commonDialogs.at(index); }

std::u16string& AnsweredPath(size_t index) {
    Paths().resize(Dev().commonDialogs.size());
    return Paths().at(index);
}

INT_PTR RunPixelDialog(HWND owner, const std::u16string& title, DLGPROC proc, LPARAM param, DWORD exStyle) {
    std::vector<uint16_t> tmpl(32 + title.size(), 0);
    DLGTEMPLATE head{};
    head.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT;
    head.dwExtendedStyle = exStyle;
    head.cx = 10;
    head.cy = 10;
    std::memcpy(tmpl.data(), &head, sizeof(head));
    // The 18-byte header takes nine words, and two zero words follow for no menu and the standard
    // dialog class, so the title starts at word 11. A five-letter title fills 11 to 15, its
    // terminator is 16 and the point size goes to 17.
    size_t at = sizeof(head) / 2 + 2;
    std::copy(title.begin(), title.end(), tmpl.begin() + static_cast<ptrdiff_t>(at));
    at += title.size() + 1;
    tmpl[at] = 8;  // Tahoma 8 points, the face itself is not read
    // RunModal fails with -1 for a handle that is no longer a window, so a dead owner becomes no
    // owner here.
    HWND top = owner && IsWindow(owner) ? WM().Top(WM().Get(owner))->handle : nullptr;
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), top, proc, param);
}

HWND AddControl(HWND dialog, const char16_t* cls, const std::u16string& text, DWORD style, RECT r, int id) {
    HWND c = CreateWindowExW(0, cls, text.c_str(), style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                             nullptr);
    // The font stays the dialog's, which deletes it on WM_DESTROY if it made it.
    if (c) SendMessageW(c, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    return c;
}

void FillScreen(HWND dialog) {
    RECT work = WorkArea();
    MoveWindow(dialog, work.left, work.top, work.right - work.left, work.bottom - work.top, FALSE);
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof(mbi);
    mbi.hwndParent = dialog;
    mbi.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&mbi);
}

void SetCommDlgError(DWORD error) { Module().commDlgError = error; }

}  // namespace sim::ctl

DWORD CommDlgExtendedError(void) { return sim::ctl::Module().commDlgError; }

namespace sim {

std::vector<CommonDialogInfo> Device::CommonDialogs() const { return state_->commonDialogs; }

namespace {
CommonDialogInfo* NewestOpen(DeviceState& d, CommonDialogInfo::Kind kind, const char* what) {
    // Going backwards finds the innermost dialog first; one whose window is gone is skipped even
    // if it was never answered.
    for (auto it = d.commonDialogs.rbegin(); it != d.commonDialogs.rend(); ++it)
        if (!it->answered && it->kind == kind && d.wm->Get(it->window)) return &*it;
    Unsupported(what);
}
}  // namespace

void Device::AnswerColorDialog(COLORREF colour) {
    CommonDialogInfo* info = NewestOpen(*state_, CommonDialogInfo::Kind::Color, "answering a colour chooser when none is open");
    state_->wm->Post(state_->wm->Get(info->window), ctl::kAnswerMessage, colour, 0);
}

void Device::AnswerFileDialog(const std::u16string& devicePath) {
    CommonDialogInfo* info = NewestOpen(*state_, CommonDialogInfo::Kind::OpenFile, "answering a file dialog when none is open");
    // The path is stored before the message is posted, so that it is there when the dialog handles
    // it.
    ctl::AnsweredPath(static_cast<size_t>(info - state_->commonDialogs.data())) = devicePath;
    state_->wm->Post(state_->wm->Get(info->window), ctl::kAnswerMessage, 0, 0);
}

void Device::CancelCommonDialog() {
    for (auto it = state_->commonDialogs.rbegin(); it != state_->commonDialogs.rend(); ++it)
        if (!it->answered && state_->wm->Get(it->window)) {
            // A zero high word is BN_CLICKED, so the dialog sees what its cancel button would
            // send.
            state_->wm->Post(state_->wm->Get(it->window), WM_COMMAND, IDCANCEL, 0);
            return;
        }
    Unsupported("cancelling a common dialog when none is open");
}

}  // namespace sim

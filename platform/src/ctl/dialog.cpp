// The dialog manager: dialogs made from templates, modal and modeless,
// dialog units, the controls of a dialog, focus and keyboard navigation.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ctl/controls.h"
#include "ctl/dialog_template.h"
#include "kernel/kernel.h"
#include "ppc/kernel.h"
#include "wm/window_manager.h"

namespace sim::ctl {

namespace {

constexpr const char16_t* kDialogClass = u"Dialog";
constexpr DWORD kErrorControlIdNotFound = 1421;

struct DialogData : ControlData {
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HFONT ownedFont = nullptr;
    DialogUnits units;
    HWND lastFocus = nullptr;
    // The default push button's id: that of the first control made with
    // BS_DEFPUSHBUTTON until DM_SETDEFID names another; none when there is
    // no such control (kDefIdUnknown until the controls are looked at).
    int defId = -1;
    HWND owner = nullptr;  // disabled while a modal dialog runs
    bool initialising = false;  // WM_INITDIALOG is being handled: the dialog manager places the focus after it
};

// --- templates --------------------------------------------------------------------

// A template handed over by address: its size is unknown, as on Windows.
// What the device does not read stops it loudly.
Template Parse(LPCDLGTEMPLATEW tmpl) {
    Template t;
    TemplateError error = ParseDialogTemplate(tmpl, SIZE_MAX, &t);
    if (error != TemplateError::kNone) Unsupported(TemplateErrorText(error));
    return t;
}

DialogData* DataOf(HWND hwnd) {
    auto it = Module().controls.find(hwnd);
    return it == Module().controls.end() ? nullptr : dynamic_cast<DialogData*>(it->second.get());
}


// A control's place: position and size are mapped each on its own, as Windows does.
RECT MapRect(const DialogUnits& u, int x, int y, int cx, int cy) {
    int left = MulDivRound(x, u.x, 4), top = MulDivRound(y, u.y, 8);
    return {left, top, left + MulDivRound(cx, u.x, 4), top + MulDivRound(cy, u.y, 8)};
}

// The window of a control id among the dialog's direct children.
Window* ChildById(Window* dialog, int id) {
    for (Window* c : dialog->children)
        if (!c->destroyed && static_cast<int>(reinterpret_cast<intptr_t>(c->id)) == id) return c;
    return nullptr;
}

// Whether a window lies inside the dialog (a control, or a control's child).
bool Inside(HWND dialog, HWND h) {
    for (Window* w = WM().Get(h); w && w->parent; w = w->parent)
        if (w->parent->handle == dialog) return true;
    return false;
}

bool Usable(Window* c) { return (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && !c->destroyed; }

HWND FirstTabStop(HWND dialog) {
    Window* d = WM().Get(dialog);
    if (!d) return nullptr;
    for (Window* c : d->children)
        if (Usable(c) && (c->style & WS_TABSTOP)) return c->handle;
    return nullptr;
}

void SelectAllIfEdit(HWND control) {
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

void FocusControl(HWND dialog, HWND control) {
    if (!control) return;
    SetFocus(control);
    if (DialogData* d = DataOf(dialog)) d->lastFocus = control;
    SelectAllIfEdit(control);
}

constexpr int kDefIdUnknown = -1;

// The dialog's default id as the dialog manager finds it among the controls
// that exist: "When the system brings up a dialog, it draws the first push
// button in the dialog template with the default state border" (DM_SETDEFID).
int FindDefaultId(HWND dialog) {
    Window* d = WM().Get(dialog);
    if (!d) return 0;
    for (Window* c : d->children)
        if (!c->destroyed && EqualNoCase(c->cls->name, u"BUTTON") && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return static_cast<int>(reinterpret_cast<intptr_t>(c->id));
    return 0;
}

bool IsPushButton(Window* c) {
    DWORD kind = c->style & BS_TYPEMASK;
    return !c->destroyed && EqualNoCase(c->cls->name, u"BUTTON") && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}

// The push button the keyboard moved to looks like the default button, as
// Return presses it; with the focus on any other control the dialog's
// default button has that look again (Knowledge Base Q67655, "any push
// button that has the input focus will have a dark border").
void ShowDefaultButton(HWND dialog, HWND focus) {
    Window* d = WM().Get(dialog);
    Window* f = WM().Get(focus);
    if (!d) return;
    Window* chosen = f && f->parent == d && IsPushButton(f) ? f : nullptr;
    if (!chosen) {
        LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        Window* c = HIWORD(def) == DC_HASDEFID ? ChildById(d, LOWORD(def)) : nullptr;
        chosen = c && IsPushButton(c) ? c : nullptr;
    }
    for (Window* c : std::vector<Window*>(d->children)) {
        if (!IsPushButton(c)) continue;
        DWORD kind = c->handle == (chosen ? chosen->handle : nullptr) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if ((c->style & BS_TYPEMASK) != kind)
            SendMessageW(c->handle, BM_SETSTYLE, (c->style & 0xFFFF & ~static_cast<DWORD>(BS_TYPEMASK)) | kind, TRUE);
    }
}

HWND CreateFromTemplate(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal, DWORD addStyle = 0, DWORD removeStyle = 0) {
    if (!Scheduler::Current()) Unsupported("a dialog from the test driver; use Device::Call");
    if (!tmpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RegisterStandardClasses();
    Template t = Parse(tmpl);
    t.style = (t.style & ~removeStyle) | addStyle;
    if (!t.cls.empty()) Unsupported("a dialog of a class of its own");
    if (t.hasMenu) Unsupported("a dialog with a menu");

    HFONT font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    HFONT owned = nullptr;
    if (t.hasFont) {
        LOGFONTW lf{};
        lf.lfHeight = -MulDivRound(t.pointSize, Dev().config.dpi, 72);
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::memcpy(lf.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
        owned = font = CreateFontIndirectW(&lf);
    }
    DialogUnits units = BaseUnitsOf(font);
    RECT r = MapRect(units, t.x, t.y, t.cx, t.cy);

    Window* parentWindow = WM().Get(parent);
    DWORD style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
    bool child = (style & WS_CHILD) != 0;
    if (child && !parentWindow) {
        if (owned) DeleteObject(owned);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!child) {
        // A pop-up dialog is placed in its owner's client area, or in the
        // work area below the taskbar, and kept on the screen.
        RECT work = WorkArea();
        int width = r.right - r.left, height = r.bottom - r.top;
        POINT origin{work.left, work.top};
        if (parentWindow) origin = WM().ScreenOrigin(WM().Top(parentWindow));
        int x = origin.x + r.left, y = origin.y + r.top;
        if (t.style & DS_CENTER) {
            x = work.left + (work.right - work.left - width) / 2;
            y = work.top + (work.bottom - work.top - height) / 2;
        }
        x = std::max<int>(0, std::min<int>(x, Dev().screenWidth - width));
        y = std::max<int>(work.top, std::min<int>(y, Dev().screenHeight - height));
        r = {x, y, x + width, y + height};
    }

    HWND hwnd = CreateWindowExW(t.exStyle, kDialogClass, t.title.c_str(), style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, parent, nullptr, instance, nullptr);
    if (!hwnd) {
        if (owned) DeleteObject(owned);
        return nullptr;
    }
    DialogData& data = Data<DialogData>(hwnd);
    data.modal = modal;
    data.ownedFont = owned;
    data.font = font;
    data.units = units;
    SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (t.hasFont) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    for (const ItemTemplate& item : t.items) {
        RECT cr = MapRect(units, item.x, item.y, item.cx, item.cy);
        const bool iconStatic = EqualNoCase(item.cls, u"STATIC") && (item.style & SS_TYPEMASK) == SS_ICON;
        std::u16string text = item.textOrdinal >= 0 ? std::u16string() : item.text;
        HWND c = CreateWindowExW(item.exStyle, item.cls.c_str(), text.c_str(), item.style | WS_CHILD, cr.left,
                                 cr.top, cr.right - cr.left, cr.bottom - cr.top, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance, nullptr);
        if (!c) {
            if (t.style & DS_NOFAILCREATE) continue;
            DestroyWindow(hwnd);
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (iconStatic && item.textOrdinal >= 0) {
            // An icon control names its icon by resource id; the control owns what it loads.
            HICON icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(item.textOrdinal), IMAGE_ICON,
                                                       cr.right - cr.left, cr.bottom - cr.top, 0));
            if (icon) StaticAdoptIcon(c, icon);
        }
    }

    // The template's default push button is the dialog's default, before its
    // procedure can move the look of it elsewhere.
    if (DialogData* d = DataOf(hwnd)) d->defId = FindDefaultId(hwnd);

    // Windows here are opaque: a group box goes below the controls it
    // frames, which would otherwise lie under it.
    for (Window* c : std::vector<Window*>(WM().Get(hwnd)->children))
        if (EqualNoCase(c->cls->name, u"BUTTON") && (c->style & BS_TYPEMASK) == BS_GROUPBOX)
            SetWindowPos(c->handle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);

    HWND first = FirstTabStop(hwnd);
    DataOf(hwnd)->initialising = true;
    LRESULT focusFirst = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (DialogData* d = IsWindow(hwnd) ? DataOf(hwnd) : nullptr) {
        d->initialising = false;
        if (focusFirst && first && !d->ended) FocusControl(hwnd, first);
    }
    if (!IsWindow(hwnd)) return nullptr;
    if ((t.style & WS_VISIBLE) && !DataOf(hwnd)->ended) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

INT_PTR RunModal(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    // The owner of a modal dialog is the top-level window of the one given.
    Window* ownerWindow = WM().Get(owner);
    if (owner && !ownerWindow) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    HWND top = ownerWindow ? WM().Top(ownerWindow)->handle : nullptr;
    HWND hwnd = CreateFromTemplate(instance, tmpl, top, proc, param, true);
    if (!hwnd) return -1;
    DialogData* data = DataOf(hwnd);
    if (top && IsWindowEnabled(top) && !data->ended) {
        EnableWindow(top, FALSE);
        data->owner = top;
    }
    if (!data->ended) ShowWindow(hwnd, SW_SHOW);
    DialogLoop([hwnd] { return hwnd; }, [hwnd] {
        DialogData* d = DataOf(hwnd);
        return !d || d->ended || !IsWindow(hwnd);
    });
    INT_PTR result = 0;
    if (DialogData* d = DataOf(hwnd)) {
        result = d->result;
        if (d->owner) EnableWindow(d->owner, TRUE);
        d->owner = nullptr;
    }
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return result;
}

// The dialog's own handling of what its procedure left alone.
LRESULT DefaultDialogMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DialogData* d = DataOf(hwnd);
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_WINDOW));
            return 1;
        }
        case WM_CLOSE: {
            // Closing means cancel, unless the cancel button is disabled.
            HWND cancel = GetDlgItem(hwnd, IDCANCEL);
            if (!cancel || IsWindowEnabled(cancel))
                PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_ACTIVATE: {
            // The dialog keeps its own focus across activation: leaving, it
            // notes the control that has it; coming back, it gives the focus
            // straight back to that control (or the first tab stop), so that a
            // control that keeps the focus hears nothing. While WM_INITDIALOG
            // runs, the procedure or the dialog manager places the focus.
            if (!d) return DefWindowProcW(hwnd, msg, wp, lp);
            HWND focus = GetFocus();
            bool inside = focus && focus != hwnd && Inside(hwnd, focus);
            if (LOWORD(wp) == WA_INACTIVE) {
                if (inside) d->lastFocus = focus;
                return 0;
            }
            if (d->initialising || inside || GetActiveWindow() != hwnd) return 0;
            HWND target = d->lastFocus && Inside(hwnd, d->lastFocus) ? d->lastFocus : FirstTabStop(hwnd);
            if (target)
                FocusControl(hwnd, target);
            else
                SetFocus(hwnd);
            return 0;
        }
        case WM_SETFOCUS:
            if (d) {
                HWND target = d->lastFocus && IsWindow(d->lastFocus) ? d->lastFocus : FirstTabStop(hwnd);
                if (target) FocusControl(hwnd, target);
            }
            return 0;
        case WM_NEXTDLGCTL: {
            // lParam 0: the next (wParam 0) or previous tab stop; else wParam is the control.
            HWND target = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(hwnd, GetFocus(), wp != 0);
            FocusControl(hwnd, target);
            if (target) ShowDefaultButton(hwnd, target);
            return 0;
        }
        case DM_GETDEFID:
            // "If a default push button exists, the high-order word of the
            // return value contains the value DC_HASDEFID and the low-order
            // word contains the control identifier. Otherwise, the return
            // value is zero" (DM_GETDEFID). A dialog whose controls were
            // added one by one finds its default on first asking.
            if (!d) return 0;
            if (d->defId == kDefIdUnknown) d->defId = FindDefaultId(hwnd);
            return d->defId ? MAKELRESULT(static_cast<WORD>(d->defId), DC_HASDEFID) : 0;
        case DM_SETDEFID:
            // "The return value is always TRUE"; the buttons' looks follow.
            if (d) {
                d->defId = static_cast<WORD>(wp);
                ShowDefaultButton(hwnd, GetFocus());
            }
            return TRUE;
        case WM_SETFONT:
            if (d) d->font = reinterpret_cast<HFONT>(wp);
            return 0;
        case WM_GETFONT:
            return d ? reinterpret_cast<LRESULT>(d->font) : 0;
        case WM_DESTROY:
            if (d) {
                if (d->owner) EnableWindow(d->owner, TRUE);
                if (d->ownedFont) DeleteObject(d->ownedFont);
            }
            Forget(hwnd);
            return 0;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_INITDIALOG:
            return 0;
        default:
            RefuseFamilyMessage(ControlFamily::Dialog, msg);
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// Messages whose answer is the dialog procedure's own result rather than DWLP_MSGRESULT.
bool AnswersDirectly(UINT msg) {
    switch (msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
            return true;
        default:
            return false;
    }
}

// Return and Escape belong to the outermost dialog: a dialog inside another
// (DS_CONTROL, as a property sheet's page) leaves them to the one it lies in,
// so that they confirm or cancel the sheet, as on the desktop, where the
// sheet's loop hands its keys to IsDialogMessage with the sheet (unconfirmed
// for the device's sheets, which show no ok or cancel button of their own).
HWND OuterDialog(HWND dialog) {
    Window* w = WM().Get(dialog);
    while (w && (w->style & WS_CHILD) && (w->style & DS_CONTROL) && w->parent && DataOf(w->parent->handle))
        w = w->parent;
    return w ? w->handle : dialog;
}

HWND NextInOrder(HWND dlg, HWND from, bool previous, const std::function<bool(Window*)>& accept) {
    Window* d = WM().Get(dlg);
    if (!d || d->children.empty()) return nullptr;
    const auto& kids = d->children;
    int n = static_cast<int>(kids.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (kids[static_cast<size_t>(i)]->handle == from) start = i;
    if (start < 0) start = previous ? 0 : n - 1;
    for (int step = 1; step <= n; ++step) {
        int i = ((start + (previous ? -step : step)) % n + n) % n;
        Window* c = kids[static_cast<size_t>(i)];
        if (Usable(c) && accept(c)) return c->handle;
    }
    return nullptr;
}

}  // namespace

LPCDLGTEMPLATEW FindDialogTemplate(HINSTANCE instance, LPCWSTR name) {
    HRSRC res = FindResourceW(instance, name, RT_DIALOG);
    if (!res) return nullptr;
    auto tmpl = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(instance, res)));
    // A resource knows its size: a template that runs past it is refused
    // here, before anything reads beyond the resource.
    Template t;
    if (tmpl && ParseDialogTemplate(tmpl, SizeofResource(instance, res), &t) == TemplateError::kTruncated) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return tmpl;
}

std::u16string TemplateCaption(LPCDLGTEMPLATEW tmpl) { return Parse(tmpl).title; }

HWND CreateDialogFrom(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param,
                      DWORD addStyle, DWORD removeStyle) {
    return CreateFromTemplate(instance, tmpl, parent, proc, param, false, addStyle, removeStyle);
}

void DialogLoop(const std::function<HWND()>& keysTo, const std::function<bool()>& done) {
    SimThread* t = Scheduler::Current();
    WindowManager& wm = WM();
    WindowManager::WindowCall call(wm);  // the dialog's caller holds its windows meanwhile
    while (!done()) {
        MSG m;
        if (wm.Peek(t, &m, nullptr, 0, 0, true)) {
            if (m.message == WM_QUIT) {
                // Ends the dialog's loop; the program's own loop sees the quit next.
                wm.Queue(t).quit = true;
                wm.Queue(t).quitCode = static_cast<int>(m.wParam);
                return;
            }
            if (!IsDialogMessageW(keysTo(), &m)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            continue;
        }
        Dev().scheduler.Block([&] { return done() || wm.HasWork(t); }, wm.NextTimer(t), true);
    }
}

bool DialogEnded(HWND dialog, INT_PTR* result) {
    DialogData* d = DataOf(dialog);
    if (!d || !d->ended) return false;
    if (result) *result = d->result;
    return true;
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcW(hwnd, msg, wp, lp); }

void RegisterDialogClass() {
    WindowManager& wm = WM();
    WindowClass* cls = wm.FindClass(kDialogClass, nullptr);
    if (cls && cls->wc.lpfnWndProc == DialogWindowProc) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DialogWindowProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = kDialogClass;
    DWORD error = 0;
    wm.Register(wc, nullptr, &error);
}

}  // namespace sim::ctl

using namespace sim;
using namespace sim::ctl;

// --- dialog boxes -----------------------------------------------------------------------

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    LPCDLGTEMPLATEW tmpl = FindDialogTemplate(hInstance, lpTemplateName);
    if (!tmpl) return -1;
    return RunModal(hInstance, tmpl, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!hDialogTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return RunModal(hInstance, hDialogTemplate, hWndParent, lpDialogFunc, dwInitParam);
}

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    LPCDLGTEMPLATEW tmpl = FindDialogTemplate(hInstance, lpTemplateName);
    if (!tmpl) return nullptr;
    return CreateFromTemplate(hInstance, tmpl, hWndParent, lpDialogFunc, dwInitParam, false);
}

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return CreateFromTemplate(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam, false);
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    DialogData* d = DataOf(hDlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Everything is read before anything is called: the dialog may go
    // while the owner hears that it is enabled again.
    HWND owner = d->owner;
    bool modal = d->modal;
    d->owner = nullptr;
    d->ended = true;
    d->result = nResult;
    // The owner comes back before the dialog goes, so that it is the one activated.
    if (owner) EnableWindow(owner, TRUE);
    if (modal && IsWindow(hDlg)) ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
    if (proc) {
        INT_PTR handled = proc(hDlg, Msg, wParam, lParam);
        if (!IsWindow(hDlg)) return handled;
        if (handled) return AnswersDirectly(Msg) ? handled : GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
    }
    return DefaultDialogMessage(hDlg, Msg, wParam, lParam);
}

// --- controls of a dialog ----------------------------------------------------------------

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Window* d = WM().Get(hDlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Window* c = ChildById(d, nIDDlgItem);
    if (!c) {
        SetLastError(kErrorControlIdNotFound);
        return nullptr;
    }
    return c->handle;
}

int GetDlgCtrlID(HWND hWnd) {
    Window* w = WM().Get(hWnd);
    if (!w || !w->parent) return 0;
    return static_cast<int>(reinterpret_cast<intptr_t>(w->id));
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SendMessageW(c, Msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SetWindowTextW(c, lpString) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    if (!c) {
        if (lpString && cchMax > 0) lpString[0] = 0;
        return 0;
    }
    return static_cast<UINT>(SendMessageW(c, WM_GETTEXT, static_cast<WPARAM>(std::max(cchMax, 0)),
                                          reinterpret_cast<LPARAM>(lpString)));
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    WCHAR text[16];
    wsprintfW(text, bSigned ? u"%d" : u"%u", uValue);
    return SetDlgItemTextW(hDlg, nIDDlgItem, text);
}

UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    if (lpTranslated) *lpTranslated = FALSE;
    WCHAR text[64];
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    if (!c) return 0;
    // Longer text cannot be a number that fits.
    if (SendMessageW(c, WM_GETTEXTLENGTH, 0, 0) >= 63) return 0;
    SendMessageW(c, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    // Spaces around the number are allowed; anything else that is not a digit is not.
    const WCHAR* p = text;
    while (*p == u' ') ++p;
    bool negative = false;
    if (bSigned && (*p == u'-' || *p == u'+')) negative = *p++ == u'-';
    if (*p < u'0' || *p > u'9') return 0;
    int64_t value = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        value = value * 10 + (*p - u'0');
        if (value > 0xFFFFFFFFll) return 0;
    }
    while (*p == u' ') ++p;
    if (*p) return 0;
    if (negative) value = -value;
    if (bSigned ? (value < INT32_MIN || value > INT32_MAX) : value > 0xFFFFFFFFll) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    if (!c) return FALSE;
    SendMessageW(c, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    Window* d = WM().Get(hDlg);
    if (!d) return FALSE;
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (Window* c = ChildById(d, id)) SendMessageW(c->handle, BM_SETCHECK, id == nIDCheckButton, 0);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    HWND next = NextInOrder(hDlg, hCtl, bPrevious, [](Window* c) { return (c->style & WS_TABSTOP) != 0; });
    return next ? next : hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    // A group runs from a control with WS_GROUP up to the next one with it.
    Window* d = WM().Get(hDlg);
    if (!d || d->children.empty()) return nullptr;
    const auto& kids = d->children;
    size_t at = 0;
    while (at < kids.size() && kids[at]->handle != hCtl) ++at;
    if (at == kids.size()) return nullptr;
    size_t first = at;
    while (first > 0 && !(kids[first]->style & WS_GROUP)) --first;
    size_t end = at + 1;
    while (end < kids.size() && !(kids[end]->style & WS_GROUP)) ++end;
    size_t n = end - first;
    for (size_t step = 1; step < n; ++step) {
        size_t i = first + ((at - first) + (bPrevious ? n - step : step)) % n;
        if (Usable(kids[i])) return kids[i]->handle;
    }
    return hCtl;
}

BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
    DialogData* d = DataOf(hDlg);
    if (!d || !lpRect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    lpRect->left = MulDivRound(lpRect->left, d->units.x, 4);
    lpRect->right = MulDivRound(lpRect->right, d->units.x, 4);
    lpRect->top = MulDivRound(lpRect->top, d->units.y, 8);
    lpRect->bottom = MulDivRound(lpRect->bottom, d->units.y, 8);
    return TRUE;
}

LONG GetDialogBaseUnits(void) {
    DialogUnits u = BaseUnitsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    return MAKELONG(u.x, u.y);
}

// --- keys ------------------------------------------------------------------------------------
// Tab and Shift+Tab move through the tab stops, the arrows through the group,
// Return presses the focused push button or else the default one, Escape is
// IDCANCEL ("Dialog Box Keyboard Interface", techshelps.github.io/Win32/html/1n40c32.htm).

BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (!hDlg || !lpMsg || !IsWindow(hDlg)) return FALSE;
    bool inside = false;
    for (Window* w = WM().Get(lpMsg->hwnd); w; w = w->parent)
        if (w->handle == hDlg) inside = true;
    if (!inside) return FALSE;
    HWND target = lpMsg->hwnd;
    auto codeOf = [&] { return static_cast<UINT>(SendMessageW(target, WM_GETDLGCODE, lpMsg->wParam,
                                                             reinterpret_cast<LPARAM>(lpMsg))); };
    switch (lpMsg->message) {
        case WM_KEYDOWN: {
            UINT code = codeOf();
            if (code & DLGC_WANTALLKEYS) break;
            switch (lpMsg->wParam) {
                case kVkTab:
                    // Shift+Tab goes back through the tab stops.
                    if (code & DLGC_WANTTAB) break;
                    SendMessageW(hDlg, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
                    return TRUE;
                case kVkLeft:
                case kVkUp:
                case kVkRight:
                case kVkDown: {
                    if (code & DLGC_WANTARROWS) break;
                    bool previous = lpMsg->wParam == kVkLeft || lpMsg->wParam == kVkUp;
                    HWND next = GetNextDlgGroupItem(hDlg, target, previous);
                    if (next && next != target) {
                        if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
                            // Moving onto a radio button chooses it.
                            FocusControl(hDlg, next);
                            if (SendMessageW(next, BM_GETCHECK, 0, 0) != BST_CHECKED) SendMessageW(next, BM_CLICK, 0, 0);
                        } else {
                            SendMessageW(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                        }
                    }
                    return TRUE;
                }
                case kVkReturn: {
                    // A push button with the focus is the one Return presses.
                    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                        if (IsWindowEnabled(target))
                            SendMessageW(GetParent(target), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(target), BN_CLICKED),
                                         reinterpret_cast<LPARAM>(target));
                        return TRUE;
                    }
                    HWND outer = OuterDialog(hDlg);
                    LRESULT def = SendMessageW(outer, DM_GETDEFID, 0, 0);
                    int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                    HWND button = GetDlgItem(outer, id);
                    if (button && !IsWindowEnabled(button)) return TRUE;
                    SendMessageW(outer, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                    return TRUE;
                }
                case kVkEscape: {
                    HWND outer = OuterDialog(hDlg);
                    HWND cancel = GetDlgItem(outer, IDCANCEL);
                    if (cancel && !IsWindowEnabled(cancel)) return TRUE;
                    SendMessageW(outer, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
                    return TRUE;
                }
                default:
                    break;
            }
            break;
        }
        case WM_CHAR: {
            UINT code = codeOf();
            if (code & DLGC_WANTALLKEYS) break;
            if (lpMsg->wParam == u'\t' && !(code & DLGC_WANTTAB)) return TRUE;
            if ((lpMsg->wParam == u'\r' || lpMsg->wParam == 0x1B) && !(code & DLGC_WANTCHARS)) return TRUE;
            break;
        }
        default:
            break;
    }
    TranslateMessage(lpMsg);
    DispatchMessageW(lpMsg);
    return TRUE;
}

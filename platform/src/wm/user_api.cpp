// The window manager's functions as programs call them.
#include <algorithm>

#include "kernel/device_state.h"
#include "kernel/faults.h"
#include "ppc/gdi.h"
#include "ppc/kernel.h"
#include "wm/window_manager.h"

using namespace sim;

namespace {
Window* Need(HWND hwnd) {
    Window* w = WM().Get(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (WM().IsRoot(w)) WM().Root();  // the desktop window follows the screen's size
    return w;
}

SimThread* Self(const char* what) {
    SimThread* t = Scheduler::Current();
    if (!t) Unsupported(what);
    return t;
}
}  // namespace

// --- classes ------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (TakeFault(Fault::RegisterClass)) return 0;
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbWndExtra > 40)
        Unsupported("RegisterClassW with negative or large extra bytes");
    DWORD error = 0;
    ATOM atom = WM().Register(*wc, K().CurrentProcess(), &error);
    if (!atom) SetLastError(error);
    return atom;
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
    if (!lpClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IS_INTRESOURCE(lpClassName)) Unsupported("UnregisterClassW with a class atom");
    // A class goes only once no window of it is left (ERROR_CLASS_HAS_WINDOWS).
    DWORD error = 0;
    if (WM().Unregister(lpClassName, K().CurrentProcess(), &error)) return TRUE;
    SetLastError(error);
    return FALSE;
}

// --- windows ------------------------------------------------------------------

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    Self("CreateWindowExW from the test driver; use Device::Call");
    if (TakeFault(Fault::CreateWindow)) return nullptr;
    if (!lpClassName || IS_INTRESOURCE(lpClassName)) Unsupported("CreateWindowExW with a class atom");
    WindowClass* cls = WM().FindClass(lpClassName, K().CurrentProcess());
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parent = nullptr;
    if (hWndParent && !(parent = Need(hWndParent))) return nullptr;
    if (WM().IsRoot(parent)) parent = nullptr;  // a child of the desktop is a top-level window
    if ((dwStyle & WS_CHILD) && !parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Window* w = WM().Create(dwExStyle, cls, lpWindowName, dwStyle, X, Y, nWidth, nHeight, parent, hMenu, hInstance,
                            lpParam);
    return w ? w->handle : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    if (w->thread != Scheduler::Current()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return WM().Destroy(w);
}

BOOL IsWindow(HWND hWnd) { return WM().Get(hWnd) != nullptr; }

BOOL IsWindowVisible(HWND hWnd) {
    Window* w = WM().Get(hWnd);
    return w && WM().Visible(w);
}

BOOL IsWindowEnabled(HWND hWnd) {
    Window* w = WM().Get(hWnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    if (bEnable)
        w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
        w->style |= WS_DISABLED;
    if (wasDisabled == !bEnable) return wasDisabled;
    WM().Send(w, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    if (WM().IsRoot(w)) return TRUE;
    BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE;
    // Showing a child leaves its place among its siblings: "You can use the
    // BringWindowToTop function ... You can rearrange the Z order by using the
    // SetWindowPos ... The user changes the Z order by activating a different
    // window" (Z Order, Win32); a top-level window comes up by its activation.
    const UINT childKeepsPlace = w->parent ? SWP_NOZORDER | SWP_NOACTIVATE : 0;
    // "The WM_SHOWWINDOW message is sent to a window when the window is about
    // to be hidden or shown"; lParam is 0 "if the message is sent because of
    // a call to the ShowWindow function" (WM_SHOWWINDOW). Nothing is sent
    // when the visibility stays as it is (minimising keeps it).
    const bool hiding = nCmdShow == SW_HIDE;
    const bool showing = nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOW || nCmdShow == SW_SHOWMAXIMIZED ||
                         nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNA || nCmdShow == SW_SHOWNOACTIVATE;
    if ((hiding && wasVisible) || (showing && !wasVisible)) {
        WM().Send(w, WM_SHOWWINDOW, showing ? TRUE : FALSE, 0);
        if (!WM().Get(hWnd)) return wasVisible;
    }
    switch (nCmdShow) {
        case SW_HIDE:
            WM().SetPos(w, HWND_TOP, 0, 0, 0, 0, kKeep | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
            break;
        case SW_MINIMIZE:
            // "Windows CE does not have a true minimized state for windows. A
            // window is "minimized" by placing the window behind the desktop"
            // (Displaying a Window, Windows CE 5.0), and SW_MINIMIZE "activates
            // the next top-level window in the Z order" (ShowWindow). So the
            // window keeps WS_VISIBLE (the shell's list of running programs,
            // which lists visible windows, still shows it), goes to the bottom
            // of the Z-order behind the shell's desktop, and the window now
            // first in the Z-order takes the foreground.
            if (w->parent) Unsupported("ShowWindow(SW_MINIMIZE) of a child window");
            WM().SetPos(w, HWND_BOTTOM, 0, 0, 0, 0, kKeep | SWP_NOACTIVATE);
            if (!w->destroyed) WM().ForegroundGone(w);
            break;
        case SW_SHOWNORMAL:
        case SW_SHOW:
        case SW_SHOWMAXIMIZED:
        case SW_RESTORE:
            WM().SetPos(w, HWND_TOP, 0, 0, 0, 0, kKeep | SWP_SHOWWINDOW | childKeepsPlace);
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            // Shown where it is; the active window stays active.
            WM().SetPos(w, HWND_TOP, 0, 0, 0, 0, kKeep | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            break;
        default:
            // SW_SHOWMINIMIZED and SW_SHOWMINNOACTIVE are not among Windows
            // CE's commands (ShowWindow, Windows CE), nor is anything else.
            Unsupported("ShowWindow with this command");
    }
    return wasVisible;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    if (WM().IsRoot(w)) return FALSE;
    WM().SetPos(w, HWND_TOP, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    if (WM().IsRoot(w)) return FALSE;
    constexpr UINT kKnown = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE |
                            SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_NOOWNERZORDER;
    if (uFlags & ~kKnown) Unsupported("SetWindowPos with these flags");
    if (!(uFlags & SWP_NOZORDER) && hWndInsertAfter != HWND_TOP && hWndInsertAfter != HWND_BOTTOM &&
        hWndInsertAfter != HWND_TOPMOST && hWndInsertAfter != HWND_NOTOPMOST && !Need(hWndInsertAfter))
        return FALSE;
    WM().SetPos(w, hWndInsertAfter, X, Y, cx, cy, uFlags);
    return TRUE;
}

// "If the window is a top-level window, it is activated" (BringWindowToTop).
BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND GetDesktopWindow(void) { return WM().Root()->handle; }

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    Window* w = Need(hWnd);
    if (!w || !lpRect) return FALSE;
    *lpRect = WM().ScreenRect(w);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    Window* w = Need(hWnd);
    if (!w || !lpRect) return FALSE;
    *lpRect = {0, 0, w->Width(), w->Height()};
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    Window* w = Need(hWnd);
    if (!w || !lpPoint) return FALSE;
    POINT o = WM().ScreenOrigin(w);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    Window* w = Need(hWnd);
    if (!w || !lpPoint) return FALSE;
    POINT o = WM().ScreenOrigin(w);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}

HWND GetParent(HWND hWnd) {
    Window* w = Need(hWnd);
    if (!w) return nullptr;
    if (w->parent) return w->parent->handle;
    return w->owner ? w->owner->handle : nullptr;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
    WindowManager& wm = WM();
    // No window stands for the desktop window: its children are the top-level
    // windows; it has no siblings and no owner.
    if (!hWnd || wm.IsRoot(wm.Get(hWnd))) {
        switch (uCmd) {
            case GW_CHILD:
                return wm.TopLevel().empty() ? nullptr : wm.TopLevel().front()->handle;
            case GW_HWNDFIRST:
            case GW_HWNDLAST:
                return wm.Root()->handle;  // alone among its siblings
            case GW_HWNDNEXT:
            case GW_HWNDPREV:
            case GW_OWNER:
                return nullptr;
            default:
                Unsupported("GetWindow with this relation");
        }
    }
    Window* w = Need(hWnd);
    if (!w) return nullptr;
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    if (uCmd == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
    auto& siblings = wm.SiblingsOf(w);
    auto it = std::find(siblings.begin(), siblings.end(), w);
    switch (uCmd) {
        case GW_HWNDFIRST:
            return siblings.front()->handle;
        case GW_HWNDLAST:
            return siblings.back()->handle;
        case GW_HWNDNEXT:
            return (it + 1) == siblings.end() ? nullptr : (*(it + 1))->handle;
        case GW_HWNDPREV:
            return it == siblings.begin() ? nullptr : (*(it - 1))->handle;
        default:
            Unsupported("GetWindow with this relation");
    }
}

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    if (lpClassName && IS_INTRESOURCE(lpClassName)) Unsupported("FindWindowW with a class atom");
    // Class names and titles match without regard to letter case.
    for (Window* w : WM().TopLevel()) {
        if (lpClassName && !EqualNoCase(w->cls->name, lpClassName)) continue;
        if (lpWindowName && !EqualNoCase(w->title, lpWindowName)) continue;
        return w->handle;
    }
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) return FALSE;
    std::vector<HWND> snapshot;
    for (Window* w : WM().TopLevel()) snapshot.push_back(w->handle);
    for (HWND h : snapshot) {
        if (!IsWindow(h)) continue;  // gone while we walked
        if (!lpEnumFunc(h, lParam)) return FALSE;
    }
    return TRUE;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    Window* w = Need(hWnd);
    if (!w) return 0;
    return CopyOut(w->cls->name, lpClassName, nMaxCount);
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    Window* w = Need(hWnd);
    if (!w) {
        if (lpString && nMaxCount > 0) lpString[0] = 0;
        return 0;
    }
    return CopyOut(w->title, lpString, nMaxCount);
}

int GetWindowTextLengthW(HWND hWnd) {
    Window* w = Need(hWnd);
    return w ? static_cast<int>(w->title.size()) : 0;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    return static_cast<BOOL>(WM().Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)));
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    Window* w = Need(hWnd);
    if (!w) return 0;
    if (lpdwProcessId) *lpdwProcessId = w->thread && w->thread->process ? w->thread->process->pid : 0;
    return w->thread ? w->thread->id : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    Window* w = Need(hWnd);
    if (!w) return 0;
    switch (nIndex) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        case GWLP_USERDATA:
            return w->userData;
        case GWLP_ID:
            return reinterpret_cast<LONG_PTR>(w->id);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        default:
            if (nIndex >= 0 && nIndex % 8 == 0 && static_cast<size_t>(nIndex / 8) < w->extra.size())
                return w->extra[static_cast<size_t>(nIndex / 8)];
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR value) {
    Window* w = Need(hWnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (nIndex) {
        case GWLP_WNDPROC:
            // Any program may replace any window's procedure, as on Windows CE.
            if (!value) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWL_STYLE:
            old = static_cast<LONG>(w->style);
            w->style = static_cast<DWORD>(value);
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exStyle);
            w->exStyle = static_cast<DWORD>(value);
            return old;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            return old;
        case GWLP_ID:
            old = reinterpret_cast<LONG_PTR>(w->id);
            w->id = reinterpret_cast<HMENU>(value);
            return old;
        default:
            if (nIndex >= 0 && nIndex % 8 == 0 && static_cast<size_t>(nIndex / 8) < w->extra.size()) {
                old = w->extra[static_cast<size_t>(nIndex / 8)];
                w->extra[static_cast<size_t>(nIndex / 8)] = value;
                return old;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
    if (nIndex == GWL_WNDPROC || nIndex == GWL_USERDATA || nIndex == GWL_HINSTANCE)
        Unsupported("GetWindowLongW for a pointer-sized value; use GetWindowLongPtrW");
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG value) {
    if (nIndex == GWL_WNDPROC || nIndex == GWL_USERDATA || nIndex == GWL_HINSTANCE)
        Unsupported("SetWindowLongW for a pointer-sized value; use SetWindowLongPtrW");
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, value));
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!lpPrevWndFunc) return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = WM().Get(hWnd);
    if (!w) return 0;
    switch (Msg) {
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            // The class brush fills what the DC may touch (the update area).
            HBRUSH brush = w->cls->wc.hbrBackground;
            if (!brush) return 0;
            RECT client{0, 0, w->Width(), w->Height()};
            return FillRect(reinterpret_cast<HDC>(wParam), &client, brush) ? 1 : 0;
        }
        case WM_SETTEXT:
            w->title = FromPtr(reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        case WM_GETTEXT:
            return CopyOut(w->title, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->title.size());
        case WM_SETICON: {
            // Keeps the icon the window was given and answers the one it replaces.
            HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
            HICON old = slot;
            slot = reinterpret_cast<HICON>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->bigIcon : w->smallIcon);
        case WM_ACTIVATE:
            // "If the window is being activated and is not minimized, the
            // DefWindowProc function sets the keyboard focus to the window."
            if (LOWORD(wParam) != WA_INACTIVE && WM().ActiveOf(Scheduler::Current()) == w) SetFocus(hWnd);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            // "The DefWindowProc function sends the WM_SIZE and WM_MOVE
            // messages to the window" for what changed (WM_WINDOWPOSCHANGED).
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!pos) return 0;
            if (!(pos->flags & SWP_NOMOVE)) WM().Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
            if (!(pos->flags & SWP_NOSIZE) && WM().Get(hWnd))
                WM().Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->Width(), w->Height()));
            return 0;
        }
        default:
            return 0;
    }
}

HWND WindowFromPoint(POINT Point) {
    Window* w = WM().WindowAt(Point);
    return w ? w->handle : nullptr;
}

// --- foreground ---------------------------------------------------------------

BOOL SetForegroundWindow(HWND hWnd) {
    // "This function does not reactivate the last active owned window by
    // default. To ensure that the last active owned window is reactivated,
    // combine the window handle with 0x01 using the logical OR operator"
    // (SetForegroundWindow, Windows Embedded CE 6.0). Window handles are
    // multiples of eight, so the bit never belongs to a handle.
    uintptr_t bits = reinterpret_cast<uintptr_t>(hWnd);
    bool withOwned = (bits & 1) != 0;
    Window* w = Need(reinterpret_cast<HWND>(bits & ~static_cast<uintptr_t>(1)));
    if (!w || WM().IsRoot(w)) return FALSE;
    if (withOwned && !w->parent) {
        // The owner comes up with its visible pop-ups above it, in their
        // order; the topmost of them is the one activated, passing over
        // those that never take activation (a menu bar).
        WindowManager& wm = WM();
        std::vector<Window*> owned;
        for (Window* x : wm.TopLevel())
            if (x->owner == w && !x->destroyed && (x->style & WS_VISIBLE)) owned.push_back(x);
        wm.BringToTop(w);
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) wm.BringToTop(*it);
        for (Window* x : owned)
            if (!(x->exStyle & WS_EX_NOACTIVATE)) {
                w = x;
                break;
            }
    }
    WM().SetForeground(w);
    return TRUE;
}

HWND GetForegroundWindow(void) {
    Window* w = WM().foreground;
    return w ? w->handle : nullptr;
}

HWND SetActiveWindow(HWND hWnd) {
    SimThread* t = Self("SetActiveWindow from the test driver; use Device::Call");
    Window* w = Need(hWnd);
    if (!w || WM().IsRoot(w)) return nullptr;
    // "if you call this function with hWnd set to the handle of the child
    // window, SetActiveWindow returns NULL and sets the extended error value
    // to zero" (Windows CE 2.10 and later).
    if (w->parent) {
        SetLastError(0);
        return nullptr;
    }
    Window* previous = WM().SetActive(t, w);
    return previous ? previous->handle : nullptr;
}

HWND GetActiveWindow(void) {
    Window* w = WM().ActiveOf(Scheduler::Current());
    return w ? w->handle : nullptr;
}

HWND SetFocus(HWND hWnd) {
    SimThread* t = Self("SetFocus from the test driver; use Device::Call");
    Window* w = nullptr;
    if (hWnd) {
        if (!(w = Need(hWnd)) || WM().IsRoot(w)) return nullptr;
        // The focus is the calling thread's: another thread's window cannot take it.
        if (w->thread != t) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    Window* previous = WM().SetFocus(t, w);
    return previous ? previous->handle : nullptr;
}

HWND GetFocus(void) {
    Window* w = WM().FocusOf(Scheduler::Current());
    return w ? w->handle : nullptr;
}

HWND SetCapture(HWND hWnd) {
    Window* w = Need(hWnd);
    Window* old = WM().capture;
    WM().capture = w;
    return old ? old->handle : nullptr;
}

BOOL ReleaseCapture(void) {
    WM().capture = nullptr;
    return TRUE;
}

HWND GetCapture(void) {
    Window* w = WM().capture;
    return w ? w->handle : nullptr;
}

// --- messages -----------------------------------------------------------------

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Self("SendMessageW from the test driver; use Device::Call");
    Window* w = Need(hWnd);
    return w ? WM().Send(w, Msg, wParam, lParam) : 0;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!hWnd) {
        SimThread* t = Self("PostMessageW to no window from the test driver");
        WM().PostToThread(t, nullptr, Msg, wParam, lParam);
        return TRUE;
    }
    // Posting to a window that is gone fails quietly.
    Window* w = Need(hWnd);
    return w && WM().Post(w, Msg, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    for (auto& t : Dev().scheduler.Threads())
        if (t->id == idThread && t->state != SimThread::State::Finished) {
            WM().PostToThread(t.get(), nullptr, Msg, wParam, lParam);
            return TRUE;
        }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

void PostQuitMessage(int nExitCode) {
    ThreadQueue& q = WM().Queue(Self("PostQuitMessage from the test driver"));
    q.quit = true;
    q.quitCode = nExitCode;
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    SimThread* t = Self("GetMessageW from the test driver");
    WindowManager& wm = WM();
    struct Waiting {
        WindowManager* wm;
        SimThread* t;
        HWND filter;
        UINT min, max;
    } waiting{&wm, t, hWnd, wMsgFilterMin, wMsgFilterMax};
    for (;;) {
        if (wm.Peek(t, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) return lpMsg->message != WM_QUIT;
        // One pointer captured: the wait allocates nothing.
        Dev().scheduler.Block([w = &waiting] { return w->wm->HasWork(w->t, w->filter, w->min, w->max); },
                              wm.NextTimer(t, hWnd, wMsgFilterMin, wMsgFilterMax), true);
    }
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    SimThread* t = Self("PeekMessageW from the test driver");
    if (WM().Peek(t, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0)) return TRUE;
    // Nothing there: let the other programs run before the caller polls again.
    Dev().scheduler.Yield();
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg) return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
        return 0;
    }
    Window* w = WM().Get(lpMsg->hwnd);
    if (!w) return 0;
    // A control that takes the focus on the pen gets it before it sees the pen.
    if (lpMsg->message == WM_LBUTTONDOWN && w->cls->takesFocusOnPen && !(w->style & WS_DISABLED) &&
        w->thread == Scheduler::Current())
        WM().SetFocus(w->thread, w);
    if (!WM().Get(lpMsg->hwnd)) return 0;
    return WM().CallProc(w, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

UINT RegisterWindowMessageW(LPCWSTR lpString) {
    if (!lpString || !*lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WM().RegisterMessage(lpString);
}

DWORD GetMessagePos(void) {
    SimThread* t = Scheduler::Current();
    POINT p = t ? WM().Queue(t).last.pt : POINT{0, 0};
    return static_cast<DWORD>(MAKELONG(p.x, p.y));
}

LONG GetMessageTime(void) {
    SimThread* t = Scheduler::Current();
    return t ? static_cast<LONG>(WM().Queue(t).last.time) : 0;
}

// --- timers and painting requests ---------------------------------------------

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (!hWnd) return WM().SetTimer(nullptr, nIDEvent, uElapse, lpTimerFunc, Self("SetTimer from the test driver"));
    Window* w = Need(hWnd);
    if (!w) return 0;
    if (w->thread != Scheduler::Current()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return WM().SetTimer(w, nIDEvent, uElapse, lpTimerFunc);
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) { return WM().KillTimer(hWnd, uIDEvent, Scheduler::Current()); }

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    if (!hWnd) Unsupported("InvalidateRect of the whole screen");
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    WM().Invalidate(w, lpRect, bErase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    WM().Validate(w, lpRect);
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    if (w->invalid && WM().Visible(w)) WM().Send(w, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL) {
    Window* w = Need(hWnd);
    if (!w) return FALSE;
    if (lpRect) *lpRect = w->invalid ? w->invalidRect : RECT{};
    return w->invalid;
}

// --- system metrics -------------------------------------------------------------

int GetSystemMetrics(int nIndex) {
    DeviceState& d = Dev();
    switch (nIndex) {
        case SM_CXSCREEN:
            return d.screenWidth;
        case SM_CYSCREEN:
            return d.screenHeight;
        case SM_CYMENU:
            return Scaled(26);
        case SM_CYCAPTION:
            return Scaled(26);
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return Scaled(13);
        case SM_CXICON:
        case SM_CYICON:
            return Scaled(32);
        case SM_CXSMICON:
        case SM_CYSMICON:
            return Scaled(16);
        default:
            Unsupported("GetSystemMetrics with this index");
    }
}

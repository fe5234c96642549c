// The foreground window, the active window of each thread and the keyboard
// focus, with the messages that tell windows of each change.
#include "wm/window_manager.h"

#include <algorithm>

#include "kernel/device_state.h"
#include "kernel/kernel.h"
#include "shell/shell.h"

namespace sim {

bool Activatable(const Window* w) {
    return !w->destroying && !w->destroyed && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
           !(w->exStyle & WS_EX_NOACTIVATE);
}

namespace {
// WM_ACTIVATE names the other window only within one process: "always NULL
// when the window being activated and the window being deactivated are in
// separate processes" (WM_ACTIVATE, Windows CE).
LPARAM OtherWindow(const Window* self, const Window* other) {
    if (!self || !other || !self->thread || !other->thread || self->thread->process != other->thread->process)
        return 0;
    return reinterpret_cast<LPARAM>(other->handle);
}
}  // namespace

void WindowManager::SetForeground(Window* w, UINT how) {
    w = Top(w);
    if (!w || w->destroyed || IsRoot(w)) return;
    BringToTop(w);
    ChangeForeground(w, how);
}

void WindowManager::ChangeForeground(Window* next, UINT how) {
    Window* old = foreground;
    if (old == next) {
        // Already in front; its thread may still have another window active.
        if (next && Queue(next->thread).active != next) ActivateInThread(next, how, nullptr);
        return;
    }
    foreground = next;
    Window* deactivated = nullptr;
    if (old && (!next || old->thread != next->thread)) {
        // The old foreground thread goes to the background without an
        // active window or focus; its messages arrive when it next looks.
        ThreadQueue& q = Queue(old->thread);
        deactivated = q.active;
        Window* focus = q.focus;
        q.active = nullptr;
        q.focus = nullptr;
        if (deactivated) SendNotify(deactivated, WM_ACTIVATE, WA_INACTIVE, OtherWindow(deactivated, next));
        if (focus) SendNotify(focus, WM_KILLFOCUS, 0, 0);
    }
    if (next) ActivateInThread(next, how, deactivated);
    if (onForegroundChanged) onForegroundChanged();
}

void WindowManager::ActivateInThread(Window* w, UINT how, Window* other) {
    // The old window's answer may have ended the new one (which then passed
    // the foreground on as it went).
    if (w->destroyed) return;
    ThreadQueue& q = Queue(w->thread);
    Window* previous = q.active;
    if (previous == w) return;
    q.active = w;
    // First to the window being deactivated, then to the one being activated.
    if (previous) {
        SendNotify(previous, WM_ACTIVATE, WA_INACTIVE, OtherWindow(previous, w));
        other = previous;
    }
    SendNotify(w, WM_ACTIVATE, how, OtherWindow(w, other));
}

Window* WindowManager::SetActive(SimThread* t, Window* w) {
    ThreadQueue& q = Queue(t);
    Window* previous = q.active;
    if (w->thread != t) {
        // "If the window identified by hWnd was created by the calling thread,
        // the active window status of the calling thread is set to hWnd.
        // Otherwise, [it] is set to NULL" (SetActiveWindow, Windows CE).
        if (previous) {
            q.active = nullptr;
            SendNotify(previous, WM_ACTIVATE, WA_INACTIVE, 0);
            if (foreground == previous) {
                foreground = nullptr;
                if (onForegroundChanged) onForegroundChanged();
            }
        }
        return previous;
    }
    // "activates a window, but not if the application is in the background";
    // a window of the foreground thread becomes the foreground window and
    // comes to the top of the Z-order.
    if (foreground && foreground->thread != t) return previous;
    SetForeground(w);
    return previous;
}

Window* WindowManager::SetFocus(SimThread* t, Window* w) {
    ThreadQueue& q = Queue(t);
    Window* before = q.focus;
    if (w) {
        // Focusing a window activates its top-level window first (in the
        // foreground thread), whose activation may already move the focus.
        Window* top = Top(w);
        if (q.active != top && (!foreground || foreground->thread == t)) SetForeground(top);
        if (w->destroyed || w->destroying) return before;
    }
    Window* old = q.focus;
    if (old == w) return before;
    q.focus = w;
    if (old && !old->destroyed) SendNotify(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w ? w->handle : nullptr), 0);
    if (w && q.focus == w) SendNotify(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old ? old->handle : nullptr), 0);
    return before;
}

void WindowManager::FocusLeaves(Window* w, bool toParent) {
    if (!w->thread) return;
    ThreadQueue& q = Queue(w->thread);
    Window* f = q.focus;
    while (f && f != w) f = f->parent;
    if (!f) return;
    Window* parent = toParent && w->parent && !w->parent->destroying ? w->parent : nullptr;
    if (parent && Scheduler::Current() == w->thread) {
        SetFocus(w->thread, parent);
        return;
    }
    Window* had = q.focus;
    q.focus = nullptr;
    SendNotify(had, WM_KILLFOCUS, 0, 0);
}

void WindowManager::ForegroundGone(Window* w) {
    if (foreground != w) return;
    // Activation passes to the next suitable top-level window in Z-order.
    Window* next = nullptr;
    for (Window* c : topLevel_)
        if (c != w && Activatable(c)) {
            next = c;
            break;
        }
    // Activating it also brings it above any hidden windows.
    if (next)
        SetForeground(next);
    else
        ChangeForeground(nullptr, WA_ACTIVE);
}

}  // namespace sim

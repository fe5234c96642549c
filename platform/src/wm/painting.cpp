// Timers and painting requests: what a queue produces as WM_TIMER and WM_PAINT
// when nothing else waits.
#include "wm/window_manager.h"

#include <algorithm>

#include "kernel/device_state.h"
#include "kernel/kernel.h"
#include "shell/shell.h"

namespace sim {

UINT_PTR WindowManager::SetTimer(Window* w, UINT_PTR id, UINT elapse, TIMERPROC proc, SimThread* t) {
    constexpr UINT kMinimum = 10;  // the system's shortest interval
    if (elapse < kMinimum) elapse = kMinimum;
    uint64_t due = Dev().scheduler.Now() + elapse;
    if (!w) {
        // "If hWnd is NULL, nIDEvent is ignored" and the timer gets a new
        // identifier, which KillTimer(NULL, id) takes (SetTimer, Win32).
        id = nextThreadTimer_++;
        timers_.push_back({nullptr, id, elapse, due, proc, t});
        return id;
    }
    for (auto& timer : timers_)
        if (timer.hwnd == w->handle && timer.id == id) {
            timer.interval = elapse;
            timer.due = due;
            timer.proc = proc;
            return id ? id : 1;
        }
    timers_.push_back({w->handle, id, elapse, due, proc, w->thread});
    return id ? id : 1;
}

bool WindowManager::KillTimer(HWND hwnd, UINT_PTR id, SimThread* t) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
        return timer.hwnd == hwnd && timer.id == id && (hwnd || timer.thread == t);
    });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

void WindowManager::Invalidate(Window* w, const RECT* r, bool erase) {
    RECT client{0, 0, w->Width(), w->Height()};
    RECT area = client;
    if (r) {
        area.left = std::max(r->left, client.left);
        area.top = std::max(r->top, client.top);
        area.right = std::min(r->right, client.right);
        area.bottom = std::min(r->bottom, client.bottom);
    }
    if (area.left >= area.right || area.top >= area.bottom) return;
    if (w->invalid) {
        area.left = std::min(area.left, w->invalidRect.left);
        area.top = std::min(area.top, w->invalidRect.top);
        area.right = std::max(area.right, w->invalidRect.right);
        area.bottom = std::max(area.bottom, w->invalidRect.bottom);
    }
    if (!w->invalid) ++invalidWindows_;
    w->invalid = true;
    w->invalidRect = area;
    w->erase = w->erase || erase;
}

void WindowManager::Validate(Window* w, const RECT* r) {
    // The update region is kept as one rectangle: validating part of it
    // leaves it whole unless the part covers it.
    if (r && w->invalid &&
        !(r->left <= w->invalidRect.left && r->top <= w->invalidRect.top && r->right >= w->invalidRect.right &&
          r->bottom >= w->invalidRect.bottom))
        return;
    if (w->invalid) --invalidWindows_;
    w->invalid = false;
    w->erase = false;
    w->invalidRect = {};
}

}  // namespace sim

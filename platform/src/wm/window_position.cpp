// Where windows are: position, size and the Z-order, and which window lies
// under a point of the screen.
#include "wm/window_manager.h"

#include <algorithm>
#include <climits>

#include "kernel/device_state.h"
#include "kernel/kernel.h"
#include "shell/shell.h"

namespace sim {

Window* WindowManager::Root() {
    root_->rect = {0, 0, Dev().screenWidth, Dev().screenHeight};  // follows rotation
    return root_;
}

void WindowManager::Reorder(Window* w, HWND after) {
    if (after == HWND_TOP) {
        BringToTop(w);
    } else if (after == HWND_BOTTOM) {
        // "If hWnd identifies a topmost window, the window loses its topmost
        // status and is placed at the bottom of all other windows" (SetWindowPos).
        if (!w->parent) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        SendToBottom(w);
    } else if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        if (w->parent) return;  // children keep their places
        if (after == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else
            w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        BringToTop(w);
    } else {
        Window* a = Get(after);
        auto& siblings = SiblingsOf(w);
        if (!a || a == w || std::find(siblings.begin(), siblings.end(), a) == siblings.end()) return;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
        auto at = std::find(siblings.begin(), siblings.end(), a) + 1;
        // A plain window stays below the topmost ones.
        if (!w->parent && !(w->exStyle & WS_EX_TOPMOST))
            while (at != siblings.end() && ((*at)->exStyle & WS_EX_TOPMOST)) ++at;
        siblings.insert(at, w);
    }
}

void WindowManager::SetPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags) {
    auto& siblings = SiblingsOf(w);
    auto zIndex = [&] { return std::find(siblings.begin(), siblings.end(), w) - siblings.begin(); };
    const auto zBefore = zIndex();
    const RECT old = w->rect;
    const bool wasVisible = (w->style & WS_VISIBLE) != 0;

    int nx = (flags & SWP_NOMOVE) ? old.left : x, ny = (flags & SWP_NOMOVE) ? old.top : y;
    int ncx = (flags & SWP_NOSIZE) ? w->Width() : cx, ncy = (flags & SWP_NOSIZE) ? w->Height() : cy;
    w->rect = PlaceRect(nx, ny, ncx, ncy);
    const bool moved = w->rect.left != old.left || w->rect.top != old.top;
    const bool sized = w->Width() != old.right - old.left || w->Height() != old.bottom - old.top;
    const bool shown = (flags & SWP_SHOWWINDOW) && !wasVisible;
    const bool hidden = (flags & SWP_HIDEWINDOW) && wasVisible;
    if (shown) w->style |= WS_VISIBLE;
    if (hidden) w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    if (!(flags & SWP_NOZORDER)) Reorder(w, after);

    // A visible top-level window is activated unless asked not to; activation
    // comes before WM_WINDOWPOSCHANGED.
    if (!(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && !w->parent && after != HWND_BOTTOM && Activatable(w) &&
        foreground != w)
        SetForeground(w);
    if (w->destroyed) return;  // its activation may have ended it
    const bool reordered = zIndex() != zBefore;

    if ((shown || sized || moved) && !(flags & SWP_NOREDRAW)) Invalidate(w, nullptr, true);
    // Windows CE sends no WM_WINDOWPOSCHANGING ("Windows CE: Unsupported" in
    // its reference), only WM_WINDOWPOSCHANGED once something changed.
    if (moved || sized || shown || hidden || reordered) {
        // DefWindowProcW answers it with WM_MOVE and WM_SIZE for what changed.
        UINT reported = flags & ~static_cast<UINT>(SWP_SHOWWINDOW | SWP_HIDEWINDOW);
        if (!moved) reported |= SWP_NOMOVE;
        if (!sized) reported |= SWP_NOSIZE;
        if (!reordered) reported |= SWP_NOZORDER;
        if (shown) reported |= SWP_SHOWWINDOW;
        if (hidden) reported |= SWP_HIDEWINDOW;
        WINDOWPOS pos{w->handle, after, w->rect.left, w->rect.top, w->Width(), w->Height(), reported};
        if (Scheduler::Current())
            Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
        else
            Unsupported("moving a window from outside the device's threads");
        if (w->destroyed) return;
    }
    // A hidden window hands activation on after it is told, and the focus
    // inside it goes to its parent.
    if (hidden) {
        if (!w->parent && foreground == w) ForegroundGone(w);
        FocusLeaves(w, true);
    }
}

void WindowManager::BringToTop(Window* w) {
    auto& siblings = SiblingsOf(w);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    auto at = siblings.begin();
    if (!w->parent && !(w->exStyle & WS_EX_TOPMOST))
        while (at != siblings.end() && ((*at)->exStyle & WS_EX_TOPMOST)) ++at;
    siblings.insert(at, w);
}

void WindowManager::SendToBottom(Window* w) {
    auto& siblings = SiblingsOf(w);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    if (!w->parent && (w->exStyle & WS_EX_TOPMOST)) {
        auto at = siblings.begin();
        while (at != siblings.end() && ((*at)->exStyle & WS_EX_TOPMOST)) ++at;
        siblings.insert(at, w);
    } else {
        siblings.push_back(w);
    }
}

Window* WindowManager::WindowAt(POINT pt) const {
    for (Window* top : topLevel_) {
        if (!(top->style & WS_VISIBLE)) continue;
        RECT r = top->rect;
        if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) continue;
        Window* hit = top;
        for (bool descended = true; descended;) {
            descended = false;
            POINT o = ScreenOrigin(hit);
            for (Window* c : hit->children) {
                if (!(c->style & WS_VISIBLE)) continue;
                LONG x = pt.x - o.x, y = pt.y - o.y;
                if (x >= c->rect.left && x < c->rect.right && y >= c->rect.top && y < c->rect.bottom) {
                    hit = c;
                    descended = true;
                    break;
                }
            }
        }
        return hit;
    }
    return nullptr;
}

}  // namespace sim

// The window manager's windows: the desktop window, looking windows up,
// creating and destroying them, and where they sit on the screen.
#include "wm/window_manager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_set>

#include "kernel/device_state.h"
#include "kernel/kernel.h"
#include "shell/shell.h"

namespace sim {

WindowManager::WindowManager() {
    // The desktop window exists from the start: not a top-level window itself,
    // GetWindow(desktop, GW_CHILD) walks the top-level windows. "#32769" is
    // the desktop window's class on Windows.
    WindowClass* cls = RegisterSystemClass(u"#32769", DefWindowProcW);
    auto owned = std::make_unique<Window>();
    root_ = owned.get();
    root_->serial = nextSerial_++;
    root_->handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000 + root_->serial * 8));
    root_->cls = cls;
    root_->proc = cls->wc.lpfnWndProc;
    root_->style = WS_VISIBLE | WS_CLIPCHILDREN;
    storage_.push_back(std::move(owned));
    windows_[reinterpret_cast<uintptr_t>(root_->handle)] = root_;
}

WindowManager::~WindowManager() {
    for (auto& [thread, q] : queues_)
        for (SentMessage* sm : q.sent)
            if (sm->noReply) delete sm;
}

Window* WindowManager::Get(HWND hwnd) const {
    auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == windows_.end() ? nullptr : it->second;
}

Window* WindowManager::GetEvenDestroyed(HWND hwnd) const {
    for (auto& w : storage_)
        if (w->handle == hwnd) return w.get();
    return nullptr;
}

uint64_t WindowManager::SerialOf(HWND hwnd) {
    uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
    return v >= 0x10000 && v % 8 == 0 ? (v - 0x10000) / 8 : 0;
}

WindowManager::WindowCall::WindowCall(WindowManager& wm) {
    if (SimThread* t = Scheduler::Current()) {
        queue_ = &wm.Queue(t);
        ++queue_->windowCalls;
    }
}

WindowManager::WindowCall::~WindowCall() {
    if (queue_) --queue_->windowCalls;
}

// A device that runs for weeks makes and destroys windows by the hundred
// thousand: each destroyed one is given back once nothing can reach it. A
// thread inside the window manager may hold a window across a procedure
// call or a wait and look at it afterwards (often to see whether it was
// destroyed meanwhile), so windows go back only between the threads' turns
// when no thread is inside such a call. Windows whose messages a test
// records stay, for it to read.
void WindowManager::Reclaim() {
    if (destroyedKept_ == 0 && !programsEnded_) return;
    for (const auto& [thread, q] : queues_)
        if (q.windowCalls > 0 && thread->state != SimThread::State::Finished) return;
    if (destroyedKept_ > 0) {
        std::erase_if(storage_, [this](const std::unique_ptr<Window>& w) {
            if (!w->destroyed || w->recording) return false;
            if (onWindowReclaimed) onWindowReclaimed(w->handle);
            return true;
        });
        destroyedKept_ = 0;
    }
    if (programsEnded_) {
        // An ended program's classes go with its last window; their atoms
        // serve new classes (there are only 16 384 of them).
        std::unordered_set<const WindowClass*> used;
        for (auto& w : storage_) used.insert(w->cls);
        std::erase_if(classes_, [&](const std::unique_ptr<WindowClass>& c) {
            if (!c->process || !c->process->ended || used.count(c.get())) return false;
            freeAtoms_.push_back(c->atom);
            return true;
        });
        programsEnded_ = false;
        // The queues of threads that finished: nothing reads them any more.
        for (auto it = queues_.begin(); it != queues_.end();) {
            if (it->first->state != SimThread::State::Finished) {
                ++it;
                continue;
            }
            for (SentMessage* sm : it->second.sent)
                if (sm->noReply) delete sm;
            it->first->queue = nullptr;
            it = queues_.erase(it);
        }
    }
}

Window* WindowManager::Top(Window* w) const {
    while (w && w->parent) w = w->parent;
    return w;
}

// --- windows ------------------------------------------------------------------

Window* WindowManager::Create(DWORD exStyle, WindowClass* cls, LPCWSTR title, DWORD style, int x, int y, int w,
                              int h, Window* parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    auto owned = std::make_unique<Window>();
    Window* win = owned.get();
    win->serial = nextSerial_++;
    win->handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000 + win->serial * 8));
    win->cls = cls;
    win->title = FromPtr(title);
    win->exStyle = exStyle;
    win->thread = Scheduler::Current();
    win->instance = instance;
    win->proc = cls->wc.lpfnWndProc;
    win->extra.resize(static_cast<size_t>(std::max(0, cls->wc.cbWndExtra) + 7) / 8);
    // On this platform a window given a parent is that parent's child unless it
    // is a pop-up, which the parent owns instead.
    if (parent && !(style & WS_POPUP)) {
        win->parent = parent;
        style |= WS_CHILD;
        win->id = menu;
    } else if (parent) {
        win->owner = Top(parent);
    }
    win->style = style;

    DeviceState& dev = Dev();
    // A default top-level window fills the work area: the screen below the taskbar.
    int workTop = 0;
    if (!win->parent && dev.shell)
        if (Window* taskbar = Get(dev.shell->taskbar)) workTop = std::max(0, static_cast<int>(taskbar->rect.bottom));
    if (x == CW_USEDEFAULT) {
        // The y given with a default x is ignored, as on Windows.
        x = 0;
        y = win->parent ? 0 : workTop;
    }
    if (y == CW_USEDEFAULT) y = win->parent ? 0 : workTop;
    if (w == CW_USEDEFAULT) {
        w = win->parent ? win->parent->Width() : dev.screenWidth;
        h = win->parent ? win->parent->Height() : static_cast<int>(std::clamp<int64_t>(int64_t{dev.screenHeight} - y, 0, INT32_MAX));
    }
    win->rect = PlaceRect(x, y, w, h);

    storage_.push_back(std::move(owned));
    windows_[reinterpret_cast<uintptr_t>(win->handle)] = win;
    if (win->parent) {
        win->parent->children.push_back(win);  // below its older siblings
    } else {
        topLevel_.push_back(win);
        BringToTop(win);
    }

    CREATESTRUCTW cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent ? parent->handle : nullptr;
    cs.cx = w;
    cs.cy = h;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = cls->name.c_str();
    cs.dwExStyle = exStyle;
    if (CallProc(win, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        Destroy(win);
        return nullptr;
    }
    if (win->destroyed) return nullptr;
    // The new window learns its size and place, then is shown as ShowWindow
    // would show it: activated when it is a top-level window.
    CallProc(win, WM_SIZE, SIZE_RESTORED, MAKELPARAM(win->Width(), win->Height()));
    if (win->destroyed) return nullptr;
    CallProc(win, WM_MOVE, 0, MAKELPARAM(win->rect.left, win->rect.top));
    if (win->destroyed) return nullptr;
    if (win->style & WS_VISIBLE) {
        win->style &= ~static_cast<DWORD>(WS_VISIBLE);
        // "If a window has the WS_VISIBLE style when it is created, the window
        // receives this message after it is created, but before it is
        // displayed" (WM_SHOWWINDOW).
        CallProc(win, WM_SHOWWINDOW, TRUE, 0);
        if (win->destroyed) return nullptr;
        SetPos(win, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        if (win->destroyed) return nullptr;
    }
    return win;
}

bool WindowManager::Destroy(Window* w) {
    if (w->destroying || w->destroyed) return true;
    w->destroying = true;
    std::vector<Window*> ownedWindows;
    for (Window* o : topLevel_)
        if (o->owner == w) ownedWindows.push_back(o);
    for (Window* o : ownedWindows)
        if (!o->destroyed && o->thread == w->thread) Destroy(o);

    // The window is deactivated and loses the focus before it hears of its
    // end. A child that had the focus (or held it in a descendant) hands it
    // to its parent, as an independent Win32 does (the reference pages say
    // only that DestroyWindow sends the messages "to remove the input focus").
    if (foreground == w) ForegroundGone(w);
    FocusLeaves(w, true);

    // WM_DESTROY goes to the window first, then to its children depth-first
    // in Z-order (a child's children before its next sibling); all of them
    // still exist meanwhile. Windows CE sends no WM_NCDESTROY ("Windows CE:
    // Unsupported" in the WM_NCDESTROY reference).
    std::vector<Window*> order;
    std::function<void(Window*)> walk = [&](Window* x) {
        order.push_back(x);
        for (Window* c : x->children) walk(c);
    };
    walk(w);
    for (Window* x : order) {
        if (x->destroyed) continue;
        x->destroying = true;
        Send(x, WM_DESTROY, 0, 0);
    }
    DestroyTree(w);
    return true;
}

void WindowManager::DestroyTree(Window* w) {
    if (w->destroyed) return;
    for (Window* c : std::vector<Window*>(w->children)) DestroyTree(c);
    Unlink(w);
}

void WindowManager::Unlink(Window* w) {
    auto& siblings = SiblingsOf(w);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    windows_.erase(reinterpret_cast<uintptr_t>(w->handle));
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [w](const Timer& t) { return t.hwnd == w->handle; }),
                  timers_.end());
    for (Window* o : topLevel_)
        if (o->owner == w) o->owner = nullptr;
    if (capture == w) capture = nullptr;
    if (w->thread) {
        ThreadQueue& q = Queue(w->thread);
        if (q.active == w) q.active = nullptr;
        if (q.focus == w) q.focus = nullptr;
    }
    if (foreground == w) ForegroundGone(w);
    w->destroyed = true;
    if (w->invalid) --invalidWindows_;
    w->invalid = false;
    if (!w->recording) ++destroyedKept_;
    // What a destroyed window held beyond its record goes now.
    w->children.clear();
    w->children.shrink_to_fit();
    w->extra = {};
    w->title = {};
}

RECT WindowManager::PlaceRect(int x, int y, int w, int h) {
    constexpr int kLimit = 1 << 20;
    auto clamp = [](int v, int lo, int hi) { return std::min(std::max(v, lo), hi); };
    x = clamp(x, -kLimit, kLimit);
    y = clamp(y, -kLimit, kLimit);
    w = clamp(w, 0, kLimit);
    h = clamp(h, 0, kLimit);
    return {x, y, x + w, y + h};
}

POINT WindowManager::ScreenOrigin(const Window* w) const {
    POINT p{0, 0};
    for (const Window* x = w; x; x = x->parent) {
        p.x += x->rect.left;
        p.y += x->rect.top;
    }
    return p;
}

RECT WindowManager::ScreenRect(const Window* w) const {
    POINT o = ScreenOrigin(w);
    return {o.x, o.y, o.x + w->Width(), o.y + w->Height()};
}

bool WindowManager::Visible(const Window* w) const {
    for (const Window* x = w; x; x = x->parent)
        if (!(x->style & WS_VISIBLE) || x->destroyed) return false;
    return true;
}

}  // namespace sim

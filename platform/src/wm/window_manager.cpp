#include "wm/window_manager.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "kernel/device_state.h"
#include "kernel/kernel.h"
#include "shell/shell.h"

namespace sim {

namespace {
bool Activatable(const Window* w) {
    return !w->destroying && !w->destroyed && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
           !(w->exStyle & WS_EX_NOACTIVATE);
}

bool InRange(UINT message, UINT min, UINT max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}
}  // namespace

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

Window* WindowManager::Top(Window* w) const {
    while (w && w->parent) w = w->parent;
    return w;
}

// --- classes ------------------------------------------------------------------

WindowClass* WindowManager::FindClass(const std::u16string& name, Process* process) const {
    WindowClass* system = nullptr;
    for (auto& c : classes_) {
        if (c->unregistered || !EqualNoCase(c->name, name)) continue;
        if (c->process == process) return c.get();
        if (!c->process) system = c.get();
    }
    return system;
}

ATOM WindowManager::Register(const WNDCLASSW& wc, Process* process, DWORD* error) {
    if (!wc.lpszClassName || !wc.lpfnWndProc || IS_INTRESOURCE(wc.lpszClassName)) {
        *error = ERROR_INVALID_PARAMETER;
        return 0;
    }
    std::u16string name = wc.lpszClassName;
    for (auto& c : classes_)
        if (!c->unregistered && c->process == process && EqualNoCase(c->name, name)) {
            *error = ERROR_CLASS_ALREADY_EXISTS;
            return 0;
        }
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->wc = wc;
    c->wc.lpszClassName = nullptr;  // the caller's text may not outlive the call
    c->wc.lpszMenuName = nullptr;
    c->atom = nextAtom_++;
    c->process = process;
    classes_.push_back(std::move(c));
    return classes_.back()->atom;
}

WindowClass* WindowManager::RegisterSystemClass(const std::u16string& name, WNDPROC proc, UINT style,
                                                bool takesFocusOnPen) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name.c_str();
    DWORD error = 0;
    if (!Register(wc, nullptr, &error)) return FindClass(name, nullptr);
    classes_.back()->takesFocusOnPen = takesFocusOnPen;
    return classes_.back().get();
}

bool WindowManager::Unregister(const std::u16string& name, Process* process, DWORD* error) {
    for (auto& c : classes_) {
        if (c->unregistered || c->process != process || !EqualNoCase(c->name, name)) continue;
        for (auto& w : storage_)
            if (w->cls == c.get() && !w->destroyed) {
                *error = ERROR_CLASS_HAS_WINDOWS;
                return false;
            }
        c->unregistered = true;
        return true;
    }
    *error = ERROR_CLASS_DOES_NOT_EXIST;
    return false;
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

    // The window is deactivated and loses the focus before it hears of its end.
    if (foreground == w) ForegroundGone(w);
    FocusLeaves(w, false);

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
    w->invalid = false;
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

// --- position, size and Z-order ----------------------------------------------------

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

// --- activation and focus ----------------------------------------------------------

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

// --- messages -----------------------------------------------------------------

LRESULT WindowManager::CallProc(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    if (w->recording) w->recorded.push_back({msg, wp, lp});
    return w->proc(w->handle, msg, wp, lp);
}

LRESULT WindowManager::Send(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    SimThread* self = Scheduler::Current();
    if (!self) Unsupported("SendMessageW from the test driver; use Device::Call");
    if (w->thread == self) return CallProc(w, msg, wp, lp);
    if (!w->thread || w->thread->state == SimThread::State::Finished) return 0;
    // The receiver handles it when it next looks for messages; meanwhile this
    // thread still answers what others send to it.
    SentMessage sm{w->handle, msg, wp, lp};
    Queue(w->thread).sent.push_back(&sm);
    // A sender without a queue yet (a driver's call) gets one only when
    // something is sent to it meanwhile.
    struct Waiting {
        WindowManager* wm;
        SimThread* self;
        SentMessage* sm;
        ThreadQueue* mine;
    } waiting{this, self, &sm, FindQueue(self)};
    while (!sm.done) {
        HandleSentMessages(self);
        if (sm.done) break;
        // One pointer captured: the wait allocates nothing.
        Dev().scheduler.Block([w = &waiting] {
            if (!w->mine) w->mine = w->wm->FindQueue(w->self);
            return w->sm->done || (w->mine && !w->mine->sent.empty());
        });
    }
    return sm.result;
}

void WindowManager::SendNotify(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    if (!w || w->destroyed || !w->thread || w->thread->state == SimThread::State::Finished) return;
    ThreadQueue& q = Queue(w->thread);
    if (q.ended) return;
    if (w->thread == Scheduler::Current()) {
        CallProc(w, msg, wp, lp);
        return;
    }
    auto* sm = new SentMessage{w->handle, msg, wp, lp};
    sm->noReply = true;
    q.sent.push_back(sm);
}

void WindowManager::HandleSentMessages(SimThread* t) {
    ThreadQueue* queue = FindQueue(t);
    if (!queue) return;
    ThreadQueue& q = *queue;
    while (!q.sent.empty()) {
        SentMessage* sm = q.sent.front();
        q.sent.pop_front();
        Window* w = Get(sm->hwnd);
        LRESULT result = w ? CallProc(w, sm->message, sm->wParam, sm->lParam) : 0;
        if (sm->noReply) {
            delete sm;
            continue;
        }
        sm->result = result;
        sm->done = true;
    }
}

void WindowManager::PostToThread(SimThread* t, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MSG m{hwnd, msg, wp, lp, static_cast<DWORD>(Dev().scheduler.Now()), Dev().pen.pt};
    Queue(t).posted.push_back(m);
}

bool WindowManager::Post(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    if (!w || !w->thread || w->thread->state == SimThread::State::Finished) return false;
    PostToThread(w->thread, w->handle, msg, wp, lp);
    return true;
}

void WindowManager::PostInput(Window* w, UINT msg, WPARAM wp, LPARAM lp, POINT screen) {
    MSG m{w->handle, msg, wp, lp, static_cast<DWORD>(Dev().scheduler.Now()), screen};
    Queue(w->thread).input.push_back(m);
}

bool WindowManager::Peek(SimThread* t, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    HandleSentMessages(t);
    ThreadQueue& q = Queue(t);
    auto forWindow = [&](HWND hwnd) { return ForWindow(hwnd, filter); };
    for (auto* queue : {&q.posted, &q.input}) {
        for (auto it = queue->begin(); it != queue->end(); ++it) {
            if (!forWindow(it->hwnd) || !InRange(it->message, min, max)) continue;
            *msg = *it;
            if (remove) {
                queue->erase(it);
                KeyRetrieved(q, *msg);
            }
            q.last = *msg;
            return true;
        }
    }
    // WM_QUIT passes any window filter: a loop waiting for one window's
    // messages still sees the program asked to end.
    if (q.quit && InRange(WM_QUIT, min, max)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0,
                   static_cast<DWORD>(Dev().scheduler.Now()), Dev().pen.pt};
        if (remove) q.quit = false;
        return true;
    }
    if (InRange(WM_PAINT, min, max)) {
        for (auto& w : storage_) {
            if (w->thread != t || !w->invalid || w->destroyed || !Visible(w.get()) || !forWindow(w->handle)) continue;
            *msg = MSG{w->handle, WM_PAINT, 0, 0, static_cast<DWORD>(Dev().scheduler.Now()), Dev().pen.pt};
            return true;
        }
    }
    if (InRange(WM_TIMER, min, max)) {
        uint64_t now = Dev().scheduler.Now();
        Timer* due = nullptr;
        for (auto& timer : timers_)
            if (timer.thread == t && timer.due <= now && forWindow(timer.hwnd) && (!due || timer.due < due->due))
                due = &timer;
        if (due) {
            *msg = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), static_cast<DWORD>(now),
                       Dev().pen.pt};
            if (remove) due->due = now + due->interval;
            return true;
        }
    }
    return false;
}

bool WindowManager::ForWindow(HWND hwnd, HWND filter) const {
    if (!filter) return true;
    for (Window* w = Get(hwnd); w; w = w->parent)
        if (w->handle == filter) return true;
    return false;
}

// Mirrors Peek without changing anything: a loop waiting with a filter must
// not be woken (and spin) by messages it will not take.
bool WindowManager::HasWork(SimThread* t, HWND filter, UINT min, UINT max) {
    ThreadQueue& q = Queue(t);
    if (!q.sent.empty()) return true;
    for (auto* queue : {&q.posted, &q.input})
        for (const MSG& m : *queue)
            if (ForWindow(m.hwnd, filter) && InRange(m.message, min, max)) return true;
    if (q.quit && InRange(WM_QUIT, min, max)) return true;
    if (InRange(WM_PAINT, min, max))
        for (auto& w : storage_)
            if (w->thread == t && w->invalid && !w->destroyed && Visible(w.get()) && ForWindow(w->handle, filter))
                return true;
    return NextTimer(t, filter, min, max) <= Dev().scheduler.Now();
}

uint64_t WindowManager::NextTimer(SimThread* t, HWND filter, UINT min, UINT max) const {
    uint64_t next = kNever;
    if (!InRange(WM_TIMER, min, max)) return next;
    for (auto& timer : timers_)
        if (timer.thread == t && timer.due < next && ForWindow(timer.hwnd, filter)) next = timer.due;
    return next;
}

void WindowManager::ModalLoop(const std::function<bool()>& done) {
    SimThread* t = Scheduler::Current();
    if (!t) Unsupported("a modal loop on the test driver");
    while (!done()) {
        MSG m;
        if (Peek(t, &m, nullptr, 0, 0, true)) {
            if (m.message == WM_QUIT) {
                // Ends the modal loop; the program's own loop sees the quit next.
                Queue(t).quit = true;
                Queue(t).quitCode = static_cast<int>(m.wParam);
                return;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
            continue;
        }
        Dev().scheduler.Block([&] { return done() || HasWork(t); }, NextTimer(t), true);
    }
}

UINT WindowManager::RegisterMessage(const std::u16string& name) {
    std::u16string key = FoldCase(name);
    auto it = registeredMessages_.find(key);
    if (it != registeredMessages_.end()) return it->second;
    if (nextMessage_ > 0xFFFF) return 0;
    registeredMessages_[key] = nextMessage_;
    return nextMessage_++;
}

// --- timers and painting --------------------------------------------------------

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
    w->invalid = false;
    w->erase = false;
    w->invalidRect = {};
}

void WindowManager::ThreadEnded(SimThread* t) {
    // A driver's call without a queue has nothing to clear, and finishes now.
    if (ThreadQueue* queue = t->onDriver ? FindQueue(t) : &Queue(t)) {
        ThreadQueue& q = *queue;
        q.ended = true;
        for (SentMessage* sm : q.sent) {
            if (sm->noReply)
                delete sm;
            else
                sm->done = true;
        }
        q.sent.clear();
        q.posted.clear();
        q.input.clear();
    }
    std::vector<Window*> mine;
    for (auto& w : storage_)
        if (w->thread == t && !w->destroyed) mine.push_back(w.get());
    for (Window* w : mine) DestroyTree(w);
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [t](const Timer& x) { return x.thread == t; }),
                  timers_.end());
}

void WindowManager::ThreadFinished(SimThread* t) {
    if (t->state != SimThread::State::Finished) Unsupported("forgetting the queue of a thread still running");
    auto it = queues_.find(t);
    if (it == queues_.end()) return;
    for (SentMessage* sm : it->second.sent)
        if (sm->noReply) delete sm;
    queues_.erase(it);
}

}  // namespace sim

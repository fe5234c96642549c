// Message queues: sent messages with their replies, posted and input
// messages, what a thread's queue holds, and what becomes of it when the
// thread ends.
#include "wm/window_manager.h"

#include <algorithm>
#include <climits>

#include "kernel/device_state.h"
#include "kernel/kernel.h"
#include "shell/shell.h"

namespace sim {

namespace {
bool InRange(UINT message, UINT min, UINT max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}
}  // namespace

LRESULT WindowManager::CallProc(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    if (w->recording) w->recorded.push_back({msg, wp, lp});
    WindowCall call(*this);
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
    // A sender ended while it waits (the device shut down, the power went)
    // takes its message back: it lives on the sender's stack.
    struct Withdraw {
        WindowManager* wm;
        SimThread* receiver;
        SentMessage* sm;
        ~Withdraw() {
            if (sm->done) return;
            if (ThreadQueue* q = wm->FindQueue(receiver)) std::erase(q->sent, sm);
        }
    } withdraw{this, w->thread, &sm};
    // A sender without a queue yet (a driver's call) gets one only when
    // something is sent to it meanwhile.
    struct Waiting {
        WindowManager* wm;
        SimThread* self;
        SentMessage* sm;
        ThreadQueue* mine;
    } waiting{this, self, &sm, FindQueue(self)};
    WindowCall call(*this);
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
    if (invalidWindows_ > 0 && InRange(WM_PAINT, min, max)) {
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
    if (!q.posted.empty() || !q.input.empty())
        for (auto* queue : {&q.posted, &q.input})
            for (const MSG& m : *queue)
                if (ForWindow(m.hwnd, filter) && InRange(m.message, min, max)) return true;
    if (q.quit && InRange(WM_QUIT, min, max)) return true;
    if (invalidWindows_ > 0 && InRange(WM_PAINT, min, max))
        for (auto& w : storage_)
            if (w->thread == t && w->invalid && !w->destroyed && Visible(w.get()) && ForWindow(w->handle, filter))
                return true;
    // A timer due now (as NextTimer would say, without looking at the rest).
    if (!InRange(WM_TIMER, min, max)) return false;
    uint64_t now = Dev().scheduler.Now();
    for (const Timer& timer : timers_)
        if (timer.thread == t && timer.due <= now && ForWindow(timer.hwnd, filter)) return true;
    return false;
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
    WindowCall call(*this);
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

void WindowManager::ThreadEnded(SimThread* t) {
    if (t->process && t->process->ended) programsEnded_ = true;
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
    // Its windows were destroyed as it ended; those kept a while name no thread.
    for (auto& w : storage_)
        if (w->thread == t) w->thread = nullptr;
    auto it = queues_.find(t);
    if (it == queues_.end()) return;
    for (SentMessage* sm : it->second.sent)
        if (sm->noReply) delete sm;
    t->queue = nullptr;
    queues_.erase(it);
}

}  // namespace sim

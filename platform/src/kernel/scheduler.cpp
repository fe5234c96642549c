#include "kernel/scheduler.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#define TRELO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELO_ASAN 1
#endif
#endif
#ifdef TRELO_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define TRELO_VALGRIND 1
#endif

namespace sim {

namespace {
// The thread holding the baton; all of them run on the driver's host thread.
SimThread* current = nullptr;

// A device that keeps running this often without the clock moving is
// stuck (a message that is never handled, a loop that never waits).
constexpr uint64_t kMaxResumesWithoutTime = 1000000;

// A thread's stack: as much as a host thread's would be used for, plus room
// for the sanitizers' redzones. Pages are only committed when touched.
#ifdef TRELO_ASAN
constexpr size_t kStackSize = 8u << 20;
#else
constexpr size_t kStackSize = 2u << 20;
#endif

// Stacks of finished threads, kept for the threads that start next: mapping,
// guarding and unmapping a stack costs more than most threads' whole run.
// A stack goes back cleared, as a new mapping would come: the pages its
// thread touched (those from the deepest one in memory up) are zeroed.
// Under AddressSanitizer every stack is a new mapping.
class SpareStacks {
public:
    void* Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bases_.empty()) return nullptr;
        void* base = bases_.back();
        bases_.pop_back();
        return base;
    }

    bool Keep(void* base, size_t page, size_t size) {
#ifdef TRELO_ASAN
        (void)base, (void)page, (void)size;
        return false;
#else
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (bases_.size() >= kKept) return false;
        }
        char* bottom = static_cast<char*>(base) + page;
        const size_t pages = (size - page) / page;
        std::vector<unsigned char> resident(pages);
        if (mincore(bottom, size - page, resident.data()) != 0) return false;
        size_t deepest = 0;
        while (deepest < pages && !(resident[deepest] & 1)) ++deepest;
        if (deepest < pages) std::memset(bottom + deepest * page, 0, (pages - deepest) * page);
        std::lock_guard<std::mutex> lock(mutex_);
        bases_.push_back(base);
        return true;
#endif
    }

private:
    static constexpr size_t kKept = 16;
    std::mutex mutex_;
    std::vector<void*> bases_;
};

SpareStacks spareStacks;

// Stacks with a guard page below them, so that an overflow faults at once
// instead of writing over whatever lies there.
class GuardedStack {
public:
    explicit GuardedStack(ExecutionContext* context) : context_(context) {}

    boost::context::stack_context allocate() {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t size = kStackSize + page;
        void* base = spareStacks.Take();
        if (!base) {
            base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
            if (base == MAP_FAILED) Unsupported("no memory for a thread's stack");
            if (mprotect(base, page, PROT_NONE) != 0) Unsupported("cannot guard a thread's stack");
        }
        boost::context::stack_context stack;
        stack.size = size;
        stack.sp = static_cast<char*>(base) + size;
        context_->stackBottom = static_cast<char*>(base) + page;
        context_->stackSize = kStackSize;
#ifdef TRELO_VALGRIND
        valgrindId_ = VALGRIND_STACK_REGISTER(context_->stackBottom, stack.sp);
#endif
        return stack;
    }

    void deallocate(boost::context::stack_context& stack) noexcept {
#ifdef TRELO_VALGRIND
        VALGRIND_STACK_DEREGISTER(valgrindId_);
#endif
        void* base = static_cast<char*>(stack.sp) - stack.size;
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#ifdef TRELO_ASAN
        // The frames that start and finish a thread never return, so their
        // redzones are still marked; AddressSanitizer does not clear them when
        // the stack is unmapped, and whatever is mapped there next (another
        // stack, a program's module) would inherit them as false reports.
        ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(base) + page, stack.size - page);
#endif
        if (!spareStacks.Keep(base, page, stack.size)) munmap(base, stack.size);
    }

private:
    ExecutionContext* context_;
    unsigned valgrindId_ = 0;
};

// AddressSanitizer follows each switch of stacks: told before the switch
// which stack comes next (no fake stack to keep when the one we leave ends),
// and after it, where the one we came from lives.
void StartSwitch([[maybe_unused]] void** fakeStackSave, [[maybe_unused]] const ExecutionContext* target) {
#ifdef TRELO_ASAN
    __sanitizer_start_switch_fiber(fakeStackSave, target->stackBottom, target->stackSize);
#endif
}

void FinishSwitch([[maybe_unused]] void* fakeStack, [[maybe_unused]] ExecutionContext* from) {
#ifdef TRELO_ASAN
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fakeStack, &bottom, &size);
    if (from) {
        from->stackBottom = bottom;
        from->stackSize = size;
    }
#endif
}
}  // namespace

void Unsupported(const char* what) {
    std::fprintf(stderr, "simulated device: unsupported: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() { Shutdown(); }

SimThread* Scheduler::Current() { return current; }

SimThread* Scheduler::Create(Process* process, std::function<void()> body) {
    auto t = std::make_unique<SimThread>();
    t->id = nextThreadId_;
    nextThreadId_ += 4;
    t->process = process;
    t->body = std::move(body);
    SimThread* raw = t.get();
    threads_.push_back(std::move(t));
    live_.push_back(raw);
    return raw;
}

bool Scheduler::CanRun(SimThread* t) {
    switch (t->state) {
        case SimThread::State::NotStarted:
        case SimThread::State::Runnable:
            return true;
        case SimThread::State::Blocked:
            if (t->wakeAt <= now_) return true;
            // Nothing has happened since it said no: the device is as it was then.
            if (t->notReadyAt == activity_) return false;
            if ((*t->ready)()) return true;
            t->notReadyAt = activity_;
            return false;
        case SimThread::State::Finished:
            return false;
    }
    return false;
}

// The driver's loop, carried on by whichever context gives up the baton:
// round after round, every thread that can run gets the baton in the order
// the threads were created; when none could, the clock moves to the next
// event. Returns the next thread to run, or null when the run is over
// (run_.result says why).
SimThread* Scheduler::Next(bool afterRun) {
    if (afterRun && run_.done && (*run_.done)()) {
        run_.result = Stop::Done;
        return nullptr;
    }
    if (halted_) {
        run_.result = Stop::Idle;
        return nullptr;
    }
    for (;;) {
        if (roundStarts_) {
            if (run_.done && (*run_.done)()) {
                run_.result = Stop::Done;
                return nullptr;
            }
            roundStarts_ = false;
            ranThisRound_ = deliverExternal ? deliverExternal(now_) : false;
            if (ranThisRound_) ++activity_;
            if (halted_) {  // the power went as the system wrote
                run_.result = Stop::Idle;
                return nullptr;
            }
            std::erase_if(live_, [](SimThread* t) { return t->state == SimThread::State::Finished; });
            position_ = 0;
        }
        while (position_ < live_.size()) {
            SimThread* t = live_[position_++];
            if (!CanRun(t)) continue;
            if (++resumesAtThisTime_ > kMaxResumesWithoutTime)
                Unsupported("the device keeps running without time passing (a message never handled?)");
            ranThisRound_ = true;
            return t;
        }
        roundStarts_ = true;
        if (ranThisRound_) continue;

        uint64_t nextHard = nextExternalEvent ? nextExternalEvent() : kNever;
        uint64_t nextAny = nextHard;
        for (SimThread* t : live_) {
            if (t->state != SimThread::State::Blocked || t->wakeAt == kNever) continue;
            if (!t->wakeIsTimer && t->wakeAt < nextHard) nextHard = t->wakeAt;
            if (t->wakeAt < nextAny) nextAny = t->wakeAt;
        }
        if (run_.untilIdle && nextHard == kNever) {
            run_.result = Stop::Idle;
            return nullptr;
        }
        if (nextAny == kNever || nextAny > run_.limit) {
            if (run_.limit != kNever && run_.limit > now_) {
                // The driver moved the clock: a long session of input with
                // no timers is time passing too.
                now_ = run_.limit;
                ++activity_;
                resumesAtThisTime_ = 0;
            }
            run_.result = run_.untilIdle ? Stop::Idle : Stop::Time;
            return nullptr;
        }
        if (nextAny > now_) {
            now_ = nextAny;
            ++activity_;
            resumesAtThisTime_ = 0;
        }
    }
}

// Gets a thread ready to take the baton: a new thread gets its stack.
void Scheduler::Prepare(SimThread* t) {
    ++activity_;  // whatever it does may make others ready
    if (onRun) onRun(*t);
    if (t->state == SimThread::State::NotStarted && !t->onDriver) {
        ++stacksStarted_;
        t->context.fiber = boost::context::fiber(
            std::allocator_arg, GuardedStack(&t->context), [this, t](boost::context::fiber&& from) {
                Arrived(&t->context, std::move(from));
                current = t;
                if (!t->terminating) {
                    try {
                        t->body();
                    } catch (const ThreadTerminated&) {
                    }
                }
                return Finish(t);
            });
    }
    t->state = SimThread::State::Runnable;
}

void Scheduler::SwitchTo(ExecutionContext* self, ExecutionContext* target) {
    ++switches_;
    switchingFrom_ = self;
    StartSwitch(&self->fakeStack, target);
    boost::context::fiber from = std::move(target->fiber).resume();
    Arrived(self, std::move(from));
}

// Back on `self`: keeps where the context that switched here stopped.
void Scheduler::Arrived(ExecutionContext* self, boost::context::fiber&& from) {
    FinishSwitch(self->fakeStack, switchingFrom_);
    if (from && switchingFrom_) switchingFrom_->fiber = std::move(from);
}

// On a thread that stops holding the baton: hands it to the next thread
// that may run, or back to the driver when the run is over. Returns when
// the thread has the baton again.
void Scheduler::GiveUp(SimThread* self) {
    current = nullptr;
    SimThread* next = shuttingDown_ ? nullptr : Next(true);
    if (next == self) {
        Prepare(self);
        current = self;
        return;
    }
    if (next) {
        Prepare(next);
        driverNext_ = next;
        current = next;
        SwitchTo(ContextOf(self), ContextOf(next));
    } else if (onDriver_ && halted_) {
        // The power went while a Call waits on the driver's stack: the call
        // ends, unwinding as a thread being ended does (Block throws).
        onDriver_->terminating = true;
        current = onDriver_;
        if (onDriver_ != self) {
            driverNext_ = nullptr;
            SwitchTo(ContextOf(self), ContextOf(onDriver_));
        }
    } else {
        // The driver's stack is busy with a Call that is still waiting.
        if (onDriver_) WentIdle();
        driverNext_ = nullptr;
        SwitchTo(ContextOf(self), &driver_);
    }
}

// A thread's body returned: its fiber ends, and the baton goes on.
boost::context::fiber Scheduler::Finish(SimThread* t) {
    t->state = SimThread::State::Finished;
    current = nullptr;
    SimThread* next = shuttingDown_ ? nullptr : Next(true);
    ExecutionContext* target = &driver_;
    if (next) {
        Prepare(next);
        target = ContextOf(next);
        current = next;
    } else if (onDriver_) {
        WentIdle();
    }
    driverNext_ = next;
    ++switches_;
    switchingFrom_ = nullptr;
    StartSwitch(nullptr, target);  // this stack goes away
    return std::move(target->fiber);
}

void Scheduler::Block(const std::function<bool()>& ready, uint64_t wakeAt, bool wakeIsTimer) {
    SimThread* t = current;
    if (!t) Unsupported("a blocking call made from the test driver; use Device::Call");
    if (t->terminating) {
        // The thread is being ended and something on its way out waits again.
        if (std::uncaught_exceptions() > 0) Unsupported("a program waits while its thread is being ended");
        throw ThreadTerminated{};
    }
    if (ready() || wakeAt <= now_) return;
    t->state = SimThread::State::Blocked;
    t->ready = &ready;
    t->notReadyAt = activity_;  // it said no just now
    t->wakeAt = wakeAt;
    t->wakeIsTimer = wakeIsTimer;
    GiveUp(t);
    t->ready = nullptr;
    t->wakeAt = kNever;
    if (t->terminating) throw ThreadTerminated{};
}

void Scheduler::Yield() {
    SimThread* t = current;
    if (!t) return;
    t->state = SimThread::State::Runnable;
    GiveUp(t);
    if (t->terminating) throw ThreadTerminated{};
}

Scheduler::Stop Scheduler::Run(uint64_t limit, bool untilIdle, const std::function<bool()>* done, const char* what) {
    if (current) Unsupported("running the device from inside a simulated thread");
    ++activity_;  // the driver may have changed anything since the last run
    run_ = {limit, untilIdle, done, what, Stop::Idle};
    roundStarts_ = true;
    SimThread* next = Next(false);
    if (next) Prepare(next);
    while (next) {
        if (next->onDriver) {
            // A Call's thread: the driver's own stack is its stack.
            onDriver_ = next;
            current = next;
            if (!next->terminating) {
                try {
                    next->body();
                } catch (const ThreadTerminated&) {
                }
            }
            current = nullptr;
            onDriver_ = nullptr;
            next->state = SimThread::State::Finished;
            next = Next(true);
            if (next) Prepare(next);
        } else {
            current = next;
            SwitchTo(&driver_, &next->context);
            // The driver has the baton again: to run a Call's thread, or because the run is over.
            current = nullptr;
            next = driverNext_;
        }
    }
    return run_.result;
}

void Scheduler::WentIdle() const {
    std::fprintf(stderr, "simulated device: %s while waiting for %s\n", halted_ ? "lost its power" : "went idle",
                 run_.what ? run_.what : "a thread");
    Unsupported("waiting for something that never happens");
}

void Scheduler::RunUntilIdle() { Run(kNever, true, nullptr, nullptr); }

void Scheduler::RunUntil(uint64_t time) {
    if (time < now_) return;
    Run(time, false, nullptr, nullptr);
}

void Scheduler::RunUntilDone(const std::function<bool()>& done, const char* what) {
    // A call the power cut short has ended without its result.
    if (Run(kNever, true, &done, what) != Stop::Done && !halted_) WentIdle();
}

void Scheduler::Call(Process* process, const std::function<void(SimThread*)>& fn, const char* what) {
    if (current) Unsupported("running the device from inside a simulated thread");
    SimThread* t = Create(process, nullptr);
    t->onDriver = true;
    t->body = [&fn, t] { fn(t); };
    const std::function<bool()> done = [t] { return t->state == SimThread::State::Finished; };
    // A call the power cut short has ended without its result.
    if (Run(kNever, true, &done, what) != Stop::Done && !halted_) WentIdle();
}

void Scheduler::Forget(SimThread* t) {
    if (t->state != SimThread::State::Finished) Unsupported("forgetting a thread that has not finished");
    if (t == current) Unsupported("a thread forgetting itself");
    auto at = std::find(live_.begin(), live_.end(), t);
    if (at != live_.end()) {
        // The round goes on with the thread it would have looked at next.
        if (static_cast<size_t>(at - live_.begin()) < position_) --position_;
        live_.erase(at);
    }
    std::erase_if(threads_, [t](const std::unique_ptr<SimThread>& p) { return p.get() == t; });
}

void Scheduler::Shutdown() {
    shuttingDown_ = true;
    for (auto& t : threads_) {
        if (t->state == SimThread::State::Finished) continue;
        if (t->state == SimThread::State::NotStarted || t->onDriver) {
            t->state = SimThread::State::Finished;
            continue;
        }
        // Resumed where it waits, the thread throws ThreadTerminated and unwinds.
        t->terminating = true;
        t->state = SimThread::State::Runnable;
        current = t.get();
        SwitchTo(&driver_, &t->context);
        current = nullptr;
    }
    live_.clear();
}

}  // namespace sim

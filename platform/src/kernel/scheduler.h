// The device's scheduler and virtual clock.
//
// Every simulated thread is a fiber (a context with a stack of its own) on
// the one host thread that drives the device, and only one of them runs at a
// time: the one holding the baton. A thread gives the baton up only where a
// real thread would block (waiting for a message, a process, a reply, or
// sleeping), and hands it straight to the next thread that may run, in the
// round-robin order the driver would pick, so the order of events is the same
// on every run. The driver (a test, or the runner) is one more context: it
// holds the baton between runs and decides how far the device may go: until
// nothing more can happen without time passing, or until a device time.
#pragma once

#include <boost/context/fiber.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ppc/kernel.h"

namespace sim {

struct Process;

constexpr uint64_t kNever = UINT64_MAX;

// Thrown inside a simulated thread when the device shuts down, so that the
// thread's stack unwinds before its fiber ends.
struct ThreadTerminated {};

// Where a context (a fiber, or the driver's own stack) stopped, and the
// bounds of its stack, which AddressSanitizer is told at each switch.
struct ExecutionContext {
    boost::context::fiber fiber;
    const void* stackBottom = nullptr;
    size_t stackSize = 0;
    void* fakeStack = nullptr;  // AddressSanitizer's, while switched away
};

struct ThreadQueue;

struct SimThread {
    enum class State { NotStarted, Runnable, Blocked, Finished };

    DWORD id = 0;
    Process* process = nullptr;
    std::function<void()> body;
    State state = State::NotStarted;
    const std::function<bool()>* ready = nullptr;  // while blocked: true when it may go on
    uint64_t notReadyAt = 0;      // while blocked: the device's activity when ready() last said no
    uint64_t wakeAt = kNever;     // while blocked: device time at which it goes on anyway
    bool wakeIsTimer = false;     // a timer tick, which alone does not keep the device busy
    bool terminating = false;
    bool onDriver = false;        // runs on the driver's stack (Scheduler::Call)
    DWORD lastError = 0;
    ThreadQueue* queue = nullptr;  // its message queue once the window manager made one
    ExecutionContext context;     // a fiber's; unused on the driver
};

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    uint64_t Now() const { return now_; }

    // The simulated thread running now, or null on the driver.
    static SimThread* Current();

    // A new thread, runnable from the next scheduling round.
    SimThread* Create(Process* process, std::function<void()> body);

    // On the driver: runs fn as a new thread of `process`, scheduled as any
    // thread created now, but on the driver's own stack, and drives the
    // device until it returns. `what` names it when the device goes idle first.
    void Call(Process* process, const std::function<void(SimThread*)>& fn, const char* what);
    // On the driver: drops a finished thread that nothing names any more (a
    // driver's call once it has returned), so that a device driven for weeks
    // does not keep one record per call.
    void Forget(SimThread* t);

    // On a simulated thread: gives up the baton until ready() holds or the
    // clock reaches wakeAt. A wake-up that only serves a timer is marked so
    // that RunUntilIdle does not advance the clock for it.
    void Block(const std::function<bool()>& ready, uint64_t wakeAt = kNever, bool wakeIsTimer = false);
    // On a simulated thread: lets every other runnable thread run first.
    void Yield();

    // Told each time a thread gets the baton (for traces of the device's order of events).
    std::function<void(const SimThread&)> onRun;

    // Sources of timed events outside the threads (scripted input).
    std::function<uint64_t()> nextExternalEvent;  // time of the next one, or kNever
    std::function<bool(uint64_t now)> deliverExternal;  // delivers those due; true if any

    // On the driver: run until nothing can happen without the clock passing
    // a timer (the clock does advance for sleeps, timeouts and input).
    void RunUntilIdle();
    // On the driver: run, advancing the clock through every event, up to `time`.
    void RunUntil(uint64_t time);
    // On the driver: run until done() holds; fails loudly if the device
    // goes idle first.
    void RunUntilDone(const std::function<bool()>& done, const char* what);

    // Ends every thread (their stacks unwind) and frees their stacks.
    void Shutdown();

    // The power is gone: no thread gets the baton again and the clock
    // stands; the thread running now goes on until it gives the baton up.
    void Halt() { halted_ = true; }
    bool Halted() const { return halted_; }

    const std::vector<std::unique_ptr<SimThread>>& Threads() const { return threads_; }

    // Costs, for the benchmarks: switches between contexts (the driver's
    // included), host threads started (none: every thread is a fiber), and
    // fiber stacks started.
    uint64_t Switches() const { return switches_; }
    uint64_t HostThreadsStarted() const { return 0; }
    uint64_t StacksStarted() const { return stacksStarted_; }

private:
    enum class Stop { Idle, Time, Done };
    Stop Run(uint64_t limit, bool untilIdle, const std::function<bool()>* done, const char* what);
    SimThread* Next(bool afterRun);
    bool CanRun(SimThread* t);
    ExecutionContext* ContextOf(SimThread* t) { return t->onDriver ? &driver_ : &t->context; }
    void Prepare(SimThread* t);
    void GiveUp(SimThread* self);
    void SwitchTo(ExecutionContext* self, ExecutionContext* target);
    void Arrived(ExecutionContext* self, boost::context::fiber&& from);
    boost::context::fiber Finish(SimThread* t);
    [[noreturn]] void WentIdle() const;

    // The run the driver asked for, carried on by whichever context gives up the baton.
    struct RunRequest {
        uint64_t limit = kNever;
        bool untilIdle = true;
        const std::function<bool()>* done = nullptr;
        const char* what = nullptr;
        Stop result = Stop::Idle;
    };
    RunRequest run_;
    size_t position_ = 0;      // of the next thread to look at in this round
    bool roundStarts_ = true;  // the next look starts a round
    bool ranThisRound_ = false;

    ExecutionContext driver_;
    ExecutionContext* switchingFrom_ = nullptr;  // the context that switched last
    SimThread* driverNext_ = nullptr;  // what the driver is to run when it gets the baton; null: stop
    SimThread* onDriver_ = nullptr;    // the Call thread running on the driver's stack, if any
    bool shuttingDown_ = false;
    bool halted_ = false;

    uint64_t now_ = 0;
    // Counts what may change a blocked thread's readiness: a thread getting
    // the baton, the clock moving, input coming in, the driver between runs.
    // A ready() that said no is not asked again until it moves on.
    uint64_t activity_ = 1;
    uint64_t resumesAtThisTime_ = 0;
    DWORD nextThreadId_ = 0x1000;
    std::vector<std::unique_ptr<SimThread>> threads_;
    std::vector<SimThread*> live_;  // threads not finished, in the order they were created
    uint64_t switches_ = 0;
    uint64_t stacksStarted_ = 0;
};

// Fails loudly: prints the reason and aborts. Used for calls and arguments
// the simulated device does not support, and for misuse by a test.
[[noreturn]] void Unsupported(const char* what);

}  // namespace sim

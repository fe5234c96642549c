// Seeded random runs of the whole device.
//
// Each seed boots a device whose density, screen, rotation and shell come
// from the seed, installs the bar, the settings tool and the sample
// programs, and then for a stretch of device time performs random actions a
// user and the system would: programs started and closed, taps and holds
// (mostly on the bar and its open menu), the settings tool started and
// worked by the pen, rotations, second starts of the bar, settings written
// into the registry and announced to the bar, battery and memory changes,
// reboots that keep the files, the power cut at any moment (at any of the
// device's storage operations), and calls made to fail. Each seed draws its
// own mix of them (swarm testing): some actions left out, the others weighed
// anew. Compound actions go a step at a time, and after every step the loop
// checks the invariants (invariants.cpp). The device is deterministic, so a
// seed replays its run exactly.
//
//   trelo-simulate --seed 17                  one seed, its action log printed
//   trelo-simulate --seeds 20 --minutes 10    seeds 1..20, ten device minutes each
//   trelo-simulate --seeds 200 --jobs 2       two seeds at a time, reported in seed order
//   trelo-simulate --seed 17 --actions 3,9    only those steps of seed 17
//   trelo-simulate --seeds 200 --fixed-mix    every seed with the usual mix, not its own
//   trelo-simulate --soak 24 [--seed 5]       one device for 24 device hours, an action
//                                             every few device minutes, live objects and
//                                             the host's memory sampled every hour
//
// A failing run is shrunk: steps are left out while it still fails the same
// way, and the short log is written as a scenario to turn into a test.
//
// Every seed runs in a child process, so a device that aborts is reported
// with its seed and action log like any broken invariant.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run.h"

namespace simulate {

// Lets the device run a little after an action, as a user pauses; open
// message boxes are answered and common dialogs cancelled now and then.
void Run::Settle() {
    device_->RunFor(static_cast<uint64_t>(Between(20, 1000)));
    if (device_->PowerLost()) return;
    for (const MessageBoxInfo& box : device_->MessageBoxes())
        if (!box.answered && Chance(70)) {
            Log("answer message box \"" + Narrow(box.text) + "\"");
            device_->AnswerMessageBox(Chance(50) ? IDOK : IDCANCEL);
            device_->RunFor(50);
            break;
        }
    for (const CommonDialogInfo& dialog : device_->CommonDialogs())
        if (!dialog.answered && Chance(70)) {
            AnswerDialog(dialog);
            device_->RunFor(50);
            break;
        }
}

std::string Run::Go() {
    try {
        Boot(true);
        Log("mix: " + DescribeMix(mix_));
        CheckInvariants();
        if (soak_) Sample("start");
        // Each step draws from a stream of its own, so leaving steps out (to
        // shrink a failing run) leaves the others as they were. A step is an
        // action, or the next step of a compound one; the invariants are
        // checked after every step, here and nowhere else.
        const int last = only_ && !only_->empty() ? *only_->rbegin() : -1;
        for (int action = 0; only_ ? action <= last : DeviceTime() < deviceMs_ || next_ != Next::None; ++action) {
            rng_.seed(seed_ * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(action) + 1);
            if (only_ && !only_->count(action)) continue;
            failedAction_ = action;
            Log("#" + std::to_string(action));
            int mutexFaults = device_->PendingFaults(Fault::CreateMutex);
            int boots = boots_;
            if (next_ != Next::None)
                Continue();
            else
                Act();
            ++actions_;
            // A user pauses once an action is done, not in the middle of one.
            if (next_ == Next::None) Settle();
            if (device_->PowerLost()) PowerCycle();
            if (boots_ == boots && device_->PendingFaults(Fault::CreateMutex) < mutexFaults) {
                unguardedBar_ = true;
                Log("  (a program started without the bar's single-instance mutex)");
            }
            CheckInvariants();
            if (soak_ && next_ == Next::None) {
                // Light activity: a few device minutes pass between actions.
                int ms = Between(60 * 1000, 5 * 60 * 1000);
                Log("wait " + std::to_string(ms / 1000) + " s");
                device_->RunFor(static_cast<uint64_t>(ms));
                CheckInvariants();
                if (DeviceTime() >= nextSample_ && DeviceTime() < deviceMs_)
                    Sample(DeviceTime() >= deviceMs_ / 2 && samples_.back().deviceMs < deviceMs_ / 2 ? "middle" : "");
            }
        }
        failedAction_ = -1;
        if (soak_) {
            Sample("end");
            JudgeSoak();
        }
        Log("end: every invariant held after " + std::to_string(actions_) + " steps (" +
            std::to_string(menusSeen_) + " with the menu open, " + std::to_string(powerCuts_) + " power cuts)");
        return {};
    } catch (const Failure& f) {
        Log("BROKEN: " + f.message);
        return f.message;
    }
}

std::string ReadLog(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// A failure's kind: its message without the figures in it.
std::string Kind(const std::string& message) {
    std::string kind;
    for (char c : message)
        if (c < '0' || c > '9') kind += c;
    return kind;
}

std::string Join(const std::set<int>& actions) {
    std::string text;
    for (int a : actions) text += (text.empty() ? "" : ",") + std::to_string(a);
    return text;
}

// Leaves out actions of a failing run while it still fails the same way:
// halves, then quarters, and so on down to single actions.
std::set<int> Shrink(uint64_t seed, uint64_t deviceMs, const Outcome& failure, const std::string& logPath,
                     int timeoutSeconds, int* tries) {
    std::vector<int> kept;
    for (int a = 0; a <= failure.failedAction; ++a) kept.push_back(a);
    const std::string kind = Kind(failure.message);
    *tries = 0;
    for (size_t chunk = std::max<size_t>(kept.size() / 2, 1); chunk >= 1 && *tries < 400; chunk /= 2) {
        for (size_t start = 0; start < kept.size() && *tries < 400;) {
            std::vector<int> candidate(kept.begin(), kept.begin() + static_cast<long>(start));
            candidate.insert(candidate.end(), kept.begin() + static_cast<long>(std::min(start + chunk, kept.size())),
                             kept.end());
            std::set<int> only(candidate.begin(), candidate.end());
            ++*tries;
            Outcome out = candidate.empty() ? Outcome{true, {}, 0, -1} : RunSeed(seed, deviceMs, &only, logPath, timeoutSeconds);
            if (!out.ok && Kind(out.message) == kind)
                kept = candidate;
            else
                start += chunk;
        }
        if (chunk == 1) break;
    }
    return {kept.begin(), kept.end()};
}

// Every seed runs the usual mix of actions, not a mix of its own (--fixed-mix).
bool fixedMix = false;

// A seed running in a child process.
struct Child {
    pid_t pid = -1;
    int report = -1;  // the read end of the pipe the child reports on
};

// Starts one seed in a child process; its action log goes to `logPath`.
// `ownStderr`: what the device says on stderr (why it aborted) goes into the
// log too, where it stays with its seed when seeds run side by side.
Child StartSeed(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, const std::string& logPath,
                int timeoutSeconds, const SoakPlan* soak, bool ownStderr = false) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(static_cast<unsigned>(timeoutSeconds));
        std::FILE* log = std::fopen(logPath.c_str(), "w");
        if (!log) _exit(3);
        if (ownStderr) dup2(fileno(log), STDERR_FILENO);
        std::string message;
        uint64_t ran = 0;
        int failedAction = -1;
        {
            Run run(seed, deviceMs, only, log, soak, fixedMix);
            message = run.Go();
            ran = run.DeviceTime();
            failedAction = run.FailedAction();
        }
        std::fclose(log);
        std::string report = std::to_string(ran) + "\n" + std::to_string(failedAction) + "\n" + message;
        if (write(fds[1], report.data(), report.size()) < 0) _exit(4);
        _exit(message.empty() ? 0 : 1);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return {};
    }
    return {child, fds[0]};
}

// Reads a child's report to its end (which comes when it exits) and waits for it.
Outcome FinishSeed(const Child& child, int timeoutSeconds) {
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(child.report, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) report.append(buffer, static_cast<size_t>(n));
    close(child.report);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome out;
    size_t first = report.find('\n'), second = report.find('\n', first == std::string::npos ? 0 : first + 1);
    if (second != std::string::npos) {
        out.deviceMs = std::strtoull(report.c_str(), nullptr, 10);
        out.failedAction = std::atoi(report.c_str() + first + 1);
        out.message = report.substr(second + 1);
    }
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        out.message = sig == SIGALRM ? "the run took longer than " + std::to_string(timeoutSeconds) + " s (a hang?)"
                                     : std::string("the run aborted (") + strsignal(sig) + ")";
    } else if (WEXITSTATUS(status) != 0 && out.message.empty()) {
        out.message = "the run ended with status " + std::to_string(WEXITSTATUS(status));
    }
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: trelo-simulate [--seed N [--actions A,B,...] | --first N --seeds COUNT [--jobs N]]\n"
                 "                      [--minutes M | --seconds S] [--no-shrink] [--fixed-mix] [--out DIR] [--timeout SECONDS]\n"
                 "       trelo-simulate --soak HOURS [--seed N] [--sample-minutes M] [--out DIR]\n");
    return 2;
}

}  // namespace

// Runs one seed in a child process and waits for it.
Outcome RunSeed(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, const std::string& logPath,
               int timeoutSeconds, const SoakPlan* soak) {
    Child child = StartSeed(seed, deviceMs, only, logPath, timeoutSeconds, soak);
    if (child.pid < 0) return {false, "fork or pipe failed", 0};
    return FinishSeed(child, timeoutSeconds);
}

}  // namespace simulate

using namespace simulate;

int main(int argc, char** argv) {
    // Window surfaces are large blocks made and freed all the time. glibc
    // raises its mmap threshold after each one freed, after which they come
    // from the heap and leave it fragmented: the process's memory creeps up
    // over a long run though nothing is held. A fixed threshold keeps every
    // large block mapped on its own and given back when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Free memory at the heap's top is kept up to a bound rather than given
    // back at once: the next windows' blocks would fault it in page by page
    // again.
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    uint64_t first = 1, count = 1;
    double seconds = 600, soakHours = 0, sampleMinutes = 60;
    bool verbose = false, shrink = true, chosen = false, timeoutGiven = false;
    std::set<int> only;
    int timeout = 3600, jobs = 1;
    std::string outDir = "/tmp";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* value = nullptr;
        if (arg == "--verbose") verbose = true;
        else if (arg == "--no-shrink") shrink = false;
        else if (arg == "--fixed-mix") fixedMix = true;
        else if (!(value = next())) return Usage();
        else if (arg == "--seed") first = std::strtoull(value, nullptr, 10), count = 1, verbose = true;
        else if (arg == "--first") first = std::strtoull(value, nullptr, 10);
        else if (arg == "--seeds") count = std::strtoull(value, nullptr, 10);
        else if (arg == "--minutes") seconds = 60 * std::atof(value);
        else if (arg == "--seconds") seconds = std::atof(value);
        else if (arg == "--out") outDir = value;
        else if (arg == "--timeout") timeout = std::atoi(value), timeoutGiven = true;
        else if (arg == "--jobs") jobs = std::max(1, std::atoi(value));
        else if (arg == "--soak") soakHours = std::atof(value);
        else if (arg == "--sample-minutes") sampleMinutes = std::atof(value);
        else if (arg == "--actions") {
            chosen = true;
            for (const char* p = value; *p;) {
                char* end = nullptr;
                only.insert(static_cast<int>(std::strtol(p, &end, 10)));
                if (end == p) return Usage();
                p = *end == ',' ? end + 1 : end;
            }
        } else return Usage();
    }
    // The logs' folder is made if missing; one that cannot be made or
    // written is the tool's fault, said once, never a seed's.
    {
        std::error_code ec;
        std::filesystem::create_directories(outDir, ec);
        if (ec || access(outDir.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "trelo-simulate: cannot write logs into %s: %s\n", outDir.c_str(),
                         ec ? ec.message().c_str() : "it cannot be written");
            return 2;
        }
    }
    if (soakHours > 0) {
        if (chosen || sampleMinutes <= 0) return Usage();
        // A day of device time takes minutes of the host's; slower builds take longer.
        return Soak(first, soakHours, sampleMinutes, outDir, timeoutGiven ? timeout : 6 * 3600);
    }
    const uint64_t deviceMs = static_cast<uint64_t>(seconds * 1000);
    auto started = std::chrono::steady_clock::now();
    uint64_t totalDeviceMs = 0;
    int failed = 0;
    auto logPathOf = [&](uint64_t seed) {
        return outDir + "/trelo-simulate-" + std::to_string(getpid()) + "-" + std::to_string(seed) + ".log";
    };
    // What a seed's run came to, printed in seed order.
    auto report = [&](uint64_t seed, Outcome out) {
        const std::string name = std::to_string(seed);
        const std::string logPath = logPathOf(seed);
        totalDeviceMs += out.deviceMs;
        std::string log = ReadLog(logPath);
        // A run that aborted or hung could not say where: its log's last action.
        for (size_t at = log.rfind("  #"); out.failedAction < 0 && at != std::string::npos; at = std::string::npos)
            out.failedAction = std::atoi(log.c_str() + at + 3);
        if (!out.ok) {
            ++failed;
            std::printf("seed %s FAILED: %s\n--- action log of seed %s (replay: trelo-simulate --seed %s) ---\n%s---\n",
                        name.c_str(), out.message.c_str(), name.c_str(), name.c_str(), log.c_str());
            // A hang costs the whole timeout each try, so it is not shrunk.
            const bool hung = out.message.rfind("the run took longer", 0) == 0;
            if (shrink && !chosen && !hung && out.failedAction >= 0) {
                int tries = 0;
                std::set<int> kept = Shrink(seed, deviceMs, out, logPath, timeout, &tries);
                RunSeed(seed, deviceMs, &kept, logPath, timeout);
                std::string scenario = "# trelo-simulate --seed " + name + " --actions " + Join(kept) + "\n# " +
                                       out.message + "\n" + ReadLog(logPath);
                std::string scenarioPath = outDir + "/trelo-simulate-seed-" + name + ".scenario";
                std::ofstream(scenarioPath) << scenario;
                std::printf("--- shrunk to %zu of %d actions in %d runs, written to %s ---\n%s---\n", kept.size(),
                            out.failedAction + 1, tries, scenarioPath.c_str(), scenario.c_str());
            }
        } else if (verbose) {
            std::printf("%s", log.c_str());
        }
        std::remove(logPath.c_str());
        if (!out.ok || verbose || count <= 100 || seed % 50 == 0)
            std::printf("seed %s: %s, %.0f device s\n", name.c_str(), out.ok ? "ok" : "FAILED",
                        static_cast<double>(out.deviceMs) / 1000.0);
        std::fflush(stdout);
    };
    // Up to `jobs` seeds run at once, each in its own child; a child's end
    // shows as the end of its report pipe. Results wait for the seeds before
    // them, so the output reads as if the seeds ran one after another.
    std::map<uint64_t, Child> running;
    std::map<uint64_t, Outcome> done;
    uint64_t nextStart = first, nextReport = first;
    while (nextReport < first + count) {
        while (nextStart < first + count && static_cast<int>(running.size()) < jobs) {
            Child child = StartSeed(nextStart, deviceMs, chosen ? &only : nullptr, logPathOf(nextStart), timeout, nullptr,
                                    jobs > 1);
            if (child.pid < 0) done[nextStart] = {false, "fork or pipe failed", 0};
            else running[nextStart] = child;
            ++nextStart;
        }
        if (!done.count(nextReport)) {
            std::vector<struct pollfd> fds;
            for (const auto& [seed, child] : running) fds.push_back({child.report, POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return 3;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                auto it = std::find_if(running.begin(), running.end(),
                                       [&](const auto& entry) { return entry.second.report == fds[i].fd; });
                done[it->first] = FinishSeed(it->second, timeout);
                running.erase(it);
            }
        }
        for (auto it = done.find(nextReport); it != done.end(); it = done.find(nextReport)) {
            report(nextReport, it->second);
            done.erase(it);
            ++nextReport;
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%llu seeds, %d failed; %.1f s wall, %.0f device s, %.1f device s per wall s\n",
                static_cast<unsigned long long>(count), failed, wall, static_cast<double>(totalDeviceMs) / 1000.0,
                wall > 0 ? static_cast<double>(totalDeviceMs) / 1000.0 / wall : 0.0);
    return failed ? 1 : 0;
}


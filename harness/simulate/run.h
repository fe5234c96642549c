// The random runs' shared parts: one seed's run of a device (Run), the
// device's install layout and the soak's samples. Each part of a run lives in
// a file of its own: the loop, seeds and shrinking (simulate.cpp), the device's
// shape and what it shows (device.cpp), the actions (actions.cpp), the
// invariants (invariants.cpp) and the soak (soak.cpp).
#pragma once

#include <dlfcn.h>

#include <array>
#include <deque>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernel/device_state.h"
#include "kernel/kernel.h"
#include "harness/trelo.h"
#include "sim/device.h"
#include "winapi.h"

namespace simulate {

using namespace sim;

using trelo::kBarPath;
using trelo::kSettingsKey;
using trelo::kSetupPath;
inline constexpr int kMaxTaskRows = 25;

// Pictures on the device for the file dialogs to offer: sound ones of a
// few sizes and one cut short.
inline const char16_t* const kPictures[] = {u"\\My Documents\\bar.bmp", u"\\My Documents\\tiny.bmp",
                                            u"\\My Documents\\wide.bmp", u"\\My Documents\\broken.bmp",
                                            u"\\My Documents\\none.bmp"};

// Writes the pictures onto a new device.
void WritePictures(Device& device);

// What a run does, a step at a time.
enum class Action {
    StartProgram,
    CloseProgram,
    TapBar,
    HoldBar,
    TapMenu,  // a tap on the open menu, or a press on the menu button that drags into it
    TapAnywhere,
    HoldAnywhere,
    Rotate,
    StartBarAgain,
    WriteSetting,
    Battery,
    Memory,
    Reboot,
    Fault,  // the next calls of a platform function fail
    Wait,
    StartSetup,
    WorkSetup,
    CutPower,  // at once, or at one of the next storage operations
    Count
};

struct ActionKind {
    Action action;
    const char* name;
    int weight;   // its usual share: mostly the bar and its menu, as a user of the bar would
    bool inSoak;  // a soak keeps the bar running the whole time: no reboots, no calls made to
                  // fail (a failed window or mutex can end the bar or let a second one run)
};

inline constexpr ActionKind kActions[] = {
    {Action::StartProgram, "start a program", 10, true},
    {Action::CloseProgram, "close a program", 6, true},
    {Action::TapBar, "tap the bar", 18, true},
    {Action::HoldBar, "hold the bar", 5, true},
    {Action::TapMenu, "tap the menu", 16, true},
    {Action::TapAnywhere, "tap anywhere", 5, true},
    {Action::HoldAnywhere, "hold anywhere", 2, true},
    {Action::Rotate, "rotate", 3, true},
    {Action::StartBarAgain, "start the bar again", 4, true},
    {Action::WriteSetting, "write a setting", 6, true},
    {Action::Battery, "battery", 3, true},
    {Action::Memory, "memory", 3, true},
    {Action::Reboot, "reboot", 1, false},
    {Action::Fault, "fail a call", 3, false},
    {Action::Wait, "wait", 8, true},
    {Action::StartSetup, "start the settings tool", 2, true},
    {Action::WorkSetup, "work the settings tool", 8, true},
    {Action::CutPower, "cut the power", 2, false},
};
static_assert(std::size(kActions) == static_cast<size_t>(Action::Count), "an entry per action, in its order");

// The weight of each action in a run, by Action; 0 leaves it out.
using Mix = std::array<int, static_cast<size_t>(Action::Count)>;

// Each seed's own mix, as swarm testing draws one: some actions left out,
// the others weighed anew, so that a fault one fixed mix keeps hiding (an
// action that always undoes what another set up) turns up in some seeds.
Mix SwarmMix(uint64_t seed);
// The usual shares, all actions in (a soak's, without what it leaves out).
Mix UsualMix(bool soak);
std::string DescribeMix(const Mix& mix);

// A broken invariant: the message names it, the run stops there.
struct Failure {
    std::string message;
};

// A soak: one device for many device hours with light activity, its live
// objects and the host process's memory sampled at quiet moments.
struct SoakPlan {
    uint64_t sampleEveryMs = 3600 * 1000;
    std::FILE* table = nullptr;  // where the samples are printed as they are taken
};

// The host process's memory now: from /proc/self/status and the allocator.
struct HostMemory {
    long rssKb = 0, hwmKb = 0;
    size_t mallocInUse = 0;
    int moduleCopies = 0;  // copies of program modules the host has mapped
};

HostMemory ReadHostMemory();

struct SoakSample {
    std::string label;    // start, middle, end or none
    uint64_t deviceMs = 0;
    double cpuSeconds = 0;  // the host process's processor time so far
    std::string windows;  // the programs and windows that ran then
    ObjectCounts objects;
    HostMemory memory;
};

class Run {
public:
    // `only`: run just these actions of the seed (by number), up to the
    // last of them; null runs every action for the whole device time.
    // `soak`: wait a few device minutes between actions, never reboot or
    // fail calls, and sample objects and memory as the plan says.
    // `fixedMix`: every seed with the usual shares, as the sweeps before the
    // swarm did (to compare the two).
    Run(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, std::FILE* log, const SoakPlan* soak = nullptr,
        bool fixedMix = false)
        : seed_(seed), deviceMs_(deviceMs), only_(only), rng_(seed), log_(log), soak_(soak),
          mix_(soak || fixedMix ? UsualMix(soak != nullptr) : SwarmMix(seed)) {}
    ~Run() {
        device_.reset();
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

    // Returns the failure, or an empty message when the run stayed sound.
    std::string Go();
    int FailedAction() const { return failedAction_; }
    uint64_t DeviceTime() const { return elapsed_ + (device_ ? device_->Now() - bootTime_ : 0); }

private:
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
    int Between(int lo, int hi) { return hi <= lo ? lo : lo + Pick(hi - lo + 1); }
    bool Chance(int percent) { return Pick(100) < percent; }
    void Log(const std::string& line) {
        std::fprintf(log_, "%8.1fs  %s\n", static_cast<double>(DeviceTime()) / 1000.0, line.c_str());
        std::fflush(log_);
    }
    static void Check(bool ok, const std::string& message) {
        if (!ok) throw Failure{message};
    }

    void Boot(bool first);
    void Act();
    void Continue();
    void Settle();
    void CheckInvariants();
    bool Quiet(const std::vector<WindowInfo>& windows) const;
    std::string RunningKey(const std::vector<WindowInfo>& windows) const;
    ObjectCounts CountedObjects() const;

    // The soak's quiet moments: programs closed, boxes answered, then a sample.
    void Tidy();
    void Sample(const char* label);
    void JudgeSoak();

    // What the device shows now.
    HWND Taskbar() const { return device_->FindWindow(u"HHTaskBar"); }
    HWND BarWindow() const;
    // The same among windows listed in Windows()' order: null when none.
    static const WindowInfo* First(const std::vector<WindowInfo>& windows, const char16_t* className);
    const WindowInfo* BarIn(const std::vector<WindowInfo>& windows) const;
    HWND MenuWindow() const { return device_->FindWindow(u"MNU"); }
    std::vector<DWORD> Bars() const { return device_->Processes(u"Trelo.exe"); }
    template <class T>
    T* BarGlobal(DWORD pid, const char* name) const {
        Process* p = device_->State().kernel->FindProcess(pid);
        return p && p->image.module ? static_cast<T*>(dlsym(p->image.module, name)) : nullptr;
    }
    POINT PointIn(const RECT& r) { return {Between(r.left, r.right - 1), Between(r.top, r.bottom - 1)}; }

    // The actions.
    void StartProgram();
    void CloseProgram();
    void TapBar(bool hold);
    void TapMenu();
    void TapAnywhere(bool hold);
    void WriteSetting();
    void Reboot();
    void CutPower();
    void PowerCycle();
    std::string StoredSettings() const;
    void FailSomething();
    void StartSetup();
    void WorkSetup();
    void WorkSetupStep();
    void AnswerDialog(const CommonDialogInfo& dialog);
    bool TapSetupControl(const std::vector<WindowInfo>& windows, HWND sheet);

    uint64_t seed_, deviceMs_;
    const std::set<int>* only_;
    int failedAction_ = -1;
    std::mt19937_64 rng_;
    std::FILE* log_;
    std::string root_;
    DeviceConfig config_;
    std::unique_ptr<Device> device_;
    uint64_t bootTime_ = 0, elapsed_ = 0;
    HWND shellTaskbar_ = nullptr, shellDesktop_ = nullptr;
    DWORD shellPid_ = 0;
    std::map<std::string, ObjectCounts> quietLevels_;  // objects at a quiet point, by what runs
    std::map<std::string, int> quietVisits_;
    bool unguardedBar_ = false;  // this boot
    int boots_ = 0;
    int actions_ = 0, menusSeen_ = 0, lastRows_ = -1;
    const SoakPlan* soak_;
    Mix mix_;
    // What is left of a compound action: its next step is the next step of
    // the run, so that the loop checks the invariants in between.
    enum class Next { None, LiftInMenu, WorkSetup } next_ = Next::None;
    POINT pressed_{};     // where the pen went down on the menu button
    int setupStep_ = 0, setupSteps_ = 0;  // working the settings tool: this step of so many
    std::vector<SoakSample> samples_;
    uint64_t nextSample_ = 0;
    // The settings as they reached the registry file whole since this boot
    // (each flush, and what the file held at boot): after a power cut the
    // file holds one of them.
    // The settings the registry file held at boot and after the last saves:
    // a power cut leaves the last one saved whole, or the one before it when
    // it cut a save short.
    std::deque<std::string> wholeSettings_;
    int powerCuts_ = 0;
    // The registry file's text as it last passed the invariants: the same
    // text again would pass the same way.
    std::optional<std::string> checkedRegistry_;
};

// The settings in a registry's exported text: each value under the settings
// key with its key (keys without values hold no setting).
std::string SettingsIn(const std::string& exported);

struct Outcome {
    bool ok = false;
    std::string message;
    uint64_t deviceMs = 0;
    int failedAction = -1;  // the action after which an invariant broke; -1 when unknown
};

// Runs one seed in a child process and waits for it.
Outcome RunSeed(uint64_t seed, uint64_t deviceMs, const std::set<int>* only, const std::string& logPath,
               int timeoutSeconds, const SoakPlan* soak = nullptr);

std::string ReadLog(const std::string& path);

// One device of seed `seed` for `hours` device hours, its samples printed as
// a table as they come.
int Soak(uint64_t seed, double hours, double sampleMinutes, const std::string& outDir, int timeout);

}  // namespace simulate

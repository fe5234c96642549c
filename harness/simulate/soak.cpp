// The soak: one device for many device hours with light activity, its live
// objects and the host's memory sampled at quiet moments; it fails when
// either grows.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>

#include "run.h"

namespace simulate {

namespace {

std::string FormatTime(uint64_t ms) {
    char text[32];
    uint64_t s = ms / 1000;
    std::snprintf(text, sizeof text, "%3llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    return text;
}

}  // namespace

HostMemory ReadHostMemory() {
    HostMemory m;
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) m.rssKb = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) m.hwmKb = std::atol(line.c_str() + 6);
    }
    // The device loads a copy of a program's module for each process (the
    // copies are named ".image-N.so"); each maps one executable segment.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        m.moduleCopies += line.find("/.image-") != std::string::npos && line.find(" r-xp ") != std::string::npos;
    struct mallinfo2 info = mallinfo2();
    // Pixel memory kept for the next surfaces is bounded and free to the
    // device, so it is not counted as in use.
    m.mallocInUse = info.uordblks + info.hblkhd - sim::Device::KeptPixelBytes();
    return m;
}

// Brings the device to a quiet moment like every other: programs other than
// the shell and the bar closed, boxes answered, dialogs cancelled, the
// menu shut, and the bar running.
void Run::Tidy() {
    std::map<HWND, int> tries;
    for (int round = 0; round < 12; ++round) {
        bool busy = false;
        for (const MessageBoxInfo& box : device_->MessageBoxes())
            if (!box.answered) {
                UINT buttons = box.style & 0xF;
                int answer = buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : IDOK;
                Log("tidy: answer message box \"" + Narrow(box.text) + "\"");
                device_->AnswerMessageBox(answer);
                busy = true;
                break;
            }
        for (const CommonDialogInfo& dialog : device_->CommonDialogs())
            if (!dialog.answered) {
                Log("tidy: cancel common dialog");
                device_->CancelCommonDialog();
                busy = true;
                break;
            }
        if (busy) {
            device_->RunFor(500);
            continue;
        }
        for (const WindowInfo& w : device_->Windows())
            if (w.depth == 0 && w.pid != shellPid_ && w.className != u"MNU" && w.program != u"Trelo.exe" &&
                !w.program.empty()) {
                HWND hwnd = w.hwnd;
                if (tries[hwnd]++ < 2) {
                    Log("tidy: close \"" + Narrow(w.title) + "\" of " + Narrow(w.program));
                    device_->Call([hwnd] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
                } else {
                    // A program that only steps back on a close (the media
                    // player) ends on Ctrl+Q, the device's key for it.
                    Log("tidy: Ctrl+Q for \"" + Narrow(w.title) + "\" of " + Narrow(w.program));
                    device_->Call([hwnd] { SetForegroundWindow(hwnd); });
                    device_->RunFor(100);
                    device_->KeyDown(VK_CONTROL);
                    device_->KeyDown('Q');
                    device_->KeyUp('Q');
                    device_->KeyUp(VK_CONTROL);
                }
                busy = true;
            }
        HWND menu = MenuWindow();
        if (!busy && menu && device_->Describe(menu)->visible) {
            // A tap on the desktop, away from the menu, shuts it.
            RECT r = device_->Describe(menu)->rect;
            POINT p{2, device_->ScreenHeight() / 2};
            if (PtInRect(&r, p)) p.x = device_->ScreenWidth() - 2;
            Log("tidy: tap at " + std::to_string(p.x) + "," + std::to_string(p.y) + " to shut the menu");
            device_->Tap(p.x, p.y);
            busy = true;
        }
        if (!busy) break;
        device_->RunFor(1000);
    }
    if (Bars().empty() || !BarWindow()) {
        Log("tidy: start the bar (none runs)");
        device_->Start(kBarPath);
    }
    device_->RunFor(5000);
    CheckInvariants();
}

void Run::Sample(const char* label) {
    Tidy();
    SoakSample sample;
    sample.label = label;
    sample.deviceMs = DeviceTime();
    sample.windows = RunningKey(device_->Windows());
    sample.objects = CountedObjects();
    sample.memory = ReadHostMemory();
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    sample.cpuSeconds = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
    // What the device hour since the last sample cost the host.
    double hourCost = 0;
    if (!samples_.empty() && sample.deviceMs > samples_.back().deviceMs)
        hourCost = (sample.cpuSeconds - samples_.back().cpuSeconds) * 3600000.0 /
                   static_cast<double>(sample.deviceMs - samples_.back().deviceMs);
    std::FILE* out = soak_->table;
    if (samples_.empty())
        std::fprintf(out,
                     "%-6s %9s %7s %4s %7s %5s %5s %5s %4s %7s %7s %9s %9s %10s %7s %10s\n", "", "device", "bitmaps", "DCs",
                     "brushes", "fonts", "icons", "menus", "pens", "windows", "handles", "VmRSS kB", "VmHWM kB",
                     "malloc kB", "modules", "cpu s/hour");
    const ObjectCounts& n = sample.objects;
    std::fprintf(out, "%-6s %9s %7zu %4zu %7zu %5zu %5zu %5zu %4zu %7zu %7zu %9ld %9ld %10zu %7d %10.3f\n", label,
                 FormatTime(sample.deviceMs).c_str(), n.bitmaps, n.dcs, n.brushes, n.fonts, n.icons, n.menus, n.pens,
                 n.windows, n.handles, sample.memory.rssKb, sample.memory.hwmKb, sample.memory.mallocInUse / 1024,
                 sample.memory.moduleCopies, hourCost);
    std::fflush(out);
    Log(std::string("sample") + (*label ? " (" : "") + label + (*label ? ")" : "") + ": " + sample.windows);
    samples_.push_back(sample);
    while (nextSample_ <= sample.deviceMs) nextSample_ += soak_->sampleEveryMs;
}

// Flat is the goal: the end holds no more objects than the start with the
// same programs on screen, and the host's memory stopped growing after the
// middle. The heap in use swings by megabytes from one quiet moment to the
// next (what the programs held last), so its floor is what is compared: the
// least figure of the second half against the least of the first (the
// start left out, before anything ran).
// Under AddressSanitizer freed memory waits in its quarantine and every
// allocation carries redzones: the host's figures are the sanitizer's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHostMemoryIsSanitizers = true;
#else
constexpr bool kHostMemoryIsSanitizers = false;
#endif
constexpr size_t kSoakObjectSlack = 4;
// A device hour of the last stretch may cost the host this many times one of
// the first (processor time, which other work on the host sways).
constexpr double kSoakHourCostGrowth = 1.6;
constexpr long kSoakRssGrowthKb = 2048;
constexpr size_t kSoakHeapFloorGrowth = 2048 * 1024;

void Run::JudgeSoak() {
    const SoakSample& start = samples_.front();
    const SoakSample& end = samples_.back();
    const SoakSample* middle = &samples_.front();
    for (const SoakSample& s : samples_)
        if (s.label == "middle") middle = &s;
    Check(start.windows == end.windows, "the soak ended with other windows than it started with: " + end.windows +
                                            " against " + start.windows);
    auto flat = [&](size_t a, size_t b, const char* what) {
        Check(a <= b + kSoakObjectSlack, std::string("live ") + what + " grew from " + std::to_string(b) +
                                              " at the start to " + std::to_string(a) + " at the end of the soak");
    };
    flat(end.objects.bitmaps, start.objects.bitmaps, "bitmaps");
    flat(end.objects.dcs, start.objects.dcs, "DCs");
    flat(end.objects.brushes, start.objects.brushes, "brushes");
    flat(end.objects.fonts, start.objects.fonts, "fonts");
    flat(end.objects.icons, start.objects.icons, "icons");
    flat(end.objects.menus, start.objects.menus, "menus");
    flat(end.objects.pens, start.objects.pens, "pens");
    flat(end.objects.windows, start.objects.windows, "windows");
    flat(end.objects.handles, start.objects.handles, "kernel handles");
    // The cost of a device hour: the first stretch against the last, each a
    // week of a soak of four weeks or more, a quarter of a shorter one (of
    // at least eight samples).
    if (samples_.size() >= 9) {
        const uint64_t total = end.deviceMs - start.deviceMs;
        const uint64_t stretch = total >= 28ull * 24 * 3600 * 1000 ? 7ull * 24 * 3600 * 1000 : total / 4;
        auto cost = [&](uint64_t from, uint64_t to) {
            double cpu = 0, ms = 0;
            for (size_t i = 1; i < samples_.size(); ++i)
                if (samples_[i - 1].deviceMs >= from && samples_[i].deviceMs <= to) {
                    cpu += samples_[i].cpuSeconds - samples_[i - 1].cpuSeconds;
                    ms += static_cast<double>(samples_[i].deviceMs - samples_[i - 1].deviceMs);
                }
            return ms > 0 ? cpu * 3600000.0 / ms : 0.0;
        };
        double first = cost(start.deviceMs, start.deviceMs + stretch), last = cost(end.deviceMs - stretch, end.deviceMs);
        char figures[160];
        std::snprintf(figures, sizeof figures, "a device hour cost %.3f s of processor time in the first stretch, %.3f s in the last",
                      first, last);
        Log(figures);
        Check(first <= 0 || last <= first * kSoakHourCostGrowth,
              std::string(figures) + " (at most " + std::to_string(kSoakHourCostGrowth) + " times as much)");
    }
    if (kHostMemoryIsSanitizers) {
        Log("the soak's objects stayed flat; the host's memory is not judged under the sanitizer");
        return;
    }
    // Resident memory swings by megabytes from one quiet moment to the next
    // as the heap's free space comes and goes, so the halves' highest
    // figures are compared: memory that is never given back raises the
    // second half's above anything the first half saw.
    size_t firstFloor = SIZE_MAX, secondFloor = SIZE_MAX;
    long firstPeakKb = 0, secondPeakKb = 0;
    bool second = false;
    for (size_t i = 1; i < samples_.size(); ++i) {
        size_t& floor = second ? secondFloor : firstFloor;
        floor = std::min(floor, samples_[i].memory.mallocInUse);
        long& peak = second ? secondPeakKb : firstPeakKb;
        peak = std::max(peak, static_cast<long>(samples_[i].memory.rssKb));
        second = second || &samples_[i] == middle;
    }
    Check(secondPeakKb - firstPeakKb <= static_cast<long>(kSoakRssGrowthKb),
          "the host process grew by " + std::to_string(secondPeakKb - firstPeakKb) +
              " kB of resident memory in the soak's second half (its highest figure against the first half's, at "
              "most " + std::to_string(kSoakRssGrowthKb) + "); program module copies mapped: " +
              std::to_string(middle->memory.moduleCopies) + " at the middle, " +
              std::to_string(end.memory.moduleCopies) + " at the end");
    if (firstFloor != SIZE_MAX && secondFloor != SIZE_MAX)
        Check(secondFloor <= firstFloor + kSoakHeapFloorGrowth,
              "the host process's heap in use grew: at least " + std::to_string(secondFloor / 1024) +
                  " kB in the soak's second half against " + std::to_string(firstFloor / 1024) +
                  " kB in its first (at most " + std::to_string(kSoakHeapFloorGrowth / 1024) + " kB more)");
    Log("the soak stayed flat: objects within " + std::to_string(kSoakObjectSlack) + " of the start, resident memory within " +
        std::to_string(kSoakRssGrowthKb) + " kB of its highest in the first half");
}

int Soak(uint64_t seed, double hours, double sampleMinutes, const std::string& outDir, int timeout) {
    SoakPlan plan;
    plan.sampleEveryMs = static_cast<uint64_t>(sampleMinutes * 60 * 1000);
    plan.table = stdout;
    const uint64_t deviceMs = static_cast<uint64_t>(hours * 3600 * 1000);
    std::printf("soak of seed %llu: %g device hours, an action every 1 to 5 device minutes, no reboots or faults;\n"
                "objects and memory sampled every %g device minutes with the programs closed\n",
                static_cast<unsigned long long>(seed), hours, sampleMinutes);
    std::string logPath = outDir + "/trelo-soak-" + std::to_string(getpid()) + "-" + std::to_string(seed) + ".log";
    auto started = std::chrono::steady_clock::now();
    Outcome out = RunSeed(seed, deviceMs, nullptr, logPath, timeout, &plan);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!out.ok) {
        // The whole log is long: its end tells what broke, the file keeps the rest.
        std::string log = ReadLog(logPath);
        size_t from = log.size();
        for (int lines = 0; lines < 60 && from > 0; ++lines) from = log.rfind('\n', from - 1);
        std::printf("soak of seed %llu FAILED: %s\n--- the end of its action log (all of it in %s; replay: "
                    "trelo-simulate --soak %g --seed %llu) ---\n%s---\n",
                    static_cast<unsigned long long>(seed), out.message.c_str(), logPath.c_str(), hours,
                    static_cast<unsigned long long>(seed), log.c_str() + (from == std::string::npos ? 0 : from + 1));
    } else {
        std::remove(logPath.c_str());
    }
    std::printf("soak %s; %.1f s wall, %.0f device s, %.1f device s per wall s\n", out.ok ? "flat" : "FAILED", wall,
                static_cast<double>(out.deviceMs) / 1000.0,
                wall > 0 ? static_cast<double>(out.deviceMs) / 1000.0 / wall : 0.0);
    return out.ok ? 0 : 1;
}

}  // namespace simulate

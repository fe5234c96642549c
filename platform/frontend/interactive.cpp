#include "interactive.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "kernel/device_state.h"

namespace sim::frontend {

uint64_t NextDeviceEvent(Device& device) {
    Scheduler& scheduler = device.State().scheduler;
    uint64_t next = scheduler.nextExternalEvent ? scheduler.nextExternalEvent() : kNever;
    for (const auto& t : scheduler.Threads()) {
        if (t->state == SimThread::State::Runnable || t->state == SimThread::State::NotStarted)
            return device.Now();  // work to do at once
        if (t->state == SimThread::State::Blocked) next = std::min(next, t->wakeAt);
    }
    return next;
}

bool ApplyToDevice(Shortcut shortcut, Device& device) {
    switch (shortcut) {
        case Shortcut::Rotate:
            device.Rotate();
            device.RunUntil(device.Now());
            return true;
        case Shortcut::BatteryDown:
        case Shortcut::BatteryUp: {
            PowerStatus power = device.Power();
            int percent = power.batteryPercent > 100 ? 100 : power.batteryPercent;  // unknown: from full
            percent = std::clamp(percent + (shortcut == Shortcut::BatteryUp ? 10 : -10), 0, 100);
            device.SetBattery(percent, power.acLine == AC_LINE_ONLINE);
            return true;
        }
        case Shortcut::MemoryDown:
        case Shortcut::MemoryUp: {
            MemoryStatus memory = device.Memory();
            int percent = memory.totalPhys ? static_cast<int>(uint64_t{memory.availPhys} * 100 / memory.totalPhys) : 0;
            percent = (percent + 5) / 10 * 10;  // on the nearest step
            device.SetMemoryFree(std::clamp(percent + (shortcut == Shortcut::MemoryUp ? 10 : -10), 0, 100));
            return true;
        }
        default:
            return false;
    }
}

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Device time follows the wall clock from the moment it was set.
class Clock {
public:
    void Start(uint64_t deviceNow) {
        deviceStart_ = deviceNow;
        wallStart_ = SDL_GetTicks64();
    }
    uint64_t DeviceNow() const { return deviceStart_ + (SDL_GetTicks64() - wallStart_); }
    // The device time of a host event's time stamp (SDL's milliseconds).
    uint64_t DeviceAt(uint32_t timestamp) const {
        uint64_t wall = std::clamp<uint64_t>(timestamp, wallStart_, SDL_GetTicks64());
        return deviceStart_ + (wall - wallStart_);
    }
    // Host milliseconds until the device reaches `deviceTime`.
    uint64_t WallUntil(uint64_t deviceTime) const {
        uint64_t now = DeviceNow();
        return deviceTime > now ? deviceTime - now : 0;
    }

private:
    uint64_t deviceStart_ = 0, wallStart_ = 0;
};

int PickScale(const Device& device, int asked) {
    if (asked == 1 || asked == 2) return asked;
    SDL_Rect usable{};
    // The larger side may come to either edge once the screen turns.
    int side = std::max(device.ScreenWidth(), device.ScreenHeight());
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && (usable.w < 2 * side || usable.h < 2 * side)) return 1;
    return 2;
}

// Free memory in whole percent, rounded as it was set.
unsigned FreePercent(const MemoryStatus& memory) {
    return memory.totalPhys ? static_cast<unsigned>((uint64_t{memory.availPhys} * 100 + memory.totalPhys / 2) /
                                                    memory.totalPhys)
                            : 0u;
}

std::string Title(const Device& device) {
    PowerStatus power = device.Power();
    MemoryStatus memory = device.Memory();
    char battery[32], text[320];
    if (power.batteryFlag == BATTERY_FLAG_NO_BATTERY)
        std::snprintf(battery, sizeof(battery), "no battery");
    else if (power.batteryPercent > 100)
        std::snprintf(battery, sizeof(battery), "battery unknown");
    else
        std::snprintf(battery, sizeof(battery), "battery %d%%", power.batteryPercent);
    std::snprintf(text, sizeof(text), "Pocket PC %dx%d, %s, memory %u%% free  |  %s", device.ScreenWidth(),
                  device.ScreenHeight(), battery,
                  FreePercent(memory),
                  kShortcutHelp);
    return text;
}

class Session {
public:
    explicit Session(const InteractiveOptions& options) : options_(options) {
        device_ = options_.boot(false);
        window_ = std::make_unique<DeviceWindow>(*device_, PickScale(*device_, options_.scale), Title(*device_));
    }

    int Run() {
        std::printf("The device is in its window: the mouse is the pen, keys go to the program in front.\n%s\n",
                    kShortcutHelp);
        std::fflush(stdout);
        window_->Present(*device_, true);
        const double cpuStart = CpuSeconds();
        const uint64_t wallStart = SDL_GetTicks64();
        clock_.Start(device_->Now());
        deviceFrom_ = device_->Now();
        const uint64_t quitAt = options_.quitAfter > 0 ? wallStart + static_cast<uint64_t>(options_.quitAfter * 1000)
                                                       : UINT64_MAX;
        bool running = true;
        while (running) {
            // Up to the wall clock: timers that fell due run now.
            device_->RunUntil(std::max(device_->Now(), clock_.DeviceNow()));
            uint64_t wanted = options_.tick ? options_.tick(*device_) : kNever;
            window_->Present(*device_);

            // Asleep until the device's next timer, the user's next input, or the time to quit.
            uint64_t next = std::min(NextDeviceEvent(*device_), wanted);
            uint64_t wait = next == kNever ? UINT64_MAX : clock_.WallUntil(next);
            if (quitAt != UINT64_MAX) {
                uint64_t now = SDL_GetTicks64();
                if (now >= quitAt) break;
                wait = std::min(wait, quitAt - now);
            }
            SDL_Event event;
            bool got = wait == UINT64_MAX ? SDL_WaitEvent(&event) != 0
                                          : SDL_WaitEventTimeout(&event, static_cast<int>(std::min<uint64_t>(wait, 1u << 30))) != 0;
            if (!got) continue;
            do {
                // Each input reaches the device at the time it came, after
                // what the device did until then (a press and a quick lift
                // stay apart); a shortcut acts on the device as it is then.
                device_->RunUntil(std::max(device_->Now(), clock_.DeviceAt(event.common.timestamp)));
                running = Act(window_->Handle(event, *device_));
            } while (running && SDL_PollEvent(&event));
        }
        const double cpu = CpuSeconds() - cpuStart;
        const double wall = static_cast<double>(SDL_GetTicks64() - wallStart) / 1000;
        std::printf("Closed after %.1f s: %.2f s of processor time, %.1f%% of one core.\n", wall, cpu,
                    wall > 0 ? 100 * cpu / wall : 0.0);
        std::printf("The device's clock ran %.1f s meanwhile.\n",
                    static_cast<double>(deviceRan_ + device_->Now() - deviceFrom_) / 1000);
        return screenshotFailed_ ? 1 : 0;
    }

private:
    // Carries out a shortcut; false to quit.
    bool Act(Shortcut shortcut) {
        switch (shortcut) {
            case Shortcut::None:
                return true;
            case Shortcut::Quit:
                return false;
            case Shortcut::Rotate:
            case Shortcut::BatteryDown:
            case Shortcut::BatteryUp:
            case Shortcut::MemoryDown:
            case Shortcut::MemoryUp:
                ApplyToDevice(shortcut, *device_);
                if (shortcut == Shortcut::Rotate)
                    std::printf("Screen turned to %dx%d.\n", device_->ScreenWidth(), device_->ScreenHeight());
                break;
            case Shortcut::Screenshot:
                // The window shows what the picture shows.
                device_->RunUntil(device_->Now());
                window_->Present(*device_);
                TakeScreenshot();
                break;
            case Shortcut::Reboot: {
                // The old device goes first: only one runs at a time. The
                // battery, the memory and the screen's turn are the
                // hardware's and stay as they were.
                deviceRan_ += device_->Now() - deviceFrom_;
                PowerStatus power = device_->Power();
                MemoryStatus memory = device_->Memory();
                int width = device_->ScreenWidth(), height = device_->ScreenHeight();
                device_.reset();
                device_ = options_.boot(true);
                device_->SetPower(power);
                device_->SetMemory(memory);
                if (device_->ScreenWidth() != width && device_->ScreenWidth() == height &&
                    device_->ScreenHeight() == width)
                    device_->Rotate();
                device_->RunUntil(device_->Now());
                deviceFrom_ = device_->Now();
                clock_.Start(device_->Now());
                window_->Present(*device_, true);
                std::printf("The device started again; its files and registry were kept.\n");
                break;
            }
        }
        window_->SetTitle(Title(*device_));
        std::fflush(stdout);
        return true;
    }

    void TakeScreenshot() {
        // Numbered, so that no picture overwrites an earlier one: screen-N.png
        // in the folder, or the file asked for with -N before its extension.
        std::filesystem::path pattern = options_.screenshot.empty()
                                            ? std::filesystem::path(options_.screenshotFolder) / "screen.png"
                                            : std::filesystem::path(options_.screenshot);
        std::string path;
        do {
            std::filesystem::path p = pattern;
            p.replace_filename(pattern.stem().string() + "-" + std::to_string(++screenshots_) +
                               pattern.extension().string());
            path = p.string();
        } while (std::filesystem::exists(path));
        if (device_->Screenshot(path)) {
            auto front = device_->Describe(device_->Foreground());
            std::printf("Screenshot: %s (in front: \"%s\")\n", path.c_str(),
                        front ? Narrow(front->title).c_str() : "");
            if (options_.printWindows) std::printf("Windows, topmost first:\n%s(end of windows)\n", device_->DescribeWindows().c_str());
        }
        else {
            std::fflush(stdout);
            std::fprintf(stderr, "pocketpc-run: cannot write the screenshot %s\n", path.c_str());
            screenshotFailed_ = true;
        }
    }

    InteractiveOptions options_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<DeviceWindow> window_;
    Clock clock_;
    uint64_t deviceRan_ = 0, deviceFrom_ = 0;  // the device's time over the run, across reboots
    int screenshots_ = 0;
    bool screenshotFailed_ = false;
};

}  // namespace

int RunInteractive(const InteractiveOptions& options) {
    if (!options.boot) throw std::invalid_argument("an interactive run needs a way to boot the device");
    Session session(options);
    return session.Run();
}

}  // namespace sim::frontend

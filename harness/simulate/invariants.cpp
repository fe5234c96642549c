// What must hold after every step of a run: the shell's windows, one bar at
// the taskbar's right end, task rows that name real windows, a registry
// file that parses with the settings' types, and live objects that do not grow.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "appearance/appearance.h"
#include "registry/registry.h"
#include "run.h"
#include "tasks/tasks.h"
#include "wm/window_manager.h"

namespace simulate {

namespace {

// The exact text of a registry's export, split into its keys' values:
// "key" -> {name -> type}.
std::map<std::string, std::map<std::string, DWORD>> ValueTypes(const std::string& text) {
    std::map<std::string, std::map<std::string, DWORD>> keys;
    std::istringstream in(text);
    std::string line, key;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[') {
            key = line.substr(1, line.size() - 2);
            keys[key];
            continue;
        }
        if (line.empty() || (line.front() != '"' && line.front() != '@')) continue;
        size_t eq = line.find("\"=");
        if (line.front() == '@') eq = 0;
        if (eq == std::string::npos) continue;
        std::string name = line.front() == '@' ? "@" : line.substr(1, eq - 1);
        std::string data = line.substr(line.front() == '@' ? 2 : eq + 2);
        DWORD type = REG_SZ;
        if (data.rfind("dword:", 0) == 0) type = REG_DWORD;
        else if (data.rfind("hex:", 0) == 0) type = REG_BINARY;
        else if (data.rfind("hex(", 0) == 0) type = static_cast<DWORD>(std::strtoul(data.c_str() + 4, nullptr, 16));
        keys[key][name] = type;
    }
    return keys;
}

// A file's bytes, whole ("" when it cannot be read).
std::string FileText(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[16384];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace

void Run::CheckInvariants() {
    // A device without power is checked once it has booted again.
    if (device_->PowerLost()) return;
    const std::vector<WindowInfo> windows = device_->Windows();

    // The shell's windows are never closed, by the bar or anything else.
    Check(device_->Describe(shellTaskbar_).has_value(), "the shell's taskbar window was destroyed");
    Check(!shellDesktop_ || device_->Describe(shellDesktop_).has_value(), "the shell's desktop window was destroyed");
    Check(device_->IsRunning(shellPid_), "the shell process ended");

    // One bar at most, docked at the taskbar's right end with its width:
    // 29 pixels at 96 dpi, or wider where its order puts a face that would
    // be cut, up to half the taskbar.
    std::vector<DWORD> bars = Bars();
    // A bar whose mutex could not be created runs on without the
    // single-instance guard, as documented; only then may a second one run.
    Check(bars.size() <= 1 || unguardedBar_, std::to_string(bars.size()) + " bar processes run at once");
    const WindowInfo* bar = BarIn(windows);
    if (!bars.empty() && bar) {
        RECT taskbar = First(windows, u"HHTaskBar")->rect;
        RECT at = bar->rect;
        const int usual = (config_.dpi * 29 + 48) / 96;
        // The width as the bar that owns the docked window laid it out (with
        // a second, unguarded bar, bars[0] may be the other one).
        const DWORD docked = bar->pid;
        int* barWidth = BarGlobal<int>(docked, "barWidth");
        int width = barWidth ? *barWidth : usual;
        Check(width >= usual && width <= taskbar.right - taskbar.left,
              "the bar is " + std::to_string(width) + " pixels wide, narrower than " + std::to_string(usual) +
                  " or wider than the taskbar");
        // The ok/close face lies whole on it, unless a picture wider than
        // half the taskbar has made it as wide as it grows.
        ButtonSlot* slots = BarGlobal<ButtonSlot>(docked, "buttonSlots");
        int shortSide = std::min(device_->ScreenWidth(), device_->ScreenHeight());
        if (slots && !IsRectEmpty(&slots[SLOT_OK].rect) && 2 * width < shortSide)
            Check(slots[SLOT_OK].rect.left >= 0,
                  "the ok/close face starts at " + std::to_string(slots[SLOT_OK].rect.left) + ", cut by the bar's edge");
        RECT want{taskbar.right - width, taskbar.top, taskbar.right, taskbar.bottom};
        if (!(at.left == want.left && at.top == want.top && at.right == want.right && at.bottom == want.bottom)) {
            std::ostringstream where;
            where << "the bar sits at " << at.left << "," << at.top << "-" << at.right << "," << at.bottom
                  << ", not at the taskbar's right end " << want.left << "," << want.top << "-" << want.right << ","
                  << want.bottom;
            Check(false, where.str());
        }
    }

    // Task rows name windows that existed when the menu was built.
    if (!bars.empty()) {
        BOOL* menuOpen = BarGlobal<BOOL>(bars[0], "menuOpen");
        int* count = BarGlobal<int>(bars[0], "taskCount");
        TaskEntry* entries = BarGlobal<TaskEntry>(bars[0], "taskEntries");
        if (!(menuOpen && *menuOpen)) lastRows_ = -1;
        if (menuOpen && count && entries && *menuOpen) {
            Check(*count >= 0 && *count <= kMaxTaskRows, "the menu has " + std::to_string(*count) + " task rows");
            ++menusSeen_;
            if (*count != lastRows_) Log("  (the menu is open with " + std::to_string(*count) + " task rows)");
            lastRows_ = *count;
            for (int i = 0; i < *count; ++i) {
                HWND w = entries[i].window;
                // Handles name windows by their creation number and are never
                // given to another window, so one the device has numbered since
                // boot is a window that existed, if gone by now.
                uint64_t serial = WindowManager::SerialOf(w);
                bool existed = device_->Describe(w).has_value() ||
                               (serial > 0 && serial <= device_->State().wm->LastSerial());
                Check(existed, "task row " + std::to_string(i) + " names a window that never existed");
            }
        }
    }

    // The registry file parses and holds only values of the settings' types.
    // Its text alone decides: a text that passed before is not parsed again.
    if (std::string text = FileText(config_.registryFile); text != checkedRegistry_) {
        reg::Registry parsed;
        std::string error;
        Check(parsed.Import(text, &error), "the registry file does not parse: " + error);
        for (const auto& [key, values] : ValueTypes(parsed.Export())) {
            bool settings = key == kSettingsKey, button = false;
            for (int i = 0; i < trelo::kButtonCount; ++i) button = button || key == trelo::ButtonKey(i);
            if (!settings && !button) continue;
            for (const auto& [name, type] : values) {
                const trelo::Setting* setting = settings ? trelo::FindSetting(trelo::kSettings, name)
                                                         : trelo::FindSetting(trelo::kButtonSettings, name);
                Check(setting != nullptr, "the settings hold a value \"" + name + "\" nobody reads, in " + key);
                Check(setting->type == type, "the setting \"" + name + "\" has type " + std::to_string(type) +
                                                 ", not " + std::to_string(setting->type));
            }
        }
        checkedRegistry_ = std::move(text);
    }

    // Live objects come back to the level they had the last time the same
    // programs ran with no menu open: no growth across cycles.
    if (Quiet(windows)) {
        std::string key = RunningKey(windows);
        ObjectCounts now = CountedObjects();
        int visits = ++quietVisits_[key];
        // The first visits warm the programs' caches; from the third on the level holds.
        if (visits == 2) quietLevels_[key] = now;
        if (visits > 2) {
            const ObjectCounts& level = quietLevels_[key];
            constexpr size_t kSlack = 8;
            auto within = [&](size_t a, size_t b, const char* what) {
                Check(a <= b + kSlack, std::string("live ") + what + " grew from " + std::to_string(b) + " to " +
                                           std::to_string(a) + " with the same programs on screen");
            };
            within(now.bitmaps, level.bitmaps, "bitmaps");
            within(now.dcs, level.dcs, "DCs");
            within(now.brushes, level.brushes, "brushes");
            within(now.fonts, level.fonts, "fonts");
            within(now.icons, level.icons, "icons");
            within(now.menus, level.menus, "menus");
            within(now.pens, level.pens, "pens");
            within(now.windows, level.windows, "windows");
            within(now.handles, level.handles, "kernel handles");
        }
    }
}

}  // namespace simulate

// Writes the bar's screenshot series: the ok/close position over the
// programs and screens that choose its face, and the battery and memory
// meter at several levels, at 96 and 192 dpi; the order swapped, with and
// without the meter, at 96, 144 and 192 dpi; and the task menu on a small
// screen. Every picture is the device's own screen.
//
//   bar-screenshots FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "registry/registry.h"
#include "harness/sample_apps.h"
#include "harness/trelo.h"
#include "sim/device.h"
#include "winapi.h"

namespace {

// What the settings tool saves with all three buttons built in, the meter
// on or off, the order usual (the ok/close position at the right end) or swapped.
std::string Settings(bool meter, bool swapped) {
    trelo::SettingsText text;
    text.Dword("DisplayItems", trelo::kDisplaySaved | (meter ? trelo::kDisplayMeter : 0)).Dword("TapHoldClose", 0);
    if (swapped) text.Binary("Order", {1, 0});
    return text.Buttons().Text();
}

struct Shot {
    const char* name;
    bool meter;
    int battery;     // percent; -1: no battery
    int memoryFree;  // percent
    // What stands in front of the bar; Menu: four programs, and the bar's
    // task menu open over them.
    enum class Front { Desktop, Notes, SettingsScreen, Menu } front;
    bool swapped = false;
    int width = 0, height = 0;  // the screen; 0: the density's usual one
};

const Shot kShots[] = {
    {"ok-face", false, 100, 50, Shot::Front::SettingsScreen},
    {"close-face", false, 100, 50, Shot::Front::Notes},
    {"close-blank", false, 100, 50, Shot::Front::Desktop},
    {"meter-full", true, 100, 100, Shot::Front::Notes},
    {"meter-55-35", true, 55, 35, Shot::Front::Notes},
    {"meter-low", true, 9, 5, Shot::Front::Notes},
    {"meter-no-battery", true, -1, 50, Shot::Front::Notes},
};

// The order swapped on the Order page: the ok/close face at the bar's left
// end, the menu button or the meter at the right; the bar grows to the left
// where the face would not fit.
const Shot kSwappedShots[] = {
    {"swapped-ok", false, 100, 50, Shot::Front::SettingsScreen, true},
    {"swapped-meter", true, 55, 35, Shot::Front::Notes, true},
};

// The task menu on the smallest screen: the fixed commands stay in reach.
const Shot kSmallScreenMenu = {"menu-160x160", false, 100, 50, Shot::Front::Menu, false, 160, 160};

const char16_t* const kMenuPrograms[] = {u"\\Windows\\reader.exe", u"\\Windows\\calc.exe",
                                         u"\\Windows\\poutlook.exe", u"\\Windows\\notes.exe"};

bool Take(const Shot& shot, int dpi, const std::string& folder) {
    sim::DeviceConfig config;
    config.dpi = dpi;
    config.width = shot.width;
    config.height = shot.height;
    config.registryText = Settings(shot.meter, shot.swapped);
    sim::Device device(config);
    sim::InstallSampleApps(device, TRELO_APPS_DIR);
    if (shot.battery >= 0) {
        device.SetBattery(shot.battery);
    } else {
        sim::PowerStatus p;
        p.batteryFlag = BATTERY_FLAG_NO_BATTERY;
        p.batteryPercent = BATTERY_PERCENTAGE_UNKNOWN;
        p.acLine = AC_LINE_ONLINE;
        device.SetPower(p);
    }
    device.SetMemoryFree(shot.memoryFree);
    device.Install(trelo::kBarPath, sim::ProgramImage::Module(TRELO_MODULE_PATH));
    device.Start(trelo::kBarPath);
    device.RunUntilIdle();
    switch (shot.front) {
        case Shot::Front::Desktop:
            break;
        case Shot::Front::Notes:
            device.Start(u"\\Windows\\notes.exe");
            device.RunUntilIdle();
            break;
        case Shot::Front::SettingsScreen:
            device.ShowShellScreen(sim::ShellScreen::Settings);
            break;
        case Shot::Front::Menu:
            for (const char16_t* program : kMenuPrograms) device.Start(program);
            device.RunUntilIdle();
            break;
    }
    // The foreground check and the meter's tick have run.
    device.RunFor(1000);
    if (shot.front == Shot::Front::Menu) {
        // A second start of the bar opens its task menu, as a hardware key would.
        device.Start(trelo::kBarPath);
        device.RunFor(500);
    }
    std::string path = folder + "/" + shot.name + "-" + std::to_string(dpi) + ".png";
    if (!device.Screenshot(path)) {
        std::fprintf(stderr, "bar-screenshots: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bar-screenshots FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    bool ok = true;
    try {
        for (int dpi : {96, 192})
            for (const Shot& shot : kShots) ok = Take(shot, dpi, folder) && ok;
        for (int dpi : {96, 144, 192})
            for (const Shot& shot : kSwappedShots) ok = Take(shot, dpi, folder) && ok;
        ok = Take(kSmallScreenMenu, 96, folder) && ok;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bar-screenshots: %s\n", e.what());
        return 1;
    }
    return ok ? 0 : 1;
}

// The device a seed runs: its shape (density, screen, rotation, shell, the
// settings it starts with), what is installed on it, and what it shows.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gdi/image_decode.h"
#include "harness/sample_apps.h"
#include "registry/registry.h"
#include "run.h"
#include "tasks/tasks.h"

namespace simulate {

namespace {

// A 24-bit bitmap file of the given size, in bands of colour.
std::string BitmapFile(int width, int height) {
    gdi::DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<size_t>(y * width + x)] = ((x * 40 + y * 7) * 0x010305u) & 0xFFFFFFu;
    std::vector<uint8_t> file = gdi::EncodeBmp24(image);
    return std::string(file.begin(), file.end());
}

}  // namespace

void WritePictures(Device& device) {
    device.WriteFile(kPictures[0], BitmapFile(29, 26));
    device.WriteFile(kPictures[1], BitmapFile(1, 1));
    device.WriteFile(kPictures[2], BitmapFile(300, 20));
    device.WriteFile(kPictures[3], BitmapFile(16, 16).substr(0, 70));
}

const WindowInfo* Run::First(const std::vector<WindowInfo>& windows, const char16_t* className) {
    for (const WindowInfo& w : windows)
        if (w.className == className) return &w;
    return nullptr;
}

const WindowInfo* Run::BarIn(const std::vector<WindowInfo>& windows) const {
    const WindowInfo* taskbar = First(windows, u"HHTaskBar");
    HWND parent = taskbar ? taskbar->hwnd : nullptr;
    for (const WindowInfo& w : windows)
        if (w.parent == parent && w.className == u"NuvikClass") return &w;
    return nullptr;
}

HWND Run::BarWindow() const {
    const std::vector<WindowInfo> windows = device_->Windows();
    const WindowInfo* bar = BarIn(windows);
    return bar ? bar->hwnd : nullptr;
}

void Run::Boot(bool first) {
    if (first) {
        static const int kDpis[] = {96, 144, 192};
        config_.dpi = kDpis[Pick(3)];
        int scale = config_.dpi;
        switch (Pick(3)) {
            case 0: break;  // the usual portrait screen
            case 1: config_.width = config_.height = 240 * scale / 96; break;
            case 2: config_.width = 320 * scale / 96, config_.height = 240 * scale / 96; break;
        }
        config_.shellVersion = Chance(50) ? 4 : 5;
        // The device's files are thrown away after the run: in memory where
        // the host has a memory file system, so the registry's syncs cost no disk.
        char inMemory[] = "/dev/shm/trelo-sim-XXXXXX", onDisk[] = "/tmp/trelo-sim-XXXXXX";
        const char* dir = mkdtemp(inMemory);
        if (!dir) dir = mkdtemp(onDisk);
        Check(dir != nullptr, "cannot make a folder for the device's files");
        root_ = dir;
        std::filesystem::create_directories(root_ + "/files");
        config_.fileSystemRoot = root_ + "/files";
        config_.registryFile = root_ + "/registry.reg";
        // Mostly settings as the settings tool saves them, every button shown;
        // now and then the bare minimum that spares the first run.
        if (Chance(80)) {
            const bool tapHoldCloses = Chance(50);
            const bool meter = Chance(50);
            config_.registryText = trelo::SettingsText()
                                       .Dword("DisplayItems", trelo::kDisplaySaved | (meter ? trelo::kDisplayMeter : 0))
                                       .Dword("TapHoldClose", tapHoldCloses ? 1 : 0)
                                       .Binary("Order", {0, 1})
                                       .Buttons()
                                       .Text();
        } else {
            config_.registryText = trelo::SavedOnce();
        }
    } else {
        config_.registryText.clear();  // the registry file kept its contents
    }
    device_ = std::make_unique<Device>(config_);
    ++boots_;
    bootTime_ = device_->Now();
    wholeSettings_ = {StoredSettings()};
    device_->Registry().onSaved = [this](const std::string& text) {
        wholeSettings_.push_back(SettingsIn(text));
        if (wholeSettings_.size() > 3) wholeSettings_.pop_front();
    };
    InstallSampleApps(*device_, TRELO_APPS_DIR);
    if (first) WritePictures(*device_);
    device_->Install(kBarPath, ProgramImage::Module(TRELO_MODULE_PATH));
    device_->Install(kSetupPath, ProgramImage::Module(TRELO_SETUP_MODULE_PATH));
    int turns = first ? Pick(4) : 0;
    for (int i = 0; i < turns; ++i) device_->Rotate();
    device_->RunUntilIdle();
    shellTaskbar_ = Taskbar();
    shellDesktop_ = device_->FindWindow(u"DesktopExplorerWindow");
    shellPid_ = device_->Describe(shellTaskbar_) ? device_->Describe(shellTaskbar_)->pid : 0;
    unguardedBar_ = false;
    quietLevels_.clear();
    quietVisits_.clear();
    std::ostringstream line;
    line << "boot: " << config_.dpi << " dpi, " << device_->ScreenWidth() << "x" << device_->ScreenHeight()
         << ", shell " << config_.shellVersion << (first ? "" : " (files kept)");
    Log(line.str());
    device_->Start(kBarPath);
    Settle();
}

// No menu open and no box or dialog waiting for an answer.
bool Run::Quiet(const std::vector<WindowInfo>& windows) const {
    const WindowInfo* menu = First(windows, u"MNU");
    bool quiet = !(menu && menu->visible);
    for (const MessageBoxInfo& box : device_->MessageBoxes()) quiet = quiet && box.answered;
    for (const CommonDialogInfo& dialog : device_->CommonDialogs()) quiet = quiet && dialog.answered;
    return quiet;
}

// What runs: the top-level windows by program and class. The bar's window
// is the taskbar's child: its process counts apart. Pages of a property
// sheet are made when first shown and then kept, so the whole tree's size
// counts too.
std::string Run::RunningKey(const std::vector<WindowInfo>& windows) const {
    std::multiset<std::string> running;
    size_t count = 0;
    for (const WindowInfo& w : windows) {
        // The shell makes the input panel's window the first time the panel
        // shows, and keeps it (hidden) from then on: a program's, it is not.
        if (w.className == u"SipWndClass") continue;
        ++count;
        if (w.depth == 0) running.insert(Narrow(w.program) + "/" + Narrow(w.className));
    }
    std::string key = std::to_string(Bars().size()) + " bars;" + std::to_string(count) + " windows;";
    for (const std::string& r : running) key += r + ";";
    return key;
}

// The live objects, less the icons of the menu's rows: the rows of the menu
// last built keep their own icons until the next one is built, so they
// follow the windows of then, not of now.
ObjectCounts Run::CountedObjects() const {
    ObjectCounts now = device_->LiveObjects();
    for (DWORD pid : Bars())
        if (TaskEntry* entries = BarGlobal<TaskEntry>(pid, "taskEntries"))
            for (int i = 0; i < kMaxTaskRows; ++i)
                if (entries[i].iconOwned && entries[i].icon && now.icons > 0) --now.icons;
    return now;
}

}  // namespace simulate

// What a seed does to its device: the actions a user and the system would
// take, each drawn by the weights of the seed's own mix.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appearance/appearance.h"
#include "harness/sample_apps.h"
#include "registry/registry.h"
#include "run.h"

namespace simulate {

namespace {

// A window's class in capitals: the system's classes go by any case.
std::string ClassOf(const WindowInfo& w) {
    std::string cls = Narrow(w.className);
    for (char& c : cls) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return cls;
}

}  // namespace

void Run::StartProgram() {
    const SampleApp& app = kSampleApps[Pick(static_cast<int>(std::size(kSampleApps)))];
    Log("start " + Narrow(app.devicePath));
    device_->Start(app.devicePath);
}

void Run::CloseProgram() {
    std::vector<WindowInfo> candidates;
    for (const WindowInfo& w : device_->Windows())
        if (w.depth == 0 && w.visible && w.pid != shellPid_ && w.className != u"MNU" && w.program != u"Trelo.exe")
            candidates.push_back(w);
    if (candidates.empty()) return StartProgram();
    const WindowInfo& w = candidates[static_cast<size_t>(Pick(static_cast<int>(candidates.size())))];
    Log("close \"" + Narrow(w.title) + "\" of " + Narrow(w.program));
    HWND hwnd = w.hwnd;
    device_->Call([hwnd] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
}

// The battery dies: now, or at one of the next storage operations the
// device makes (while it writes its registry, a shortcut, a copy of a
// program), whenever that comes.
void Run::CutPower() {
    if (Chance(30)) {
        Log("the power goes");
        device_->CutPower();
        return;
    }
    int in = Between(1, 12);
    Log("the power is to go at storage operation " + std::to_string(device_->StorageOperations() + in));
    device_->CutPowerAt(device_->StorageOperations() + static_cast<uint64_t>(in));
}

// The device booted again after its power went: its files as the cut left
// them, and nothing flushed at shutdown.
void Run::PowerCycle() {
    ++powerCuts_;
    next_ = Next::None;  // what the user was in the middle of ends with the device
    Log("  the power went after " + std::to_string(device_->StorageOperations()) +
        " storage operations since boot; boot again");
    elapsed_ += device_->Now() - bootTime_;
    device_.reset();
    const std::string stored = StoredSettings();
    Check(std::find(wholeSettings_.begin(), wholeSettings_.end(), stored) != wholeSettings_.end(),
          "after the power went the registry file holds settings the device never saved whole:\n" + stored);
    Boot(false);
    // What the cut left half written goes at boot.
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        std::string name = entry.path().filename().string();
        Check(name == "files" || name == "registry.reg", "a leftover of the power cut stays after boot: " + name);
    }
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/files")) {
        std::string name = entry.path().filename().string();
        Check(name.empty() || name[0] != '.', "a leftover of the power cut stays after boot: files/" + name);
    }
    // No program acts half configured: settings never saved make the bar's
    // first run (the settings tool comes up), saved ones dock the bar.
    auto items = device_->Registry().Get(kSettingsKey, "DisplayItems");
    bool saved = items && items->data.size() == 4 && (items->data[0] | items->data[1] | items->data[2] | items->data[3]);
    if (saved)
        Check(BarWindow() != nullptr, "the settings were saved, but the bar did not dock after the power came back");
    else
        Check(!device_->Processes(u"TreloSetup.exe").empty(),
              "no settings were saved, but the bar did not run the settings tool after the power came back");
}

std::string Run::StoredSettings() const {
    std::string error;
    std::unique_ptr<reg::Registry> stored = reg::Registry::Open(config_.registryFile, &error);
    Check(stored != nullptr, "the registry file does not parse: " + error);
    return SettingsIn(stored->Export());
}

std::string SettingsIn(const std::string& exported) {
    std::istringstream in(exported);
    std::string out, line, key;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '[') key = line;
        else if (key.rfind(std::string("[") + kSettingsKey, 0) == 0) out += key + " " + line + "\n";
    }
    return out;
}

void Run::TapBar(bool hold) {
    HWND bar = BarWindow();
    if (!bar) {
        Log("start the bar (none runs)");
        device_->Start(kBarPath);
        return;
    }
    RECT where = device_->Describe(bar)->rect;
    POINT p = PointIn(where);
    // Mostly on a button the bar shows, as a user aims.
    std::vector<DWORD> bars = Bars();
    ButtonSlot* slots = bars.empty() ? nullptr : BarGlobal<ButtonSlot>(bars[0], "buttonSlots");
    if (slots && Chance(80)) {
        std::vector<RECT> shown;
        for (int slot = SLOT_MENU; slot <= SLOT_CLOSE; ++slot)
            if (slots[slot].shown && !IsRectEmpty(&slots[slot].rect)) shown.push_back(slots[slot].rect);
        if (!shown.empty()) {
            p = PointIn(shown[static_cast<size_t>(Pick(static_cast<int>(shown.size())))]);
            p.x += where.left;
            p.y += where.top;
        }
    }
    if (hold) {
        int ms = Between(300, 2000);
        Log("hold the bar at " + std::to_string(p.x) + "," + std::to_string(p.y) + " for " + std::to_string(ms) + " ms");
        device_->Hold(p.x, p.y, static_cast<uint64_t>(ms));
    } else {
        Log("tap the bar at " + std::to_string(p.x) + "," + std::to_string(p.y));
        device_->Tap(p.x, p.y);
    }
}

// A tap on the open menu (a row, a close box or outside), or, with the menu
// closed, a press on the menu button that drags to a row of the menu it
// opens and lifts there: the drag and the lift are the next step, so the
// loop checks the invariants while the menu is open.
void Run::TapMenu() {
    HWND menu = MenuWindow();
    if (menu && device_->Describe(menu)->visible) {
        POINT p = PointIn(device_->Describe(menu)->rect);
        Log("tap the menu at " + std::to_string(p.x) + "," + std::to_string(p.y));
        device_->Tap(p.x, p.y);
        return;
    }
    std::vector<DWORD> bars = Bars();
    HWND bar = BarWindow();
    ButtonSlot* slots = bars.empty() ? nullptr : BarGlobal<ButtonSlot>(bars[0], "buttonSlots");
    if (!bar || !slots || !slots[SLOT_MENU].shown || IsRectEmpty(&slots[SLOT_MENU].rect)) return TapBar(false);
    RECT where = device_->Describe(bar)->rect;
    POINT down = PointIn(slots[SLOT_MENU].rect);
    down.x += where.left;
    down.y += where.top;
    Log("press the menu button at " + std::to_string(down.x) + "," + std::to_string(down.y));
    device_->PenDown(down.x, down.y);
    device_->RunFor(static_cast<uint64_t>(Between(50, 600)));
    // The drag and the lift are the next step, once the loop has looked at
    // the open menu.
    pressed_ = down;
    next_ = Next::LiftInMenu;
}

void Run::Continue() {
    switch (std::exchange(next_, Next::None)) {
        case Next::LiftInMenu: {
            HWND menu = MenuWindow();
            POINT up = pressed_;
            if (menu && device_->Describe(menu)->visible && Chance(80)) up = PointIn(device_->Describe(menu)->rect);
            Log("drag and lift at " + std::to_string(up.x) + "," + std::to_string(up.y));
            device_->PenMove(up.x, up.y);
            device_->PenUp(up.x, up.y, 50);
            break;
        }
        case Next::WorkSetup:
            device_->RunFor(static_cast<uint64_t>(Between(100, 800)));
            WorkSetupStep();
            break;
        case Next::None: break;
    }
}

void Run::TapAnywhere(bool hold) {
    POINT p{Pick(device_->ScreenWidth()), Pick(device_->ScreenHeight())};
    Log(std::string(hold ? "hold" : "tap") + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    if (hold)
        device_->Hold(p.x, p.y, static_cast<uint64_t>(Between(300, 2000)));
    else
        device_->Tap(p.x, p.y);
}

// A value of the settings, of its own type but with any content a user or
// another program might leave there, then the notice the settings tool sends.
void Run::WriteSetting() {
    reg::Registry& reg = device_->Registry();
    std::string key = kSettingsKey;
    std::string what;
    auto colour = [&] { return static_cast<uint32_t>(rng_() & (Chance(80) ? 0xFFFFFFu : 0xFFFFFFFFu)); };
    switch (Pick(8)) {
        case 0: {
            uint32_t v = 0x1000u | (Chance(50) ? 0x80u : 0u) | (Chance(30) ? 1u : 0u) | (Chance(5) ? colour() : 0u);
            reg.SetDword(key, "DisplayItems", v), what = "DisplayItems " + std::to_string(v);
            break;
        }
        case 1: {
            uint32_t v = static_cast<uint32_t>(Chance(90) ? Pick(3) : Pick(1000));
            reg.SetDword(key, "bgType", v), what = "bgType " + std::to_string(v);
            break;
        }
        case 2: reg.SetDword(key, "bgColor", colour()), what = "bgColor"; break;
        case 3: {
            std::vector<uint8_t> order{static_cast<uint8_t>(Pick(3)), static_cast<uint8_t>(Pick(3))};
            if (Chance(10)) order.push_back(1);
            reg.SetBinary(key, "Order", order), what = "Order of " + std::to_string(order.size()) + " bytes";
            break;
        }
        case 4: {
            uint32_t v = static_cast<uint32_t>(Pick(3));
            reg.SetDword(key, "TapHoldClose", v), what = "TapHoldClose " + std::to_string(v);
            break;
        }
        case 5: {
            static const char16_t* kFiles[] = {u"", u"\\My Documents\\none.bmp", u"\\Windows\\notes.exe",
                                               u"\\My Documents\\bar.bmp"};
            const char16_t* file = kFiles[Pick(4)];
            reg.SetString(key, "ImageFile", file), what = "ImageFile \"" + Narrow(file) + "\"";
            break;
        }
        case 6: {
            std::string icon = key + "\\Icon" + std::to_string(Pick(3));
            uint32_t v = static_cast<uint32_t>(Pick(2));
            reg.SetDword(icon, "Display", v), what = icon.substr(icon.rfind('\\') + 1) + " Display " + std::to_string(v);
            break;
        }
        case 7: {
            std::vector<uint8_t> custom(Chance(80) ? 64 : static_cast<size_t>(Pick(80)));
            for (auto& b : custom) b = static_cast<uint8_t>(rng_());
            reg.SetBinary(key, "bgCustom", custom), what = "bgCustom of " + std::to_string(custom.size()) + " bytes";
            break;
        }
    }
    HWND bar = device_->PowerLost() ? nullptr : BarWindow();
    Log("write " + what + (bar ? ", notify the bar" : ""));
    if (bar)
        device_->Call([bar] { SendMessageW(bar, RegisterWindowMessageW(u"nuvik_UpdateNotify"), 0, 0); });
}

void Run::Reboot() {
    Log("reboot, files kept");
    elapsed_ += device_->Now() - bootTime_;
    device_.reset();
    Boot(false);
}

void Run::FailSomething() {
    auto fault = static_cast<Fault>(Pick(kFaultCount));
    int count = Between(1, 3);
    Log(std::string("fail the next ") + std::to_string(count) + " " + FaultName(fault));
    device_->FailNext(fault, count);
}

void Run::StartSetup() {
    Log("start the settings tool");
    device_->Start(kSetupPath);
}

// An open common dialog answered as a user would: a colour or a picture
// chosen (now and then one that is not there), or the dialog cancelled.
void Run::AnswerDialog(const CommonDialogInfo& dialog) {
    if (dialog.kind == CommonDialogInfo::Kind::Color && Chance(60)) {
        auto colour = static_cast<COLORREF>(rng_() & 0xFFFFFF);
        Log("choose colour " + std::to_string(colour));
        device_->AnswerColorDialog(colour);
    } else if (dialog.kind == CommonDialogInfo::Kind::OpenFile && Chance(60)) {
        const char16_t* file = kPictures[Pick(static_cast<int>(std::size(kPictures)))];
        Log("choose file \"" + Narrow(file) + "\"");
        device_->AnswerFileDialog(file);
    } else {
        Log("cancel common dialog");
        device_->CancelCommonDialog();
    }
}

// A tap on one of the settings tool's controls, by its rectangle: a tab of
// the sheet, a button, a check or radio box, the drop-down list or a row of
// its dropped list, a row of the list box, an arrow of the up-down control,
// an edit field (typed into now and then), the ok button at the taskbar's
// right end, or the Escape key, which cancels the sheet. False when the
// tool shows nothing to work.

bool Run::TapSetupControl(const std::vector<WindowInfo>& windows, HWND sheet) {
    struct Target {
        std::string what;
        RECT rect;
        HWND hwnd;
    };
    std::vector<Target> targets;
    auto enabled = [&](const WindowInfo& w) {
        for (std::optional<WindowInfo> x = w; x; x = x->parent ? device_->Describe(x->parent) : std::nullopt)
            if (x->style & WS_DISABLED) return false;
        return true;
    };
    std::optional<WindowInfo> sheetInfo = sheet ? device_->Describe(sheet) : std::nullopt;
    if (device_->PowerLost()) return false;
    if (sheetInfo && sheetInfo->visible && enabled(*sheetInfo)) {
        // The tabs are drawn by the sheet along its bottom, each as wide as
        // its title in the system font and a margin.
        static const char16_t* kTabs[] = {u"Images", u"Buttons", u"Order", u"About"};
        const int dpi = config_.dpi;
        auto scaled = [dpi](int k) { return (dpi * k + 48) / 96; };
        int x = sheetInfo->rect.left + scaled(2);
        const int bottom = sheetInfo->rect.bottom;
        for (const char16_t* title : kTabs) {
            int width = device_->Eval([title] {
                HDC dc = GetDC(nullptr);
                HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
                SIZE size{};
                GetTextExtentPoint32W(dc, title, lstrlenW(title), &size);
                SelectObject(dc, old);
                ReleaseDC(nullptr, dc);
                return static_cast<int>(size.cx);
            }) + scaled(12);
            targets.push_back({"tab \"" + Narrow(title) + "\"", {x, bottom - scaled(22), x + width, bottom - scaled(2)}, sheet});
            x += width;
        }
    }
    for (const WindowInfo& w : windows) {
        if (w.program != u"TreloSetup.exe" || !w.visible || !enabled(w) || w.rect.right <= w.rect.left ||
            w.rect.bottom <= w.rect.top)
            continue;
        const std::string cls = ClassOf(w);
        if (cls == "BUTTON" && (w.style & 0xF) == BS_GROUPBOX) continue;  // a frame, not a control
        if (cls == "BUTTON" || cls == "COMBOBOX" || cls == "LISTBOX" || cls == "MSCTLS_UPDOWN32" || cls == "EDIT" ||
            cls == "COMBOLBOX")
            targets.push_back({cls + " \"" + Narrow(w.title) + "\"", w.rect, w.hwnd});
    }
    if (sheetInfo && sheetInfo->visible && device_->Foreground() == sheet) {
        targets.push_back({"the ok button", {}, nullptr});
        targets.push_back({"the Escape key", {}, nullptr});
    }
    if (targets.empty()) return false;
    // A user who dropped the list down mostly picks a row of it.
    auto dropped = std::find_if(targets.begin(), targets.end(),
                                [](const Target& x) { return x.what.rfind("COMBOLBOX", 0) == 0; });
    const Target& t = dropped != targets.end() && Chance(70)
                          ? *dropped
                          : targets[static_cast<size_t>(Pick(static_cast<int>(targets.size())))];
    // The ok button is the taskbar's right end, where the bar shows its ok
    // face (or the shell its own button when no bar runs).
    if (t.what == "the ok button") {
        RECT taskbar = device_->Describe(Taskbar())->rect;
        RECT ok{taskbar.right - (config_.dpi * 29 + 48) / 96, taskbar.top, taskbar.right, taskbar.bottom};
        std::vector<DWORD> bars = Bars();
        HWND bar = BarWindow();
        if (ButtonSlot* slots = bars.empty() || !bar ? nullptr : BarGlobal<ButtonSlot>(bars[0], "buttonSlots")) {
            int* face = BarGlobal<int>(bars[0], "okCloseSlot");
            int slot = face && (*face == SLOT_OK || *face == SLOT_CLOSE) ? *face : SLOT_OK;
            if (slots[slot].shown && !IsRectEmpty(&slots[slot].rect)) {
                RECT at = device_->Describe(bar)->rect;
                ok = slots[slot].rect;
                OffsetRect(&ok, at.left, at.top);
            }
        }
        POINT p = PointIn(ok);
        Log("tap the ok button at " + std::to_string(p.x) + "," + std::to_string(p.y));
        device_->Tap(p.x, p.y);
        return true;
    }
    if (t.what == "the Escape key") {
        Log("press Escape on the settings tool");
        device_->KeyDown(VK_ESCAPE);
        device_->KeyUp(VK_ESCAPE);
        return true;
    }
    RECT r = t.rect;
    POINT p = PointIn(r);
    std::string how;
    const std::optional<WindowInfo> target = device_->Describe(t.hwnd);
    const std::string cls = target ? ClassOf(*target) : "";
    if (cls == "LISTBOX" || cls == "COMBOLBOX") {
        // A row, by the list's own row height; now and then below the last.
        HWND list = t.hwnd;
        HWND combo = nullptr;
        if (cls == "COMBOLBOX")
            for (const WindowInfo& w : windows)
                if (w.program == u"TreloSetup.exe" && ClassOf(w) == "COMBOBOX" && w.visible) combo = w.hwnd;
        int rows = device_->Eval([&] {
            return static_cast<int>(combo ? SendMessageW(combo, CB_GETCOUNT, 0, 0) : SendMessageW(list, LB_GETCOUNT, 0, 0));
        });
        int height = device_->Eval([&] {
            return static_cast<int>(combo ? SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0)
                                          : SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        });
        if (rows > 0 && height > 0) {
            int row = Pick(rows + 1);
            p.y = r.top + (config_.dpi + 48) / 96 + height * row + height / 2;
            p.x = Between(r.left + 1, std::max<int>(r.left + 1, r.right - 12));
            how = " row " + std::to_string(row) + " of " + std::to_string(rows);
            if (p.y >= r.bottom) p.y = r.bottom - 1;
        }
    } else if (cls == "MSCTLS_UPDOWN32") {
        bool up = Chance(50);
        int quarter = (r.bottom - r.top) / 4;
        p = {(r.left + r.right) / 2, up ? r.top + quarter : r.bottom - 1 - quarter};
        how = up ? " (up)" : " (down)";
    } else if (cls == "BUTTON" || cls == "COMBOBOX" || cls == "EDIT") {
        // Away from the edges, as a user aims.
        RECT inner = r;
        InflateRect(&inner, -std::min<int>(2, (r.right - r.left - 1) / 2), -std::min<int>(2, (r.bottom - r.top - 1) / 2));
        p = PointIn(inner);
    }
    Log("tap " + t.what + how + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    device_->Tap(p.x, p.y);
    if (cls == "EDIT" && Chance(40)) {
        static const char16_t* kTyped[] = {u"0", u"255", u"128", u"999", u"\b\b\b", u"\b\b\b12", u"ABC", u"\b", u"7\n"};
        const char16_t* text = kTyped[Pick(static_cast<int>(std::size(kTyped)))];
        std::string shown;
        for (const char16_t* c = text; *c; ++c)
            shown += *c == u'\b' ? std::string("<back>") : *c == u'\n' ? std::string("<return>") : std::string(1, static_cast<char>(*c));
        device_->RunFor(100);
        Log("  type " + shown);
        device_->Type(text);
    }
    return true;
}

// Works the settings tool by the pen, a few steps in a row as a user goes
// through a page: mostly one of its controls, now and then a tap anywhere
// on it; an open colour or file dialog is answered. Each step after the
// first is a step of the run of its own.
void Run::WorkSetup() {
    setupSteps_ = Between(1, 4);
    setupStep_ = 0;
    WorkSetupStep();
}

void Run::WorkSetupStep() {
    const int step = setupStep_++;
    next_ = setupStep_ < setupSteps_ ? Next::WorkSetup : Next::None;
    if (device_->PowerLost()) {
        next_ = Next::None;
        return;
    }
    bool answered = false;
    for (const CommonDialogInfo& dialog : device_->CommonDialogs())
        if (!dialog.answered && !answered) {
            AnswerDialog(dialog);
            answered = true;
        }
    if (answered) return;
    std::vector<WindowInfo> windows = device_->Windows();
    std::vector<RECT> tops;
    HWND sheet = nullptr;
    for (const WindowInfo& w : windows)
        if (w.depth == 0 && w.visible && w.program == u"TreloSetup.exe") {
            tops.push_back(w.rect);
            if (!sheet && (w.exStyle & WS_EX_CAPTIONOKBTN)) sheet = w.hwnd;
        }
    if (tops.empty()) {
        // The tool is gone: the steps end; with none taken yet, it is started
        // or reached through the bar's menu.
        next_ = Next::None;
        if (step == 0) Chance(30) ? StartSetup() : TapMenu();
        return;
    }
    if (Chance(85) && TapSetupControl(windows, sheet)) return;
    POINT p = PointIn(tops[static_cast<size_t>(Pick(static_cast<int>(tops.size())))]);
    Log("tap the settings tool at " + std::to_string(p.x) + "," + std::to_string(p.y));
    device_->Tap(p.x, p.y);
}

// One action drawn by the run's mix.
void Run::Act() {
    int total = 0;
    for (int w : mix_) total += w;
    int roll = Pick(total);
    size_t index = 0;
    while (index + 1 < mix_.size() && roll >= mix_[index]) roll -= mix_[index++];
    switch (kActions[index].action) {
        case Action::StartProgram: StartProgram(); break;
        case Action::CloseProgram: CloseProgram(); break;
        case Action::TapBar: TapBar(false); break;
        case Action::HoldBar: TapBar(true); break;
        case Action::TapMenu: TapMenu(); break;
        case Action::TapAnywhere: TapAnywhere(false); break;
        case Action::HoldAnywhere: TapAnywhere(true); break;
        case Action::Rotate:
            Log("rotate");
            device_->Rotate();
            break;
        case Action::StartBarAgain:
            Log("start the bar again");
            device_->Start(kBarPath);
            break;
        case Action::WriteSetting: WriteSetting(); break;
        case Action::Battery: {
            int percent = Pick(101);
            bool ac = Chance(30);
            Log("battery " + std::to_string(percent) + "%" + (ac ? " on the AC line" : ""));
            device_->SetBattery(percent, ac);
            break;
        }
        case Action::Memory: {
            int percent = Pick(101);
            Log("memory " + std::to_string(percent) + "% free");
            device_->SetMemoryFree(percent);
            break;
        }
        case Action::Reboot: Reboot(); break;
        case Action::Fault: FailSomething(); break;
        case Action::Wait: {
            int ms = Between(500, 10000);
            Log("wait " + std::to_string(ms) + " ms");
            device_->RunFor(static_cast<uint64_t>(ms));
            break;
        }
        case Action::StartSetup: StartSetup(); break;
        case Action::WorkSetup: WorkSetup(); break;
        case Action::CutPower: CutPower(); break;
        case Action::Count: break;
    }
}

Mix UsualMix(bool soak) {
    Mix mix{};
    for (const ActionKind& kind : kActions)
        mix[static_cast<size_t>(kind.action)] = soak && !kind.inSoak ? 0 : kind.weight;
    return mix;
}

Mix SwarmMix(uint64_t seed) {
    // A stream of its own, apart from the actions' streams: leaving actions
    // out to shrink a run keeps its mix.
    std::mt19937_64 rng(seed * 0xD1B54A32D192ED03ull + 0x2545F4914F6CDD1Dull);
    Mix mix{};
    int total = 0;
    for (const ActionKind& kind : kActions) {
        // A third of the actions are left out; the others weigh from a third
        // to three times their usual share.
        int& weight = mix[static_cast<size_t>(kind.action)];
        if (rng() % 3 == 0) continue;
        weight = std::max(1, kind.weight * static_cast<int>(1 + rng() % 9) / 3);
        total += weight;
    }
    return total > 0 ? mix : UsualMix(false);
}

std::string DescribeMix(const Mix& mix) {
    std::string on, off;
    for (const ActionKind& kind : kActions) {
        int weight = mix[static_cast<size_t>(kind.action)];
        if (weight)
            on += std::string(on.empty() ? "" : ", ") + kind.name + " " + std::to_string(weight);
        else
            off += std::string(off.empty() ? "" : ", ") + kind.name;
    }
    return on + (off.empty() ? "" : "; left out: " + off);
}

}  // namespace simulate

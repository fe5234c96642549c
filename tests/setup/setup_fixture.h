// The settings tool on the device: start it, find its sheet and the controls
// of its pages, confirm or close it, and read what it saved.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "harness/trelo.h"
#include "registry/registry.h"

namespace sim::testing {

inline constexpr const char* kTreloKey = trelo::kSettingsKey;

class SetupTest : public DeviceTest {
protected:
    // A sheet still up is closed before the device goes, so that its program
    // ends as a user would end it and frees what it holds.
    void TearDown() override {
        if (device_) {
            for (int tries = 0; tries < 3 && Sheet(); ++tries) {
                Post(Sheet(), WM_COMMAND, IDCANCEL);
                device().RunUntilIdle();
            }
        }
        DeviceTest::TearDown();
    }

    // Starts the settings tool and runs until its sheet waits for the user.
    DWORD StartSetup() {
        DWORD pid = device().Start(kSetupPath);
        device().RunUntilIdle();
        return pid;
    }
    // Boots with the registry text given, installs the tool and starts it.
    DWORD BootWithSetup(const std::string& registry = "", int dpi = 96) {
        Boot({.dpi = dpi, .registryText = registry});
        InstallSetup();
        return setupPid_ = StartSetup();
    }

    // The top-level window titled "Trelo Setup" (of any program).
    HWND Sheet() const {
        for (const WindowInfo& w : device_->Windows())
            if (w.depth == 0 && w.title == u"Trelo Setup") return w.hwnd;
        return nullptr;
    }
    bool SheetOpen() const { return Sheet() != nullptr; }

    // The control of the sheet's pages with this id on the page now shown
    // (pages that were shown keep their windows, hidden).
    HWND Control(int id) {
        HWND found = nullptr;
        for (const WindowInfo& w : device().Windows()) {
            if (w.depth < 2 || w.pid != setupPid_) continue;
            if (device().Eval([&] { return GetDlgCtrlID(w.hwnd); }) != id) continue;
            if (!found || w.visible) found = w.visible ? w.hwnd : (found ? found : w.hwnd);
        }
        return found;
    }
    // The ok button in the title: the shell sends the sheet IDOK.
    void Confirm() {
        Post(Sheet(), WM_COMMAND, IDOK);
        device().RunUntilIdle();
    }
    // Shows page n (0 Images, 1 Buttons, 2 Order, 3 About) as its tab would.
    void ShowPage(int n) {
        Send(Sheet(), PSM_SETCURSEL, static_cast<WPARAM>(n), 0);
        device().RunUntilIdle();
    }

    std::optional<std::vector<uint8_t>> Value(const std::string& key, const char* name) {
        auto v = device().Registry().Get(key, name);
        if (!v) return std::nullopt;
        return v->data;
    }
    std::optional<DWORD> Number(const char* name, const std::string& key = kTreloKey) {
        auto data = Value(key, name);
        if (!data || data->size() != 4) return std::nullopt;
        return static_cast<DWORD>((*data)[0] | (*data)[1] << 8 | (*data)[2] << 16 | (*data)[3] << 24);
    }

    DWORD setupPid_ = 0;
};

}  // namespace sim::testing

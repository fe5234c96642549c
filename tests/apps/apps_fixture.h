// The sample programs' stories: a fresh device with the programs installed
// as on a user's device, and a few helpers to look into their windows.
#pragma once

#include <cstdlib>
#include <string>

#include "device_fixture.h"
#include "registry/registry.h"
#include "harness/sample_apps.h"

namespace sim::testing {

class AppsTest : public DeviceTest {
protected:
    void SetUp() override {
        Boot();
        InstallSampleApps(device(), TRELO_APPS_DIR);
    }

    // The first child of a window of this class (compared without case), or null.
    HWND Child(HWND parent, const std::u16string& className, const std::u16string* title = nullptr) {
        for (const WindowInfo& w : device().Windows())
            if (w.parent == parent && Lower(w.className) == Lower(className) && (!title || w.title == *title))
                return w.hwnd;
        return nullptr;
    }

    // A string value of the registry as text, "(none)" when there is none.
    std::string RegistryText(const char* key, const char* name) {
        auto value = device().Registry().Get(key, name);
        if (!value) return "(none)";
        std::u16string text;
        for (size_t i = 0; i + 1 < value->data.size(); i += 2)
            text += static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
        while (!text.empty() && text.back() == 0) text.pop_back();
        return Text(text);
    }

    // With TRELO_SCREENSHOTS set, a picture of the screen as a person sees
    // it now, into that folder (to look at the programs, not for the tests).
    void Look(const std::string& name) {
        if (const char* folder = std::getenv("TRELO_SCREENSHOTS")) device().Screenshot(std::string(folder) + "/" + name + ".png");
    }

private:
    static std::u16string Lower(std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        return s;
    }
};

}  // namespace sim::testing

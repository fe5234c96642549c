// The device fixture as the scenarios drive it, and the bar's saved settings
// they boot with.
#pragma once

#include <string>

#include "device_fixture.h"
#include "harness/trelo.h"
#include "kernel/device_state.h"

namespace sim::bench {

// The device fixture, driven from a scenario instead of a test.
struct Fixture : sim::testing::DeviceTest {
    void TestBody() override {}
    using DeviceTest::BarWindow;
    using DeviceTest::Boot;
    using DeviceTest::BootWithBar;
    using DeviceTest::device;
    using DeviceTest::InstallBar;
    using DeviceTest::Post;
    using DeviceTest::ProgramGlobal;
    using DeviceTest::ProgramSymbol;
    using DeviceTest::ScreenRect;
    using DeviceTest::Send;
    using DeviceTest::StartBar;
    Scheduler& scheduler() { return device().State().scheduler; }
};

// Saved settings with the three built-in buttons, the meter on or off.
inline std::string BarSettings(bool meter) {
    return trelo::SettingsText()
        .Dword("DisplayItems", trelo::kDisplaySaved | (meter ? trelo::kDisplayMeter : 0))
        .Buttons()
        .Text();
}

}  // namespace sim::bench

// The bar against the table of settings the harness and the tests build
// settings from (harness/trelo.h): its own key and "DisplayItems" bits are
// the table's, it reads the values the settings tool saves on a first run as
// the table gives them, and the value it writes itself is of the table's type.
#include <cstdlib>
#include <optional>
#include <vector>

#include "appearance/appearance.h"
#include "device_fixture.h"
#include "harness/trelo.h"
#include "registry/registry.h"

namespace sim::testing {
namespace {

// A DWORD setting's value as the table spells what the settings tool saves.
uint32_t SavedDword(const char* name) {
    const trelo::Setting* setting = trelo::FindSetting(trelo::kSettings, name);
    EXPECT_TRUE(setting && setting->type == REG_DWORD && setting->saved) << name;
    return setting && setting->saved ? static_cast<uint32_t>(std::strtoul(setting->saved + 6, nullptr, 16)) : 0;
}

TEST(BarSettingsTable, TheBarsKeyAndDisplayBitsAreTheTables) {
    EXPECT_EQ("HKEY_CURRENT_USER\\" + Narrow(SETTINGS_KEY), std::string(trelo::kSettingsKey));
    EXPECT_EQ(static_cast<uint32_t>(DISPLAY_SAVED), trelo::kDisplaySaved);
    EXPECT_EQ(static_cast<uint32_t>(DISPLAY_METER), trelo::kDisplayMeter);
    EXPECT_EQ(static_cast<uint32_t>(DISPLAY_BACKGROUND_IMAGE), trelo::kDisplayBackgroundImage);
    EXPECT_EQ(SLOT_CLOSE - SLOT_MENU + 1, trelo::kButtonCount);
}

class BarSettingsTableTest : public DeviceTest {};

TEST_F(BarSettingsTableTest, TheBarReadsWhatTheToolSavesOnAFirstRunAsTheTableGivesIt) {
    DWORD pid = BootWithBar({.registryText = trelo::SettingsText().Saved().Text()});
    const BarSettings& settings = ProgramGlobal<BarSettings>(pid, "barSettings");
    EXPECT_EQ(settings.displayItems, SavedDword("DisplayItems"));
    EXPECT_EQ(static_cast<uint32_t>(settings.tapHoldClose), SavedDword("TapHoldClose"));
    // "Order" is saved as hex:00,01: the menu button left, the ok/close position right.
    EXPECT_EQ(std::string(trelo::FindSetting(trelo::kSettings, "Order")->saved), "hex:00,01");
    EXPECT_EQ(settings.buttonOrder[0], 0);
    EXPECT_EQ(settings.buttonOrder[1], 1);
    // Every button shown with its built-in image.
    const ButtonSlot* slots = &ProgramGlobal<ButtonSlot>(pid, "buttonSlots");
    for (int slot = SLOT_MENU; slot <= SLOT_CLOSE; ++slot) EXPECT_TRUE(slots[slot].shown) << "slot " << slot;
}

TEST_F(BarSettingsTableTest, AMissingTapHoldCloseIsWrittenAsTheToolWouldSaveIt) {
    BootWithBar({.registryText = trelo::SavedOnce()});
    const trelo::Setting* setting = trelo::FindSetting(trelo::kSettings, "TapHoldClose");
    std::optional<reg::Value> value = device().Registry().Get(trelo::kSettingsKey, "TapHoldClose");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, setting->type);
    EXPECT_EQ(value->data, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(SavedDword("TapHoldClose"), 0u);
}

}  // namespace
}  // namespace sim::testing

// The settings tool against the table of settings the harness and the tests
// build settings from (harness/trelo.h): on a first run the tool saves every
// value of the table and no other, each of the table's type, and the values
// the table spells out exactly as it spells them.
#include "exported_values.h"
#include "harness/trelo.h"
#include "setup_fixture.h"

namespace sim::testing {
namespace {

class SettingsTableTest : public SetupTest {
protected:
    template <size_t N>
    void ExpectSavedAsTheTableSays(const std::string& key, const trelo::Setting (&table)[N]) {
        SCOPED_TRACE(key);
        const std::map<std::string, std::string> values = ExportedValues(device().Registry().Export(), key);
        for (const trelo::Setting& setting : table) {
            auto it = values.find(setting.name);
            if (it == values.end()) {
                ADD_FAILURE() << "the settings tool does not save \"" << setting.name << "\"";
                continue;
            }
            EXPECT_EQ(ExportedType(it->second), setting.type) << setting.name;
            if (setting.saved) {
                EXPECT_EQ(it->second, setting.saved) << setting.name;
            }
        }
        for (const auto& [name, data] : values)
            EXPECT_NE(trelo::FindSetting(table, name), nullptr) << "\"" << name << "\" is not in the table";
    }
};

TEST_F(SettingsTableTest, OnAFirstRunTheToolSavesTheTablesValuesOfTheTablesTypes) {
    BootWithSetup("REGEDIT4\n");
    ASSERT_TRUE(SheetOpen());
    Confirm();
    ExpectSavedAsTheTableSays(trelo::kSettingsKey, trelo::kSettings);
    for (int button = 0; button < trelo::kButtonCount; ++button)
        ExpectSavedAsTheTableSays(trelo::ButtonKey(button), trelo::kButtonSettings);
}

// What the tool saves, the table's builder writes again value for value: a
// tool started on it shows the same settings and saves the same text.
TEST_F(SettingsTableTest, TheTablesSavedSettingsLoadAndSaveUnchanged) {
    BootWithSetup("REGEDIT4\n");
    Confirm();
    const std::string first = device().Registry().Export();
    BootWithSetup(trelo::SettingsText().Saved().Text());
    Confirm();
    const std::map<std::string, std::string> before = ExportedValues(first, trelo::kSettingsKey);
    const std::map<std::string, std::string> after = ExportedValues(device().Registry().Export(), trelo::kSettingsKey);
    for (const trelo::Setting& setting : trelo::kSettings)
        if (setting.saved) {
            EXPECT_EQ(after.at(setting.name), before.at(setting.name)) << setting.name;
        }
}

}  // namespace
}  // namespace sim::testing

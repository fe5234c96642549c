// The settings tool's record: what loading makes of every stored value,
// what saving writes, and the history of background colours. The sheet's
// operations run as code of a device program against the device's registry.
#include <functional>
#include <sstream>

#include "SetupDlg.h"
#include "setup_fixture.h"

namespace sim::testing {
namespace {

// Has to stand above kHeader, Subkey and kLoadCases: namespace-scope objects of one file are
// initialised from top to bottom, and all three read it.
const std::string kKey = kTreloKey;
// Leaves the settings key open at its end, so lines appended to it become values of that key until
// another bracketed header follows.
const std::string kHeader = "REGEDIT4\n\n[" + kKey + "]\n";

// A record travels between steps as a plain SetupSettings copy, because Load, Save and Defaults
// each build a new CSetupDlg inside Eval. Nothing carries over in a sheet: a save sees only what
// the record holds and what the device's registry holds.
class SettingsModelTest : public SetupTest {
protected:
    // Boots with these settings and loads them into a fresh sheet's record.
    BOOL Load(const std::string& registry, SetupSettings* record) {
        // Each Load boots again, so faults must be armed and values stored after it, not before.
        Boot({.registryText = registry});
        return device().Eval([&] {
            CSetupDlg sheet;
            // The record is copied out before the result is returned, so the caller gets the
            // fields even when loading fails.
            BOOL ok = sheet.LoadSetupSettings();
            *record = sheet.m_settings;
            return ok;
        });
    }
    // Saves the record as a sheet would; the record takes the history the save kept.
    BOOL Save(SetupSettings* record) {
        // Does not boot: a Load or Boot must have come first. Repeated saves work on the same
        // device, so what one save stored is still there for the next.
        return device().Eval([&] {
            CSetupDlg sheet;
            sheet.m_settings = *record;
            // Saving may change bgCustom and bgIndex in the sheet. Copying the settings back lets
            // a second Save with the same record continue the history instead of starting it over.
            BOOL ok = sheet.SaveSetupSettings();
            *record = sheet.m_settings;
            return ok;
        });
    }
    // Gives the record as the constructor leaves it, with no load. Loading from an empty registry
    // gives other colours: the caption colour and a white history instead of zeros.
    SetupSettings Defaults() {
        return device().Eval([] {
            CSetupDlg sheet;
            return sheet.m_settings;
        });
    }
};

// Prints without padding, so 0x00804020 becomes "0x804020"; expected strings must leave out
// leading zeros.
std::string Hex(DWORD v) {
    std::ostringstream out;
    out << "0x" << std::hex << v;
    return out.str();
}
// Yields exactly one char per WCHAR, with '?' for anything from 128 up, so size() of the result
// counts the stored characters. The 260-character cases rely on that. The text must be terminated,
// as the loop stops only at a zero.
std::string Text(const WCHAR* text) {
    std::string out;
    for (; *text; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}
// Has the signature of LoadCase::field, so the table can name it directly where other rows need a
// lambda.
std::string Order(const SetupSettings& s) { return std::to_string(s.Order[0]) + "," + std::to_string(s.Order[1]); }
std::string Repeat(char c, size_t n) { return std::string(n, c); }
// REG_SZ bytes of a text, with or without its terminator, for a hex(1) line.
std::string Utf16Hex(const std::string& text, bool terminated) {
    // Each character becomes its byte followed by 00, low byte first. "ab" gives
    // hex(1):61,00,62,00 and, when terminated, a further ,00,00. This form can express what a
    // quoted string cannot: a value that lacks its terminator.
    std::string out = "hex(1):";
    for (size_t i = 0; i < text.size(); ++i) {
        char buf[8];
        // The longest piece, such as ",61,00", takes six characters and a terminator, which fits
        // buf. The cast keeps a char above 127 from being sign-extended into more than two hex
        // digits.
        std::snprintf(buf, sizeof buf, "%s%02x,00", i ? "," : "", static_cast<unsigned char>(text[i]));
        out += buf;
    }
    // An empty text has no byte before the terminator, so the separating comma must go.
    if (terminated) out += text.empty() ? "00,00" : ",00,00";
    return out;
}

// One row of the loading table. Fields of different types are compared as text, which lets
// numbers, colours and strings share the same test.
struct LoadCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::string stored;  // lines after the settings key's header (may open subkeys)
    std::function<std::string(const SetupSettings&)> field;
    std::string expected;
};

// Everything after this header belongs to the subkey, so a row that also sets values of the
// settings key itself must put them first.
std::string Subkey(int n) { return "\n[" + kKey + "\\Icon" + std::to_string(n) + "]\n"; }

// Rows come largely in pairs around a limit: index 15 is kept and 16 becomes 0; 260 characters
// load and 261 count as missing. For the meter only bit 0x80 of DisplayItems decides: 0x1080 has
// it, 0x1001 does not. An order must be exactly two bytes naming buttons 0 and 1 once each, or it
// falls back to 0,1.
const LoadCase kLoadCases[] = {
    {"DisplayItemsWithMeterBit", "\"DisplayItems\"=dword:00001080\n",
     [](auto& s) { return std::to_string(s.UseBatteryAndMemory); }, "1"},
    {"DisplayItemsWithoutMeterBit", "\"DisplayItems\"=dword:00001001\n",
     [](auto& s) { return std::to_string(s.UseBatteryAndMemory); }, "0"},
    {"DisplayItemsMissingKeepsTheMeter", "", [](auto& s) { return std::to_string(s.UseBatteryAndMemory); }, "1"},
    {"DisplayItemsOfTwoBytesIsMissing", "\"DisplayItems\"=hex:00,10\n",
     [](auto& s) { return std::to_string(s.UseBatteryAndMemory); }, "1"},
    {"BgTypeAsStored", "\"bgType\"=dword:00000007\n", [](auto& s) { return std::to_string(s.bgType); }, "7"},
    {"BgTypeMissing", "", [](auto& s) { return std::to_string(s.bgType); }, "0"},
    {"BgColorAsStored", "\"bgColor\"=dword:00804020\n", [](auto& s) { return Hex(s.bgColor); }, "0x804020"},
    {"BgIndexAsStored", "\"bgIndex\"=dword:0000000f\n", [](auto& s) { return std::to_string(s.bgIndex); }, "15"},
    {"BgIndexPastTheHistoryIsNone", "\"bgIndex\"=dword:00000010\n",
     [](auto& s) { return std::to_string(s.bgIndex); }, "0"},
    {"BgIndexNegativeIsNone", "\"bgIndex\"=dword:ffffffff\n", [](auto& s) { return std::to_string(s.bgIndex); },
     "0"},
    {"BgCustomOf64Bytes", "\"bgCustom\"=hex:" + [] {
         // Sixteen colours of four bytes make the full 64. The bytes 01,02,03,00 are
         // little-endian, so each entry reads 0x00030201, printed as 0x30201.
         std::string h;
         for (int i = 0; i < 16; ++i) h += (i ? "," : "") + std::string("01,02,03,00");
         return h;
     }() + "\n",
     [](auto& s) { return Hex(s.bgCustom[0]) + " " + Hex(s.bgCustom[15]); }, "0x30201 0x30201"},
    {"BgCustomOf60BytesIsAllWhite", "\"bgCustom\"=hex:" + [] {
         // One colour short, 60 bytes. Entry 0 is checked as well as entry 15 because a history of
         // the wrong size is dropped whole, not filled up from the entries that are there.
         std::string h;
         for (int i = 0; i < 15; ++i) h += (i ? "," : "") + std::string("01,02,03,00");
         return h;
     }() + "\n",
     [](auto& s) { return Hex(s.bgCustom[0]) + " " + Hex(s.bgCustom[15]); }, "0xffffff 0xffffff"},
    {"ImageFileAsStored", "\"ImageFile\"=\"\\\\My Documents\\\\sky.bmp\"\n",
     [](auto& s) { return Text(s.ImageFile); }, "\\My Documents\\sky.bmp"},
    {"ImageFileOf260Characters", "\"ImageFile\"=\"" + Repeat('a', 260) + "\"\n",
     [](auto& s) { return std::to_string(Text(s.ImageFile).size()); }, "260"},
    {"ImageFileOf261CharactersIsMissing", "\"ImageFile\"=\"" + Repeat('a', 261) + "\"\n",
     [](auto& s) { return Text(s.ImageFile); }, ""},
    {"ImageFileWithoutTerminatorEndsWhereItsCharactersDo", "\"ImageFile\"=" + Utf16Hex("sky.bmp", false) + "\n",
     [](auto& s) { return Text(s.ImageFile); }, "sky.bmp"},
    {"ImageFileOf260CharactersWithoutTerminator", "\"ImageFile\"=" + Utf16Hex(Repeat('b', 260), false) + "\n",
     [](auto& s) { return std::to_string(Text(s.ImageFile).size()); }, "260"},
    {"ImageFileOf261CharactersWithoutTerminatorIsMissing",
     "\"ImageFile\"=" + Utf16Hex(Repeat('b', 261), false) + "\n", [](auto& s) { return Text(s.ImageFile); }, ""},
    {"ImageFileOfAnOddByteCount", "\"ImageFile\"=hex(1):61,00,62,00,63\n",
     [](auto& s) { return Text(s.ImageFile); }, "ab"},
    {"TapHoldCloseAsStored", "\"TapHoldClose\"=dword:00000002\n",
     [](auto& s) { return std::to_string(s.TapHoldClose); }, "2"},
    {"FileWithoutDisplayStaysDisplayedAndEmpty", Subkey(1) + "\"File\"=\"ok.bmp\"\n",
     [](auto& s) { return std::to_string(s.Icon[1].Display) + " '" + Text(s.Icon[1].File) + "'"; }, "1 ''"},
    {"DisplayFiveIsOne", Subkey(2) + "\"Display\"=dword:00000005\n\"File\"=\"x.bmp\"\n",
     [](auto& s) { return std::to_string(s.Icon[2].Display) + " '" + Text(s.Icon[2].File) + "'"; }, "1 'x.bmp'"},
    {"DisplayZeroStaysZero", Subkey(0) + "\"Display\"=dword:00000000\n",
     [](auto& s) { return std::to_string(s.Icon[0].Display); }, "0"},
    {"FileWithoutTerminator", Subkey(0) + "\"Display\"=dword:1\n\"File\"=" + Utf16Hex("m.bmp", false) + "\n",
     [](auto& s) { return Text(s.Icon[0].File); }, "m.bmp"},
    {"OrderSwapped", "\"Order\"=hex:01,00\n", Order, "1,0"},
    {"OrderTwiceTheMenu", "\"Order\"=hex:00,00\n", Order, "0,1"},
    {"OrderTwiceOkClose", "\"Order\"=hex:01,01\n", Order, "0,1"},
    {"OrderUnknownButton", "\"Order\"=hex:02,00\n", Order, "0,1"},
    {"OrderOfThreeBytes", "\"Order\"=hex:01,00,00\n", Order, "0,1"},
    {"OrderAsDword", "\"Order\"=dword:00000001\n", Order, "0,1"},
};

class LoadRules : public SettingsModelTest, public ::testing::WithParamInterface<LoadCase> {};

// The stored lines follow kHeader, so the settings key exists in every row, even where the row
// stores nothing.
TEST_P(LoadRules, StoredValueGivesField) {
    const LoadCase& c = GetParam();
    SetupSettings record{};
    ASSERT_TRUE(Load(kHeader + c.stored, &record));
    EXPECT_EQ(c.field(record), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, LoadRules, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsModelTest, WithoutAnyKeyLoadingCreatesTheKeysAndKeepsTheDefaults) {
    SetupSettings record{};
    ASSERT_TRUE(Load("", &record));
    // The empty suffix stands for the settings key itself.
    for (const char* sub : {"", "\\Icon0", "\\Icon1", "\\Icon2"})
        EXPECT_TRUE(device().Registry().KeyExists(kKey + sub)) << sub;
    EXPECT_EQ(Text(record.ImageFile), "");
    for (const IconSetting& icon : record.Icon) {
        EXPECT_EQ(icon.Display, TRUE);
        EXPECT_EQ(Text(icon.File), "");
    }
    EXPECT_EQ(Order(record), "0,1");
    EXPECT_EQ(record.bgType, 0);
    // The colour is asked of the device, inside Eval, since the expected value is the device's own
    // system colour.
    EXPECT_EQ(record.bgColor, device().Eval([] { return GetSysColor(COLOR_ACTIVECAPTION); }));
    EXPECT_EQ(record.UseBatteryAndMemory, TRUE);
    EXPECT_EQ(record.TapHoldClose, 0);
    for (COLORREF c : record.bgCustom) EXPECT_EQ(c, 0x00FFFFFFu);
    EXPECT_EQ(record.bgIndex, 0);
}

TEST_F(SettingsModelTest, TheSheetStartsFromTheDefaults) {
    Boot();
    SetupSettings s = Defaults();
    EXPECT_EQ(Order(s), "0,1");
    EXPECT_EQ(s.UseBatteryAndMemory, TRUE);
    // Zero here, before any load; the caption colour and the white history come from
    // LoadSetupSettings.
    EXPECT_EQ(s.bgColor, 0u);
    EXPECT_EQ(s.bgCustom[7], 0u);
    for (const IconSetting& icon : s.Icon) EXPECT_EQ(icon.Display, TRUE);
}

TEST_F(SettingsModelTest, ASettingsKeyThatCannotBeOpenedFailsTheLoad) {
    Boot({.registryText = kHeader});
    // Armed after the boot, and the sheet is loaded by hand below, because the Load helper would
    // boot again. The key exists, so the failure comes from the open and not from a missing key.
    device().FailNext(Fault::RegistryOpen, 1);
    BOOL whole = device().Eval([] {
        CSetupDlg sheet;
        return sheet.LoadSetupSettings();
    });
    EXPECT_FALSE(whole);
}

// --- saving ----------------------------------------------------------------------------

TEST_F(SettingsModelTest, SavingWritesEveryValueWithItsTypeAndSize) {
    SetupSettings s{};
    // Starts from values that loading normalises or keeps: Display 5 must come back out as 1,
    // while TapHoldClose 2 and the swapped order must be written unchanged.
    ASSERT_TRUE(Load(kHeader + "\"TapHoldClose\"=dword:2\n\"Order\"=hex:01,00\n" + Subkey(0) +
                         "\"Display\"=dword:5\n\"File\"=\"m.bmp\"\n" + Subkey(2) + "\"Display\"=dword:0\n",
                     &s));
    s.bgType = 1;
    s.bgColor = 0x00804020;
    ASSERT_TRUE(Save(&s));

    // An ASSERT inside a lambda returns from the lambda only, so a missing value is reported and
    // the remaining ones are still checked.
    auto expect = [&](const std::string& key, const char* name, DWORD type, std::vector<uint8_t> data) {
        auto v = device().Registry().Get(key, name);
        ASSERT_TRUE(v) << key << " " << name;
        EXPECT_EQ(v->type, type) << name;
        EXPECT_EQ(v->data, data) << name;
    };
    expect(kKey, "bgType", REG_DWORD, {1, 0, 0, 0});
    expect(kKey, "bgColor", REG_DWORD, {0x20, 0x40, 0x80, 0});
    // The loaded index was 0; the new colour took slot 0 and moved the index on to 1.
    expect(kKey, "bgIndex", REG_DWORD, {1, 0, 0, 0});
    std::vector<uint8_t> history;
    for (int i = 0; i < 16; ++i) {
        std::vector<uint8_t> colour = i == 0 ? std::vector<uint8_t>{0x20, 0x40, 0x80, 0}
                                             : std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0};
        history.insert(history.end(), colour.begin(), colour.end());
    }
    expect(kKey, "bgCustom", REG_BINARY, history);
    // 0x1080 in little-endian order: no image is set, and the meter is on because DisplayItems was
    // absent when loading.
    expect(kKey, "DisplayItems", REG_DWORD, {0x80, 0x10, 0, 0});
    expect(kKey, "TapHoldClose", REG_DWORD, {2, 0, 0, 0});
    // An empty text is still written, as its two-byte terminator alone.
    expect(kKey, "ImageFile", REG_SZ, {0, 0});
    expect(kKey + "\\Icon0", "Display", REG_DWORD, {1, 0, 0, 0});
    expect(kKey + "\\Icon0", "File", REG_SZ, {'m', 0, '.', 0, 'b', 0, 'm', 0, 'p', 0, 0, 0});
    expect(kKey + "\\Icon1", "Display", REG_DWORD, {1, 0, 0, 0});
    expect(kKey + "\\Icon1", "File", REG_SZ, {0, 0});
    expect(kKey + "\\Icon2", "Display", REG_DWORD, {0, 0, 0, 0});
    expect(kKey, "Order", REG_BINARY, {1, 0});
}

TEST_F(SettingsModelTest, DisplayItemsIsOneOfFourValues) {
    Boot();
    struct Case {
        bool image, meter;
        DWORD expected;
    };
    // 0x1000 is present in all four; an image adds 0x1 and the meter adds 0x80, so both give
    // 0x1081.
    for (Case c : {Case{false, false, 0x1000}, Case{true, false, 0x1001}, Case{false, true, 0x1080},
                   Case{true, true, 0x1081}}) {
        SetupSettings s = Defaults();
        // The count given to lstrcpynW includes the terminator, hence the + 1.
        if (c.image) lstrcpynW(s.ImageFile, TEXT("\\sky.bmp"), SETTINGS_TEXT_CHARS + 1);
        s.UseBatteryAndMemory = c.meter ? 1 : 0;
        ASSERT_TRUE(Save(&s));
        EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(c.expected)) << c.image << c.meter;
    }
    // Any non-zero meter choice still only sets bit 0x80.
    SetupSettings s = Defaults();
    // A value with many bits set would show up in DisplayItems if the field were merged in as it
    // stands.
    s.UseBatteryAndMemory = 0x7FFFFFFF;
    ASSERT_TRUE(Save(&s));
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1080));
}

TEST_F(SettingsModelTest, SeventeenDistinctColoursWrapTheHistory) {
    SetupSettings s{};
    ASSERT_TRUE(Load(kHeader, &s));
    // Colour n goes to slot n - 1, so 16 saves fill slots 0 to 15 and the 17th, 0x111111, replaces
    // the first in slot 0. None of the colours is white, which the loaded history already holds
    // and which would not be added.
    for (DWORD n = 1; n <= 17; ++n) {
        s.bgColor = n * 0x010101;
        ASSERT_TRUE(Save(&s));
    }
    for (int i = 1; i < 16; ++i) EXPECT_EQ(s.bgCustom[i], static_cast<COLORREF>((i + 1) * 0x010101)) << i;
    EXPECT_EQ(s.bgCustom[0], 17u * 0x010101);
    EXPECT_EQ(s.bgIndex, 1);
    EXPECT_EQ(Number("bgIndex"), std::optional<DWORD>(1));
    auto stored = Value(kKey, "bgCustom");
    ASSERT_TRUE(stored);
    // The lowest byte of slot 0 in the registry, showing that the wrapped history was stored and
    // not just kept in the record.
    EXPECT_EQ((*stored)[0], 17);
}

TEST_F(SettingsModelTest, ARepeatedColourChangesNeitherHistoryNorIndex) {
    SetupSettings s{};
    ASSERT_TRUE(Load(kHeader, &s));
    s.bgColor = 0x00123456;
    ASSERT_TRUE(Save(&s));
    // The state after the first save is the reference; the second save of the same colour must
    // leave both history and index equal to it.
    SetupSettings once = s;
    ASSERT_TRUE(Save(&s));
    EXPECT_EQ(std::vector<COLORREF>(s.bgCustom, s.bgCustom + 16), std::vector<COLORREF>(once.bgCustom, once.bgCustom + 16));
    EXPECT_EQ(s.bgIndex, once.bgIndex);
    // A colour already in the history from the start (white) is not added again.
    s.bgColor = 0x00FFFFFF;
    ASSERT_TRUE(Save(&s));
    EXPECT_EQ(s.bgIndex, once.bgIndex);
}

TEST_F(SettingsModelTest, AnIndexOutsideTheHistoryNeverIndexesIt) {
    Boot();
    // These indexes are put straight into the record, since loading would already have turned them
    // into 0. Saving must do the same on its own: the colour lands in slot 0 and the index becomes
    // 1.
    for (int index : {16, -1, 1000000}) {
        SetupSettings s = Defaults();
        for (COLORREF& c : s.bgCustom) c = 0x00FFFFFF;
        s.bgIndex = index;
        s.bgColor = 0x00000102;
        ASSERT_TRUE(Save(&s));
        EXPECT_EQ(s.bgCustom[0], 0x00000102u) << index;
        EXPECT_EQ(s.bgIndex, 1) << index;
    }
}

TEST_F(SettingsModelTest, AFailedWriteStopsTheSaveAndFailsIt) {
    SetupSettings s{};
    ASSERT_TRUE(Load(kHeader, &s));
    // Armed after Load, which boots the device, so that the fault meets the save's first registry
    // write.
    device().FailNext(Fault::RegistryWrite, 1);
    EXPECT_FALSE(Save(&s));
    // Nothing after the first value was written.
    EXPECT_FALSE(Value(kKey, "Order"));
    // kHeader stores no values, so finding one here could only mean that the save went on after
    // the failure.
    EXPECT_FALSE(Value(kKey, "DisplayItems"));
}

}  // namespace
}  // namespace sim::testing

// Trelo as a device has it installed, for the harness, the tests and the
// benchmark: where the bar and the settings tool live, the registry key of
// their settings, each setting with its type and the value the settings tool
// saves on a first run, and one builder of settings text.
//
// The bar and the settings tool keep definitions of their own (they share no
// code); the settings tests check that both agree with this table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "winapi.h"

namespace trelo {

// --- the install layout ------------------------------------------------------------

// Both programs in one folder: the bar finds its settings tool beside itself.
inline constexpr char16_t kBarPath[] = u"\\Program Files\\Trelo\\Trelo.exe";
inline constexpr char16_t kSetupPath[] = u"\\Program Files\\Trelo\\TreloSetup.exe";
// The programs' module names, as the device lists their processes.
inline constexpr char16_t kBarModule[] = u"Trelo.exe";
inline constexpr char16_t kSetupModule[] = u"TreloSetup.exe";

// --- the settings ------------------------------------------------------------------

// The settings' key, and below it a key per button of the bar.
inline constexpr char kSettingsKey[] = "HKEY_CURRENT_USER\\Software\\Trelo";
inline constexpr int kButtonCount = 3;  // Icon0 the menu button, Icon1 the ok image, Icon2 the close image
inline std::string ButtonKey(int button) { return std::string(kSettingsKey) + "\\Icon" + std::to_string(button); }

// "DisplayItems" bits.
inline constexpr uint32_t kDisplayBackgroundImage = 0x0001;
inline constexpr uint32_t kDisplayMeter = 0x0080;
inline constexpr uint32_t kDisplaySaved = 0x1000;

// A setting: its value's name and type, and what the settings tool saves for
// it on a first run, as REGEDIT4 writes the data; null where that depends on
// the device (its system colours).
struct Setting {
    const char* name;
    DWORD type;
    const char* saved;
};

// The values of the settings' key.
inline constexpr Setting kSettings[] = {
    {"DisplayItems", REG_DWORD, "dword:00001080"},
    {"bgType", REG_DWORD, "dword:00000000"},
    {"bgColor", REG_DWORD, nullptr},  // the system's colour of an active caption
    {"bgIndex", REG_DWORD, nullptr},  // where the next new colour goes in bgCustom
    {"bgCustom", REG_BINARY, nullptr},  // the colour chooser's 16 custom colours
    {"ImageFile", REG_SZ, "\"\""},
    {"TapHoldClose", REG_DWORD, "dword:00000000"},
    {"Order", REG_BINARY, "hex:00,01"},
};

// The values of each button's key.
inline constexpr Setting kButtonSettings[] = {
    {"Display", REG_DWORD, "dword:00000001"},
    {"File", REG_SZ, "\"\""},
};

// The setting of that name in a table, or null.
template <size_t N>
const Setting* FindSetting(const Setting (&table)[N], const std::string& name) {
    for (const Setting& s : table)
        if (name == s.name) return &s;
    return nullptr;
}

// REGEDIT4 text of Trelo's settings, value by value, in the order given:
//
//   SettingsText().Dword("DisplayItems", 0x1080).Buttons().Text()
//
// Nothing is written that was not asked for, so a test states exactly what
// the registry holds.
class SettingsText {
public:
    // A value of the settings' key, as its type writes it.
    SettingsText& Dword(const std::string& name, uint32_t value) {
        char data[24];
        std::snprintf(data, sizeof data, "dword:%08x", value);
        return Data(name, data);
    }
    SettingsText& String(const std::string& name, const std::string& utf8) {
        std::string quoted = "\"";
        for (char c : utf8) {
            if (c == '\\' || c == '"') quoted += '\\';
            quoted += c;
        }
        return Data(name, quoted + "\"");
    }
    SettingsText& Binary(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string data = "hex:";
        for (size_t i = 0; i < bytes.size(); ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%s%02x", i ? "," : "", bytes[i]);
            data += byte;
        }
        return Data(name, data);
    }
    // A value with its data as REGEDIT4 writes it after the "=" (a value of
    // another type than the setting's, say).
    SettingsText& Data(const std::string& name, const std::string& data) {
        values_.emplace_back(name, data);
        return *this;
    }
    // A button's key: shown or not, and its bitmap file (empty: the built-in image).
    SettingsText& Button(int button, bool display = true, const std::string& file = "") {
        buttons_.push_back({button, display, file});
        return *this;
    }
    // Every button shown with its built-in image, as the settings tool saves them.
    SettingsText& Buttons() {
        for (int i = 0; i < kButtonCount; ++i) Button(i);
        return *this;
    }
    // The values the settings tool saves on a first run that do not depend
    // on the device, and its buttons.
    SettingsText& Saved() {
        for (const Setting& s : kSettings)
            if (s.saved) Data(s.name, s.saved);
        return Buttons();
    }

    std::string Text() const {
        std::string text = std::string("REGEDIT4\n\n[") + kSettingsKey + "]\n";
        for (const auto& [name, data] : values_) text += "\"" + name + "\"=" + data + "\n";
        for (const ButtonValues& b : buttons_) {
            text += "\n[" + ButtonKey(b.button) + "]\n\"Display\"=dword:" + (b.display ? "00000001" : "00000000") +
                    "\n\"File\"=" + SettingsText().String("", b.file).values_.back().second + "\n";
        }
        return text;
    }

private:
    struct ButtonValues {
        int button;
        bool display;
        std::string file;
    };
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<ButtonValues> buttons_;
};

// Settings as saved once with nothing more than the mark of having been
// saved: the bar skips its first run and shows its built-in buttons.
inline std::string SavedOnce() { return SettingsText().Dword("DisplayItems", kDisplaySaved).Text(); }

}  // namespace trelo

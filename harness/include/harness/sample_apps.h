// Installs the sample programs on a simulated device, where a user's device
// has them, each with its shortcut in the Start menu: for the device runner
// and the tests (host code, no program's).
#pragma once

#include <string>

#include "sim/device.h"

namespace sim {

struct SampleApp {
    const char16_t* devicePath;
    const char* module;  // file in the folder the sample programs are built into
    const char16_t* menuName;  // its shortcut in the Start menu's Programs folder
};

inline constexpr SampleApp kSampleApps[] = {
    {u"\\Windows\\notes.exe", "Notes.so", u"Notes"},
    {u"\\Windows\\wmplayer.exe", "MediaPlayer.so", u"Media Player"},
    {u"\\Windows\\calc.exe", "Calculator.so", u"Calculator"},
    {u"\\Windows\\poutlook.exe", "Organiser.so", u"Organiser"},
    {u"\\Windows\\reader.exe", "Reader.so", u"Reader"},
};

inline constexpr const char16_t* kStartMenuPrograms = u"\\Windows\\Start Menu\\Programs";

// A shortcut file as the shell writes one: the target's length, "#", the quoted target.
inline void WriteShortcut(Device& device, const std::u16string& shortcutPath, const std::u16string& target) {
    std::string quoted = "\"" + Narrow(target) + "\"";
    device.WriteFile(shortcutPath, std::to_string(quoted.size()) + "#" + quoted);
}

// Puts a program in the Start menu, as its installer would.
inline void AddToStartMenu(Device& device, const std::u16string& name, const std::u16string& target) {
    WriteShortcut(device, std::u16string(kStartMenuPrograms) + u"\\" + name + u".lnk", target);
}

// The organiser's tasks as the shell starts them: shortcuts beside the
// program, each naming its own icon after the "?".
inline constexpr const char* kContactsShortcut = "53#\"\\Windows\\poutlook.exe\" -c?\\Windows\\poutlook.exe,-102";
inline constexpr const char* kCalendarShortcut = "53#\"\\Windows\\poutlook.exe\" -d?\\Windows\\poutlook.exe,-103";

inline void InstallSampleApps(Device& device, const std::string& moduleDir) {
    for (const SampleApp& app : kSampleApps) {
        device.Install(app.devicePath, ProgramImage::Module(moduleDir + "/" + app.module));
        AddToStartMenu(device, app.menuName, app.devicePath);
    }
    device.WriteFile(u"\\Windows\\addrbook.lnk", kContactsShortcut);
    device.WriteFile(u"\\Windows\\calendar.lnk", kCalendarShortcut);
}

}  // namespace sim

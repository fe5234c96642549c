// Installs the sample programs on a simulated device, where a user's device
// has them, each with its shortcut in the Start menu: for the device runner
// and the tests (host code, no program's).
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "sim/device.h"

namespace sim {

struct SampleApp {
    const char16_t* devicePath;
    const char* module;  // file in the folder the sample programs are built into
    const char16_t* menuName;  // its shortcut in the Start menu's Programs folder (the
                               // title of its window), or null for the organiser's two
};

inline constexpr SampleApp kSampleApps[] = {
    {u"\\Windows\\notes.exe", "Notes.so", u"Notes"},
    {u"\\Windows\\wmplayer.exe", "MediaPlayer.so", u"Windows Media"},
    {u"\\Windows\\calc.exe", "Calculator.so", u"Calculator"},
    {u"\\Windows\\poutlook.exe", "Organiser.so", nullptr},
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

// The reader's book, a text of our own that comes with the device (built
// beside the programs), and where a user finds it.
inline constexpr const char* kBookFile = "harbour.txt";
inline constexpr const char16_t* kBookPath = u"\\My Documents\\Gull Point.txt";

inline void InstallSampleApps(Device& device, const std::string& moduleDir) {
    for (const SampleApp& app : kSampleApps) {
        device.Install(app.devicePath, ProgramImage::Module(moduleDir + "/" + app.module));
        if (app.menuName) AddToStartMenu(device, app.menuName, app.devicePath);
    }
    device.WriteFile(u"\\Windows\\addrbook.lnk", kContactsShortcut);
    device.WriteFile(u"\\Windows\\calendar.lnk", kCalendarShortcut);
    // The organiser's tasks are in the Start menu under their own names.
    device.WriteFile(std::u16string(kStartMenuPrograms) + u"\\Contacts.lnk", kContactsShortcut);
    device.WriteFile(std::u16string(kStartMenuPrograms) + u"\\Calendar.lnk", kCalendarShortcut);
    std::ifstream book(moduleDir + "/" + kBookFile, std::ios::binary);
    if (book) device.WriteFile(kBookPath, std::string(std::istreambuf_iterator<char>(book), {}));
}

}  // namespace sim

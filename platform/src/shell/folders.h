// The shell's special folders and shortcut files.
#pragma once

#include <string>

#include "shell/shortcut.h"

namespace sim {

// Programs with a shortcut here start when the device boots.
constexpr const char16_t* kStartupFolder = u"\\Windows\\StartUp";

// The device path of a CSIDL_* folder; null for one the device lacks.
const char16_t* SpecialFolderPath(int csidl);
// Makes the special folders exist, as a device's storage has them.
void CreateSpecialFolders();

// Reads the text form "N#command line", where the command line may quote
// its target; false when the bytes are no shortcut at all.
bool ParseShortcut(const std::string& bytes, Shortcut* out);

// Starts the target of every shortcut in the start-up folder, in name order.
void StartStartupShortcuts();

}  // namespace sim

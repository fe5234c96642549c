// The text form of a shortcut file, "N#command line". Kept apart from the
// shell so the reader can be exercised on its own (tests, fuzzing).
#pragma once

#include <functional>
#include <string>

namespace sim {

// What a shortcut file names: the target program and its arguments.
struct Shortcut {
    std::u16string target;
    std::u16string arguments;
};

// Reads the text form "N#command line", where the command line may quote
// its target; false when the bytes are no shortcut at all. namesFile says
// whether a whole unquoted command line is the path of an existing file.
bool ParseShortcutText(const std::string& bytes, const std::function<bool(const std::u16string&)>& namesFile,
                       Shortcut* out);

}  // namespace sim

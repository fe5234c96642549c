// The text of a registry file, in the two forms regedit writes: REGEDIT4
// (the device's own, UTF-8 here) and "Windows Registry Editor Version 5.00",
// which regedit saves as UTF-16LE with a byte-order mark (and which people
// convert to UTF-8 with or without one).
#pragma once

#include <string>
#include <string_view>

namespace sim::reg {

constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";

// The file's bytes as UTF-8 text: a UTF-16LE file (known by its byte-order
// mark) is converted, a UTF-8 byte-order mark is dropped. False with a
// reason when UTF-16 text is cut in half or holds a lone surrogate.
bool RegistryFileText(std::string_view bytes, std::string* text, std::string* error);

// Whether a first line (without its line break) is one of the two headers.
bool IsRegistryHeader(std::string_view line);

}  // namespace sim::reg

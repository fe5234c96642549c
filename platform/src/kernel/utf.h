// Conversions between the device's UTF-16 text and the host's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// Strict: false for anything that is not well-formed UTF-8.
bool Utf8ToUtf16(std::string_view in, std::u16string* out);
std::string Utf16ToUtf8(std::u16string_view in);

}  // namespace sim

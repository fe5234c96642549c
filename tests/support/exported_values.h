// A registry's REGEDIT4 export read back value by value: what each value of
// a key holds, as the export writes it after the "=".
#pragma once

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "winapi.h"

namespace sim::testing {

// The values of `key` in an export, by name (the default value is "@").
inline std::map<std::string, std::string> ExportedValues(const std::string& text, const std::string& key) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    bool inKey = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[') {
            inKey = line == "[" + key + "]";
            continue;
        }
        if (!inKey || line.empty()) continue;
        if (line.front() == '@') {
            values["@"] = line.substr(2);
        } else if (line.front() == '"') {
            size_t end = line.find("\"=");
            if (end != std::string::npos) values[line.substr(1, end - 1)] = line.substr(end + 2);
        }
    }
    return values;
}

// The type of a value by how the export writes its data.
inline DWORD ExportedType(const std::string& data) {
    if (data.rfind("dword:", 0) == 0) return REG_DWORD;
    if (data.rfind("hex:", 0) == 0) return REG_BINARY;
    if (data.rfind("hex(", 0) == 0) return static_cast<DWORD>(std::strtoul(data.c_str() + 4, nullptr, 16));
    return REG_SZ;
}

}  // namespace sim::testing

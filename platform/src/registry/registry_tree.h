// What the registry's key tree and its REGEDIT4 file share: the tree's
// nodes, the roots' names and the rules for names and text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "registry/registry.h"

namespace sim::reg {

struct Registry::Node {
    std::u16string name;
    size_t depth = 0;  // levels below the root
    std::vector<NodePtr> children;  // in the order they were made
    // The children by their names folded to lower case, so that finding one
    // among many siblings (a file of tens of thousands of keys) takes no scan.
    std::unordered_map<std::u16string, NodePtr> byName;
    std::vector<std::pair<std::u16string, Value>> values;
    bool deleted = false;  // removed from the tree while a handle still referred to it
};

inline constexpr const char* kRootNames[2] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// UTF-16 without unpaired surrogates; when `names` is set, also no control
// characters (a name has to fit on one line of the file).
bool WellFormed(std::u16string_view s, bool names);
bool ValidValueName(std::u16string_view s);
// UTF-16LE bytes with their terminator, as REG_SZ data holds text.
std::vector<uint8_t> StringBytes(std::u16string_view text);

}  // namespace sim::reg

// libFuzzer target for the shortcut reader ("N#command line" files in the
// start-up folder). Traps when a shortcut it accepts has no target or keeps
// blanks around its arguments.
#include "shell/shortcut.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Either answer of the file check must give a sound shortcut.
    for (bool isFile : {false, true}) {
        sim::Shortcut s;
        if (!sim::ParseShortcutText(bytes, [isFile](const std::u16string&) { return isFile; }, &s)) continue;
        Check(!s.target.empty());
        Check(s.arguments.empty() || (!Blank(s.arguments.front()) && !Blank(s.arguments.back())));
    }
    return 0;
}

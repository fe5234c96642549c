// libFuzzer target for the REGEDIT4 reader: a user can edit the device's
// registry file by hand. Besides the sanitizers' checks, it traps when the
// reader breaks its own promises: a refused import must change nothing, and
// whatever was accepted exports to text that imports again to the same text.
#include "registry/registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::reg::Registry reg;
    reg.SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "Kept", 7);
    const std::string before = reg.Export();
    std::string error;
    if (!reg.Import(text, &error)) {
        Check(!error.empty());
        Check(reg.Export() == before);  // all or nothing
        return 0;
    }
    const std::string once = reg.Export();
    sim::reg::Registry again;
    Check(again.Import(once, &error));
    Check(again.Export() == once);
    return 0;
}

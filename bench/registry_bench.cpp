// What reading a registry file costs as it grows: a program that keeps a key
// per item leaves tens of thousands of sibling keys, and the device reads
// the whole file at every boot.
#include <ctime>
#include <string>

#include "instructions.h"
#include "registry/registry.h"

namespace sim::bench {
namespace {

std::string SiblingKeys(int count) {
    std::string text = "REGEDIT4\n\n";
    for (int i = 0; i < count; ++i)
        text += "[HKEY_CURRENT_USER\\Software\\Items\\Item" + std::to_string(i) + "]\n\"N\"=dword:00000001\n\n";
    return text;
}

double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor time per key of reading `text`.
double PerKey(const std::string& text, int keys) {
    double start = ProcessorSeconds();
    reg::Registry registry;
    registry.Import(text, nullptr);
    return (ProcessorSeconds() - start) / keys;
}

}  // namespace

// Linear in the keys: a key costs about the same among 40,000 siblings as
// among 5,000 (finding a sibling by name takes no scan of the others).
TRELO_BENCH_SCENARIO(RegistryFileOfManySiblingKeys) {
    const std::string small = SiblingKeys(5000), large = SiblingKeys(40000);
    PerKey(small, 5000);  // the allocator warms up
    double ratio = PerKey(large, 40000) / PerKey(small, 5000);
    Report("reading a registry file: a key's cost among 40,000 siblings against among 5,000", ratio, 2.0, "times");
}

}  // namespace sim::bench

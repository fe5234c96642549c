// libFuzzer target for the data a program's resources hand the dialog
// manager: dialog templates, read bounded by the resource's size, and icon
// files split into their group directory and images. Traps when a result
// breaks the readers' promises.
#include "ctl/dialog_template.h"
#include "kernel/resources.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so any read past the end is caught.
    uint8_t* copy = new uint8_t[size ? size : 1];
    if (size) std::memcpy(copy, data, size);

    sim::ctl::Template t;
    sim::ctl::TemplateError error = sim::ctl::ParseDialogTemplate(copy, size, &t);
    if (error == sim::ctl::TemplateError::kNone) {
        // Every control was read (the count is the template's own word).
        WORD count;
        std::memcpy(&count, copy + 8, 2);
        Check(t.items.size() == count);
        for (const auto& item : t.items) Check(item.textOrdinal >= -1 && item.textOrdinal <= 0xFFFF);
    }

    sim::ResourceRecord file;
    file.typeId = 14;
    file.id = 1;
    file.data = copy;
    file.size = size;
    sim::ResourceDirectory out;
    unsigned next = 1;
    if (sim::SplitIconFile(file, &next, &out)) {
        Check(!out.empty());
        Check(out.size() == next);  // one image a number, then the group
        for (size_t i = 0; i + 1 < out.size(); ++i) {
            const auto& image = out[i];
            Check(image.data >= copy && image.size <= size && size_t(image.data - copy) <= size - image.size);
        }
        Check(out.back().owned.size() == 6 + 14 * (out.size() - 1));
    } else {
        Check(out.empty());
    }
    delete[] copy;
    return 0;
}

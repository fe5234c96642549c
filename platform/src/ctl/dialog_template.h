// Reading a dialog template (DLGTEMPLATE and its DLGITEMTEMPLATE records)
// out of memory, bounded by the bytes the template may occupy.
#pragma once

#include <ppc/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace sim::ctl {

struct ItemTemplate {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    std::u16string cls;
    std::u16string text;
    int textOrdinal = -1;  // a resource id in place of the text
};

struct Template {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string cls, title;
    bool hasMenu = false;
    bool hasFont = false;
    WORD pointSize = 0;
    std::vector<ItemTemplate> items;
};

enum class TemplateError {
    kNone,
    kTruncated,        // a record runs past the end of the template's bytes
    kExtended,         // DLGTEMPLATEEX, which the device does not read
    kClassOrdinal,     // a dialog class given by ordinal
    kControlOrdinal,   // a control class ordinal outside 0x80..0x85
};

// Reads the template in the `size` bytes at `data` (SIZE_MAX when the
// caller cannot tell, as for the Indirect functions). *out is complete
// only when the result is kNone.
TemplateError ParseDialogTemplate(const void* data, size_t size, Template* out);
const char* TemplateErrorText(TemplateError error);

}  // namespace sim::ctl

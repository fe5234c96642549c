#include "registry/file_text.h"

#include "kernel/utf.h"

namespace sim::reg {

bool RegistryFileText(std::string_view bytes, std::string* text, std::string* error) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        bytes.remove_prefix(2);
        if (bytes.size() % 2 != 0) {
            *error = "UTF-16 text cut in half";
            return false;
        }
        std::u16string wide(bytes.size() / 2, u'\0');
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                            static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        for (size_t i = 0; i < wide.size(); ++i) {
            char16_t c = wide[i];
            bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
            if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
                ++i;
            } else if (high || low) {
                *error = "invalid UTF-16";
                return false;
            }
        }
        *text = Utf16ToUtf8(wide);
        return true;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    text->assign(bytes);
    return true;
}

bool IsRegistryHeader(std::string_view line) { return line == kHeader4 || line == kHeader5; }

}  // namespace sim::reg

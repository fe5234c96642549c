#include "shell/shortcut.h"

#include "kernel/utf.h"

namespace sim {

namespace {

std::u16string Trim(std::u16string text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

}  // namespace

bool ParseShortcutText(const std::string& bytes, const std::function<bool(const std::u16string&)>& namesFile,
                       Shortcut* out) {
    std::u16string text;
    if (!Utf8ToUtf16(bytes, &text)) return false;
    // "N#command line": the count is often wrong or zero in files people
    // write by hand, so the whole rest of the file is taken.
    size_t hash = text.find(u'#');
    if (hash == std::u16string::npos) return false;
    for (size_t i = 0; i < hash; ++i)
        if (text[i] < u'0' || text[i] > u'9') return false;
    std::u16string command = Trim(text.substr(hash + 1));
    if (command.empty()) return false;
    Shortcut s;
    if (command[0] == u'"') {
        size_t close = command.find(u'"', 1);
        if (close == std::u16string::npos) return false;
        s.target = command.substr(1, close - 1);
        s.arguments = Trim(command.substr(close + 1));
    } else {
        // An unquoted target ends at the first blank, unless the whole text
        // names a file (a path with spaces written without quotes).
        size_t blank = command.find(u' ');
        if (blank == std::u16string::npos || (namesFile && namesFile(command))) {
            s.target = command;
        } else {
            s.target = command.substr(0, blank);
            s.arguments = Trim(command.substr(blank + 1));
        }
    }
    if (s.target.empty()) return false;
    *out = std::move(s);
    return true;
}

}  // namespace sim

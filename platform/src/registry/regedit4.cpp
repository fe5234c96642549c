// The registry's file: read whole when the device starts (REGEDIT4, or
// regedit's version 5), merged from text, and written whole as REGEDIT4
// (atomically) at each flush.
#include "registry/registry_tree.h"

#include <ppc/registry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include "kernel/storage.h"
#include "kernel/utf.h"
#include "registry/file_text.h"

namespace sim::reg {

namespace {

constexpr size_t kMaxFileBytes = 64u << 20;  // hex text takes ~3 bytes per data byte

// REG_SZ data that can be written as "text": UTF-16LE with exactly one
// terminator at the end and nothing a quoted line cannot hold. Anything
// else is written as hex(1) so that it comes back byte for byte.
std::optional<std::u16string> QuotableText(const std::vector<uint8_t>& data) {
    if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    std::u16string text;
    for (size_t i = 0; i + 2 < data.size(); i += 2) {
        char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0 || c == u'\r' || c == u'\n') return std::nullopt;
        text.push_back(c);
    }
    if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return std::nullopt;
    if (!WellFormed(text, false)) return std::nullopt;
    return text;
}

std::string Quote(std::u16string_view text) {
    std::string out = "\"";
    for (char c : Utf16ToUtf8(text)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits, nothing else.
bool ParseHex32(std::string_view s, uint32_t* out) {
    if (s.empty() || s.size() > 8) return false;
    uint32_t v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | uint32_t(d);
    }
    *out = v;
    return true;
}

// A "quoted" string starting at s[*pos], with \\ and \" escapes; *pos ends
// after the closing quote.
const char* ParseQuoted(std::string_view s, size_t* pos, std::string* out) {
    out->clear();
    for (size_t i = *pos + 1; i < s.size(); ++i) {
        if (s[i] == '"') {
            *pos = i + 1;
            return nullptr;
        }
        if (s[i] == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return "bad escape in string";
            ++i;
        }
        *out += s[i];
    }
    return "unterminated string";
}

class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    // The next physical line without its line break and trailing blanks.
    bool Next(std::string_view* line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == text_.npos) end = text_.size();
        *line = TrimRight(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
        ++number_;
        return true;
    }
    size_t number() const { return number_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    size_t number_ = 0;
};

}  // namespace

std::unique_ptr<Registry> Registry::Open(const std::string& path, std::string* error) {
    auto registry = std::make_unique<Registry>();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            registry->path_ = path;
            return registry;
        }
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = path + ": not a regular file";
        return nullptr;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        if (error) *error = path + ": file too large for a registry";
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<size_t>(st.st_size), '\0');
    if (!in.read(text.data(), std::streamsize(text.size()))) {
        if (error) *error = path + ": cannot read";
        return nullptr;
    }
    std::string message;
    size_t line = 0;
    Undo undo;
    if (!registry->Parse(text, &undo, &message, &line)) {
        if (error) *error = path + ":" + std::to_string(line) + ": " + message;
        return nullptr;
    }
    registry->path_ = path;
    // A file its owner made read-only is kept as it is: the device runs on
    // what it holds, and says so now rather than at each flush.
    if (!(st.st_mode & S_IWUSR)) {
        registry->lastSaveError_ = path + ": the file is read-only";
        std::fprintf(stderr, "registry: %s: the file is read-only; the device runs on the settings it holds and "
                             "saves no change to them\n", path.c_str());
    }
    return registry;
}

bool Registry::Import(std::string_view text, std::string* error) {
    Undo undo;
    std::string message;
    size_t line = 0;
    if (!Parse(text, &undo, &message, &line)) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
        if (error) *error = "line " + std::to_string(line) + ": " + message;
        return false;
    }
    if (Commit(&undo) != ERROR_SUCCESS) {
        if (error) *error = "cannot write " + path_;
        return false;
    }
    return true;
}

bool Registry::Parse(std::string_view bytes, Undo* undo, std::string* error, size_t* errorLine) {
    std::string text, decodeError;
    if (!RegistryFileText(bytes, &text, &decodeError)) {
        *error = decodeError;
        *errorLine = 1;
        return false;
    }
    Lines lines(text);
    std::string_view line;
    auto fail = [&](const char* message) {
        *error = message;
        *errorLine = std::max<size_t>(lines.number(), 1);
        return false;
    };
    // Version 5 differs from REGEDIT4 only in its header and its encoding
    // here: hex(N) data is taken byte for byte in either.
    if (!lines.Next(&line) || !IsRegistryHeader(line)) return fail("missing REGEDIT4 header");

    NodePtr current;
    std::u16string wide;
    std::string utf8;
    while (lines.Next(&line)) {
        size_t firstLine = lines.number();
        auto failAt = [&](const char* message) {
            *error = message;
            *errorLine = firstLine;
            return false;
        };
        if (!Utf8ToUtf16(line, &wide)) return failAt("invalid UTF-8");
        line = TrimLeft(line);
        if (line.empty() || line.front() == ';') continue;

        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) return failAt("unterminated key name");
            std::string_view inner = line.substr(1, line.size() - 2);
            if (!inner.empty() && inner.front() == '-') return failAt("deleting keys is not supported");
            Utf8ToUtf16(inner, &wide);
            NodePtr root;
            std::u16string_view rest;
            if (RootOf(wide, &root, &rest) != ERROR_SUCCESS) return failAt("unknown root key");
            bool created = false;
            LONG status = Create(root, rest, undo, &current, &created);
            if (status == ERROR_NOT_ENOUGH_MEMORY) return failAt("registry too large");
            if (status != ERROR_SUCCESS) return failAt("invalid key name");
            continue;
        }
        if (line.front() != '"' && line.front() != '@') return failAt("unexpected text");
        if (!current) return failAt("value outside any key");

        std::u16string name;
        size_t pos = 1;
        if (line.front() == '"') {
            pos = 0;
            if (const char* bad = ParseQuoted(line, &pos, &utf8)) return failAt(bad);
            Utf8ToUtf16(utf8, &name);
            if (!ValidValueName(name)) return failAt("invalid value name");
        }
        std::string_view data = TrimLeft(line.substr(pos));
        if (data.empty() || data.front() != '=') return failAt("expected '='");
        data = TrimLeft(data.substr(1));

        Value value;
        if (!data.empty() && data.front() == '"') {
            pos = 0;
            if (const char* bad = ParseQuoted(data, &pos, &utf8)) return failAt(bad);
            if (pos != data.size()) return failAt("text after string");
            Utf8ToUtf16(utf8, &wide);
            if (wide.find_first_of(std::u16string_view(u"\0\r", 2)) != wide.npos)
                return failAt("control character in string");
            value.type = REG_SZ;
            value.data = StringBytes(wide);
        } else if (StartsWithNoCase(data, "dword:")) {
            uint32_t v;
            if (!ParseHex32(data.substr(6), &v)) return failAt("bad dword value");
            value.type = REG_DWORD;
            value.data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        } else if (StartsWithNoCase(data, "hex")) {
            data.remove_prefix(3);
            value.type = REG_BINARY;
            if (!data.empty() && data.front() == '(') {
                size_t close = data.find(')');
                if (close == data.npos || !ParseHex32(data.substr(1, close - 1), &value.type))
                    return failAt("bad hex type");
                data.remove_prefix(close + 1);
            }
            if (data.empty() || data.front() != ':') return failAt("bad hex data");
            std::string list(data.substr(1));
            while (!list.empty() && list.back() == '\\') {
                list.pop_back();
                std::string_view more;
                if (!lines.Next(&more)) return failAt("unterminated line continuation");
                list += TrimLeft(more);
            }
            std::string_view rest = list;
            while (!rest.empty()) {
                size_t comma = rest.find(',');
                std::string_view token = TrimRight(TrimLeft(rest.substr(0, comma)));
                uint32_t byte;
                if (token.size() > 2 || !ParseHex32(token, &byte)) return failAt("bad hex data");
                if (value.data.size() >= kMaxDataBytes) return failAt("value data too long");
                value.data.push_back(uint8_t(byte));
                if (comma == rest.npos) break;
                rest.remove_prefix(comma + 1);
                if (rest.empty()) return failAt("bad hex data");
            }
            if (value.type == REG_DWORD && value.data.size() != 4) return failAt("dword value must be 4 bytes");
        } else if (data == "-") {
            return failAt("deleting values is not supported");
        } else {
            return failAt("unknown value type");
        }
        if (value.data.size() > kMaxDataBytes) return failAt("value data too long");
        LONG status = PutValue(current, name, std::move(value), undo);
        if (status == ERROR_NOT_ENOUGH_MEMORY) return failAt("registry too large");
        if (status != ERROR_SUCCESS) return failAt("invalid value");
    }
    return true;
}

std::string Registry::Export() const {
    // Written straight into the text: a flush exports the whole registry.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "REGEDIT4\n\n";
    auto hex = [&out](uint32_t v, int digits) {
        for (int d = digits - 1; d >= 0; --d) out += kHex[(v >> (4 * d)) & 0xF];
    };
    auto section = [&](const Node& node, const std::string& path) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& [name, value] : node.values) {
            const size_t lineStart = out.size();
            if (name.empty())
                out += '@';
            else
                out += Quote(name);
            out += '=';
            std::optional<std::u16string> text;
            if (value.type == REG_DWORD && value.data.size() == 4) {
                uint32_t v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                             (uint32_t(value.data[3]) << 24);
                out += "dword:";
                hex(v, 8);
            } else if (value.type == REG_SZ && (text = QuotableText(value.data))) {
                out += Quote(*text);
            } else {
                if (value.type == REG_BINARY) {
                    out += "hex:";
                } else {
                    char buf[24];
                    std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(value.type));
                    out += buf;
                }
                size_t column = out.size() - lineStart;
                for (size_t i = 0; i < value.data.size(); ++i) {
                    if (i > 0) {
                        // Long lists continue on indented lines, as regedit wraps them.
                        if (column + 3 > 77) {
                            out += ",\\\n  ";
                            column = 2;
                        } else {
                            out += ',';
                            ++column;
                        }
                    }
                    hex(value.data[i], 2);
                    column += 2;
                }
            }
            out += '\n';
        }
        out += '\n';
    };
    // Keys that only hold subkeys are implied by their subkeys' sections.
    std::string path;
    auto walk = [&](auto& self, const Node& node) -> void {
        if (!node.values.empty() || node.children.empty()) section(node, path);
        for (const auto& child : node.children) {
            const size_t length = path.size();
            path += '\\';
            path += Utf16ToUtf8(child->name);
            self(self, *child);
            path.resize(length);
        }
    };
    for (size_t r = 0; r < 2; ++r) {
        path = kRootNames[r];
        if (!roots_[r]->values.empty()) section(*roots_[r], path);
        for (const auto& child : roots_[r]->children) {
            path = kRootNames[r];
            path += '\\';
            path += Utf16ToUtf8(child->name);
            walk(walk, *child);
        }
    }
    return out;
}

bool Registry::Save(std::string* error) const {
    // A file made read-only is not replaced (a rename would replace it all the same).
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
        *error = path_ + ": the file is read-only";
        return false;
    }
    std::string text = Export();
    if (!storage::WriteFileAtomically(path_, text, error)) return false;
    if (onSaved) onSaved(text);
    return true;
}

}  // namespace sim::reg

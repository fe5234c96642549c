#include "registry/registry.h"

#include <ppc/registry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "kernel/utf.h"

namespace sim::reg {

struct Registry::Node {
    std::u16string name;
    size_t depth = 0;  // levels below the root
    std::vector<NodePtr> children;
    std::vector<std::pair<std::u16string, Value>> values;
    bool deleted = false;  // removed from the tree while a handle still referred to it
};

namespace {

constexpr uintptr_t kHandleBase = 0x00A00000u;
constexpr uintptr_t kHandleEnd = 0x7F000000u;  // stays clear of the predefined keys
constexpr size_t kMaxOpenHandles = 65536;
constexpr size_t kMaxFileBytes = 64u << 20;  // hex text takes ~3 bytes per data byte
constexpr size_t kKeyOverhead = 32;
constexpr size_t kValueOverhead = 16;
constexpr const char* kRootNames[2] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// Handle numbers are never reused, not even across registries, so a stale
// handle is reported as unknown rather than reaching another key.
std::atomic<uintptr_t> g_next_handle{kHandleBase};
std::atomic<Registry*> g_bound{nullptr};

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-16 without unpaired surrogates; when `names` is set, also no control
// characters (a name has to fit on one line of the file).
bool WellFormed(std::u16string_view s, bool names) {
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (names && c < 0x20) return false;
        if (IsHigh(c)) {
            if (i + 1 >= s.size() || !IsLow(s[i + 1])) return false;
            ++i;
        } else if (IsLow(c)) {
            return false;
        }
    }
    return true;
}

bool ValidValueName(std::u16string_view s) { return s.size() <= kMaxNameChars && WellFormed(s, true); }

bool ValidKeyName(std::u16string_view s) {
    return !s.empty() && s.size() <= kMaxNameChars && s.find(u'\\') == s.npos && WellFormed(s, true);
}

// Splits "a\b\c" into its components; "" is no component at all. Empty or
// invalid components, or a path deeper than the limit, are refused.
LONG SplitPath(std::u16string_view path, size_t base_depth, std::vector<std::u16string_view>* parts) {
    parts->clear();
    if (path.empty()) return ERROR_SUCCESS;
    size_t start = 0;
    for (;;) {
        size_t end = path.find(u'\\', start);
        std::u16string_view part = path.substr(start, end == path.npos ? path.npos : end - start);
        if (!ValidKeyName(part)) return ERROR_INVALID_PARAMETER;
        if (base_depth + parts->size() + 1 > kMaxDepth) return ERROR_INVALID_PARAMETER;
        parts->push_back(part);
        if (end == path.npos) return ERROR_SUCCESS;
        start = end + 1;
    }
}

std::vector<uint8_t> StringBytes(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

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

size_t KeyCost(const std::u16string& name) { return name.size() * 2 + kKeyOverhead; }
size_t ValueCost(const std::u16string& name, const Value& v) {
    return name.size() * 2 + v.data.size() + kValueOverhead;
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

Registry::Registry() {
    for (auto& root : roots_) root = std::make_shared<Node>();
}

Registry::~Registry() {
    Registry* self = this;
    g_bound.compare_exchange_strong(self, nullptr);
}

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
    if (!registry->ImportLocked(text, &undo, &message, &line)) {
        if (error) *error = path + ":" + std::to_string(line) + ": " + message;
        return nullptr;
    }
    registry->path_ = path;
    return registry;
}

bool Registry::Import(std::string_view text, std::string* error) {
    std::lock_guard lock(mutex_);
    Undo undo;
    std::string message;
    size_t line = 0;
    if (!ImportLocked(text, &undo, &message, &line)) {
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

bool Registry::ImportLocked(std::string_view text, Undo* undo, std::string* error, size_t* error_line) {
    Lines lines(text);
    std::string_view line;
    auto fail = [&](const char* message) {
        *error = message;
        *error_line = std::max<size_t>(lines.number(), 1);
        return false;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF") lines = Lines(text.substr(3));
    if (!lines.Next(&line) || line != "REGEDIT4") return fail("missing REGEDIT4 header");

    NodePtr current;
    std::u16string wide;
    std::string utf8;
    while (lines.Next(&line)) {
        size_t first_line = lines.number();
        auto fail_at = [&](const char* message) {
            *error = message;
            *error_line = first_line;
            return false;
        };
        if (!Utf8ToUtf16(line, &wide)) return fail_at("invalid UTF-8");
        line = TrimLeft(line);
        if (line.empty() || line.front() == ';') continue;

        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) return fail_at("unterminated key name");
            std::string_view inner = line.substr(1, line.size() - 2);
            if (!inner.empty() && inner.front() == '-') return fail_at("deleting keys is not supported");
            Utf8ToUtf16(inner, &wide);
            NodePtr root;
            std::u16string_view rest;
            if (RootOf(wide, &root, &rest) != ERROR_SUCCESS) return fail_at("unknown root key");
            bool created = false;
            LONG status = Create(root, rest, undo, &current, &created);
            if (status == ERROR_NOT_ENOUGH_MEMORY) return fail_at("registry too large");
            if (status != ERROR_SUCCESS) return fail_at("invalid key name");
            continue;
        }
        if (line.front() != '"' && line.front() != '@') return fail_at("unexpected text");
        if (!current) return fail_at("value outside any key");

        std::u16string name;
        size_t pos = 1;
        if (line.front() == '"') {
            pos = 0;
            if (const char* bad = ParseQuoted(line, &pos, &utf8)) return fail_at(bad);
            Utf8ToUtf16(utf8, &name);
            if (!ValidValueName(name)) return fail_at("invalid value name");
        }
        std::string_view data = TrimLeft(line.substr(pos));
        if (data.empty() || data.front() != '=') return fail_at("expected '='");
        data = TrimLeft(data.substr(1));

        Value value;
        if (!data.empty() && data.front() == '"') {
            pos = 0;
            if (const char* bad = ParseQuoted(data, &pos, &utf8)) return fail_at(bad);
            if (pos != data.size()) return fail_at("text after string");
            Utf8ToUtf16(utf8, &wide);
            if (wide.find_first_of(std::u16string_view(u"\0\r", 2)) != wide.npos)
                return fail_at("control character in string");
            value.type = REG_SZ;
            value.data = StringBytes(wide);
        } else if (StartsWithNoCase(data, "dword:")) {
            uint32_t v;
            if (!ParseHex32(data.substr(6), &v)) return fail_at("bad dword value");
            value.type = REG_DWORD;
            value.data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        } else if (StartsWithNoCase(data, "hex")) {
            data.remove_prefix(3);
            value.type = REG_BINARY;
            if (!data.empty() && data.front() == '(') {
                size_t close = data.find(')');
                if (close == data.npos || !ParseHex32(data.substr(1, close - 1), &value.type))
                    return fail_at("bad hex type");
                data.remove_prefix(close + 1);
            }
            if (data.empty() || data.front() != ':') return fail_at("bad hex data");
            std::string list(data.substr(1));
            while (!list.empty() && list.back() == '\\') {
                list.pop_back();
                std::string_view more;
                if (!lines.Next(&more)) return fail_at("unterminated line continuation");
                list += TrimLeft(more);
            }
            std::string_view rest = list;
            while (!rest.empty()) {
                size_t comma = rest.find(',');
                std::string_view token = TrimRight(TrimLeft(rest.substr(0, comma)));
                uint32_t byte;
                if (token.size() > 2 || !ParseHex32(token, &byte)) return fail_at("bad hex data");
                if (value.data.size() >= kMaxDataBytes) return fail_at("value data too long");
                value.data.push_back(uint8_t(byte));
                if (comma == rest.npos) break;
                rest.remove_prefix(comma + 1);
                if (rest.empty()) return fail_at("bad hex data");
            }
            if (value.type == REG_DWORD && value.data.size() != 4) return fail_at("dword value must be 4 bytes");
        } else if (data == "-") {
            return fail_at("deleting values is not supported");
        } else {
            return fail_at("unknown value type");
        }
        if (value.data.size() > kMaxDataBytes) return fail_at("value data too long");
        LONG status = PutValue(current, name, std::move(value), undo);
        if (status == ERROR_NOT_ENOUGH_MEMORY) return fail_at("registry too large");
        if (status != ERROR_SUCCESS) return fail_at("invalid value");
    }
    return true;
}

std::string Registry::Export() const {
    std::lock_guard lock(mutex_);
    return ExportLocked();
}

std::string Registry::ExportLocked() const {
    std::string out = "REGEDIT4\n\n";
    auto section = [&out](const Node& node, const std::string& path) {
        out += "[" + path + "]\n";
        for (const auto& [name, value] : node.values) {
            std::string line = name.empty() ? "@" : Quote(name);
            line += '=';
            std::optional<std::u16string> text;
            if (value.type == REG_DWORD && value.data.size() == 4) {
                char buf[16];
                uint32_t v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                             (uint32_t(value.data[3]) << 24);
                std::snprintf(buf, sizeof buf, "dword:%08x", v);
                line += buf;
            } else if (value.type == REG_SZ && (text = QuotableText(value.data))) {
                line += Quote(*text);
            } else {
                char buf[24];
                if (value.type == REG_BINARY)
                    std::snprintf(buf, sizeof buf, "hex:");
                else
                    std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(value.type));
                line += buf;
                size_t column = line.size();
                for (size_t i = 0; i < value.data.size(); ++i) {
                    if (i > 0) {
                        // Long lists continue on indented lines, as regedit wraps them.
                        if (column + 3 > 77) {
                            line += ",\\\n  ";
                            column = 2;
                        } else {
                            line += ',';
                            ++column;
                        }
                    }
                    std::snprintf(buf, sizeof buf, "%02x", value.data[i]);
                    line += buf;
                    column += 2;
                }
            }
            out += line + "\n";
        }
        out += "\n";
    };
    // Keys that only hold subkeys are implied by their subkeys' sections.
    std::function<void(const Node&, const std::string&)> walk = [&](const Node& node, const std::string& path) {
        if (!node.values.empty() || node.children.empty()) section(node, path);
        for (const auto& child : node.children) walk(*child, path + "\\" + Utf16ToUtf8(child->name));
    };
    for (size_t r = 0; r < 2; ++r) {
        if (!roots_[r]->values.empty()) section(*roots_[r], kRootNames[r]);
        for (const auto& child : roots_[r]->children) walk(*child, std::string(kRootNames[r]) + "\\" + Utf16ToUtf8(child->name));
    }
    return out;
}

bool Registry::Save(std::string* error) const {
    std::string text = ExportLocked();
    std::string tmp = path_ + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        *error = tmp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(tmp.c_str(), path_.c_str()) == 0;
    if (!ok) {
        *error = path_ + ": " + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    size_t slash = path_.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

LONG Registry::Commit(Undo* undo) {
    if (path_.empty() || undo->empty()) return ERROR_SUCCESS;
    std::string error;
    if (Save(&error)) {
        undo->clear();
        return ERROR_SUCCESS;
    }
    std::fprintf(stderr, "registry: cannot save, change undone: %s\n", error.c_str());
    for (auto it = undo->rbegin(); it != undo->rend(); ++it) (*it)();
    undo->clear();
    return kErrorRegistryIoFailed;
}

LONG Registry::Resolve(HKEY key, NodePtr* node) const {
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    if (key == HKEY_CURRENT_USER) {
        *node = roots_[0];
    } else if (key == HKEY_LOCAL_MACHINE) {
        *node = roots_[1];
    } else {
        auto it = handles_.find(v);
        if (it == handles_.end()) return ERROR_INVALID_HANDLE;
        *node = it->second;
    }
    return (*node)->deleted ? ERROR_BADKEY : ERROR_SUCCESS;
}

LONG Registry::RootOf(std::u16string_view path, NodePtr* root, std::u16string_view* rest) const {
    size_t slash = path.find(u'\\');
    std::u16string_view head = path.substr(0, slash);
    for (size_t r = 0; r < 2; ++r) {
        std::string_view name = kRootNames[r];
        if (head.size() == name.size() && SameName(head, std::u16string(name.begin(), name.end()))) {
            *root = roots_[r];
            if (slash == path.npos) {
                *rest = {};
            } else {
                *rest = path.substr(slash + 1);
                if (rest->empty()) return ERROR_INVALID_PARAMETER;
            }
            return ERROR_SUCCESS;
        }
    }
    return ERROR_INVALID_PARAMETER;
}

// Key names are unique among siblings, letter case aside.
Registry::NodePtr Registry::ChildNamed(const Node& parent, std::u16string_view name) {
    for (const auto& child : parent.children)
        if (SameName(child->name, name)) return child;
    return nullptr;
}

LONG Registry::Find(NodePtr from, std::u16string_view subkey, NodePtr* node) const {
    std::vector<std::u16string_view> parts;
    if (LONG status = SplitPath(subkey, from->depth, &parts)) return status;
    for (auto part : parts) {
        NodePtr next = ChildNamed(*from, part);
        if (!next) return ERROR_FILE_NOT_FOUND;
        from = next;
    }
    *node = from;
    return ERROR_SUCCESS;
}

LONG Registry::Create(NodePtr from, std::u16string_view subkey, Undo* undo, NodePtr* node, bool* created) {
    std::vector<std::u16string_view> parts;
    if (LONG status = SplitPath(subkey, from->depth, &parts)) return status;
    *created = false;
    for (auto part : parts) {
        NodePtr next = ChildNamed(*from, part);
        if (!next) {
            next = std::make_shared<Node>();
            next->name = part;
            next->depth = from->depth + 1;
            size_t cost = KeyCost(next->name);
            if (total_bytes_ + cost > kMaxTotalBytes) return ERROR_NOT_ENOUGH_MEMORY;
            total_bytes_ += cost;
            from->children.push_back(next);
            undo->push_back([this, from, next, cost] {
                from->children.pop_back();
                next->deleted = true;
                total_bytes_ -= cost;
            });
            *created = true;
        }
        from = next;
    }
    *node = from;
    return ERROR_SUCCESS;
}

LONG Registry::PutValue(const NodePtr& node, std::u16string_view name, Value value, Undo* undo) {
    if (!ValidValueName(name) || value.data.size() > kMaxDataBytes) return ERROR_INVALID_PARAMETER;
    if (value.type == REG_DWORD && value.data.size() != 4) return ERROR_INVALID_PARAMETER;
    auto& values = node->values;
    size_t index = 0;
    while (index < values.size() && !SameName(values[index].first, name)) ++index;
    // The same value set again changes nothing: the file stays as it is.
    if (index < values.size() && values[index].second == value) return ERROR_SUCCESS;
    size_t old_cost = index < values.size() ? ValueCost(values[index].first, values[index].second) : 0;
    // A value set again keeps its place and the spelling it was created with.
    std::u16string stored_name = index < values.size() ? values[index].first : std::u16string(name);
    size_t new_cost = ValueCost(stored_name, value);
    if (total_bytes_ - old_cost + new_cost > kMaxTotalBytes) return ERROR_NOT_ENOUGH_MEMORY;
    total_bytes_ = total_bytes_ - old_cost + new_cost;
    if (index < values.size()) {
        Value old = std::exchange(values[index].second, std::move(value));
        undo->push_back([this, node, index, old = std::move(old), old_cost, new_cost]() mutable {
            node->values[index].second = std::move(old);
            total_bytes_ = total_bytes_ - new_cost + old_cost;
        });
    } else {
        values.emplace_back(std::move(stored_name), std::move(value));
        undo->push_back([this, node, new_cost] {
            node->values.pop_back();
            total_bytes_ -= new_cost;
        });
    }
    return ERROR_SUCCESS;
}

namespace {
template <typename NodeT>
size_t MarkDeleted(NodeT& node, bool deleted) {
    node.deleted = deleted;
    size_t cost = node.name.size() * 2 + kKeyOverhead;
    for (const auto& [name, value] : node.values) cost += ValueCost(name, value);
    for (const auto& child : node.children) cost += MarkDeleted(*child, deleted);
    return cost;
}
}  // namespace

void Registry::RemoveChild(const NodePtr& parent, size_t index, Undo* undo) {
    NodePtr child = parent->children[index];
    parent->children.erase(parent->children.begin() + ptrdiff_t(index));
    size_t cost = MarkDeleted(*child, true);
    total_bytes_ -= cost;
    undo->push_back([this, parent, child, index, cost] {
        parent->children.insert(parent->children.begin() + ptrdiff_t(index), child);
        MarkDeleted(*child, false);
        total_bytes_ += cost;
    });
}

LONG Registry::NewHandle(const NodePtr& node, HKEY* result) {
    if (handles_.size() >= kMaxOpenHandles) return ERROR_NOT_ENOUGH_MEMORY;
    uintptr_t value = g_next_handle.fetch_add(1);
    if (value >= kHandleEnd) return ERROR_NOT_ENOUGH_MEMORY;
    handles_[value] = node;
    *result = reinterpret_cast<HKEY>(value);
    return ERROR_SUCCESS;
}

LONG Registry::OpenKey(HKEY parent, std::u16string_view subkey, HKEY* result) {
    std::lock_guard lock(mutex_);
    NodePtr from, node;
    if (LONG status = Resolve(parent, &from)) return status;
    if (LONG status = Find(from, subkey, &node)) return status;
    return NewHandle(node, result);
}

LONG Registry::CreateKey(HKEY parent, std::u16string_view subkey, HKEY* result, DWORD* disposition) {
    std::lock_guard lock(mutex_);
    NodePtr from, node;
    if (LONG status = Resolve(parent, &from)) return status;
    if (handles_.size() >= kMaxOpenHandles) return ERROR_NOT_ENOUGH_MEMORY;
    Undo undo;
    bool created = false;
    LONG status = Create(from, subkey, &undo, &node, &created);
    if (status == ERROR_SUCCESS) status = Commit(&undo);
    if (status != ERROR_SUCCESS) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
        return status;
    }
    if ((status = NewHandle(node, result))) return status;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG Registry::QueryValue(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size) {
    std::lock_guard lock(mutex_);
    NodePtr node;
    if (LONG status = Resolve(key, &node)) return status;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    for (const auto& [stored, value] : node->values) {
        if (!SameName(stored, name)) continue;
        if (type) *type = value.type;
        DWORD needed = DWORD(value.data.size());
        if (data) {
            if (*size < needed) {
                *size = needed;
                return ERROR_MORE_DATA;
            }
            if (needed) std::memcpy(data, value.data.data(), needed);
        }
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG Registry::SetValue(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard lock(mutex_);
    NodePtr node;
    if (LONG status = Resolve(key, &node)) return status;
    if ((!data && size) || size > kMaxDataBytes) return ERROR_INVALID_PARAMETER;
    Value value{type, size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{}};
    Undo undo;
    if (LONG status = PutValue(node, name, std::move(value), &undo)) return status;
    return Commit(&undo);
}

LONG Registry::DeleteValue(HKEY key, std::u16string_view name) {
    std::lock_guard lock(mutex_);
    NodePtr node;
    if (LONG status = Resolve(key, &node)) return status;
    auto& values = node->values;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!SameName(values[i].first, name)) continue;
        auto entry = std::move(values[i]);
        values.erase(values.begin() + ptrdiff_t(i));
        size_t cost = ValueCost(entry.first, entry.second);
        total_bytes_ -= cost;
        Undo undo;
        undo.push_back([this, node, i, entry = std::move(entry), cost]() mutable {
            node->values.insert(node->values.begin() + ptrdiff_t(i), std::move(entry));
            total_bytes_ += cost;
        });
        return Commit(&undo);
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG Registry::DeleteSubKey(HKEY key, std::u16string_view subkey) {
    std::lock_guard lock(mutex_);
    NodePtr from, parent;
    if (LONG status = Resolve(key, &from)) return status;
    if (subkey.empty()) return ERROR_INVALID_PARAMETER;
    size_t slash = subkey.rfind(u'\\');
    std::u16string_view leaf = slash == subkey.npos ? subkey : subkey.substr(slash + 1);
    std::u16string_view above = slash == subkey.npos ? std::u16string_view() : subkey.substr(0, slash);
    if (!ValidKeyName(leaf)) return ERROR_INVALID_PARAMETER;
    if (LONG status = Find(from, above, &parent)) return status;
    for (size_t i = 0; i < parent->children.size(); ++i) {
        if (!SameName(parent->children[i]->name, leaf)) continue;
        Undo undo;
        RemoveChild(parent, i, &undo);
        return Commit(&undo);
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG Registry::CloseKey(HKEY key) {
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    if (v >= 0x80000000u && v <= 0x80000003u) return ERROR_SUCCESS;
    std::lock_guard lock(mutex_);
    return handles_.erase(v) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::optional<Registry::NodePtr> Registry::FindPath(std::string_view path) const {
    std::u16string wide;
    NodePtr root, node;
    std::u16string_view rest;
    if (!Utf8ToUtf16(path, &wide) || RootOf(wide, &root, &rest) != ERROR_SUCCESS) return std::nullopt;
    if (Find(root, rest, &node) != ERROR_SUCCESS) return std::nullopt;
    return node;
}

bool Registry::SetPath(std::string_view path, std::string_view name, Value value) {
    std::lock_guard lock(mutex_);
    std::u16string wide, wide_name;
    NodePtr root, node;
    std::u16string_view rest;
    if (!Utf8ToUtf16(path, &wide) || !Utf8ToUtf16(name, &wide_name)) return false;
    if (RootOf(wide, &root, &rest) != ERROR_SUCCESS) return false;
    Undo undo;
    bool created = false;
    LONG status = Create(root, rest, &undo, &node, &created);
    if (status == ERROR_SUCCESS) status = PutValue(node, wide_name, std::move(value), &undo);
    if (status == ERROR_SUCCESS) return Commit(&undo) == ERROR_SUCCESS;
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
    return false;
}

bool Registry::SetDword(std::string_view path, std::string_view name, uint32_t v) {
    return SetPath(path, name, Value{REG_DWORD, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}});
}

bool Registry::SetString(std::string_view path, std::string_view name, const std::u16string& text) {
    return SetPath(path, name, Value{REG_SZ, StringBytes(text)});
}

bool Registry::SetBinary(std::string_view path, std::string_view name, const std::vector<uint8_t>& bytes) {
    return SetPath(path, name, Value{REG_BINARY, bytes});
}

std::optional<Value> Registry::Get(std::string_view path, std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::u16string wide_name;
    auto node = FindPath(path);
    if (!node || !Utf8ToUtf16(name, &wide_name)) return std::nullopt;
    for (const auto& [stored, value] : (*node)->values)
        if (SameName(stored, wide_name)) return value;
    return std::nullopt;
}

bool Registry::KeyExists(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return FindPath(path).has_value();
}

bool Registry::DeleteKey(std::string_view path) {
    std::u16string wide;
    if (!Utf8ToUtf16(path, &wide)) return false;
    size_t slash = wide.find(u'\\');
    if (slash == wide.npos) return false;  // a root stays
    HKEY root;
    {
        std::lock_guard lock(mutex_);
        NodePtr node;
        std::u16string_view rest;
        if (RootOf(wide, &node, &rest) != ERROR_SUCCESS) return false;
        root = node == roots_[0] ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    }
    return DeleteSubKey(root, std::u16string_view(wide).substr(slash + 1)) == ERROR_SUCCESS;
}

void Bind(Registry* registry) { g_bound.store(registry); }
Registry* Bound() { return g_bound.load(); }

}  // namespace sim::reg

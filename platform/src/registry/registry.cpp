// The registry's key tree: keys and values in memory, the handles programs
// hold on them, and every change made all or nothing; programs' changes kept
// until flushed, the driver's written at once (undone when the file cannot
// be written).
#include "registry/registry_tree.h"

#include <ppc/registry.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kernel/storage.h"
#include "kernel/utf.h"

namespace sim::reg {

namespace {

constexpr uintptr_t kHandleBase = 0x00A00000u;
constexpr uintptr_t kHandleEnd = 0x7F000000u;  // stays clear of the predefined keys
constexpr size_t kMaxOpenHandles = 65536;
// Flat charges added to the name and data bytes, so that even empty names and values count toward
// kMaxTotalBytes. A key "Software" costs 8 * 2 + 32 = 48; a value "Size" holding a DWORD costs 4 *
// 2 + 4 + 16 = 28.
constexpr size_t kKeyOverhead = 32;
constexpr size_t kValueOverhead = 16;

// Handle numbers are never reused, not even across registries, so a stale
// handle is reported as unknown rather than reaching another key.
std::atomic<uintptr_t> gNextHandle{kHandleBase};

// Folds ASCII letters only, so names differing in the case of an accented letter stay distinct.
// Folded and SameName both go through it; the byName index and the linear searches would disagree
// about equal names if one of them folded differently.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c; }

std::u16string Folded(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) c = Fold(c);
    return folded;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool ValidKeyName(std::u16string_view s) {
    return !s.empty() && s.size() <= kMaxNameChars && s.find(u'\\') == s.npos && WellFormed(s, true);
}

// Splits "a\b\c" into its components; "" is no component at all. Empty or
// invalid components, or a path deeper than the limit, are refused.
LONG SplitPath(std::u16string_view path, size_t baseDepth, std::vector<std::u16string_view>* parts) {
    parts->clear();
    // An empty path succeeds with no parts, so Find and Create then return the starting key
    // itself. That is how opening a key with an empty subkey yields a second handle to it.
    if (path.empty()) return ERROR_SUCCESS;
    size_t start = 0;
    for (;;) {
        size_t end = path.find(u'\\', start);
        std::u16string_view part = path.substr(start, end == path.npos ? path.npos : end - start);
        if (!ValidKeyName(part)) return ERROR_INVALID_PARAMETER;
        if (baseDepth + parts->size() + 1 > kMaxDepth) return ERROR_INVALID_PARAMETER;
        parts->push_back(part);
        if (end == path.npos) return ERROR_SUCCESS;
        start = end + 1;
    }
}

size_t KeyCost(const std::u16string& name) { return name.size() * 2 + kKeyOverhead; }
size_t ValueCost(const std::u16string& name, const Value& v) {
    return name.size() * 2 + v.data.size() + kValueOverhead;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

// UTF-16 without unpaired surrogates; when `names` is set, also no control
// characters (a name has to fit on one line of the file).
bool WellFormed(std::u16string_view s, bool names) {
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (names && c < 0x20) return false;
        if (IsHigh(c)) {
            // A high surrogate must be followed at once by a low one, and the pair is then skipped
            // together. D83D DE00 passes; DE00 D83D fails at its first unit, because a low
            // surrogate met here has no partner before it.
            if (i + 1 >= s.size() || !IsLow(s[i + 1])) return false;
            ++i;
        } else if (IsLow(c)) {
            return false;
        }
    }
    return true;
}

// Looser than ValidKeyName: a value name may be empty and may contain backslashes, since it is
// never split into a path.
bool ValidValueName(std::u16string_view s) { return s.size() <= kMaxNameChars && WellFormed(s, true); }

// Low byte first, whatever the host's byte order, then two zero bytes. The text "A" becomes 41 00
// 00 00, so the size of the data includes the terminator.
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

Registry::Registry() {
    // The roots have no name, sit at depth 0 and are not charged to totalBytes_.
    for (auto& root : roots_) root = std::make_shared<Node>();
}

Registry::~Registry() = default;

// A non-empty undo list is the sign that something really changed. Setting an equal value or
// opening an existing key leaves the list empty, so neither the dirty flag nor the change count
// moves. With no file behind the registry there is nothing to flush and dirty_ stays false.
LONG Registry::Keep(Undo* undo) {
    if (!undo->empty()) {
        dirty_ = !path_.empty();
        ++changes_;
    }
    undo->clear();
    return ERROR_SUCCESS;
}

LONG Registry::Commit(Undo* undo) {
    // Without a file, or without a change, nothing needs writing and the call succeeds as Keep
    // does.
    if (path_.empty() || undo->empty()) return Keep(undo);
    std::string error;
    if (Save(&error)) {
        undo->clear();
        // Clearing the flag covers programs' pending changes too, because a save writes the whole
        // registry and not just this change. When the save fails the flag is left alone, so those
        // earlier changes are still waiting for a flush.
        dirty_ = false;
        ++changes_;
        return ERROR_SUCCESS;
    }
    std::fprintf(stderr, "registry: cannot save, change undone: %s\n", error.c_str());
    // Steps are undone newest first, because each one relies on the tree being exactly as it was
    // right after its own change: some pop the last element, others use a stored index. A step may
    // move its saved data out, so it can run only once, and the list is cleared afterwards.
    for (auto it = undo->rbegin(); it != undo->rend(); ++it) (*it)();
    undo->clear();
    return kErrorRegistryIoFailed;
}

LONG Registry::Flush() {
    if (path_.empty() || !dirty_) return ERROR_SUCCESS;
    std::string error;
    if (!Save(&error)) {
        // A flush the power cut short is no news: the device is gone.
        if (error != lastSaveError_ && !storage::PowerLost())
            std::fprintf(stderr, "registry: cannot save; the changes stay in memory: %s\n", error.c_str());
        // Remembered so that a repeated flush failing for the same reason prints nothing more.
        // dirty_ stays set, so the next Flush tries again; a success clears the text, and a later
        // failure is reported anew.
        lastSaveError_ = error;
        // The result code depends on the wording of the error: text containing "read-only" becomes
        // ERROR_ACCESS_DENIED. Changing that message in Save changes what programs get back.
        return error.find("read-only") != std::string::npos ? ERROR_ACCESS_DENIED : kErrorRegistryIoFailed;
    }
    lastSaveError_.clear();
    dirty_ = false;
    return ERROR_SUCCESS;
}

LONG Registry::FlushKey(HKEY key) {
    NodePtr node;
    // ERROR_SUCCESS is zero, so this form returns only on failure. The key is resolved just to
    // reject a bad or deleted one before anything is written.
    if (LONG status = Resolve(key, &node)) return status;
    return Flush();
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
    // The handle table shares ownership of the node, so a key deleted under an open handle still
    // exists in memory. Calls through it get ERROR_BADKEY instead of changing a detached node, and
    // the handle can still be closed.
    return (*node)->deleted ? ERROR_BADKEY : ERROR_SUCCESS;
}

// Accepts only the full root names, in any letter case. `rest` is a view into `path`:
// "HKEY_CURRENT_USER\Software\A" leaves "Software\A", and the bare root name leaves an empty rest,
// meaning the root itself.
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
                // A trailing backslash after the root name is refused, in line with SplitPath,
                // which accepts no empty component.
                if (rest->empty()) return ERROR_INVALID_PARAMETER;
            }
            return ERROR_SUCCESS;
        }
    }
    return ERROR_INVALID_PARAMETER;
}

// Key names are unique among siblings, letter case aside.
Registry::NodePtr Registry::ChildNamed(const Node& parent, std::u16string_view name) {
    auto it = parent.byName.find(Folded(name));
    return it == parent.byName.end() ? nullptr : it->second;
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

// Makes the missing keys along the path and records one undo step for each. On failure it rolls
// nothing back itself: the caller must run the list in reverse, as keys for earlier components may
// already be in the tree. `created` is true when at least one component was new.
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
            // Checked before the key is linked, so the component that breaks the limit leaves no
            // trace. Reaching the limit exactly is allowed.
            if (totalBytes_ + cost > kMaxTotalBytes) return ERROR_NOT_ENOUGH_MEMORY;
            totalBytes_ += cost;
            from->children.push_back(next);
            // children and byName must always change together: the vector gives the order, the map
            // the lookup. DeleteSubKeyIn counts on a key found in the map being in the vector as
            // well.
            from->byName[Folded(next->name)] = next;
            undo->push_back([this, from, next, cost] {
                from->children.pop_back();
                from->byName.erase(Folded(next->name));
                next->deleted = true;
                totalBytes_ -= cost;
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
    // A DWORD value must hold exactly four bytes; other types may have any length up to
    // kMaxDataBytes.
    if (value.type == REG_DWORD && value.data.size() != 4) return ERROR_INVALID_PARAMETER;
    auto& values = node->values;
    size_t index = 0;
    while (index < values.size() && !SameName(values[index].first, name)) ++index;
    // The same value set again changes nothing: the file stays as it is.
    if (index < values.size() && values[index].second == value) return ERROR_SUCCESS;
    size_t oldCost = index < values.size() ? ValueCost(values[index].first, values[index].second) : 0;
    // A value set again keeps its place and the spelling it was created with.
    std::u16string storedName = index < values.size() ? values[index].first : std::u16string(name);
    size_t newCost = ValueCost(storedName, value);
    if (totalBytes_ - oldCost + newCost > kMaxTotalBytes) return ERROR_NOT_ENOUGH_MEMORY;
    // The old cost is already part of the total, so subtracting it first cannot go below zero.
    // Replacing the DWORD of a value "Size" with ten bytes of another type goes from 28 to 34, and
    // the total grows by 6.
    totalBytes_ = totalBytes_ - oldCost + newCost;
    if (index < values.size()) {
        Value old = std::exchange(values[index].second, std::move(value));
        undo->push_back([this, node, index, old = std::move(old), oldCost, newCost]() mutable {
            node->values[index].second = std::move(old);
            totalBytes_ = totalBytes_ - newCost + oldCost;
        });
    } else {
        values.emplace_back(std::move(storedName), std::move(value));
        undo->push_back([this, node, newCost] {
            node->values.pop_back();
            totalBytes_ -= newCost;
        });
    }
    return ERROR_SUCCESS;
}

namespace {
// A template because Node is a private type of Registry, which a free function cannot name but can
// deduce. It marks the whole subtree, so handles to keys further down fail as well, and returns
// the cost of all of it. The recursion goes no deeper than kMaxDepth allows.
template <typename NodeT>
size_t MarkDeleted(NodeT& node, bool deleted) {
    node.deleted = deleted;
    // Must match KeyCost, which Create charged for the key; otherwise totalBytes_ would drift with
    // each deletion.
    size_t cost = node.name.size() * 2 + kKeyOverhead;
    for (const auto& [name, value] : node.values) cost += ValueCost(name, value);
    for (const auto& child : node.children) cost += MarkDeleted(*child, deleted);
    return cost;
}
}  // namespace

void Registry::RemoveChild(const NodePtr& parent, size_t index, Undo* undo) {
    // This copy keeps the subtree alive once the parent lets go of it, and the undo step below
    // holds it for as long as it may be put back.
    NodePtr child = parent->children[index];
    parent->children.erase(parent->children.begin() + ptrdiff_t(index));
    parent->byName.erase(Folded(child->name));
    size_t cost = MarkDeleted(*child, true);
    totalBytes_ -= cost;
    undo->push_back([this, parent, child, index, cost] {
        // Put back at its old index rather than at the end, because the order of siblings shows in
        // the exported text.
        parent->children.insert(parent->children.begin() + ptrdiff_t(index), child);
        parent->byName[Folded(child->name)] = child;
        MarkDeleted(*child, false);
        totalBytes_ += cost;
    });
}

LONG Registry::NewHandle(const NodePtr& node, HKEY* result) {
    // The table size limits the handles open at once, while the number range limits those handed
    // out over the life of the process. Closing handles frees room for the first limit only.
    if (handles_.size() >= kMaxOpenHandles) return ERROR_NOT_ENOUGH_MEMORY;
    uintptr_t value = gNextHandle.fetch_add(1);
    if (value >= kHandleEnd) return ERROR_NOT_ENOUGH_MEMORY;
    handles_[value] = node;
    *result = reinterpret_cast<HKEY>(value);
    return ERROR_SUCCESS;
}

LONG Registry::OpenKey(HKEY parent, std::u16string_view subkey, HKEY* result) {
    NodePtr from, node;
    if (LONG status = Resolve(parent, &from)) return status;
    if (LONG status = Find(from, subkey, &node)) return status;
    return NewHandle(node, result);
}

LONG Registry::CreateKey(HKEY parent, std::u16string_view subkey, HKEY* result, DWORD* disposition) {
    NodePtr from, node;
    if (LONG status = Resolve(parent, &from)) return status;
    // Tested before the tree is touched, so a full handle table costs no rollback. NewHandle can
    // still fail when the numbers run out, and then the new keys are undone below.
    if (handles_.size() >= kMaxOpenHandles) return ERROR_NOT_ENOUGH_MEMORY;
    Undo undo;
    bool created = false;
    LONG status = Create(from, subkey, &undo, &node, &created);
    if (status == ERROR_SUCCESS) status = NewHandle(node, result);
    if (status != ERROR_SUCCESS) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
        return status;
    }
    Keep(&undo);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG Registry::QueryValue(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size) {
    NodePtr node;
    if (LONG status = Resolve(key, &node)) return status;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    for (const auto& [stored, value] : node->values) {
        if (!SameName(stored, name)) continue;
        // The type is set before the size check, so a caller whose buffer is too small still
        // learns both the type and the size needed. With null `data` the call just reports them;
        // the buffer is left untouched on ERROR_MORE_DATA.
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
    NodePtr node;
    if (LONG status = Resolve(key, &node)) return status;
    // Null data is fine with size 0 and stores an empty value. The size limit is applied here too,
    // so that an oversized request is turned down before its bytes are copied.
    if ((!data && size) || size > kMaxDataBytes) return ERROR_INVALID_PARAMETER;
    Value value{type, size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{}};
    Undo undo;
    if (LONG status = PutValue(node, name, std::move(value), &undo)) return status;
    return Keep(&undo);
}

LONG Registry::DeleteValue(HKEY key, std::u16string_view name) {
    NodePtr node;
    if (LONG status = Resolve(key, &node)) return status;
    auto& values = node->values;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!SameName(values[i].first, name)) continue;
        auto entry = std::move(values[i]);
        values.erase(values.begin() + ptrdiff_t(i));
        // The cost is taken from the moved-out entry before the undo step takes it over; reading
        // it later would find an emptied name and data.
        size_t cost = ValueCost(entry.first, entry.second);
        totalBytes_ -= cost;
        Undo undo;
        // Keep discards this step without running it, but needs it in the list to see that a
        // change was made.
        undo.push_back([this, node, i, entry = std::move(entry), cost]() mutable {
            node->values.insert(node->values.begin() + ptrdiff_t(i), std::move(entry));
            totalBytes_ += cost;
        });
        return Keep(&undo);
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG Registry::DeleteSubKey(HKEY key, std::u16string_view subkey) {
    Undo undo;
    if (LONG status = DeleteSubKeyIn(key, subkey, &undo)) return status;
    return Keep(&undo);
}

LONG Registry::DeleteSubKeyIn(HKEY key, std::u16string_view subkey, Undo* undo) {
    NodePtr from, parent;
    if (LONG status = Resolve(key, &from)) return status;
    // An empty subkey would mean the key itself, which cannot be deleted through its own handle;
    // this also protects the roots.
    if (subkey.empty()) return ERROR_INVALID_PARAMETER;
    size_t slash = subkey.rfind(u'\\');
    // Splits at the last backslash: "a\b\c" looks for the parent "a\b" and removes "c" there, with
    // everything below it.
    std::u16string_view leaf = slash == subkey.npos ? subkey : subkey.substr(slash + 1);
    std::u16string_view above = slash == subkey.npos ? std::u16string_view() : subkey.substr(0, slash);
    if (!ValidKeyName(leaf)) return ERROR_INVALID_PARAMETER;
    if (LONG status = Find(from, above, &parent)) return status;
    NodePtr child = ChildNamed(*parent, leaf);
    if (!child) return ERROR_FILE_NOT_FOUND;
    auto at = std::find(parent->children.begin(), parent->children.end(), child);
    RemoveChild(parent, static_cast<size_t>(at - parent->children.begin()), undo);
    return ERROR_SUCCESS;
}

LONG Registry::CloseKey(HKEY key) {
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    // The predefined keys are not in the handle table, so closing one succeeds and does nothing.
    if (v >= 0x80000000u && v <= 0x80000003u) return ERROR_SUCCESS;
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
    std::u16string wide, wideName;
    NodePtr root, node;
    std::u16string_view rest;
    if (!Utf8ToUtf16(path, &wide) || !Utf8ToUtf16(name, &wideName)) return false;
    if (RootOf(wide, &root, &rest) != ERROR_SUCCESS) return false;
    Undo undo;
    bool created = false;
    LONG status = Create(root, rest, &undo, &node, &created);
    // Key creation and the value share one undo list, so keys made on the way disappear again if
    // the value is refused or the file cannot be written.
    if (status == ERROR_SUCCESS) status = PutValue(node, wideName, std::move(value), &undo);
    if (status == ERROR_SUCCESS) return Commit(&undo) == ERROR_SUCCESS;
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
    return false;
}

bool Registry::SetDword(std::string_view path, std::string_view name, uint32_t v) {
    // Stored low byte first: 0x12345678 becomes 78 56 34 12.
    return SetPath(path, name, Value{REG_DWORD, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}});
}

bool Registry::SetString(std::string_view path, std::string_view name, const std::u16string& text) {
    return SetPath(path, name, Value{REG_SZ, StringBytes(text)});
}

bool Registry::SetBinary(std::string_view path, std::string_view name, const std::vector<uint8_t>& bytes) {
    return SetPath(path, name, Value{REG_BINARY, bytes});
}

std::optional<Value> Registry::Get(std::string_view path, std::string_view name) const {
    std::u16string wideName;
    auto node = FindPath(path);
    if (!node || !Utf8ToUtf16(name, &wideName)) return std::nullopt;
    for (const auto& [stored, value] : (*node)->values)
        if (SameName(stored, wideName)) return value;
    return std::nullopt;
}

bool Registry::KeyExists(std::string_view path) const {
    return FindPath(path).has_value();
}

bool Registry::DeleteKey(std::string_view path) {
    std::u16string wide;
    if (!Utf8ToUtf16(path, &wide)) return false;
    size_t slash = wide.find(u'\\');
    if (slash == wide.npos) return false;  // a root stays
    HKEY root;
    {
            NodePtr node;
        std::u16string_view rest;
        if (RootOf(wide, &node, &rest) != ERROR_SUCCESS) return false;
        // DeleteSubKeyIn starts from a handle, so the root found by name is turned back into its
        // predefined key. The path after the first backslash is then the subkey.
        root = node == roots_[0] ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    }
    Undo undo;
    if (DeleteSubKeyIn(root, std::u16string_view(wide).substr(slash + 1), &undo) != ERROR_SUCCESS) return false;
    // The subtree is already detached at this point; if the save fails, Commit puts it back in its
    // old place and the call returns false.
    return Commit(&undo) == ERROR_SUCCESS;
}

}  // namespace sim::reg

// The device's registry: a tree of keys under HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, held in memory and optionally backed by a REGEDIT4
// file.
//
// As on Windows CE with a hive-based registry, what programs change lives in
// memory until it is flushed to the file: by RegFlushKey, by the system on
// its own schedule (after changes have waited a while, and as the device
// shuts down), never per change. A flush writes the whole registry to a new
// file and renames it over the old one, so the file always holds the
// registry as one flush left it: a power cut loses what was not flushed,
// never half of a flush. The driver's own changes (Import, the setters,
// DeleteKey) are written at once, as a person editing the file would.
//
// The file is read in either form regedit writes (REGEDIT4, or "Windows
// Registry Editor Version 5.00" in UTF-16LE with its byte-order mark or in
// UTF-8) and always written as REGEDIT4. A file that is read-only is never
// replaced: flushing it fails, and the device runs on what it holds.
//
// Names of keys and values compare case-insensitively (ASCII folding) and
// keep the case they were created with. Keys and values keep their
// insertion order, so exporting, importing and exporting again gives the
// same text.
//
// Limits (checked by the API and by the importer):
//   - a key name component and a value name: at most 255 UTF-16 units and
//     no control characters (they could not be written to the file);
//   - a key path: at most 512 levels below its root;
//   - value data: at most 1 MiB;
//   - the whole registry: at most 16 MiB of names and data, so a program
//     writing in a loop cannot exhaust the host.
#pragma once

#include <ppc/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sim::reg {

constexpr size_t kMaxNameChars = 255;
constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxDataBytes = 1u << 20;
constexpr size_t kMaxTotalBytes = 16u << 20;

// Windows' code for a registry that could not be written; the public
// headers do not define it.
constexpr LONG kErrorRegistryIoFailed = 1016;

struct Value {
    DWORD type = 0;
    std::vector<uint8_t> data;
    bool operator==(const Value&) const = default;
};

class Registry {
public:
    Registry();  // in memory only
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Loads a registry file; a missing file is an empty registry, created by
    // the first flush. A malformed file is refused (nullptr, *error names
    // "path:line: reason") and left as it is.
    static std::unique_ptr<Registry> Open(const std::string& path, std::string* error);

    // Merges REGEDIT4 text. All or nothing: on a malformed line nothing
    // changes and *error is "line N: reason".
    bool Import(std::string_view text, std::string* error);
    std::string Export() const;

    // Convenience for tests and the device set-up. Paths are UTF-8 and start
    // with the root name, e.g. "HKEY_CURRENT_USER\\Software\\Trelo"; missing
    // keys are created by the setters.
    bool SetDword(std::string_view path, std::string_view name, uint32_t value);
    bool SetString(std::string_view path, std::string_view name, const std::u16string& text);
    bool SetBinary(std::string_view path, std::string_view name, const std::vector<uint8_t>& bytes);
    std::optional<Value> Get(std::string_view path, std::string_view name) const;
    bool KeyExists(std::string_view path) const;
    bool DeleteKey(std::string_view path);  // with its subtree; never a root

    // The handle layer behind the Reg*W functions. Names are already read
    // from the caller; a null name arrives as an empty one.
    LONG OpenKey(HKEY parent, std::u16string_view subkey, HKEY* result);
    LONG CreateKey(HKEY parent, std::u16string_view subkey, HKEY* result, DWORD* disposition);
    LONG QueryValue(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size);
    LONG SetValue(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
    LONG DeleteValue(HKEY key, std::u16string_view name);
    LONG DeleteSubKey(HKEY key, std::u16string_view subkey);
    LONG CloseKey(HKEY key);
    // RegFlushKey: the whole registry to its file, whichever key is named.
    LONG FlushKey(HKEY key);

    // Flushing as the system does it. Changes: a count of the changes made
    // so far, which the system's own flush compares with the count of its
    // last attempt.
    LONG Flush();
    bool Dirty() const { return dirty_; }
    uint64_t Changes() const { return changes_; }
    // Told the text of each flush that reached the file.
    std::function<void(const std::string& text)> onSaved;

private:
    struct Node;
    using NodePtr = std::shared_ptr<Node>;
    using Undo = std::vector<std::function<void()>>;

    LONG Resolve(HKEY key, NodePtr* node) const;
    LONG RootOf(std::u16string_view path, NodePtr* root, std::u16string_view* rest) const;
    static NodePtr ChildNamed(const Node& parent, std::u16string_view name);
    LONG Find(NodePtr from, std::u16string_view subkey, NodePtr* node) const;
    LONG Create(NodePtr from, std::u16string_view subkey, Undo* undo, NodePtr* node, bool* created);
    LONG NewHandle(const NodePtr& node, HKEY* result);
    LONG PutValue(const NodePtr& node, std::u16string_view name, Value value, Undo* undo);
    void RemoveChild(const NodePtr& parent, size_t index, Undo* undo);
    // A program's change: kept in memory, to be flushed.
    LONG Keep(Undo* undo);
    // The driver's change: written at once; undone when it cannot be.
    LONG Commit(Undo* undo);
    LONG DeleteSubKeyIn(HKEY key, std::u16string_view subkey, Undo* undo);
    bool Parse(std::string_view text, Undo* undo, std::string* error, size_t* errorLine);
    bool SetPath(std::string_view path, std::string_view name, Value value);
    std::optional<NodePtr> FindPath(std::string_view path) const;
    bool Save(std::string* error) const;

    NodePtr roots_[2];
    std::unordered_map<uintptr_t, NodePtr> handles_;
    std::string path_;  // empty: in memory only
    size_t totalBytes_ = 0;
    bool dirty_ = false;         // changes not yet in the file
    uint64_t changes_ = 0;
    std::string lastSaveError_;  // said once, not at every flush that fails alike
};

}  // namespace sim::reg

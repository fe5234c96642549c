// The device's storage, as power loss sees it.
//
// Every change the device makes to what it keeps across a boot (the
// registry's file, shortcuts, deleted files, the copies of program modules
// it loads) is made of storage operations, counted from boot. A driver can
// cut the power at any one of them: that operation does not happen (a
// write cut short leaves the part of its bytes that reached the storage,
// a copy the part it copied), no later one reaches the storage, and the
// device stops as a handheld does when its battery dies there.
//
// Files meant to survive a cut whole are written beside their place and
// renamed over it (WriteFileAtomically): a cut leaves the old file or the
// new one, never a mix, and at worst a temporary file that the device
// removes at its next boot (RemoveLeftovers).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sim::storage {

// A fresh boot: counting starts again and the power is on.
void Boot();
// Operations done (or cut) since boot.
uint64_t Operations();
// The power goes at operation number `n` (1 is the first after boot);
// 0 disarms it.
void CutPowerAt(uint64_t n);
// The power goes now, between operations.
void CutPowerNow();
bool PowerLost();
// Told once when the power goes (the device stops its threads).
void OnPowerLost(std::function<void()> stop);
// Each operation as it is done: its number, what it is and its file (for
// tests that cut the power at every one of them).
void OnOperation(std::function<void(uint64_t n, const char* what, const std::string& path)> trace);

// The operations. Each is false (errno set; EIO once the power is out)
// when it failed or did not happen.
int CreateTemporary(std::string* pattern);  // mkstemp: "....XXXXXX" becomes the name
bool Write(int fd, std::string_view bytes);
bool Sync(int fd);
bool Rename(const std::string& from, const std::string& to);
bool Remove(const std::string& path);
bool SyncFolderOf(const std::string& path);
bool Copy(const std::string& from, const std::string& to);

// The whole file at `path` replaced by `bytes` (mode 0644): written to a
// temporary file, synced and renamed over it. The temporary file is
// `temporary` with its last six characters "XXXXXX" made unique; by default
// "path.XXXXXX". False with a message when it cannot be done; the old file
// then stays as it was.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         std::string temporary = {});

// Removes from `folder` what cuts left there: files named `prefix` followed
// by exactly `suffixLength` more characters, or, with `suffix`, by anything
// ending in it ("prefix*suffix"). Returns how many went.
int RemoveLeftovers(const std::string& folder, std::string_view prefix, size_t suffixLength,
                    std::string_view suffix = {});

}  // namespace sim::storage

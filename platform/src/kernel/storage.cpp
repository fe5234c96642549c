/*
 * Each storage call first asks Next, which numbers it against shared counters and answers whether
 * the system call may run. Only then does the real write, rename or unlink happen, so a cut can be
 * replayed at an exact operation number. WriteFileAtomically chains five such steps: create,
 * write, sync, rename, sync folder. Armed with 4 straight after Boot, it is cut at the rename, so
 * the old file stays and the temporary one remains for RemoveLeftovers.
 */
#include "kernel/storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace sim::storage {

namespace {

uint64_t done = 0;
// Zero never matches, because Next raises the count before comparing.
uint64_t cutAt = 0;
bool lost = false;
std::function<void()> stopDevice;
std::function<void(uint64_t, const char*, const std::string&)> traceOperation;

// Write and Copy tell Cut from Off, since the operation being cut still leaves half its bytes; the
// others treat both as not done.
enum class Step { Go, Cut, Off };

// The next operation: whether it goes ahead, is the one the power goes at,
// or comes after that.
Step Next(const char* what, const std::string& path) {
    // Operations refused here are neither counted nor traced, so the count stays at the cut.
    if (lost) {
        errno = EIO;
        return Step::Off;
    }
    ++done;
    if (traceOperation) traceOperation(done, what, path);
    if (done != cutAt) return Step::Go;
    // Set before the callback runs, so storage calls made while stopping get Off.
    lost = true;
    errno = EIO;
    if (stopDevice) stopDevice();
    return Step::Cut;
}

bool WriteSome(int fd, const char* data, size_t size) {
    for (size_t at = 0; at < size;) {
        ssize_t n = write(fd, data + at, size - at);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes taken counts as failure; retrying could loop forever.
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

// The callbacks survive a boot, but an armed cut does not: call CutPowerAt afterwards.
void Boot() {
    done = 0;
    cutAt = 0;
    lost = false;
}

uint64_t Operations() { return done; }
void CutPowerAt(uint64_t n) { cutAt = n; }
bool PowerLost() { return lost; }

void CutPowerNow() {
    if (lost) return;
    lost = true;
    if (stopDevice) stopDevice();
}
void OnPowerLost(std::function<void()> stop) { stopDevice = std::move(stop); }
void OnOperation(std::function<void(uint64_t, const char*, const std::string&)> trace) {
    traceOperation = std::move(trace);
}

int CreateTemporary(std::string* pattern) {
    if (Next("create", *pattern) != Step::Go) return -1;
    // mkostemp writes the chosen name into the caller's string and creates the file private to its
    // owner, hence the fchmod.
    int fd = mkostemp(pattern->data(), O_CLOEXEC);
    if (fd >= 0 && fchmod(fd, 0644) != 0) {
        int saved = errno;
        close(fd);
        unlink(pattern->c_str());
        errno = saved;
        return -1;
    }
    return fd;
}

bool Write(int fd, std::string_view bytes) {
    switch (Next("write", std::to_string(fd))) {
        case Step::Go:
            return WriteSome(fd, bytes.data(), bytes.size());
        case Step::Cut: {
            // The first half reached the storage before the power went.
            int saved = errno;
            // Halving rounds down: 5 bytes leave 2, a single byte leaves none.
            WriteSome(fd, bytes.data(), bytes.size() / 2);
            errno = saved;
            return false;
        }
        case Step::Off:
            return false;
    }
    return false;
}

bool Sync(int fd) { return Next("sync", std::to_string(fd)) == Step::Go && fsync(fd) == 0; }

bool Rename(const std::string& from, const std::string& to) {
    return Next("rename", to) == Step::Go && rename(from.c_str(), to.c_str()) == 0;
}

bool Remove(const std::string& path) { return Next("remove", path) == Step::Go && unlink(path.c_str()) == 0; }

bool SyncFolderOf(const std::string& path) {
    if (Next("sync folder", path) != Step::Go) return false;
    int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// One operation however many chunks it takes. On a cut the loop still runs, up to half the size:
// 200000 bytes give a limit of 100000, read as at most 65536 and then the rest.
bool Copy(const std::string& from, const std::string& to) {
    Step step = Next("copy", to);
    if (step == Step::Off) return false;
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    struct stat st {};
    bool ok = out >= 0 && fstat(in, &st) == 0;
    // A copy cut short holds the first half of the file.
    size_t limit = step == Step::Cut ? static_cast<size_t>(st.st_size) / 2 : static_cast<size_t>(-1);
    std::vector<char> buffer(1 << 16);
    for (size_t copied = 0; ok && copied < limit;) {
        ssize_t n = read(in, buffer.data(), std::min(buffer.size(), limit - copied));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = WriteSome(out, buffer.data(), static_cast<size_t>(n));
        copied += static_cast<size_t>(n);
    }
    int saved = errno;
    close(in);
    if (out >= 0) close(out);
    errno = step == Step::Cut ? EIO : saved;
    return ok && step == Step::Go;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error, std::string temporary) {
    if (temporary.empty()) temporary = path + ".XXXXXX";
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    int fd = CreateTemporary(&temporary);
    if (fd < 0) return fail(temporary);
    // The bytes must be synced before the rename, or a cut could leave the new name on incomplete
    // contents.
    bool ok = Write(fd, bytes) && Sync(fd);
    int saved = errno;
    // close stands first so that it runs even after a failed write.
    ok = (close(fd) == 0) && ok;
    if (!ok || !Rename(temporary, path)) {
        // Still ok here means the rename failed, so errno is its own.
        if (ok) saved = errno;
        // With the power gone this does not happen either: the next boot
        // finds the temporary file and removes it.
        Remove(temporary);
        errno = saved;
        return fail(path);
    }
    // The rename itself made durable; the new file is in place either way.
    SyncFolderOf(path);
    return true;
}

int RemoveLeftovers(const std::string& folder, std::string_view prefix, size_t suffixLength, std::string_view suffix) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    // Names are gathered first, so the folder does not change while it is being read.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        // The length check keeps prefix and suffix from overlapping: "ab" and "bc" do not match
        // "abc". A given suffix makes suffixLength irrelevant.
        bool matches = suffix.empty() ? name.size() == prefix.size() + suffixLength
                                      : name.size() >= prefix.size() + suffix.size() &&
                                            name.substr(name.size() - suffix.size()) == suffix;
        if (matches) names.emplace_back(name);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat st {};
        // lstat does not follow links, so links and folders are skipped without using up an
        // operation number.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && Remove(path)) ++removed;
    }
    return removed;
}

}  // namespace sim::storage

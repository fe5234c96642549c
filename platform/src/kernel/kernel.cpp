#include "kernel/kernel.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "kernel/device_state.h"
#include "kernel/modules.h"
#include "kernel/storage.h"

namespace sim {

// --- text helpers -----------------------------------------------------------

std::u16string FoldCase(std::u16string text) {
    for (auto& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) { return FoldCase(a) == FoldCase(b); }

std::u16string FromPtr(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

int CopyOut(const std::u16string& text, LPWSTR buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1)));
    std::memcpy(buffer, text.data(), static_cast<size_t>(n) * sizeof(WCHAR));
    buffer[n] = 0;
    return n;
}

// --- files ------------------------------------------------------------------

namespace {
// Removes everything inside the open folder `fd`: lists it whole first, then
// removes, telling files from folders by what the listing says.
void EmptyFolder(int fd) {
    std::vector<std::pair<std::string, unsigned char>> entries;
    alignas(8) char buffer[8192];
    for (ssize_t n; (n = getdents64(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                entries.emplace_back(entry->d_name, entry->d_type);
        }
    }
    for (const auto& [name, type] : entries) {
        if (type != DT_DIR && unlinkat(fd, name.c_str(), 0) == 0) continue;
        if (type != DT_DIR && type != DT_UNKNOWN) continue;
        int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        EmptyFolder(inner);
        close(inner);
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}
}  // namespace

FileSystem::FileSystem(std::string root, bool temporary) : root_(std::move(root)), temporary_(temporary) {
    MakeFolders(root_);
}

FileSystem::~FileSystem() {
    if (!temporary_) return;
    int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    EmptyFolder(fd);
    close(fd);
    rmdir(root_.c_str());
}

bool FileSystem::MakeFolders(const std::string& host) {
    if (host.empty()) return false;
    if (mkdir(host.c_str(), 0777) == 0) return true;
    if (errno == ENOENT) {
        size_t slash = host.find_last_of('/');
        if (slash == std::string::npos || slash == 0 || !MakeFolders(host.substr(0, slash))) return false;
        if (mkdir(host.c_str(), 0777) == 0) return true;
    }
    struct stat st {};
    return errno == EEXIST && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void FileSystem::RemoveLeftovers() const {
    storage::RemoveLeftovers(root_, kPendingPrefix, 6);
    storage::RemoveLeftovers(root_, kModuleCopyPrefix, 0, ".so");
}

std::string FileSystem::Resolve(const std::u16string& devicePath) const {
    if (devicePath.empty() || devicePath[0] != u'\\' || devicePath.size() >= MAX_PATH) return {};
    std::vector<std::u16string> parts;
    size_t pos = 1;
    while (pos <= devicePath.size()) {
        size_t end = devicePath.find(u'\\', pos);
        if (end == std::u16string::npos) end = devicePath.size();
        std::u16string part = devicePath.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) {
            if (end == devicePath.size()) break;  // a trailing backslash names the folder
            return {};
        }
        if (part == u"." || part == u".." || part.find(u'/') != std::u16string::npos ||
            part.find(u'\0') != std::u16string::npos)
            return {};
        parts.push_back(std::move(part));
    }
    // Most often every name is there as written: one look at the whole path
    // (or at its folder, for a file about to be made) settles it.
    std::string exact = root_;
    for (const std::u16string& part : parts) exact += "/" + Narrow(part);
    struct stat existing {};
    if (lstat(exact.c_str(), &existing) == 0) return exact;
    size_t known = 0;  // leading names known to be there as written
    if (parts.size() > 1) {
        std::string folder = exact.substr(0, exact.size() - Narrow(parts.back()).size() - 1);
        if (lstat(folder.c_str(), &existing) == 0) known = parts.size() - 1;
    }
    std::string host = root_;
    bool missing = false;  // below a folder that is not there, nothing is
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name = Narrow(parts[i]);
        // Device names ignore letter case: use an existing entry that matches,
        // the one of the very same name if there is one (most often there is).
        if (i < known || missing || lstat((host + "/" + name).c_str(), &existing) == 0) {
            host += "/" + name;
            continue;
        }
        missing = true;
        if (DIR* dir = opendir(host.c_str())) {
            std::u16string folded = FoldCase(parts[i]);
            while (dirent* entry = readdir(dir)) {
                if (FoldCase(Widen(entry->d_name)) == folded) {
                    name = entry->d_name;
                    missing = false;
                    break;
                }
            }
            closedir(dir);
        }
        host += "/" + name;
    }
    return host;
}

// --- kernel -----------------------------------------------------------------

namespace {
// A device's own files live as long as the device, in memory where the host
// has a memory file system (as a Pocket PC's object store lives in RAM): a
// disk file system would write them through and discard them again for
// every device a test boots.
//
// A host process that ended without shutting its devices down (one that
// aborted on purpose, as a death test's does) leaves its folders behind; the
// next process to boot a device there removes them. The folder's name
// carries the process's id for that.
void RemoveFoldersOfEndedProcesses(const std::string& base) {
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<std::string> stale;
    alignas(8) char buffer[8192];
    for (ssize_t n; (n = getdents64(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            unsigned long pid = 0;
            int used = 0;
            if (std::sscanf(entry->d_name, "pocketpc-%lu-%*6c%n", &pid, &used) == 1 && used > 0 &&
                entry->d_name[used] == 0 && pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                stale.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : stale) {
        int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        EmptyFolder(inner);
        close(inner);
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    close(fd);
}

std::string TemporaryRoot() {
    static bool swept = false;
    for (const char* base : {"/dev/shm", "/tmp"}) {
        if (!swept) RemoveFoldersOfEndedProcesses(base);
        std::string pattern = std::string(base) + "/pocketpc-" + std::to_string(getpid()) + "-XXXXXX";
        if (mkdtemp(pattern.data())) {
            swept = true;
            return pattern;
        }
    }
    Unsupported("cannot create a temporary folder for the device's files");
}
}  // namespace

Kernel::Kernel(Scheduler& s, std::string root)
    : scheduler(s), files(root.empty() ? TemporaryRoot() : root, root.empty()) {}

Kernel::~Kernel() { UnloadImages(); }

std::u16string Kernel::Key(const std::u16string& path) {
    std::u16string p = path;
    if (p.empty() || p[0] != u'\\') p = u"\\Windows\\" + p;
    return FoldCase(p);
}

void Kernel::Install(const std::u16string& path, ProgramImage image) {
    std::string host = files.Resolve(path);
    if (host.empty()) Unsupported("installing a program at an invalid device path");
    if (!FileSystem::MakeFolders(host.substr(0, host.find_last_of('/'))))
        Unsupported("installing a program where a file stands in the way of its folder");
    std::ofstream(host, std::ios::binary) << "simulated program image\n";
    installed_[Key(path)] = std::move(image);
}

const ProgramImage* Kernel::InstalledImage(const std::u16string& path) const {
    auto it = installed_.find(Key(path));
    return it == installed_.end() ? nullptr : &it->second;
}

Process* Kernel::FindProcess(DWORD pid) const {
    for (auto& p : processes_)
        if (p->pid == pid) return p.get();
    return nullptr;
}

Process* Kernel::ProcessOfInstance(HINSTANCE instance) const {
    for (auto& p : processes_)
        if (p->instance == instance) return p.get();
    return nullptr;
}

Process* Kernel::CurrentProcess() const {
    SimThread* t = Scheduler::Current();
    return t ? t->process : nullptr;
}

SimThread* Kernel::StartThread(Process* process, std::function<void()> body) {
    return scheduler.Create(process, std::move(body));
}

Process* Kernel::HarnessProcess() {
    if (!harness_) {
        auto p = std::make_unique<Process>();
        p->pid = nextPid_++;
        p->exePath = u"\\Windows\\harness.exe";
        p->moduleName = u"harness.exe";
        p->instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(p->pid) << 16);
        harness_ = p.get();
        processes_.push_back(std::move(p));
    }
    return harness_;
}

Process* Kernel::StartProcess(const std::u16string& path, const std::u16string& commandLine, int show,
                              DWORD* error) {
    std::u16string key = Key(path);
    std::u16string devicePath = path.empty() || path[0] != u'\\' ? u"\\Windows\\" + path : path;
    std::string host = files.Resolve(devicePath);
    struct stat st {};
    bool exists = !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    auto it = installed_.find(key);
    if (!exists || it == installed_.end()) {
        *error = exists ? ERROR_BAD_FORMAT : (host.empty() ? ERROR_INVALID_NAME : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }

    auto p = std::make_unique<Process>();
    p->pid = nextPid_++;
    p->exePath = devicePath;
    p->moduleName = devicePath.substr(devicePath.rfind(u'\\') + 1);
    p->commandLine = commandLine;
    p->instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(p->pid) << 16);

    const ProgramImage& image = it->second;
    if (!image.modulePath.empty()) {
        ReleaseEndedImages();
        // An instance of its own, so that this process gets module state of its own.
        void* module = LoadModuleInstance(image.modulePath, files.Root());
        if (!module && storage::PowerLost()) {
            *error = ERROR_NOT_ENOUGH_MEMORY;  // the device is going down
            return nullptr;
        }
        if (!module) Unsupported("cannot load a program module");
        modules_.push_back(module);
        p->image.module = module;
        p->image.winMain = reinterpret_cast<EntryFunction>(dlsym(module, "WinMain"));
        p->image.resources = static_cast<const SimResourceEntry*>(dlsym(module, "SimResources"));
        if (!p->image.winMain) Unsupported("a program module without WinMain");
        p->image.hiResAware = false;
        for (auto* r = p->image.resources; r && r->data; ++r)
            if (r->typeName && std::u16string(r->typeName) == u"CEUX" && r->name &&
                std::u16string(r->name) == u"HI_RES_AWARE" && r->size >= 2 && r->data[0] == 1 && r->data[1] == 0)
                p->image.hiResAware = true;
    } else {
        p->image.entry = image.entry;
        p->image.hiResAware = image.hiResAware;
        p->image.resources = image.resources;
    }

    Process* raw = p.get();
    processes_.push_back(std::move(p));
    raw->mainThread = StartThread(raw, [this, raw, show] { RunMain(raw, show); });
    return raw;
}

void Kernel::RunMain(Process* process, int show) {
    int code = process->image.winMain
                   ? process->image.winMain(process->instance, nullptr, process->commandLine.data(), show)
                   : process->image.entry(process->instance, process->commandLine.data(), show);
    EndProcess(process, static_cast<DWORD>(code));
}

void Kernel::EndProcess(Process* process, DWORD exitCode) {
    if (process->ended) return;
    process->ended = true;
    process->exitCode = exitCode;
    if (onThreadEnded)
        for (auto& t : scheduler.Threads())
            if (t->process == process) onThreadEnded(t.get());
    for (auto it = handles_.begin(); it != handles_.end();) {
        if (it->second.second == process)
            it = handles_.erase(it);
        else
            ++it;
    }
    for (auto& [key, weak] : named_)
        if (auto object = weak.lock())
            if (object->owner && object->owner->process == process) {
                object->owner = nullptr;
                object->recursion = 0;
            }
}

// As the system unloads a program's module when its process is gone, the
// image of an ended process goes back once none of its threads can run any
// more (a thread being ended still unwinds through the program's code). A
// device that starts programs for days keeps only the images of the
// processes that run.
void Kernel::ReleaseEndedImages() {
    std::unordered_set<const Process*> running;
    for (auto& t : scheduler.Threads())
        if (t->process && t->state != SimThread::State::Finished) running.insert(t->process);
    for (auto& p : processes_) {
        if (!p->ended || !p->image.module || running.count(p.get())) continue;
        if (onImageReleased) onImageReleased(p.get());
        std::erase(modules_, p->image.module);
        ReleaseModuleInstance(p->image.module);
        // A handle to the ended process still names it; its resources are gone.
        p->image.module = nullptr;
        p->image.winMain = nullptr;
        p->image.resources = nullptr;
        p->image.decodedResources.reset();
        FreeLocalMemory(p.get());
    }
}

void Kernel::ThreadForgotten(SimThread* t) {
    auto release = [t](KernelObject& object) {
        if (object.owner != t) return;
        object.owner = nullptr;
        object.recursion = 0;
    };
    for (auto& [value, entry] : handles_) release(*entry.first);
    for (auto& [name, weak] : named_)
        if (auto object = weak.lock()) release(*object);
}

void Kernel::FreeLocalMemory(Process* process) {
    for (void* block : process->localMemory) std::free(block);
    std::unordered_set<void*>().swap(process->localMemory);  // its buckets too
}

void Kernel::UnloadImages() {
    for (void* m : modules_) ReleaseModuleInstance(m);
    modules_.clear();
    for (auto& p : processes_) FreeLocalMemory(p.get());
}

HANDLE Kernel::AddHandle(std::shared_ptr<KernelObject> object, Process* owner) {
    uintptr_t value = nextHandle_;
    nextHandle_ += 4;
    if (!object->name.empty()) named_[object->name] = object;
    handles_[value] = {std::move(object), owner};
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> Kernel::Object(HANDLE handle) const {
    auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
    return it == handles_.end() ? nullptr : it->second.first;
}

bool Kernel::CloseHandle(HANDLE handle) {
    auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == handles_.end()) return false;
    std::u16string name = it->second.first->name;
    handles_.erase(it);
    if (!name.empty()) {
        auto n = named_.find(name);
        if (n != named_.end() && n->second.expired()) named_.erase(n);
    }
    return true;
}

std::shared_ptr<KernelObject> Kernel::FindNamed(const std::u16string& name) const {
    auto it = named_.find(name);
    return it == named_.end() ? nullptr : it->second.lock();
}

}  // namespace sim

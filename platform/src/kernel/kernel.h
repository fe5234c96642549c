// The kernel: processes, program images, handles, named objects and files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/scheduler.h"
#include "sim/device.h"
#include "sim/resource_table.h"

namespace sim {

using EntryFunction = int (*)(HINSTANCE, HINSTANCE, LPWSTR, int);

// A program image as loaded into one process.
struct LoadedImage {
    void* module = nullptr;  // dlopen handle of the process's own copy
    EntryFunction winMain = nullptr;
    ProgramEntry entry;
    const SimResourceEntry* resources = nullptr;
    bool hiResAware = true;
    // The image's resources as decoded once, shared by every load of them
    // in this process (filled and read by the graphics module).
    std::shared_ptr<void> decodedResources;
};

struct Process {
    DWORD pid = 0;
    std::u16string exePath;     // as installed, e.g. \Program Files\Trelo\Trelo.exe
    std::u16string moduleName;  // e.g. Trelo.exe
    std::u16string commandLine;
    HINSTANCE instance = nullptr;
    LoadedImage image;
    SimThread* mainThread = nullptr;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    // What the process took with LocalAlloc and has not given back: the
    // system reclaims a process's heap when the process is gone.
    std::unordered_set<void*> localMemory;
};

// One process as a Toolhelp snapshot recorded it.
struct SnapshotEntry {
    DWORD pid = 0;
    DWORD threads = 0;
    std::u16string exeName;
};

struct KernelObject {
    enum class Kind { Process, Mutex, Snapshot, File };
    Kind kind;
    Process* process = nullptr;  // Kind::Process
    std::u16string name;         // Kind::Mutex, may be empty
    SimThread* owner = nullptr;  // Kind::Mutex
    int recursion = 0;
    std::vector<SnapshotEntry> snapshot;  // Kind::Snapshot
    size_t cursor = 0;                    // Kind::Snapshot: the next entry Process32Next gives;
                                          // Kind::File: the next byte ReadFile gives
    std::string bytes;                    // Kind::File: its contents, read when it was opened
};

class FileSystem {
public:
    explicit FileSystem(std::string root, bool temporary);
    ~FileSystem();
    // The host path of a device path ("\Windows\x.exe"), matching existing
    // names without regard to letter case. Empty when the path is not a
    // safe absolute device path (".." or "/" in a component, too long).
    std::string Resolve(const std::u16string& devicePath) const;
    const std::string& Root() const { return root_; }
    // Where a file written whole is made before it is put in place (a
    // pattern for storage::WriteFileAtomically), and the names of what a
    // power cut can leave in the root: such files and copies of program
    // modules. The device removes both when it boots.
    std::string PendingFilePattern() const { return root_ + "/" + kPendingPrefix + "XXXXXX"; }
    static constexpr const char* kPendingPrefix = ".pending-";
    static constexpr const char* kModuleCopyPrefix = ".image-";
    void RemoveLeftovers() const;
    // Makes a host folder and any missing folders above it; false when it
    // cannot be made (a file stands in the way).
    static bool MakeFolders(const std::string& host);

private:
    std::string root_;
    bool temporary_;
};

class Kernel {
public:
    Kernel(Scheduler& scheduler, std::string fileSystemRoot);
    ~Kernel();

    Scheduler& scheduler;
    FileSystem files;

    void Install(const std::u16string& path, ProgramImage image);
    // The program installed at a device path, or null.
    const ProgramImage* InstalledImage(const std::u16string& path) const;
    // Starts a program; null with *error set when it cannot.
    Process* StartProcess(const std::u16string& path, const std::u16string& commandLine, int show, DWORD* error);
    Process* FindProcess(DWORD pid) const;
    Process* ProcessOfInstance(HINSTANCE instance) const;
    Process* CurrentProcess() const;
    const std::vector<std::unique_ptr<Process>>& Processes() const { return processes_; }
    // A process of the device's own for code that tests run (Device::Call).
    Process* HarnessProcess();
    SimThread* StartThread(Process* process, std::function<void()> body);

    HANDLE AddHandle(std::shared_ptr<KernelObject> object, Process* owner);
    std::shared_ptr<KernelObject> Object(HANDLE handle) const;
    bool CloseHandle(HANDLE handle);
    size_t LiveHandles() const { return handles_.size(); }
    std::shared_ptr<KernelObject> FindNamed(const std::u16string& name) const;

    // Hooks to the window manager, which must forget a thread's windows and queues.
    std::function<void(SimThread*)> onThreadEnded;
    // An ended process's image is about to go: what was kept of its
    // resources (pointers into the image) goes first.
    std::function<void(Process*)> onImageReleased;

    void EndProcess(Process* process, DWORD exitCode);
    void UnloadImages();
    // The images of ended processes whose threads have all finished: no code
    // of theirs can run again.
    void ReleaseEndedImages();
    // A finished thread is about to be dropped: what it still owned (a
    // mutex it never released) is abandoned, as when a thread ends.
    void ThreadForgotten(SimThread* t);
    // Gives back what the process took with LocalAlloc.
    void FreeLocalMemory(Process* process);

private:
    static std::u16string Key(const std::u16string& path);
    void RunMain(Process* process, int show);

    std::map<std::u16string, ProgramImage> installed_;
    std::vector<std::unique_ptr<Process>> processes_;
    std::unordered_map<uintptr_t, std::pair<std::shared_ptr<KernelObject>, Process*>> handles_;
    std::map<std::u16string, std::weak_ptr<KernelObject>> named_;
    uintptr_t nextHandle_ = 0x4000;
    DWORD nextPid_ = 0x100;
    Process* harness_ = nullptr;
    std::vector<void*> modules_;
};

// Small text helpers used across the platform.
std::u16string FoldCase(std::u16string text);
bool EqualNoCase(const std::u16string& a, const std::u16string& b);
std::u16string FromPtr(LPCWSTR text);
// Copies text into a buffer of `capacity` characters, terminator included,
// truncating; returns the characters copied without the terminator.
int CopyOut(const std::u16string& text, LPWSTR buffer, int capacity);

}  // namespace sim

// The kernel's functions as programs call them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "kernel/device_state.h"
#include "kernel/faults.h"
#include "kernel/kernel.h"
#include "kernel/storage.h"
#include "ppc/kernel.h"
#include "ppc/user.h"

using namespace sim;

namespace {
DWORD driverLastError = 0;

Process* ProcessOfHandle(HANDLE h) {
    auto object = K().Object(h);
    return object && object->kind == KernelObject::Kind::Process ? object->process : nullptr;
}

HANDLE NewProcessHandle(Process* target) {
    auto object = std::make_shared<KernelObject>();
    object->kind = KernelObject::Kind::Process;
    object->process = target;
    return K().AddHandle(object, K().CurrentProcess());
}
}  // namespace

DWORD GetLastError(void) {
    SimThread* t = Scheduler::Current();
    return t ? t->lastError : driverLastError;
}

void SetLastError(DWORD code) {
    SimThread* t = Scheduler::Current();
    (t ? t->lastError : driverLastError) = code;
}

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) {
    // Windows CE takes none of these; they must be empty.
    if (lpProcessAttributes || lpThreadAttributes || bInheritHandles || lpEnvironment || lpCurrentDirectory ||
        lpStartupInfo)
        Unsupported("CreateProcessW with security attributes, inherited handles, environment, folder or start-up "
                    "information");
    if (dwCreationFlags != 0) Unsupported("CreateProcessW with creation flags");
    if (!lpApplicationName) Unsupported("CreateProcessW without an application name");
    DWORD error = 0;
    Process* p = K().StartProcess(lpApplicationName, FromPtr(lpCommandLine), SW_SHOWNORMAL, &error);
    if (!p) {
        SetLastError(error);
        return FALSE;
    }
    if (lpProcessInformation) {
        lpProcessInformation->hProcess = NewProcessHandle(p);
        lpProcessInformation->hThread = nullptr;
        lpProcessInformation->dwProcessId = p->pid;
        lpProcessInformation->dwThreadId = p->mainThread->id;
    }
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    Process* p = ProcessOfHandle(hProcess);
    if (!p || !lpExitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = p->ended ? p->exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL TerminateProcess(HANDLE, UINT) {
    Unsupported("TerminateProcess");
}

HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    if (TakeFault(Fault::OpenProcess)) return nullptr;
    Process* p = K().FindProcess(dwProcessId);
    if (!p || p->ended) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewProcessHandle(p);
}

DWORD GetCurrentProcessId(void) {
    Process* p = K().CurrentProcess();
    return p ? p->pid : 0;
}

DWORD GetCurrentThreadId(void) {
    SimThread* t = Scheduler::Current();
    return t ? t->id : 0;
}

HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL CloseHandle(HANDLE hObject) {
    if (!K().CloseHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto object = K().Object(hHandle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    SimThread* self = Scheduler::Current();
    std::function<bool()> signalled;
    if (object->kind == KernelObject::Kind::Process) {
        Process* p = object->process;
        signalled = [p] { return p->ended; };
    } else {
        KernelObject* m = object.get();
        signalled = [m, self] { return m->owner == nullptr || m->owner == self; };
    }
    Scheduler& s = Dev().scheduler;
    uint64_t deadline = dwMilliseconds == INFINITE ? kNever : s.Now() + dwMilliseconds;
    // Only this thread waits; the program's message loop does not run meanwhile.
    s.Block(signalled, deadline);
    if (!signalled()) return WAIT_TIMEOUT;
    if (object->kind == KernelObject::Kind::Mutex) {
        object->owner = self;
        object->recursion++;
    }
    return WAIT_OBJECT_0;
}

void Sleep(DWORD dwMilliseconds) {
    Scheduler& s = Dev().scheduler;
    if (dwMilliseconds == 0) {
        s.Yield();
        return;
    }
    uint64_t until = dwMilliseconds == INFINITE ? kNever : s.Now() + dwMilliseconds;
    s.Block([] { return false; }, until);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName) {
    if (TakeFault(Fault::CreateMutex)) return nullptr;
    if (lpMutexAttributes) Unsupported("CreateMutexW with security attributes");
    std::u16string name = FromPtr(lpName);
    if (!name.empty()) {
        if (auto existing = K().FindNamed(name)) {
            if (existing->kind != KernelObject::Kind::Mutex) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            HANDLE h = K().AddHandle(existing, K().CurrentProcess());
            SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
    }
    auto m = std::make_shared<KernelObject>();
    m->kind = KernelObject::Kind::Mutex;
    m->name = name;
    if (bInitialOwner) {
        m->owner = Scheduler::Current();
        m->recursion = 1;
    }
    HANDLE h = K().AddHandle(m, K().CurrentProcess());
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto m = K().Object(hMutex);
    if (!m || m->kind != KernelObject::Kind::Mutex || m->owner != Scheduler::Current()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--m->recursion == 0) m->owner = nullptr;
    return TRUE;
}

DWORD GetTickCount(void) { return static_cast<DWORD>(Dev().scheduler.Now()); }

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    // Windows CE also takes a process handle from OpenProcess: that process's executable.
    Process* p = !hModule ? K().CurrentProcess() : ProcessOfHandle(hModule);
    if (hModule && !p) p = K().ProcessOfInstance(hModule);
    if (!p || !lpFilename || nSize == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    int n = CopyOut(p->exePath, lpFilename, static_cast<int>(nSize));
    if (static_cast<size_t>(n) < p->exePath.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(n);
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
    Process* p = K().CurrentProcess();
    if (!p) return nullptr;
    if (!lpModuleName || EqualNoCase(lpModuleName, p->moduleName)) return p->instance;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool newer = Dev().config.shellVersion >= 5;
    info->dwMajorVersion = static_cast<DWORD>(Dev().config.shellVersion);
    info->dwMinorVersion = newer ? 1 : 20;
    info->dwBuildNumber = newer ? 14847 : 1081;
    info->dwPlatformId = VER_PLATFORM_WIN32_CE;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    std::string host = lpFileName ? K().files.Resolve(lpFileName) : std::string();
    struct stat st {};
    if (host.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (stat(host.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
    std::string host = lpFileName ? K().files.Resolve(lpFileName) : std::string();
    struct stat st {};
    if (host.empty() || stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        SetLastError(host.empty() ? ERROR_INVALID_NAME : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!storage::Remove(host)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD, HANDLE hTemplateFile) {
    (void)dwShareMode;  // one reader at a time: nothing on the device writes files meanwhile
    if (dwDesiredAccess != GENERIC_READ || dwCreationDisposition != OPEN_EXISTING || hTemplateFile)
        Unsupported("CreateFileW other than opening an existing file for reading");
    std::string host = lpFileName ? K().files.Resolve(lpFileName) : std::string();
    if (host.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    if (stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        SetLastError(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::ifstream in(host, std::ios::binary);
    auto file = std::make_shared<KernelObject>();
    file->kind = KernelObject::Kind::File;
    file->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return K().AddHandle(std::move(file), K().CurrentProcess());
}

namespace {
std::shared_ptr<KernelObject> FileObject(HANDLE handle) {
    auto object = K().Object(handle);
    if (!object || object->kind != KernelObject::Kind::File) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}
}  // namespace

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    if (lpOverlapped) Unsupported("ReadFile with an OVERLAPPED structure");
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = FileObject(hFile);
    if (!file) return FALSE;
    if (!lpBuffer && nNumberOfBytesToRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t n = std::min<size_t>(nNumberOfBytesToRead, file->bytes.size() - file->cursor);
    std::memcpy(lpBuffer, file->bytes.data() + file->cursor, n);
    file->cursor += n;
    // At the end of the file a read succeeds with nothing read.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(n);
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    auto file = FileObject(hFile);
    if (!file) return INVALID_FILE_SIZE;
    uint64_t size = file->bytes.size();
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

// Local memory belongs to the process that took it and goes with it.
HLOCAL LocalAlloc(UINT uFlags, UINT_PTR uBytes) {
    void* p = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, uBytes ? uBytes : 1) : std::malloc(uBytes ? uBytes : 1);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SimThread* t = Scheduler::Current();
    if (t && t->process) t->process->localMemory.insert(p);
    return p;
}

HLOCAL LocalFree(HLOCAL hMem) {
    if (!hMem) return nullptr;
    // Given back by the process that took it, as a rule; by another, it
    // is no longer the taker's to reclaim.
    if (SimThread* t = Scheduler::Current(); t && !(t->process && t->process->localMemory.erase(hMem)))
        for (auto& p : K().Processes()) p->localMemory.erase(hMem);
    std::free(hMem);
    return nullptr;
}

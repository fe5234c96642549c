// Special folders, item lists, the shell's allocator, shortcut files, and
// the start-up folder the shell runs when the device boots.
#include "shell/folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/device_state.h"
#include "kernel/storage.h"
#include "kernel/utf.h"
#include "ppc/kernel.h"
#include "ppc/shell.h"
#include "ppc/user.h"

namespace sim {

namespace {

// The folders of a Pocket PC (CSIDL_DESKTOP is the user's documents there).
struct SpecialFolder {
    int csidl;
    const char16_t* path;
};
constexpr SpecialFolder kFolders[] = {
    {CSIDL_DESKTOP, u"\\My Documents"},
    {CSIDL_PROGRAMS, u"\\Windows\\Start Menu\\Programs"},
    {CSIDL_PERSONAL, u"\\My Documents"},
    {CSIDL_FAVORITES, u"\\Windows\\Favorites"},
    {CSIDL_STARTUP, kStartupFolder},
    {CSIDL_STARTMENU, u"\\Windows\\Start Menu"},
    {CSIDL_FONTS, u"\\Windows\\Fonts"},
};

// An item list of this shell holds one item: a tag and the folder's path
// with its terminator, then the list's terminating zero size.
constexpr BYTE kTag[4] = {'P', 'A', 'T', 'H'};

// The shell's task allocator. There is one per device and it lives as long
// as the platform, so AddRef and Release only count.
class TaskAllocator final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return refs_ > 1 ? --refs_ : 1; }
    void* Alloc(SIZE_T cb) override { return std::malloc(cb ? cb : 1); }
    void* Realloc(void* pv, SIZE_T cb) override { return std::realloc(pv, cb ? cb : 1); }
    void Free(void* pv) override { std::free(pv); }
    SIZE_T GetSize(void*) override { return static_cast<SIZE_T>(-1); }  // not kept
    int DidAlloc(void*) override { return -1; }                          // cannot tell
    void HeapMinimize() override {}

private:
    ULONG refs_ = 1;
};

TaskAllocator allocator;

std::string ReadFile(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

const char16_t* SpecialFolderPath(int csidl) {
    for (const SpecialFolder& f : kFolders)
        if (f.csidl == csidl) return f.path;
    return nullptr;
}

void CreateSpecialFolders() {
    for (const SpecialFolder& f : kFolders) {
        std::string host = K().files.Resolve(f.path);
        if (!host.empty()) FileSystem::MakeFolders(host);
    }
}

bool ParseShortcut(const std::string& bytes, Shortcut* out) {
    auto namesFile = [](const std::u16string& path) {
        struct stat st {};
        std::string host = K().files.Resolve(path);
        return !host.empty() && stat(host.c_str(), &st) == 0;
    };
    return ParseShortcutText(bytes, namesFile, out);
}

void StartStartupShortcuts() {
    std::string folder = K().files.Resolve(kStartupFolder);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
    std::vector<std::filesystem::path> links;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::u16string ext = FoldCase(Widen(entry.path().extension().string()));
        if (entry.is_regular_file(ec) && ext == u".lnk") links.push_back(entry.path());
    }
    std::sort(links.begin(), links.end());
    for (const auto& link : links) {
        Shortcut s;
        if (!ParseShortcut(ReadFile(link.string()), &s)) continue;
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.lpFile = s.target.c_str();
        info.lpParameters = s.arguments.empty() ? nullptr : s.arguments.c_str();
        info.nShow = SW_SHOWNORMAL;
        ShellExecuteEx(&info);  // a shortcut to nothing is passed over, as on the device
    }
}

}  // namespace sim

using namespace sim;

HRESULT SHGetSpecialFolderLocation(HWND, int nFolder, LPITEMIDLIST* ppidl) {
    if (!ppidl) return E_INVALIDARG;
    *ppidl = nullptr;
    const char16_t* path = SpecialFolderPath(nFolder);
    if (!path) return E_INVALIDARG;
    size_t chars = std::char_traits<char16_t>::length(path) + 1;
    size_t item = sizeof(USHORT) + sizeof(kTag) + chars * sizeof(WCHAR);
    BYTE* list = static_cast<BYTE*>(allocator.Alloc(item + sizeof(USHORT)));
    if (!list) return E_OUTOFMEMORY;
    USHORT cb = static_cast<USHORT>(item), end = 0;
    std::memcpy(list, &cb, sizeof(cb));
    std::memcpy(list + sizeof(USHORT), kTag, sizeof(kTag));
    std::memcpy(list + sizeof(USHORT) + sizeof(kTag), path, chars * sizeof(WCHAR));
    std::memcpy(list + item, &end, sizeof(end));
    *ppidl = reinterpret_cast<LPITEMIDLIST>(list);
    return S_OK;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPWSTR pszPath) {
    if (!pszPath) return FALSE;
    pszPath[0] = 0;
    if (!pidl) return FALSE;
    const BYTE* item = reinterpret_cast<const BYTE*>(pidl);
    USHORT cb;
    std::memcpy(&cb, item, sizeof(cb));
    size_t head = sizeof(USHORT) + sizeof(kTag);
    // Only lists this shell made name a file system folder.
    if (cb <= head || (cb - head) % sizeof(WCHAR) != 0 || std::memcmp(item + sizeof(USHORT), kTag, sizeof(kTag)) != 0)
        return FALSE;
    size_t chars = (cb - head) / sizeof(WCHAR);
    std::u16string path(chars, 0);
    std::memcpy(path.data(), item + head, chars * sizeof(WCHAR));
    path.resize(std::char_traits<char16_t>::length(path.c_str()));
    if (path.empty() || path.size() >= MAX_PATH) return FALSE;
    CopyOut(path, pszPath, MAX_PATH);
    return TRUE;
}

HRESULT SHGetMalloc(LPMALLOC* ppMalloc) {
    if (!ppMalloc) return E_INVALIDARG;
    allocator.AddRef();
    *ppMalloc = &allocator;
    return S_OK;
}

DWORD SHCreateShortcut(LPWSTR szShortcut, LPWSTR szTarget) {
    if (!szShortcut || !szTarget) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string target = szTarget;
    // The documented limit of the target text.
    if (target.empty() || target.size() > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string host = K().files.Resolve(szShortcut);
    struct stat st {};
    if (host.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (stat(host.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    std::string parent = std::filesystem::path(host).parent_path().string();
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Written whole and then put in place, so that a power cut leaves no
    // shortcut or the whole one, never a file naming half a target.
    std::string text = std::to_string(target.size()) + "#" + Utf16ToUtf8(target);
    std::string error;
    if (!storage::WriteFileAtomically(host, text, &error, K().files.PendingFilePattern())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

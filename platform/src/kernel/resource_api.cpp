// A program's resources: FindResourceW, SizeofResource, LoadResource and
// LockResource over the resource section of its image.
#include <algorithm>
#include <cstring>

#include "kernel/device_state.h"
#include "kernel/resources.h"
#include "ppc/kernel.h"

using namespace sim;

namespace {

constexpr unsigned kRtBitmap = 2;
constexpr unsigned kRtIcon = 3;
constexpr unsigned kRtGroupIcon = 14;
constexpr size_t kBitmapFileHeaderBytes = 14;
constexpr size_t kIconDirBytes = 6;
constexpr size_t kIconDirEntryBytes = 16;

unsigned Word(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Dword(const uint8_t* p) { return Word(p) | (static_cast<uint32_t>(Word(p + 2)) << 16); }

ResourceRecord RecordOf(const SimResourceEntry& e) {
    ResourceRecord r;
    r.typeId = e.typeName ? 0 : e.typeId;
    if (e.typeName) r.typeName = e.typeName;
    r.id = e.name ? 0 : e.id;
    if (e.name) r.name = e.name;
    r.data = e.data;
    r.size = e.size;
    return r;
}

// An icon file becomes a group directory (the file's directory with each
// image's offset replaced by the number of its RT_ICON resource) and one
// RT_ICON resource an image, numbered on from *nextIconId as the resource
// compiler numbers them. False when the file is not an icon file.
bool SplitIconFile(const ResourceRecord& file, unsigned* nextIconId, ResourceDirectory* out) {
    const uint8_t* d = file.data;
    if (file.size < kIconDirBytes || Word(d) != 0 || Word(d + 2) != 1) return false;
    size_t count = Word(d + 4);
    if (file.size < kIconDirBytes + count * kIconDirEntryBytes) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + kIconDirBytes + i * kIconDirEntryBytes;
        uint32_t size = Dword(e + 8), offset = Dword(e + 12);
        if (offset > file.size || size > file.size - offset) return false;
    }
    ResourceRecord group = file;
    group.owned.assign(d, d + kIconDirBytes);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + kIconDirBytes + i * kIconDirEntryBytes;
        unsigned id = (*nextIconId)++;
        group.owned.insert(group.owned.end(), e, e + 12);  // sizes, colours, planes, bits, bytes
        group.owned.push_back(static_cast<uint8_t>(id & 0xFF));
        group.owned.push_back(static_cast<uint8_t>(id >> 8));
        ResourceRecord image;
        image.typeId = kRtIcon;
        image.id = id;
        image.data = d + Dword(e + 12);
        image.size = Dword(e + 8);
        out->push_back(std::move(image));
    }
    out->push_back(std::move(group));
    return true;
}

const ResourceDirectory& DirectoryOf(const SimResourceEntry* table) {
    auto& cache = Dev().resourceDirectories;
    auto it = cache.find(table);
    if (it != cache.end()) return *it->second;
    auto directory = std::make_unique<ResourceDirectory>();
    unsigned nextIconId = 1;
    for (const SimResourceEntry* e = table; e && e->data; ++e) {
        ResourceRecord r = RecordOf(*e);
        if (r.typeName.empty() && r.typeId == kRtGroupIcon) {
            SplitIconFile(r, &nextIconId, directory.get());  // a broken icon file is left out
            continue;
        }
        // A bitmap resource is the bitmap file without its file header.
        if (r.typeName.empty() && r.typeId == kRtBitmap && r.size >= kBitmapFileHeaderBytes && r.data[0] == 'B' &&
            r.data[1] == 'M') {
            r.data += kBitmapFileHeaderBytes;
            r.size -= kBitmapFileHeaderBytes;
        }
        directory->push_back(std::move(r));
    }
    // Records own their bytes from here on; the vector never changes again.
    for (ResourceRecord& r : *directory)
        if (!r.owned.empty()) {
            r.data = r.owned.data();
            r.size = r.owned.size();
        }
    return *cache.emplace(table, std::move(directory)).first->second;
}

// The image of a module handle; null means the calling process's own.
const ResourceDirectory* ModuleResources(HMODULE module) {
    Process* p = module ? K().ProcessOfInstance(module) : K().CurrentProcess();
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &DirectoryOf(p->image.resources);
}

// A type or name as programs pass them: a number made with MAKEINTRESOURCE,
// "#123" for the number 123, or a text compared without regard to case.
bool Matches(LPCWSTR wanted, unsigned id, const std::u16string& name) {
    if (IS_INTRESOURCE(wanted)) return name.empty() && id == static_cast<unsigned>(reinterpret_cast<uintptr_t>(wanted));
    if (wanted[0] == u'#' && wanted[1]) {
        unsigned number = 0;
        for (LPCWSTR p = wanted + 1; *p; ++p) {
            if (*p < u'0' || *p > u'9' || number > 0xFFFF) return false;
            number = number * 10 + static_cast<unsigned>(*p - u'0');
        }
        return name.empty() && id == number;
    }
    return !name.empty() && EqualNoCase(name, FromPtr(wanted));
}

const ResourceRecord* Record(HMODULE module, HRSRC handle) {
    const ResourceDirectory* directory = ModuleResources(module);
    if (!directory) return nullptr;
    for (const ResourceRecord& r : *directory)
        if (reinterpret_cast<HRSRC>(const_cast<ResourceRecord*>(&r)) == handle) return &r;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    if (!lpName || !lpType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ResourceDirectory* directory = ModuleResources(hModule);
    if (!directory) return nullptr;
    bool typeFound = false;
    for (const ResourceRecord& r : *directory) {
        if (!Matches(lpType, r.typeId, r.typeName)) continue;
        typeFound = true;
        if (Matches(lpName, r.id, r.name)) return reinterpret_cast<HRSRC>(const_cast<ResourceRecord*>(&r));
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const ResourceRecord* r = Record(hModule, hResInfo);
    return r ? static_cast<DWORD>(r->size) : 0;
}

// The data stays where it is for as long as the module is loaded; the
// handle is its address, as on Windows CE, so nothing needs freeing.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const ResourceRecord* r = Record(hModule, hResInfo);
    return r ? const_cast<uint8_t*>(r->data) : nullptr;
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

// String tables: RT_STRING resource n + 1 holds the texts of the ids 16n to
// 16n + 15, each a count of characters and the characters, unterminated.
//
// Windows CE returns the string's own address when lpBuffer is null; that
// address is passed back as the int result, which cannot hold an address on
// this device, so that form is refused. The desktop's form for the same
// (cchBufferMax 0: the read-only address goes into the buffer, the result is
// the length) is taken instead.
// learn.microsoft.com/previous-versions/windows/embedded/ms886738(v=msdn.10) (LoadString, CE 5.0);
// learn.microsoft.com/windows/win32/api/winuser/nf-winuser-loadstringw
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer) Unsupported("LoadStringW with a null buffer (the string's address as an int)");
    if (cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A text that is not there leaves an empty one, so the caller never reads an unset buffer.
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    HRSRC info = FindResourceW(hInstance, MAKEINTRESOURCEW((uID >> 4) + 1), RT_STRING);
    if (!info) return 0;
    const uint8_t* at = static_cast<const uint8_t*>(LockResource(LoadResource(hInstance, info)));
    const uint8_t* end = at + SizeofResource(hInstance, info);
    // Walks to the text; a block cut short has no more texts.
    unsigned length = 0;
    for (unsigned i = 0; i <= (uID & 15); ++i) {
        at += 2 * length;
        if (end - at < 2) {
            length = 0;
            break;
        }
        length = Word(at);
        at += 2;
        if (static_cast<size_t>(end - at) < 2 * static_cast<size_t>(length)) {
            length = 0;
            break;
        }
    }
    if (length == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (cchBufferMax == 0) {
        LPCWSTR text = reinterpret_cast<LPCWSTR>(at);
        std::memcpy(lpBuffer, &text, sizeof(text));
        return static_cast<int>(length);
    }
    int copied = std::min(static_cast<int>(length), cchBufferMax - 1);
    std::memcpy(lpBuffer, at, 2 * static_cast<size_t>(copied));
    lpBuffer[copied] = 0;
    return copied;
}

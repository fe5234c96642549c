// Loading a program module costs far more than most programs' own start:
// copying the file (the loader keeps one instance per file), mapping it,
// resolving every import, and unmapping it all again. So an instance whose
// device is gone is kept, its writable data put back exactly as loading
// left it, and handed to the next process of the same program: for the
// program, that is a fresh load.
//
// That holds only for modules whose loaded state is all in their writable
// data: no constructors of their own (which could leave heap memory behind
// module variables), no exit handlers registered from inside (which would
// outlive the state they clean up) and no thread-local variables. Any other
// module, and every module under AddressSanitizer (whose constructors poison
// the module's globals), is loaded afresh for every process and unloaded.
#include "kernel/modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/scheduler.h"
#include "kernel/storage.h"

#if defined(__SANITIZE_ADDRESS__)
#define TRELO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELO_ADDRESS_SANITIZER 1
#endif
#endif

namespace sim {
namespace {

// One spare instance per module: the next process of the program (the next
// test's, or the next start on a device that runs for weeks) finds it ready.
// Instances a rare moment needed at once (a second start while the first
// runs) go back when they end, so the copies mapped do not grow with the
// device's age.
constexpr size_t kIdleInstancesPerModule = 1;

struct WritableRange {
    uint8_t* start;
    size_t size;
};

struct Instance {
    std::string path;
    std::vector<WritableRange> ranges;
    std::vector<uint8_t> loaded;  // the ranges' bytes right after loading
};

std::mutex mutex;
std::unordered_map<std::string, bool> reusable;            // by module path
std::unordered_map<void*, Instance> instances;             // every reusable instance loaded, by handle
std::map<std::string, std::vector<void*>> idle;            // instances free for the next process, by path
int copies = 0;

// A module file read in pieces: the few tables the verdict needs, not the
// whole file (the settings tool's module is a megabyte with its debugging
// information, read again by every host process that loads it first).
class ElfFile {
public:
    explicit ElfFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
    }
    ~ElfFile() {
        if (fd_ >= 0) close(fd_);
    }
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    // `count` items of T at `offset`; false when the file does not hold them.
    template <class T>
    bool Read(uint64_t offset, uint64_t count, std::vector<T>* out) const {
        if (fd_ < 0 || offset > size_ || count > (size_ - offset) / sizeof(T)) return false;
        out->resize(count);
        size_t bytes = count * sizeof(T);
        return bytes == 0 || pread(fd_, out->data(), bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

// Whether everything a process does to the module's state stays in its
// writable data, read from the file itself.
bool StateIsAllInWritableData(const std::string& path) {
#ifdef TRELO_ADDRESS_SANITIZER
    (void)path;
    return false;
#else
    ElfFile file(path);
    std::vector<Elf64_Ehdr> header;
    if (!file.Read(0, 1, &header)) return false;
    const Elf64_Ehdr& h = header[0];
    if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_ident[EI_CLASS] != ELFCLASS64 ||
        h.e_phentsize != sizeof(Elf64_Phdr) || h.e_shentsize != sizeof(Elf64_Shdr))
        return false;
    std::vector<Elf64_Phdr> programHeaders;
    if (!file.Read(h.e_phoff, h.e_phnum, &programHeaders)) return false;
    for (const Elf64_Phdr& ph : programHeaders) {
        if (ph.p_type == PT_TLS) return false;
        if (ph.p_type != PT_DYNAMIC) continue;
        std::vector<Elf64_Dyn> dynamic;
        if (!file.Read(ph.p_offset, ph.p_filesz / sizeof(Elf64_Dyn), &dynamic)) return false;
        for (const Elf64_Dyn& dyn : dynamic) {
            if (dyn.d_tag == DT_NULL) break;
            // The toolchain's own entry (frame_dummy) is the one allowed.
            if (dyn.d_tag == DT_INIT_ARRAYSZ && dyn.d_un.d_val > sizeof(void*)) return false;
            if (dyn.d_tag == DT_PREINIT_ARRAYSZ && dyn.d_un.d_val > 0) return false;
        }
    }
    std::vector<Elf64_Shdr> sections;
    if (!file.Read(h.e_shoff, h.e_shnum, &sections)) return false;
    for (const Elf64_Shdr& symbolTable : sections) {
        if (symbolTable.sh_type != SHT_DYNSYM) continue;
        if (symbolTable.sh_link >= sections.size()) return false;
        const Elf64_Shdr& nameTable = sections[symbolTable.sh_link];
        std::vector<Elf64_Sym> symbols;
        std::vector<char> names;
        if (!file.Read(symbolTable.sh_offset, symbolTable.sh_size / sizeof(Elf64_Sym), &symbols) ||
            !file.Read(nameTable.sh_offset, nameTable.sh_size, &names))
            return false;
        for (const Elf64_Sym& symbol : symbols) {
            if (symbol.st_shndx != SHN_UNDEF || symbol.st_name >= names.size()) continue;
            const char* text = names.data() + symbol.st_name;
            size_t room = names.size() - symbol.st_name;
            for (const char* handler : {"atexit", "__cxa_atexit", "__cxa_thread_atexit", "__cxa_thread_atexit_impl"})
                if (strnlen(text, room) == std::strlen(handler) && std::strcmp(text, handler) == 0) return false;
        }
        return true;
    }
    return false;
#endif
}

// The writable data of a loaded module, but for what the loader made
// read-only after relocating it (which nothing can change).
std::vector<WritableRange> WritableRanges(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    struct Search {
        link_map* map;
        std::vector<WritableRange> ranges;
        bool found = false;
    } search{map, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_addr != s->map->l_addr || !info->dlpi_name || !s->map->l_name ||
                std::strcmp(info->dlpi_name, s->map->l_name) != 0)
                return 0;
            s->found = true;
            const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
            uintptr_t relroStart = 0, relroEnd = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_GNU_RELRO) continue;
                relroStart = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
                relroEnd = (info->dlpi_addr + ph.p_vaddr + ph.p_memsz) & ~(page - 1);
            }
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_W)) continue;
                uintptr_t start = info->dlpi_addr + ph.p_vaddr, end = start + ph.p_memsz;
                auto add = [&](uintptr_t from, uintptr_t to) {
                    if (from < to) s->ranges.push_back({reinterpret_cast<uint8_t*>(from), to - from});
                };
                if (relroEnd <= start || relroStart >= end) {
                    add(start, end);
                } else {
                    add(start, relroStart);
                    add(relroEnd, end);
                }
            }
            return 1;
        },
        &search);
    return search.found ? search.ranges : std::vector<WritableRange>{};
}

void* LoadCopy(const std::string& path, const std::string& scratchFolder) {
    // The loader keeps one instance per file. While the file itself is not
    // loaded, loading it makes the new instance (no copy of a megabyte to
    // write and remove again); after that, a copy of its own makes one.
    if (void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
    } else if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        return handle;
    }
    // The copy is a file of the device's storage while it exists: a power
    // cut can leave it, cut short or whole, for the next boot to remove.
    std::string copy = scratchFolder + "/.image-" + std::to_string(++copies) + ".so";
    if (!storage::Copy(path, copy)) {
        if (storage::PowerLost()) return nullptr;
        Unsupported(("cannot copy program module " + path).c_str());
    }
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    storage::Remove(copy);
    if (!handle) std::fprintf(stderr, "%s\n", dlerror());
    return handle;
}

}  // namespace

void* LoadModuleInstance(const std::string& path, const std::string& scratchFolder) {
    std::lock_guard<std::mutex> lock(mutex);
    auto spare = idle.find(path);
    if (spare != idle.end() && !spare->second.empty()) {
        void* handle = spare->second.back();
        spare->second.pop_back();
        return handle;
    }
    auto verdict = reusable.find(path);
    if (verdict == reusable.end()) verdict = reusable.emplace(path, StateIsAllInWritableData(path)).first;
    void* handle = LoadCopy(path, scratchFolder);
    if (!handle || !verdict->second) return handle;
    Instance instance{path, WritableRanges(handle), {}};
    if (instance.ranges.empty()) return handle;
    for (const WritableRange& r : instance.ranges) instance.loaded.insert(instance.loaded.end(), r.start, r.start + r.size);
    instances.emplace(handle, std::move(instance));
    return handle;
}

void ReleaseModuleInstance(void* handle) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = instances.find(handle);
    if (it == instances.end()) {
        dlclose(handle);
        return;
    }
    std::vector<void*>& spare = idle[it->second.path];
    if (spare.size() >= kIdleInstancesPerModule) {
        instances.erase(it);
        dlclose(handle);
        return;
    }
    const uint8_t* bytes = it->second.loaded.data();
    for (const WritableRange& r : it->second.ranges) {
        std::memcpy(r.start, bytes, r.size);
        bytes += r.size;
    }
    spare.push_back(handle);
}

}  // namespace sim

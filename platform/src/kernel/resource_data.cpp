// Reading the data of resources: an icon file split into its group
// directory and images.
#include "kernel/resources.h"

namespace sim {

namespace {

constexpr unsigned kRtIcon = 3;
constexpr size_t kIconDirBytes = 6;
constexpr size_t kIconDirEntryBytes = 16;

// Bytes are combined low first, so 0x02 0x01 reads as 0x0102 whatever the host's byte order or the
// pointer's alignment.
unsigned Word(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Dword(const uint8_t* p) { return Word(p) | (static_cast<uint32_t>(Word(p + 2)) << 16); }

}  // namespace

bool SplitIconFile(const ResourceRecord& file, unsigned* nextIconId, ResourceDirectory* out) {
    const uint8_t* d = file.data;
    if (file.size < kIconDirBytes || Word(d) != 0 || Word(d + 2) != 1) return false;
    size_t count = Word(d + 4);
    if (file.size < kIconDirBytes + count * kIconDirEntryBytes) return false;
    // Every entry is checked before anything is written, so a refusal leaves *nextIconId untouched
    // too.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + kIconDirBytes + i * kIconDirEntryBytes;
        uint32_t size = Dword(e + 8), offset = Dword(e + 12);
        // Subtracting avoids 32-bit wraparound: offset 22 plus size 0xFFFFFFF0 would add up to 6
        // and pass.
        if (offset > file.size || size > file.size - offset) return false;
    }
    ResourceRecord group = file;
    group.owned.assign(d, d + kIconDirBytes);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + kIconDirBytes + i * kIconDirEntryBytes;
        unsigned id = (*nextIconId)++;
        group.owned.insert(group.owned.end(), e, e + 12);  // sizes, colours, planes, bits, bytes
        // The id takes two bytes where the offset took four, so entries shrink from 16 to 14
        // bytes: two images give 6 + 2 * 14 = 34.
        group.owned.push_back(static_cast<uint8_t>(id & 0xFF));
        group.owned.push_back(static_cast<uint8_t>(id >> 8));
        ResourceRecord image;
        image.typeId = kRtIcon;
        image.id = id;
        // Borrowed from the file's bytes, which must outlive this record.
        image.data = d + Dword(e + 12);
        image.size = Dword(e + 8);
        out->push_back(std::move(image));
    }
    // Its data and size still describe the whole file; the rewritten directory is only in owned.
    out->push_back(std::move(group));
    return true;
}

}  // namespace sim

// A program image's resources as the platform's resource functions hand them
// out: bitmaps without their file header, each icon file split into a group
// directory and its images, as the platform's resource compiler stores them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/resource_table.h"

namespace sim {

struct ResourceRecord {
    unsigned typeId = 0;
    std::u16string typeName;  // empty: the type is typeId
    unsigned id = 0;
    std::u16string name;  // empty: the name is id
    const uint8_t* data = nullptr;  // into the image, or into `owned`
    size_t size = 0;
    std::vector<uint8_t> owned;
};

// Built once per image when first asked for, never changed after: an HRSRC
// points at one of its records for as long as the device runs.
using ResourceDirectory = std::vector<ResourceRecord>;
using ResourceDirectories = std::map<const SimResourceEntry*, std::unique_ptr<const ResourceDirectory>>;

// An icon file becomes a group directory (the file's directory with each
// image's offset replaced by the number of its RT_ICON resource) and one
// RT_ICON resource an image, numbered on from *nextIconId as the resource
// compiler numbers them. False when the file is not an icon file; *out is
// then unchanged.
bool SplitIconFile(const ResourceRecord& file, unsigned* nextIconId, ResourceDirectory* out);

}  // namespace sim

// Making bitmaps, shared by the functions that create and load them.
#pragma once

#include <span>

#include "gdi/objects.h"

namespace sim {
struct Process;
}

namespace sim::gdi {

// Whether a bitmap of this size may be made; if not, sets the last error
// (a side not positive, or too large).
bool SizeAllowed(int width, int height);

// A bitmap in the screen's format (32-bit XRGB) or monochrome, white; null
// (with the last error set) when a side is not positive or it is too large.
Bitmap* NewBitmap(int width, int height, bool mono = false);
// The same over pixels already made, top-down, width * height of them.
Bitmap* NewBitmap(int width, int height, std::vector<uint32_t> pixels, bool mono = false);

// A 24-bit DIB section, bottom-up or top-down, its pixel memory zeroed; null
// (with the last error set) when a side is not positive or it is too large.
Bitmap* NewDibSection(int width, int height, bool topDown = false);

// An icon from a whole .ico file (or an icon resource), made cx by cy from
// its best-fitting image; 0 asks for the size of its first image. Null, with
// the last error set, when the data is no usable icon. Data that lives in a
// process's image may keep its decoded pixels with that process.
HICON NewIconFromIco(std::span<const uint8_t> data, int cx, int cy, Process* cacheOwner = nullptr);

// Nearest-neighbour scaling of top-down pixels.
template <class T>
std::vector<T> Scale(const std::vector<T>& in, int inW, int inH, int outW, int outH) {
    std::vector<T> out(static_cast<size_t>(outW) * static_cast<size_t>(outH));
    for (int y = 0; y < outH; ++y) {
        size_t sy = static_cast<size_t>(static_cast<int64_t>(y) * inH / outH);
        for (int x = 0; x < outW; ++x) {
            size_t sx = static_cast<size_t>(static_cast<int64_t>(x) * inW / outW);
            out[static_cast<size_t>(y) * static_cast<size_t>(outW) + static_cast<size_t>(x)] =
                in[sy * static_cast<size_t>(inW) + sx];
        }
    }
    return out;
}

}  // namespace sim::gdi

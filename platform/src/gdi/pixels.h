// Pixel memory the graphics draw into: either the device's own 32-bit
// top-down surfaces (windows, compatible bitmaps) or the 24-bit bottom-up
// rows of a DIB section, which its program reads and writes directly.
#pragma once

#include <cstdint>

namespace sim::gdi {

// Colours inside the graphics are 0x00RRGGBB.
inline uint32_t FromColorRef(uint32_t colorref) {
    return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}
inline uint32_t ToColorRef(uint32_t rgb) { return FromColorRef(rgb); }

struct PixelTarget {
    int width = 0;
    int height = 0;
    uint32_t* xrgb = nullptr;  // 32-bit rows, top-down, `width` pixels each
    uint8_t* bgr = nullptr;    // or 24-bit rows, bottom-up, blue green red
    int bgrStride = 0;         // bytes per 24-bit row, a multiple of 4

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    uint32_t Get(int x, int y) const {
        if (xrgb) return xrgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        const uint8_t* p = bgr + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(bgrStride) +
                           static_cast<size_t>(x) * 3;
        return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }

    void Set(int x, int y, uint32_t rgb) {
        if (xrgb) {
            xrgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = rgb & 0xFFFFFF;
            return;
        }
        uint8_t* p = bgr + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(bgrStride) +
                     static_cast<size_t>(x) * 3;
        p[0] = static_cast<uint8_t>(rgb);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb >> 16);
    }
};

// A rectangle of a target that drawing may touch, in the target's pixels.
struct Clip {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && y >= top && x < right && y < bottom; }
};

}  // namespace sim::gdi

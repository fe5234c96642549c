// Pixel memory the graphics draw into: the device's own 32-bit top-down
// surfaces (windows, compatible bitmaps), monochrome bitmaps kept in the
// same layout, or the 24-bit rows of a DIB section, which its program reads
// and writes directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace sim::gdi {

// Colours inside the graphics are 0x00RRGGBB.
inline uint32_t FromColorRef(uint32_t colorref) {
    return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}
inline uint32_t ToColorRef(uint32_t rgb) { return FromColorRef(rgb); }

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// A colour drawn on a monochrome surface (a pen, a brush, text) becomes
// the nearer of black and white.
inline uint32_t NearestMono(uint32_t rgb) {
    uint32_t sum = ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
    return sum > 382 ? kWhite : kBlack;
}

// Sets n pixels to one value, two at a time: the compiler does not turn a
// plain loop over 32-bit pixels into wider stores.
inline void FillPixels(uint32_t* p, size_t n, uint32_t value) {
    const uint64_t two = (static_cast<uint64_t>(value) << 32) | value;
    size_t i = 0;
    if (n && (reinterpret_cast<uintptr_t>(p) & 7)) p[i++] = value;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(p + i, &two, 8);
        std::memcpy(p + i + 2, &two, 8);
        std::memcpy(p + i + 4, &two, 8);
        std::memcpy(p + i + 6, &two, 8);
    }
    for (; i + 2 <= n; i += 2) std::memcpy(p + i, &two, 8);
    if (i < n) p[i] = value;
}

// n pixels of one value.
inline std::vector<uint32_t> PixelsOf(size_t n, uint32_t value) {
    std::vector<uint32_t> pixels(n);
    FillPixels(pixels.data(), n, value);
    return pixels;
}

struct PixelTarget {
    int width = 0;
    int height = 0;
    uint32_t* xrgb = nullptr;  // 32-bit rows, top-down, `width` pixels each
    bool mono = false;         // xrgb holds a monochrome bitmap: black (0) and white (1) only
    uint8_t* bgr = nullptr;    // or 24-bit rows, blue green red
    int bgrStride = 0;         // bytes per 24-bit row, a multiple of 4
    bool topDown = false;      // 24-bit rows from the top (a negative height) or from the bottom

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    // Same layout of a pixel, so rows copy as bytes.
    bool SameFormat(const PixelTarget& o) const { return xrgb ? o.xrgb && mono == o.mono : o.bgr != nullptr; }
    int BytesPerPixel() const { return xrgb ? 4 : 3; }

    // The first byte of row y (counted from the top).
    uint8_t* Row(int y) const {
        if (xrgb) return reinterpret_cast<uint8_t*>(xrgb + static_cast<size_t>(y) * static_cast<size_t>(width));
        size_t row = static_cast<size_t>(topDown ? y : height - 1 - y);
        return bgr + row * static_cast<size_t>(bgrStride);
    }

    uint32_t Get(int x, int y) const {
        if (xrgb) return xrgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        const uint8_t* p = Row(y) + static_cast<size_t>(x) * 3;
        return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }

    void Set(int x, int y, uint32_t rgb) {
        if (xrgb) {
            xrgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                mono ? NearestMono(rgb) : rgb & 0xFFFFFF;
            return;
        }
        uint8_t* p = Row(y) + static_cast<size_t>(x) * 3;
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

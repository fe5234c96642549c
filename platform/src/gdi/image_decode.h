// Decoders for the device's bitmap and icon files (.bmp, packed DIBs, .ico).
//
// Pure functions over bytes: they touch no other part of the platform, so the
// GDI, the resource loader and the fuzz target can all share them.
//
// Every decoder treats its input as hostile. A file that is truncated, lies
// about its sizes or uses something not handled here yields std::nullopt; no
// decoder reads outside the span it is given, and no allocation happens before
// the dimensions have been checked against the limits below.
//
// Limits: width and height are each at most kMaxImageSide (4096) pixels, and
// width * height is at most kMaxImagePixels (16 Mi) pixels, so a decoded image
// never needs more than 64 MiB. Larger images are refused.
//
// Handled: BITMAPCOREHEADER (12 bytes; 1, 2, 4, 8, 24 bpp), BITMAPINFOHEADER
// (40) and its V2/V3/V4/V5 extensions (52, 56, 108, 124); 1/2/4/8 bpp
// paletted, 16 bpp (BI_RGB = 5-5-5, BI_BITFIELDS), 24 bpp, 32 bpp (BI_RGB =
// B,G,R,unused; BI_BITFIELDS), BI_RLE8 and BI_RLE4. BI_ALPHABITFIELDS reads
// like BI_BITFIELDS; alpha is not kept. Bit-field masks must be
// contiguous, non-overlapping and inside the pixel; channels narrower than 8
// bits are widened by bit replication (5-bit 0x1F -> 0xFF).
//
// RLE bitmaps: pixels the stream never sets are black; runs that go past the
// end of a row are clipped (they do not wrap); a stream that ends without an
// end-of-bitmap marker keeps what it drew.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace sim::gdi {

inline constexpr int kMaxImageSide = 4096;
inline constexpr int64_t kMaxImagePixels = int64_t{16} * 1024 * 1024;

struct DecodedImage {
    int width = 0, height = 0;          // pixels
    int sourceBitsPerPixel = 0;         // 1, 2, 4, 8, 16, 24, 32 as stored in the file
    std::vector<uint32_t> pixels;       // width*height, top-down rows, 0x00RRGGBB
};

// A whole .bmp file (BITMAPFILEHEADER first).
std::optional<DecodedImage> DecodeBmpFile(std::span<const uint8_t> data);

// A packed DIB (BITMAPINFOHEADER or BITMAPCOREHEADER first, then colour table,
// then bits), as in resources and icons.
std::optional<DecodedImage> DecodeDib(std::span<const uint8_t> data);

struct IconImage {
    int width = 0, height = 0;
    std::vector<uint32_t> color;        // top-down 0x00RRGGBB
    std::vector<uint8_t> mask;          // top-down, 1 = transparent (AND mask), one byte per pixel
};

// A whole .ico file. Picks the entry whose size best matches: the exact size
// first, else the closest larger one (by area), else the largest; at equal
// size the one with more colours. PNG-compressed entries and entries whose
// data does not fit in the file are skipped. A 32 bpp entry that uses its
// alpha channel also counts alpha 0 as transparent.
std::optional<IconImage> DecodeIcoFile(std::span<const uint8_t> data, int wantWidth, int wantHeight);

// Sizes of the entries DecodeIcoFile could use, in file order, each size once.
// Empty when the data is not an icon file.
std::vector<std::pair<int, int>> ListIcoSizes(std::span<const uint8_t> data);

// Encoder used by tests and tools: 24-bit bottom-up BI_RGB .bmp file of an
// image. Returns an empty vector when the image is empty, beyond the limits,
// or its pixel count does not match width * height.
std::vector<uint8_t> EncodeBmp24(const DecodedImage& image);

}  // namespace sim::gdi

#include "gdi/image_decode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <set>
#include <tuple>

namespace sim::gdi {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;
constexpr size_t kInfoHeaderSize = 40;

// Callers check the bounds before reading.
uint16_t Le16(std::span<const uint8_t> d, size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}
uint32_t Le32(std::span<const uint8_t> d, size_t at) {
    return uint32_t{d[at]} | (uint32_t{d[at + 1]} << 8) | (uint32_t{d[at + 2]} << 16) |
           (uint32_t{d[at + 3]} << 24);
}

// One colour channel of a bit-field pixel.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    uint32_t Extract(uint32_t pixel) const {
        if (bits == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return v >> (bits - 8);
        // Replicate the top bits downwards so full scale stays full scale.
        uint32_t out = 0;
        int s = 8 - bits;
        for (; s > 0; s -= bits) out |= v << s;
        out |= v >> -s;
        return out & 0xFF;
    }
};

std::optional<Channel> MakeChannel(uint32_t mask) {
    Channel c;
    if (mask == 0) return c;
    c.mask = mask;
    c.shift = std::countr_zero(mask);
    uint32_t run = mask >> c.shift;
    if ((run & (run + 1)) != 0) return std::nullopt;  // holes in the mask
    c.bits = std::popcount(run);
    return c;
}

// What the header says, before any pixel is touched.
struct Layout {
    int width = 0;
    int height = 0;            // rows of the image (half the DIB height for icons)
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = kBiRgb;
    uint32_t sizeImage = 0;    // 0 when the header does not say
    std::array<Channel, 3> rgb{};
    size_t paletteOffset = 0;  // from the start of the DIB header
    uint64_t paletteEntries = 0;  // as declared: may be more than fit or than are used
    size_t paletteEntrySize = 4;
};

bool WithinLimits(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide &&
           w * h <= kMaxImagePixels;
}

uint64_t RowStride(int width, int bpp) {
    return (uint64_t(width) * uint64_t(bpp) + 31) / 32 * 4;
}

// Parses a BITMAPCOREHEADER or BITMAPINFOHEADER (and later versions) at the
// start of dib, with the bit-field masks that follow a plain info header. An
// icon image stores the colour rows and the mask rows as one bitmap of twice
// the height, and only ever uncompressed.
std::optional<Layout> ParseHeader(std::span<const uint8_t> dib, bool icon) {
    if (dib.size() < 4) return std::nullopt;
    const uint32_t headerSize = Le32(dib, 0);
    Layout l;
    int64_t width = 0, height = 0;
    uint32_t planes = 0;
    uint32_t clrUsed = 0;
    if (headerSize == kCoreHeaderSize) {
        if (dib.size() < kCoreHeaderSize) return std::nullopt;
        width = Le16(dib, 4);
        height = Le16(dib, 6);
        planes = Le16(dib, 8);
        l.bpp = Le16(dib, 10);
        if (l.bpp != 1 && l.bpp != 2 && l.bpp != 4 && l.bpp != 8 && l.bpp != 24) return std::nullopt;
        l.paletteOffset = kCoreHeaderSize;
        l.paletteEntrySize = 3;
        l.paletteEntries = l.bpp <= 8 ? (1u << l.bpp) : 0;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
               headerSize == 124) {
        if (dib.size() < headerSize) return std::nullopt;
        width = static_cast<int32_t>(Le32(dib, 4));
        height = static_cast<int32_t>(Le32(dib, 8));
        planes = Le16(dib, 12);
        l.bpp = Le16(dib, 14);
        l.compression = Le32(dib, 16);
        l.sizeImage = Le32(dib, 20);
        clrUsed = Le32(dib, 32);
        switch (l.bpp) {
            case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
            default: return std::nullopt;
        }
        size_t maskEnd = headerSize;
        switch (l.compression) {
            case kBiRgb:
                break;
            case kBiRle8:
                if (l.bpp != 8) return std::nullopt;
                break;
            case kBiRle4:
                if (l.bpp != 4) return std::nullopt;
                break;
            case kBiBitfields:
            case kBiAlphaBitfields: {
                if (l.bpp != 16 && l.bpp != 32) return std::nullopt;
                // A plain info header is followed by the masks; later headers hold them.
                size_t masksAt = kInfoHeaderSize;
                if (headerSize == kInfoHeaderSize) {
                    maskEnd = kInfoHeaderSize + (l.compression == kBiAlphaBitfields ? 16 : 12);
                    if (dib.size() < maskEnd) return std::nullopt;
                }
                const uint32_t limit = l.bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
                const uint32_t r = Le32(dib, masksAt), g = Le32(dib, masksAt + 4),
                               b = Le32(dib, masksAt + 8);
                if ((r | g | b) > limit || (r & g) || (r & b) || (g & b)) return std::nullopt;
                auto cr = MakeChannel(r), cg = MakeChannel(g), cb = MakeChannel(b);
                if (!cr || !cg || !cb) return std::nullopt;
                l.rgb = {*cr, *cg, *cb};
                break;
            }
            default:
                return std::nullopt;  // JPEG, PNG and anything unknown
        }
        l.paletteOffset = maskEnd;
        l.paletteEntrySize = 4;
        // Deeper bitmaps may carry an optional colour table that must be skipped.
        l.paletteEntries = (l.bpp <= 8 && clrUsed == 0) ? (1u << l.bpp) : clrUsed;
    } else {
        return std::nullopt;
    }

    if (planes != 1) return std::nullopt;
    if (height < 0) {
        if (height == INT32_MIN) return std::nullopt;
        // Top-down: only for uncompressed bitmaps, never for icons.
        if (icon || l.compression == kBiRle8 || l.compression == kBiRle4) return std::nullopt;
        l.topDown = true;
        height = -height;
    }
    if (icon) {
        if (l.compression == kBiRle8 || l.compression == kBiRle4 || height % 2 != 0) return std::nullopt;
        height /= 2;
    }
    if (!WithinLimits(width, height)) return std::nullopt;
    l.width = static_cast<int>(width);
    l.height = static_cast<int>(height);
    if (l.compression == kBiRgb) {
        if (l.bpp == 16) {
            l.rgb = {*MakeChannel(0x7C00), *MakeChannel(0x03E0), *MakeChannel(0x001F)};
        } else if (l.bpp == 32) {
            l.rgb = {*MakeChannel(0x00FF0000), *MakeChannel(0x0000FF00), *MakeChannel(0x000000FF)};
        }
    }
    return l;
}

// Reads at most the entries that fit in `table` and that an index can reach.
std::vector<uint32_t> ReadPalette(const Layout& l, std::span<const uint8_t> table) {
    std::vector<uint32_t> palette;
    if (l.bpp > 8) return palette;
    const uint64_t fit = table.size() / l.paletteEntrySize;
    const uint64_t n = std::min({l.paletteEntries, fit, uint64_t{1} << l.bpp});
    palette.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = i * l.paletteEntrySize;
        palette.push_back((uint32_t{table[at + 2]} << 16) | (uint32_t{table[at + 1]} << 8) | table[at]);
    }
    return palette;
}

uint32_t Lookup(const std::vector<uint32_t>& palette, uint32_t index) {
    return index < palette.size() ? palette[index] : 0;
}

// Decodes one stored row of an uncompressed bitmap.
void DecodeRow(const Layout& l, const std::vector<uint32_t>& palette, const uint8_t* src, uint32_t* dst) {
    const int w = l.width;
    switch (l.bpp) {
        case 1: case 2: case 4: case 8: {
            const uint32_t valueMask = (1u << l.bpp) - 1;
            for (int x = 0; x < w; ++x) {
                const size_t bit = size_t(x) * l.bpp;
                const int shift = 8 - l.bpp - int(bit % 8);
                dst[x] = Lookup(palette, (src[bit / 8] >> shift) & valueMask);
            }
            break;
        }
        case 16:
        case 32: {
            const size_t step = l.bpp / 8;
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = src + size_t(x) * step;
                const uint32_t v = step == 2 ? uint32_t(p[0] | (p[1] << 8))
                                             : uint32_t{p[0]} | (uint32_t{p[1]} << 8) |
                                                   (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
                dst[x] = (l.rgb[0].Extract(v) << 16) | (l.rgb[1].Extract(v) << 8) | l.rgb[2].Extract(v);
            }
            break;
        }
        case 24:
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = src + size_t(x) * 3;
                dst[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            }
            break;
    }
}

// Draws an RLE8/RLE4 stream into a black, bottom-up image. Pixels that fall
// outside the image are dropped.
void DecodeRle(const Layout& l, const std::vector<uint32_t>& palette, std::span<const uint8_t> s,
               std::vector<uint32_t>& out) {
    const bool four = l.compression == kBiRle4;
    const int w = l.width, h = l.height;
    int x = 0, y = 0;  // y counts rows from the bottom
    size_t i = 0;
    auto put = [&](uint32_t index) {
        if (x < w) out[size_t(h - 1 - y) * size_t(w) + size_t(x++)] = Lookup(palette, index);
    };
    while (y < h && i + 2 <= s.size()) {
        const uint8_t count = s[i], value = s[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count && x < w; ++k)
                put(four ? ((k % 2 == 0) ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        if (value == 0) {            // end of line
            x = 0;
            ++y;
        } else if (value == 1) {     // end of bitmap
            break;
        } else if (value == 2) {     // delta
            if (i + 2 > s.size()) break;
            x = std::min(w, x + s[i]);
            y += s[i + 1];
            i += 2;
        } else {                     // absolute run, padded to a 16-bit boundary
            const size_t n = value;
            size_t bytes = four ? (n + 1) / 2 : n;
            if (i + bytes > s.size()) break;
            for (size_t k = 0; k < n && x < w; ++k) {
                const uint8_t b = s[i + (four ? k / 2 : k)];
                put(four ? ((k % 2 == 0) ? b >> 4 : b & 0x0F) : b);
            }
            bytes += bytes % 2;
            i += bytes;
        }
    }
}

// Decodes the pixels of a parsed header from `bits`, which start at the first
// stored row. Icons pass checkSizeImage = false: writers disagree on whether
// their biSizeImage counts the mask.
std::optional<DecodedImage> DecodePixels(const Layout& l, const std::vector<uint32_t>& palette,
                                         std::span<const uint8_t> bits, bool checkSizeImage) {
    const bool rle = l.compression == kBiRle8 || l.compression == kBiRle4;
    if (checkSizeImage && l.sizeImage > bits.size()) return std::nullopt;
    const uint64_t stride = RowStride(l.width, l.bpp);
    if (!rle) {
        const uint64_t need = stride * uint64_t(l.height);
        if (bits.size() < need) return std::nullopt;
        if (checkSizeImage && l.sizeImage != 0 && l.sizeImage < need) return std::nullopt;
    }

    DecodedImage img;
    img.width = l.width;
    img.height = l.height;
    img.sourceBitsPerPixel = l.bpp;
    img.pixels.assign(size_t(l.width) * size_t(l.height), 0);
    if (rle) {
        DecodeRle(l, palette, l.sizeImage ? bits.first(l.sizeImage) : bits, img.pixels);
        return img;
    }
    for (int row = 0; row < l.height; ++row) {
        const int stored = l.topDown ? row : l.height - 1 - row;
        DecodeRow(l, palette, bits.data() + size_t(stride) * size_t(stored),
                  img.pixels.data() + size_t(row) * size_t(l.width));
    }
    return img;
}

// An icon entry that can be decoded: header parsed and all of its rows present.
struct IconCandidate {
    std::span<const uint8_t> dib;
    Layout layout;
    uint64_t bitsOffset = 0;  // within dib
};

std::optional<IconCandidate> CheckIconEntry(std::span<const uint8_t> dib) {
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (dib.size() >= 8 && std::equal(kPng, kPng + 8, dib.begin())) return std::nullopt;
    auto l = ParseHeader(dib, /*icon=*/true);
    if (!l) return std::nullopt;
    const uint64_t bitsOffset = l->paletteOffset + l->paletteEntries * l->paletteEntrySize;
    const uint64_t colorBytes = RowStride(l->width, l->bpp) * uint64_t(l->height);
    const uint64_t maskBytes = RowStride(l->width, 1) * uint64_t(l->height);
    // Each term is bounded well below 2^64: no overflow in the sum.
    if (bitsOffset + colorBytes + maskBytes > dib.size()) return std::nullopt;
    return IconCandidate{dib, *l, bitsOffset};
}

// The entries of an .ico file that can be decoded, in file order.
std::vector<IconCandidate> ScanIcon(std::span<const uint8_t> data) {
    std::vector<IconCandidate> result;
    if (data.size() < 6 || Le16(data, 0) != 0 || Le16(data, 2) != 1) return result;
    const size_t count = Le16(data, 4);
    if (count == 0 || 6 + 16 * count > data.size()) return result;
    for (size_t i = 0; i < count; ++i) {
        const size_t e = 6 + 16 * i;
        const uint64_t bytes = Le32(data, e + 8), offset = Le32(data, e + 12);
        if (offset > data.size() || bytes > data.size() - offset) continue;
        if (auto c = CheckIconEntry(data.subspan(size_t(offset), size_t(bytes)))) result.push_back(*c);
    }
    return result;
}

}  // namespace

std::optional<DecodedImage> DecodeDib(std::span<const uint8_t> data) {
    auto l = ParseHeader(data, /*icon=*/false);
    if (!l) return std::nullopt;
    const uint64_t bitsOffset = l->paletteOffset + l->paletteEntries * l->paletteEntrySize;
    if (bitsOffset > data.size()) return std::nullopt;
    const auto palette = ReadPalette(*l, data.subspan(l->paletteOffset, size_t(bitsOffset) - l->paletteOffset));
    return DecodePixels(*l, palette, data.subspan(size_t(bitsOffset)), /*checkSizeImage=*/true);
}

std::optional<DecodedImage> DecodeBmpFile(std::span<const uint8_t> data) {
    if (data.size() < kFileHeaderSize || data[0] != 'B' || data[1] != 'M') return std::nullopt;
    const uint64_t offBits = Le32(data, 10);
    const auto dib = data.subspan(kFileHeaderSize);
    auto l = ParseHeader(dib, /*icon=*/false);
    if (!l) return std::nullopt;
    if (offBits > data.size() || offBits < kFileHeaderSize + l->paletteOffset) return std::nullopt;
    // bfOffBits is where the bits are; a colour table that claims more room
    // than it has is cut short rather than read into the pixels.
    const auto table = dib.subspan(l->paletteOffset, size_t(offBits) - kFileHeaderSize - l->paletteOffset);
    const auto palette = ReadPalette(*l, table);
    return DecodePixels(*l, palette, data.subspan(size_t(offBits)), /*checkSizeImage=*/true);
}

std::optional<IconImage> DecodeIcoFile(std::span<const uint8_t> data, int wantWidth, int wantHeight) {
    const auto entries = ScanIcon(data);
    const IconCandidate* best = nullptr;
    // Rank: exact size, then larger than wanted (smallest first), then smaller
    // (largest first); more colours breaks a tie; the first entry wins a full tie.
    auto rank = [&](const IconCandidate& c) {
        const Layout& l = c.layout;
        const int64_t area = int64_t(l.width) * l.height;
        int tier = 2;
        if (l.width == wantWidth && l.height == wantHeight) tier = 0;
        else if (l.width >= wantWidth && l.height >= wantHeight) tier = 1;
        const int64_t sizeKey = tier == 1 ? area : -area;
        return std::tuple(tier, tier == 0 ? 0 : sizeKey, -l.bpp);
    };
    for (const auto& c : entries) {
        if (!best || rank(c) < rank(*best)) best = &c;
    }
    if (!best) return std::nullopt;

    const Layout& l = best->layout;
    const auto table = best->dib.subspan(l.paletteOffset, size_t(best->bitsOffset) - l.paletteOffset);
    const auto palette = ReadPalette(l, table);
    const auto bits = best->dib.subspan(size_t(best->bitsOffset));
    auto color = DecodePixels(l, palette, bits, /*checkSizeImage=*/false);
    if (!color) return std::nullopt;

    IconImage icon;
    icon.width = l.width;
    icon.height = l.height;
    icon.color = std::move(color->pixels);
    icon.mask.assign(icon.color.size(), 0);
    const size_t colorStride = size_t(RowStride(l.width, l.bpp));
    const size_t maskStride = size_t(RowStride(l.width, 1));
    const uint8_t* maskBits = bits.data() + colorStride * size_t(l.height);
    // Alpha only counts when the image uses it: many 32 bpp icons leave it 0.
    bool alphaUsed = false;
    if (l.bpp == 32 && l.compression == kBiRgb) {
        for (size_t i = 0; i < colorStride * size_t(l.height) && !alphaUsed; i += 4) alphaUsed = bits[i + 3] != 0;
    }
    for (int row = 0; row < l.height; ++row) {
        const size_t stored = size_t(l.height - 1 - row);
        const uint8_t* m = maskBits + maskStride * stored;
        for (int x = 0; x < l.width; ++x) {
            uint8_t transparent = (m[x / 8] >> (7 - x % 8)) & 1;
            if (alphaUsed && bits[colorStride * stored + size_t(x) * 4 + 3] == 0) transparent = 1;
            icon.mask[size_t(row) * l.width + x] = transparent;
        }
    }
    return icon;
}

std::vector<std::pair<int, int>> ListIcoSizes(std::span<const uint8_t> data) {
    std::vector<std::pair<int, int>> sizes;
    std::set<std::pair<int, int>> seen;  // a directory may hold 65535 entries
    for (const auto& c : ScanIcon(data)) {
        const std::pair<int, int> s{c.layout.width, c.layout.height};
        if (seen.insert(s).second) sizes.push_back(s);
    }
    return sizes;
}

std::vector<uint8_t> EncodeBmp24(const DecodedImage& image) {
    if (!WithinLimits(image.width, image.height) ||
        image.pixels.size() != size_t(image.width) * size_t(image.height))
        return {};
    const size_t stride = size_t(RowStride(image.width, 24));
    const size_t bitsSize = stride * size_t(image.height);
    const size_t offBits = kFileHeaderSize + kInfoHeaderSize;
    std::vector<uint8_t> out(offBits + bitsSize, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, uint32_t(offBits));
    put32(14, kInfoHeaderSize);
    put32(18, uint32_t(image.width));
    put32(22, uint32_t(image.height));
    put16(26, 1);   // planes
    put16(28, 24);  // bpp
    put32(30, kBiRgb);
    put32(34, uint32_t(bitsSize));
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    for (int row = 0; row < image.height; ++row) {
        uint8_t* dst = out.data() + offBits + stride * size_t(image.height - 1 - row);
        const uint32_t* src = image.pixels.data() + size_t(row) * size_t(image.width);
        for (int x = 0; x < image.width; ++x) {
            dst[x * 3] = uint8_t(src[x]);
            dst[x * 3 + 1] = uint8_t(src[x] >> 8);
            dst[x * 3 + 2] = uint8_t(src[x] >> 16);
        }
    }
    return out;
}

}  // namespace sim::gdi

// Bitmap and icon decoding: every depth and compression the device reads,
// and the hostile files it must refuse without harm.
#include "gdi/image_decode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sim::gdi::DecodeBmpFile;
using sim::gdi::DecodeDib;
using sim::gdi::DecodedImage;
using sim::gdi::DecodeIcoFile;
using sim::gdi::EncodeBmp24;
using sim::gdi::ListIcoSizes;
using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

// Low byte first, as the bitmap and icon formats store their numbers. The argument is 32 bits wide
// and only its low 16 are kept, so callers can pass a signed width after a cast.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes in place, low byte first, to spoil one field of a finished file. There is
// no bounds check: at + 3 must lie inside b.
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Packs rows, in stored order, of palette indexes (bpp <= 8), raw 16/32-bit
// values, or 0xRRGGBB colours (24 bpp); each row padded to 4 bytes.
Bytes PackRows(int bpp, const std::vector<std::vector<uint32_t>>& rows) {
    // The rows go out in the order given, so for a bottom-up bitmap the caller lists the bottom
    // row first.
    Bytes out;
    for (const auto& row : rows) {
        Bytes r;
        if (bpp <= 8) {
            // Rounds the bits up to whole bytes: seven pixels at 4 bpp are 28 bits, (28 + 7) / 8 =
            // 4 bytes. The zero fill matters because the pixels are ORed in.
            r.assign((row.size() * bpp + 7) / 8, 0);
            for (size_t x = 0; x < row.size(); ++x) {
                const size_t bit = x * bpp;
                // The leftmost pixel takes the highest bits. At 4 bpp, x = 0 shifts by 4 and x = 1
                // by 0; at 1 bpp, x = 0 shifts by 7. An index must fit in bpp bits, or it would
                // spill into its left neighbour.
                r[bit / 8] |= uint8_t(row[x] << (8 - bpp - bit % 8));
            }
        } else {
            for (uint32_t v : row) {
                // Low byte first turns 0xRRGGBB into the B, G, R order that a 24 bpp row stores.
                for (int i = 0; i < bpp / 8; ++i) r.push_back(uint8_t(v >> (8 * i)));
            }
        }
        while (r.size() % 4) r.push_back(0);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// A tiny bitmap writer, flexible enough to write wrong files on purpose.
struct Dib {
    // Written out as it stands and also selects the layout: 12 gives the short header with 16-bit
    // sizes, 40 puts the masks after the header, and anything above 40 puts them inside it.
    uint32_t headerSize = 40;
    int32_t width = 1, height = 1;
    uint16_t planes = 1, bpp = 24;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    // Independent of how many entries palette holds, so a test can declare one count and write
    // another. Zero stands for the full table of the depth, 256 entries at 8 bpp.
    uint32_t clrUsed = 0;
    std::vector<uint32_t> palette = {};  // 0xRRGGBB
    std::vector<uint32_t> masks = {};    // after a 40-byte header, inside larger ones
    Bytes bits = {};

    // Header, masks, colour table and pixel data back to back, with no file header. Nothing is
    // checked or corrected here, since the tests rely on getting contradictory fields written as
    // given.
    Bytes Packed() const {
        Bytes b;
        Put32(b, headerSize);
        if (headerSize == 12) {
            // The short header has 16-bit dimensions and no compression, image size or colour
            // count, so those members have no effect when headerSize is 12.
            Put16(b, uint32_t(width));
            Put16(b, uint32_t(height));
            Put16(b, planes);
            Put16(b, bpp);
        } else {
            Put32(b, uint32_t(width));
            Put32(b, uint32_t(height));
            Put16(b, planes);
            Put16(b, bpp);
            Put32(b, compression);
            Put32(b, sizeImage);
            Put32(b, 2835);
            Put32(b, 2835);
            Put32(b, clrUsed);
            Put32(b, 0);
            if (headerSize > 40) {
                // The masks start at offset 40, and the resize then zero-fills up to the declared
                // size: with 124, three masks reach byte 52 and 72 zeros follow. A size below 52
                // would cut masks off again.
                for (uint32_t m : masks) Put32(b, m);
                b.resize(headerSize, 0);
            } else {
                for (uint32_t m : masks) Put32(b, m);
            }
        }
        for (uint32_t c : palette) {
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c >> 16));
            // Colour table entries are three bytes after the 12-byte header and four after the
            // others. The wrong stride would shift each entry after the first.
            if (headerSize != 12) b.push_back(0);
        }
        b.insert(b.end(), bits.begin(), bits.end());
        return b;
    }

    // Puts the 14-byte file header in front of Packed(). Tests that poke the result count on this
    // layout: the pixel offset is at byte 10 and the DIB header starts at byte 14.
    Bytes File() const {
        const Bytes packed = Packed();
        Bytes f = {'B', 'M'};
        Put32(f, uint32_t(14 + packed.size()));
        Put32(f, 0);
        // Taken from what was really written, not from clrUsed, so it is right even when the
        // declared colour count is not. A 40-byte header with two colours gives 14 + 40 + 8 = 62.
        Put32(f, uint32_t(14 + packed.size() - bits.size()));
        f.insert(f.end(), packed.begin(), packed.end());
        return f;
    }
};

// No two entries are equal, so a decoder that reads the wrong index also yields a wrong colour.
std::vector<uint32_t> Ramp(int n) {
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i) p.push_back(0x100000u + uint32_t(i) * 0x010203u);
    return p;
}

// The same bitmap as a file and as a packed DIB must decode the same way.
std::optional<DecodedImage> DecodeBoth(const Dib& dib) {
    auto fromFile = DecodeBmpFile(dib.File());
    auto fromDib = DecodeDib(dib.Packed());
    // Only agreement is checked here: two refusals pass as well. Callers must therefore assert
    // that the returned image exists, or that both forms were refused.
    EXPECT_EQ(fromFile.has_value(), fromDib.has_value());
    if (fromFile && fromDib) {
        EXPECT_EQ(fromFile->pixels, fromDib->pixels);
    }
    return fromFile;
}

TEST(BmpDecode, PalettedDepthsDecodeEveryPixelInBothHeaderKinds) {
    for (uint32_t headerSize : {12u, 40u}) {
        for (int bpp : {1, 2, 4, 8}) {
            SCOPED_TRACE("header " + std::to_string(headerSize) + ", " + std::to_string(bpp) + " bpp");
            // Seven pixels end in the middle of a byte at 1 and 2 bpp, and need row padding at 1,
            // 2 and 8 bpp. The two rows hold different indexes, so a missing vertical flip shows.
            const int w = 7, h = 2, colours = 1 << bpp;
            std::vector<std::vector<uint32_t>> stored(h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) stored[y].push_back(uint32_t(x * 3 + y) % colours);
            Dib dib{.headerSize = headerSize, .width = w, .height = h, .bpp = uint16_t(bpp),
                    .palette = Ramp(colours), .bits = PackRows(bpp, stored)};
            auto img = DecodeBoth(dib);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->sourceBitsPerPixel, bpp);
            Pixels want;
            for (int row = 0; row < h; ++row)  // bottom-up: last stored row on top
                for (uint32_t index : stored[h - 1 - row]) want.push_back(dib.palette[index]);
            EXPECT_EQ(img->pixels, want);
        }
    }
}

TEST(BmpDecode, SixteenBitMasksChooseTheChannelLayout) {
    // The same six values go through each layout, so only the masks can explain the different
    // colours. Channels are stretched until the largest value becomes 255: in 5-5-5, 0x4210 holds
    // 16 of 31 in each channel and gives 0x84, not 0x80.
    const std::vector<uint32_t> raw = {0x7C00, 0x03E0, 0x001F, 0x4210, 0xF800, 0x07E0};
    struct Case {
        const char* name;
        uint32_t compression;
        std::vector<uint32_t> masks;
        Pixels want;
    } cases[] = {
        // The unused top bit of 5-5-5 is ignored: 0xF800 keeps only red 11110.
        {"BI_RGB is 5-5-5", 0, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0x848484, 0xF70000, 0x08FF00}},
        {"5-6-5 bit fields", 3, {0xF800, 0x07E0, 0x001F}, {0x7B8200, 0x007D00, 0x0000FF, 0x424184, 0xFF0000, 0x00FF00}},
        {"4-4-4 bit fields", 3, {0x0F00, 0x00F0, 0x000F}, {0xCC0000, 0x33EE00, 0x0011FF, 0x221100, 0x880000, 0x77EE00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With compression 0 the mask list is empty and Packed() writes none, so the pixels
        // directly follow the header.
        Dib dib{.width = int32_t(raw.size()), .height = 1, .bpp = 16, .compression = c.compression,
                .masks = c.masks, .bits = PackRows(16, {raw})};
        auto img = DecodeBoth(dib);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixels, c.want);
    }
}

// The values are picked so that a wrong layout gives another colour. In the V4 case, honouring the
// masks would turn 0x123456 into 0x563412. In the 10-bit case, 0x3FF, 0x200 and 0x004 lose their
// two low bits and become 0xFF, 0x80 and 0x01.
TEST(BmpDecode, TrueColourLayouts) {
    struct Case {
        const char* name;
        Dib dib;
        Pixels want;
    } cases[] = {
        {"24 bpp, odd width padded", Dib{.width = 3, .height = 1, .bpp = 24,
                                         .bits = PackRows(24, {{0x123456, 0xABCDEF, 0x010203}})},
         {0x123456, 0xABCDEF, 0x010203}},
        {"32 bpp BI_RGB ignores the fourth byte", Dib{.width = 2, .height = 1, .bpp = 32,
                                                       .bits = PackRows(32, {{0xFF123456, 0x7FABCDEF}})},
         {0x123456, 0xABCDEF}},
        {"32 bpp bit fields in R-low order", Dib{.width = 1, .height = 1, .bpp = 32, .compression = 3,
                                                 .masks = {0x000000FF, 0x0000FF00, 0x00FF0000},
                                                 .bits = PackRows(32, {{0x00563412}})},
         {0x123456}},
        {"V5 header holds 5-6-5 masks", Dib{.headerSize = 124, .width = 1, .height = 1, .bpp = 16,
                                            .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
                                            .bits = PackRows(16, {{0xF81F}})},
         {0xFF00FF}},
        {"V4 header BI_RGB ignores its masks", Dib{.headerSize = 108, .width = 1, .height = 1, .bpp = 32,
                                                   .masks = {0xFF, 0xFF00, 0xFF0000},
                                                   .bits = PackRows(32, {{0x00123456}})},
         {0x123456}},
        {"10-bit channels keep their top bits", Dib{.width = 1, .height = 1, .bpp = 32, .compression = 3,
                                                    .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
                                                    .bits = PackRows(32, {{(0x3FFu << 20) | (0x200u << 10) | 0x004u}})},
         {0xFF8001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = DecodeBoth(c.dib);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixels, c.want);
    }
}

TEST(BmpDecode, BadBitFieldMasksAreRefused) {
    // The first set leaves blue at zero so that the hole in red is not also an overlap with blue.
    // In the second, 0xF800 and 0x0FE0 share bit 11.
    const std::vector<std::vector<uint32_t>> masks = {
        {0xF00F, 0x07E0, 0x0000},          // red has a hole
        {0xF800, 0x0FE0, 0x001F},          // red and green overlap
        {0x1F0000, 0x07E0, 0x001F},        // outside a 16-bit pixel
    };
    for (const auto& m : masks) {
        Dib dib{.width = 1, .height = 1, .bpp = 16, .compression = 3, .masks = m, .bits = PackRows(16, {{0}})};
        // Each form is checked by itself because DecodeBoth would only show that the two agree.
        EXPECT_FALSE(DecodeBmpFile(dib.File()));
        EXPECT_FALSE(DecodeDib(dib.Packed()));
    }
}

TEST(BmpDecode, NegativeHeightMeansTopDown) {
    Dib dib{.width = 2, .height = 2, .bpp = 24, .bits = PackRows(24, {{1, 2}, {3, 4}})};
    auto bottomUp = DecodeBoth(dib);
    // The stored bytes stay the same and only the sign changes, so any difference in the result
    // comes from the row order.
    dib.height = -2;
    auto topDown = DecodeBoth(dib);
    ASSERT_TRUE(bottomUp && topDown);
    EXPECT_EQ(bottomUp->pixels, (Pixels{3, 4, 1, 2}));
    EXPECT_EQ(topDown->pixels, (Pixels{1, 2, 3, 4}));
    // The sign is a matter of storage only: the decoded image reports a positive height.
    EXPECT_EQ(topDown->height, 2);
}

TEST(BmpDecode, PaletteIndexBeyondTheTableIsBlack) {
    // Two entries are declared and written, so 2 and 255 are the first and the last index without
    // a colour. They must give black, not refuse the image or read the pixel data as colours.
    Dib dib{.width = 4, .height = 1, .bpp = 8, .clrUsed = 2, .palette = {0xAA0000, 0x00BB00},
            .bits = PackRows(8, {{0, 1, 2, 255}})};
    auto img = DecodeBoth(dib);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels, (Pixels{0xAA0000, 0x00BB00, 0, 0}));

    // A file whose bfOffBits leaves room for fewer entries than declared.
    dib.clrUsed = 0;
    // Zero now declares 256 entries while two are written, and the pixel offset of 62 is what
    // shows where the table ends. Only the file form is tried, as a packed DIB has no such offset.
    auto img2 = DecodeBmpFile(dib.File());
    ASSERT_TRUE(img2);
    EXPECT_EQ(img2->pixels, (Pixels{0xAA0000, 0x00BB00, 0, 0}));
}

TEST(BmpDecode, Rle8RunsDeltasAndClipping) {
    // Entry 0 is not black on purpose: it tells a pixel drawn with index 0 from one that was never
    // drawn.
    const std::vector<uint32_t> pal = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF};
    // The bytes come in pairs of count and index. A zero count is an escape: 0 ends the line, 1
    // ends the bitmap, 2 moves by the next two bytes, and 3 or more copies that many literal
    // indexes, padded to an even length.
    const Bytes stream = {
        3, 1, 0, 3, 2, 9, 0, 0,  // row 0: run of 1s, absolute 2, 9 (no such entry), 0, pad
        0, 0,                    // end of line
        8, 3,                    // row 1: a run two pixels longer than the row
        0, 0,
        0, 2, 3, 1,              // delta: skip row 2, land on row 3 at x = 3
        1, 2,
        0, 1,                    // end of bitmap
        4, 1,                    // ignored
    };
    Dib dib{.width = 6, .height = 4, .bpp = 8, .compression = 1, .clrUsed = 4, .palette = pal,
            .bits = stream};
    auto img = DecodeBoth(dib);
    ASSERT_TRUE(img);
    // Pixels the stream never reaches are 0, not palette entry 0, and so is index 9, which lies
    // beyond the four declared colours.
    const uint32_t B = 0, P0 = pal[0], P1 = pal[1], P2 = pal[2], P3 = pal[3];
    EXPECT_EQ(img->pixels, (Pixels{
                               B,  B,  B,  P2, B, B,   // row 3 (top)
                               B,  B,  B,  B,  B, B,   // row 2: skipped, stays black
                               P3, P3, P3, P3, P3, P3, // row 1: the overflow did not wrap
                               P1, P1, P1, P2, B, P0,  // row 0
                           }));
}

TEST(BmpDecode, Rle4AlternatesNibblesAndPadsAbsoluteRuns) {
    const std::vector<uint32_t> pal = {0x000001, 0x000011, 0x000022, 0x000033};
    // A run repeats its two nibbles, high one first. The absolute run of 5 needs three bytes, 0x12
    // 0x3F 0x10, whose last nibble is unused, and a fourth to stay even. Taking that pad byte as a
    // count would put the reader out of step with every later pair.
    const Bytes stream = {
        9, 0x12,                           // row 0: 1,2,1,2,1,2,1 and two clipped
        3, 0x33,                           // still clipped: no wrap onto row 1
        0, 0,
        0, 5, 0x12, 0x3F, 0x10, 0x00,      // row 1: absolute 1,2,3,F,1 + pad byte
        2, 0x21,                           // read after the pad, not from it
        0, 1,
    };
    Dib dib{.width = 7, .height = 2, .bpp = 4, .compression = 2, .clrUsed = 4, .palette = pal,
            .bits = stream};
    auto img = DecodeBoth(dib);
    ASSERT_TRUE(img);
    const uint32_t P1 = pal[1], P2 = pal[2], P3 = pal[3];
    // The image is top row first, so stored row 1 comes before row 0. Nibble F has no palette
    // entry and gives 0.
    EXPECT_EQ(img->pixels, (Pixels{P1, P2, P3, 0, P1, P2, P1,
                                   P1, P2, P1, P2, P1, P2, P1}));
}

TEST(BmpDecode, RleStreamWithoutEndKeepsWhatItDrew) {
    // The run 2, 0 draws two pixels of the bottom row; the last byte is half a pair with nothing
    // after it. The image is kept with the rest black.
    Dib dib{.width = 3, .height = 2, .bpp = 8, .compression = 1, .clrUsed = 1, .palette = {0xABCDEF},
            .bits = {2, 0, 0}};
    auto img = DecodeBoth(dib);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels, (Pixels{0, 0, 0, 0xABCDEF, 0xABCDEF, 0}));
}

TEST(BmpDecode, SizeLimits) {
    // Both sides may reach 4096, at once too, and one more is refused in either direction. INT_MIN
    // gets its own case because its absolute value does not fit in 32 bits.
    struct Case {
        int32_t width, height;
        bool ok;
    } cases[] = {
        {4096, 1, true},   {1, 4096, true},    {4096, 4096, true}, {4097, 1, false},
        {1, 4097, false},  {0, 1, false},      {1, 0, false},      {-1, 1, false},
        {1, INT_MIN, false}, {INT_MAX, INT_MAX, false}, {1, -4097, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // RLE lets a tiny file claim a large image, so only the limits decide.
        Dib dib{.width = c.width, .height = c.height, .bpp = 8, .compression = 1, .clrUsed = 1,
                .palette = {0xFFFFFF}, .bits = {0, 1}};
        // The whole DIB is 46 bytes: header, one colour and an end-of-bitmap code. Nothing about
        // its length can cause a refusal.
        auto img = DecodeDib(dib.Packed());
        EXPECT_EQ(img.has_value(), c.ok);
        if (img) {
            // The pixel array has its full size even though the stream drew nothing.
            EXPECT_EQ(img->pixels.size(), size_t(c.width) * size_t(c.height));
        }
    }
}

TEST(BmpDecode, MalformedFilesAreRefused) {
    // Three 8 bpp pixels pad to 4 bytes, so the rows take 8 in all. That makes a biSizeImage of 4
    // too small, and the last byte that one case removes is mere padding, which must be present
    // all the same.
    const Dib good{.width = 3, .height = 2, .bpp = 8, .clrUsed = 2, .palette = {1, 2},
                   .bits = PackRows(8, {{0, 1, 0}, {1, 0, 1}})};
    // The unspoiled bitmap has to decode first; otherwise the refusals below would prove nothing
    // about their own defect.
    ASSERT_TRUE(DecodeBmpFile(good.File()));
    struct Case {
        const char* name;
        // Changes fields before the file is written, so the sizes and offsets that File() derives
        // still match. A poke comes after that and can break those as well.
        std::function<void(Dib&)> edit = [](Dib&) {};
        std::function<void(Bytes&)> poke = [](Bytes&) {};  // on the written file
        // False where the damage lies in the 14-byte file header, which is cut off to make the
        // packed form and leaves a good DIB behind.
        bool packedToo = true;                             // also wrong as a packed DIB
    } cases[] = {
        {.name = "not a bitmap", .poke = [](Bytes& f) { f[0] = 'P'; }, .packedToo = false},
        {.name = "bfOffBits past the end", .poke = [](Bytes& f) { Set32(f, 10, uint32_t(f.size() + 1)); }, .packedToo = false},
        {.name = "bfOffBits huge", .poke = [](Bytes& f) { Set32(f, 10, 0xFFFFFFFF); }, .packedToo = false},
        {.name = "bfOffBits inside the header", .poke = [](Bytes& f) { Set32(f, 10, 14 + 20); }, .packedToo = false},
        {.name = "biSizeImage beyond the data", .edit = [](Dib& d) { d.sizeImage = 0xFFFFFFF0; }},
        {.name = "biSizeImage smaller than the rows", .edit = [](Dib& d) { d.sizeImage = 4; }},
        {.name = "two planes", .edit = [](Dib& d) { d.planes = 2; }},
        {.name = "3 bpp", .edit = [](Dib& d) { d.bpp = 3; }},
        {.name = "0 bpp", .edit = [](Dib& d) { d.bpp = 0; }},
        {.name = "JPEG", .edit = [](Dib& d) { d.compression = 4; }},
        {.name = "PNG", .edit = [](Dib& d) { d.compression = 5; }},
        {.name = "unknown compression", .edit = [](Dib& d) { d.compression = 77; }},
        {.name = "RLE4 on an 8 bpp bitmap", .edit = [](Dib& d) { d.compression = 2; }},
        {.name = "top-down RLE", .edit = [](Dib& d) { d.compression = 1; d.height = -2; }},
        {.name = "bit fields on 8 bpp", .edit = [](Dib& d) { d.compression = 3; d.masks = {0xE0, 0x1C, 0x03}; }},
        {.name = "unknown header size", .poke = [](Bytes& f) { Set32(f, 14, 64); }},
        {.name = "header longer than the file", .poke = [](Bytes& f) { Set32(f, 14, 124); f.resize(14 + 60); }},
        {.name = "rows one byte short", .poke = [](Bytes& f) { f.pop_back(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dib dib = good;
        c.edit(dib);
        Bytes file = dib.File();
        c.poke(file);
        EXPECT_FALSE(DecodeBmpFile(file));
        if (c.packedToo) {
            // Dropping the first 14 bytes leaves the DIB with the same damage.
            EXPECT_FALSE(DecodeDib(Bytes(file.begin() + 14, file.end())));
        }
    }

    // A packed DIB has no bfOffBits: its colour table must really be there.
    Dib hugeTable = good;
    // At four bytes an entry this table needs 2^32 bytes, which wraps to 0 in 32-bit arithmetic
    // and would then seem to fit.
    hugeTable.clrUsed = 0x40000000;
    EXPECT_FALSE(DecodeDib(hugeTable.Packed()));
}

// Each prefix is copied to its own allocation so a read past it is caught.
TEST(BmpDecode, EveryTruncationOfAValidFileIsRefused) {
    // One bitmap for each kind of header and table, all with uncompressed rows, so that every byte
    // is needed. RLE has its own test, as a shortened stream may still decode.
    const std::vector<Dib> files = {
        Dib{.width = 3, .height = 2, .bpp = 8, .clrUsed = 3, .palette = {1, 2, 3},
            .bits = PackRows(8, {{0, 1, 2}, {2, 1, 0}})},
        Dib{.headerSize = 12, .width = 5, .height = 2, .bpp = 4, .palette = Ramp(16),
            .bits = PackRows(4, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}})},
        Dib{.width = 2, .height = 2, .bpp = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
            .bits = PackRows(16, {{1, 2}, {3, 4}})},
        Dib{.headerSize = 124, .width = 2, .height = -2, .bpp = 32, .compression = 3,
            .masks = {0xFF0000, 0xFF00, 0xFF}, .bits = PackRows(32, {{1, 2}, {3, 4}})},
    };
    for (const auto& dib : files) {
        for (const Bytes& whole : {dib.File(), dib.Packed()}) {
            // The packed forms begin with the low byte of their header size, here 40, 12 or 124,
            // and none of these equals 'B' (66).
            const bool isFile = whole[0] == 'B';
            ASSERT_TRUE(isFile ? DecodeBmpFile(whole) : DecodeDib(whole));
            // Starts with the empty prefix and stops one byte short of the whole, which was just
            // shown to decode.
            for (size_t n = 0; n < whole.size(); ++n) {
                const Bytes prefix(whole.begin(), whole.begin() + long(n));
                EXPECT_FALSE(isFile ? DecodeBmpFile(prefix) : DecodeDib(prefix)) << "length " << n;
            }
        }
    }
}

TEST(BmpDecode, TruncatedRleStreamsStayInsideTheImage) {
    // The stream uses each kind of step: a delta to x = 1 on row 1, a run of 9 clipped to the
    // three pixels left, an end of line, and an absolute run of 5 on a row of 4. Cuts thus fall
    // inside every kind of code.
    Dib dib{.width = 4, .height = 3, .bpp = 4, .compression = 2, .palette = Ramp(16),
            .bits = {0, 2, 1, 1, 9, 0x12, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}};
    const Bytes whole = dib.File();
    for (size_t n = 0; n <= whole.size(); ++n) {
        const Bytes prefix(whole.begin(), whole.begin() + long(n));
        auto img = DecodeBmpFile(prefix);
        // Some prefixes may decode and others not, and neither is required. An image that does
        // come back must have all 4 * 3 pixels.
        if (img) {
            EXPECT_EQ(img->pixels.size(), 12u);
        }
    }
}

// --- Icons -----------------------------------------------------------------

struct IconEntry {
    int size = 16;
    int bpp = 4;
    uint32_t fill = 0;          // colour of every pixel (palette entry 1)
    Bytes maskRows = {};        // stored AND mask; zeros when empty
    // The directory entry is still written from size and bpp, so it can promise something the data
    // does not hold.
    Bytes raw = {};             // replaces the whole image (e.g. PNG data)
    Bytes colorRows = {};       // replaces the XOR rows
};

Bytes IconImageBytes(const IconEntry& e) {
    if (!e.raw.empty()) return e.raw;
    // The DIB inside an icon states twice the real height, since it counts the colour rows and the
    // AND mask rows together.
    Dib dib{.width = e.size, .height = e.size * 2, .bpp = uint16_t(e.bpp)};
    if (e.bpp <= 8) {
        // A full table with everything black except entry 1. The default rows use index 1
        // throughout, so the icon shows the fill colour.
        dib.palette = std::vector<uint32_t>(size_t(1) << e.bpp, 0);
        dib.palette[1] = e.fill;
    }
    Bytes bits = e.colorRows;
    if (bits.empty()) {
        const std::vector<std::vector<uint32_t>> rows(size_t(e.size), std::vector<uint32_t>(size_t(e.size), e.bpp <= 8 ? 1 : e.fill));
        bits = PackRows(e.bpp, rows);
    }
    Bytes mask = e.maskRows;
    // A mask row has one bit per pixel, padded to 4 bytes, and the integer division must come
    // before the multiplication: 16 px gives 47 / 32 * 4 = 4 bytes, 48 px gives 79 / 32 * 4 = 8.
    // All zeros means fully opaque.
    if (mask.empty()) mask.assign(size_t((e.size + 31) / 32 * 4 * e.size), 0);
    bits.insert(bits.end(), mask.begin(), mask.end());
    dib.bits = bits;
    return dib.Packed();
}

Bytes IcoFile(const std::vector<IconEntry>& entries) {
    Bytes f;
    Put16(f, 0);
    Put16(f, 1);
    Put16(f, uint32_t(entries.size()));
    std::vector<Bytes> images;
    // The images are built before the directory, which has to state their lengths and offsets.
    for (const auto& e : entries) images.push_back(IconImageBytes(e));
    // The header takes 6 bytes and each directory entry 16, so the image of a single-entry file
    // starts at byte 22. The spoiling test below relies on that.
    size_t offset = 6 + 16 * entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        f.push_back(uint8_t(entries[i].size));
        f.push_back(uint8_t(entries[i].size));
        // The count has one byte: 4 bpp gives 16, while 256 colours at 8 bpp wrap to 0.
        f.push_back(entries[i].bpp <= 8 ? uint8_t(1 << entries[i].bpp) : 0);
        f.push_back(0);
        Put16(f, 1);
        Put16(f, uint32_t(entries[i].bpp));
        Put32(f, uint32_t(images[i].size()));
        Put32(f, uint32_t(offset));
        offset += images[i].size();
    }
    for (const auto& img : images) f.insert(f.end(), img.begin(), img.end());
    return f;
}

// Just the signature and the start of the first chunk: enough to be known as PNG, with no picture
// behind it.
const Bytes kPngImage = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// Each decodable entry has its own fill colour, so the first pixel tells which one was chosen:
// 0x000832 is the 8 bpp entry of 32 px and 0x000432 the 4 bpp one.
class IcoDecode : public ::testing::Test {
protected:
    // A PNG entry first, at the size most asked for, to show it is passed over.
    const Bytes ico = IcoFile({
        {.size = 32, .bpp = 32, .raw = kPngImage},
        {.size = 16, .bpp = 4, .fill = 0x000016},
        {.size = 32, .bpp = 4, .fill = 0x000432},
        {.size = 32, .bpp = 8, .fill = 0x000832},
        {.size = 48, .bpp = 8, .fill = 0x000848},
    });
};

TEST_F(IcoDecode, PicksExactThenClosestLargerThenLargest) {
    struct Case {
        // Two entries of 32 px can be decoded and the deeper one must win. A wish for 20 goes up
        // to 32, 40 goes up to 48, and 64, which nothing reaches, falls back to 48.
        int want;
        uint32_t fill;
    } cases[] = {
        {16, 0x000016}, {32, 0x000832}, {20, 0x000832}, {8, 0x000016}, {40, 0x000848}, {64, 0x000848},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        auto icon = DecodeIcoFile(ico, c.want, c.want);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->color.front(), c.fill);
        EXPECT_EQ(icon->color.size(), size_t(icon->width) * icon->height);
        // The decoded mask has one byte per pixel, where 0 is opaque and 1 transparent, unlike the
        // packed bits in the file.
        EXPECT_EQ(icon->mask, std::vector<uint8_t>(icon->color.size(), 0));
    }
}

TEST_F(IcoDecode, ListsEachDecodableSizeOnce) {
    // 32 appears once although three entries have that size, one of them PNG.
    EXPECT_EQ(ListIcoSizes(ico), (std::vector<std::pair<int, int>>{{16, 16}, {32, 32}, {48, 48}}));
}

TEST(IcoFile, AndMaskIsFlippedToTopDown) {
    // 16 px rows of mask take 4 bytes; mark x = 0 and x = 9 of the bottom stored row.
    Bytes mask(4 * 16, 0);
    // The highest bit is the leftmost pixel: 0x80 in byte 0 is x = 0, and 0x40 in byte 1 is x = 8
    // + 1 = 9.
    mask[0] = 0x80;
    mask[1] = 0x40;
    auto icon = DecodeIcoFile(IcoFile({{.size = 16, .bpp = 4, .fill = 0x123456, .maskRows = mask}}), 16, 16);
    ASSERT_TRUE(icon);
    std::vector<uint8_t> want(256, 0);
    // The first stored row is the bottom one, so it lands in row 15 of the decoded mask.
    want[15 * 16 + 0] = 1;
    want[15 * 16 + 9] = 1;
    EXPECT_EQ(icon->mask, want);
    EXPECT_EQ(icon->color[0], 0x123456u);
}

TEST(IcoFile, UsedAlphaChannelAddsTransparency) {
    // All pixels have alpha 0xFF except one with alpha 0, so the image counts as using its alpha
    // channel. The AND mask is left at zeros, which means any transparency found comes from alpha
    // alone.
    auto make = [](uint32_t firstPixel) {
        std::vector<std::vector<uint32_t>> rows(16, std::vector<uint32_t>(16, 0xFF112233));
        rows[15][0] = firstPixel;  // top-left once flipped
        return IcoFile({{.size = 16, .bpp = 32, .colorRows = PackRows(32, rows)}});
    };
    auto withAlpha = DecodeIcoFile(make(0x00445566), 16, 16);
    ASSERT_TRUE(withAlpha);
    EXPECT_EQ(withAlpha->mask[0], 1);
    EXPECT_EQ(withAlpha->mask[1], 0);
    // The colour survives under a transparent pixel, with the alpha byte removed.
    EXPECT_EQ(withAlpha->color[0], 0x445566u);

    // An image whose alpha is zero everywhere does not use it.
    std::vector<std::vector<uint32_t>> rows(16, std::vector<uint32_t>(16, 0x00112233));
    auto noAlpha = DecodeIcoFile(IcoFile({{.size = 16, .bpp = 32, .colorRows = PackRows(32, rows)}}), 16, 16);
    ASSERT_TRUE(noAlpha);
    // Taking these zeros as alpha would make the whole icon invisible.
    EXPECT_EQ(noAlpha->mask, std::vector<uint8_t>(256, 0));
}

TEST(IcoFile, BrokenFilesYieldNothing) {
    Bytes ico = IcoFile({{.size = 16, .bpp = 4, .fill = 1}});
    ASSERT_TRUE(DecodeIcoFile(ico, 16, 16));
    // The offsets follow IcoFile: byte 2 is the type, byte 4 the entry count, 6 + 8 the image
    // length, 6 + 12 its offset, and 22 + 8 the DIB height, 32 for this icon. The cut mask case
    // also lowers the stated length, so the directory still agrees with the file and only the mask
    // is too short.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
    } cases[] = {
        {"a bitmap, not an icon", [](Bytes& f) { f = Dib{.bits = {0, 0, 0, 0}}.File(); }},
        {"a cursor", [](Bytes& f) { f[2] = 2; }},
        {"no entries", [](Bytes& f) { f[4] = 0; }},
        {"more entries than the directory holds", [](Bytes& f) { f[4] = 200; }},
        {"image offset past the end", [](Bytes& f) { Set32(f, 6 + 12, 0xFFFFFFF0); }},
        {"image length past the end", [](Bytes& f) { Set32(f, 6 + 8, 0xFFFFFFF0); }},
        {"AND mask cut short", [](Bytes& f) { f.resize(f.size() - 1); Set32(f, 6 + 8, uint32_t(f.size() - 22)); }},
        {"odd DIB height", [](Bytes& f) { Set32(f, 22 + 8, 31); }},
        {"top-down DIB", [](Bytes& f) { Set32(f, 22 + 8, uint32_t(-32)); }},
        {"only PNG", [](Bytes& f) { f = IcoFile({{.size = 16, .raw = kPngImage}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = ico;
        c.spoil(f);
        EXPECT_FALSE(DecodeIcoFile(f, 16, 16));
        // The list must agree with the decoder: a size that cannot be decoded may not be offered.
        EXPECT_TRUE(ListIcoSizes(f).empty());
    }
    // The one image ends with the file, so every shorter prefix lacks part of it.
    for (size_t n = 0; n < ico.size(); ++n) {
        const Bytes prefix(ico.begin(), ico.begin() + long(n));
        EXPECT_FALSE(DecodeIcoFile(prefix, 16, 16)) << "length " << n;
    }
}

// --- Encoder -----------------------------------------------------------------

TEST(BmpEncode, RoundTripsThroughTheDecoder) {
    // Six different colours in two unlike rows, so swapped channels or a lost flip cannot go
    // unnoticed.
    DecodedImage img{.width = 3, .height = 2, .sourceBitsPerPixel = 24,
                     .pixels = {0x010203, 0x040506, 0x070809, 0xFF0000, 0x00FF00, 0x0000FF}};
    const Bytes file = EncodeBmp24(img);
    // Three pixels are 9 bytes and pad to 12, which makes 78 bytes with the two headers.
    EXPECT_EQ(file.size(), 14u + 40u + 2 * 12u);
    auto back = DecodeBmpFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->pixels, img.pixels);
}

TEST(BmpEncode, RefusesImagesItCannotDescribe) {
    // A refusal is an empty result. The three cases are an image without size, one with three
    // pixels where 2 x 2 needs four, and one whose pixel count is right but whose width is beyond
    // the 4096 the decoder accepts.
    EXPECT_TRUE(EncodeBmp24(DecodedImage{}).empty());
    EXPECT_TRUE(EncodeBmp24(DecodedImage{.width = 2, .height = 2, .pixels = {1, 2, 3}}).empty());
    EXPECT_TRUE(EncodeBmp24(DecodedImage{.width = 5000, .height = 1, .pixels = Pixels(5000)}).empty());
}

// --- Fuzz corpus ---------------------------------------------------------------

// Every seed and every crash the fuzzer ever found is replayed here, so the
// ordinary build (with TRELO_SANITIZE) keeps them fixed.
TEST(BmpCorpus, EveryFileDecodesSafely) {
    const std::filesystem::path dir = std::filesystem::path(TRELO_SOURCE_DIR) / "fuzz" / "corpus" / "bmp";
    // Stops here if the folder is missing, because the directory iterator below would throw.
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    size_t files = 0, decoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // Braces keep this from being parsed as a function declaration. The stream is opened in
        // binary so that no byte is translated on the way in.
        const Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ++files;
        // Each file goes to every decoder whatever its format, and a refusal is a fine answer.
        // What does decode must have consistent sizes.
        for (auto img : {DecodeBmpFile(data), DecodeDib(data)}) {
            if (!img) continue;
            // Counts images, not files: one file can add several.
            ++decoded;
            EXPECT_GT(img->width, 0);
            EXPECT_GT(img->height, 0);
            EXPECT_EQ(img->pixels.size(), size_t(img->width) * size_t(img->height));
        }
        for (int size : {16, 32}) {
            if (auto icon = DecodeIcoFile(data, size, size)) {
                ++decoded;
                EXPECT_EQ(icon->color.size(), size_t(icon->width) * size_t(icon->height));
                EXPECT_EQ(icon->mask.size(), icon->color.size());
            }
        }
        // The result is dropped on purpose; the call only has to return without a fault.
        ListIcoSizes(data);
    }
    // Without these two checks an empty folder, or a decoder that refuses everything, would pass.
    EXPECT_GT(files, 0u);
    EXPECT_GT(decoded, 0u);  // the seeds include valid files
}

}  // namespace

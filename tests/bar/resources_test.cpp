// The bar's built-in images, read back from bar/resources: the sizes and depths
// the bar loads them at, the key colour it turns into background, and the meter
// faces whose cells the meter repaints pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads image files from the source tree and checks their bytes without running the bar. For
// bitmaps, readFile supplies the raw bytes, le picks out the header fields, and readBitmap turns
// them into a Bitmap whose pixels the tests compare with the tables kImages and kFaces. The icon
// test walks the raw bytes itself. A missing or malformed bitmap travels as an empty vector, then
// as nullopt, and stops its test at an ASSERT. The tests share only constant tables, so their
// order does not matter.
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Rgb; a
// failed comparison then prints (0,0,128) instead of raw bytes.
void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

const Rgb kWhite{255, 255, 255};
const Rgb kNavy{0, 0, 128};
const Rgb kTeal{0, 128, 128};

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector, not
// an error, so callers check the size before they index.
std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(std::string(TRELO_SOURCE_DIR) + "/bar/resources/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, built from the highest byte down: the bytes 28 01 (hex) give 0x0128, or 296. It
// does not check bounds; the caller must know that at + bytes lies within d, and bytes may be at
// most 4.
uint32_t le(const std::vector<uint8_t>& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | d[at + i];
    return v;
}

// Just enough of the BMP format to look at our own files: the header of any
// depth, and the pixels of 4- and 24-bit ones.
struct Bitmap {
    int width = 0, height = 0, bits = 0;
    uint32_t compression = 0;
    std::vector<Rgb> pixels;  // row 0 is the bottom row; empty for other depths

    // Needs decoded pixels and coordinates in range; at a depth that is not decoded the vector is
    // empty and there is nothing to index.
    Rgb at(int x, int row) const { return pixels[static_cast<size_t>(row) * width + x]; }
    Rgb bottomLeft() const { return at(0, 0); }
};

std::optional<Bitmap> readBitmap(const std::string& name) {
    const std::vector<uint8_t> d = readFile(name);
    // 54 bytes are the 14-byte file header and a 40-byte info header, enough for every fixed field
    // read below.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return std::nullopt;
    Bitmap bmp;
    const uint32_t offset = le(d, 10, 4), headerSize = le(d, 14, 4);
    bmp.width = static_cast<int32_t>(le(d, 18, 4));
    bmp.height = static_cast<int32_t>(le(d, 22, 4));
    bmp.bits = static_cast<int>(le(d, 28, 2));
    bmp.compression = le(d, 30, 4);
    // A negative height marks a bitmap stored from the top down. Refusing it is what lets row 0
    // mean the bottom row everywhere else.
    if (bmp.width <= 0 || bmp.width > 1024 || bmp.height <= 0 || bmp.height > 1024) return std::nullopt;
    // Rows are padded to whole 4-byte units: 15 pixels of 24 bits are 360 bits, so 12 units or 48
    // bytes, of which 45 hold pixels.
    const size_t stride = (static_cast<size_t>(bmp.width) * bmp.bits + 31) / 32 * 4;
    // The offset is compared first, so that the unsigned subtraction after it cannot wrap around.
    if (offset > d.size() || stride * bmp.height > d.size() - offset) return std::nullopt;
    if (bmp.bits == 4) {
        const size_t palette = 14 + headerSize;
        // All 16 palette entries must lie before the pixel data, so any 4-bit index read below
        // stays inside the file.
        if (palette + 16 * 4 > offset) return std::nullopt;
        for (int row = 0; row < bmp.height; ++row) {
            for (int x = 0; x < bmp.width; ++x) {
                // Two pixels share a byte, the left one in the high half: x = 5 reads the low half
                // of byte 2 of its row.
                const uint8_t pair = d[offset + row * stride + x / 2];
                const size_t entry = palette + 4 * ((x % 2 == 0) ? pair >> 4 : pair & 15);
                // Palette entries are stored blue, green, red, hence the reversed indexes; the
                // 24-bit pixels below have the same order.
                bmp.pixels.push_back({d[entry + 2], d[entry + 1], d[entry]});
            }
        }
    } else if (bmp.bits == 24) {
        for (int row = 0; row < bmp.height; ++row) {
            for (int x = 0; x < bmp.width; ++x) {
                const size_t at = offset + row * stride + 3 * x;
                bmp.pixels.push_back({d[at + 2], d[at + 1], d[at]});
            }
        }
    }
    return bmp;
}

constexpr uint32_t kRgb = 0, kBitfields = 3;

struct ImageCase {
    const char* file;
    int width, height, bits;
    uint32_t compression;
    std::optional<Rgb> key;  // the classic art's fixed key colour
};

// An entry may name a key only at a depth readBitmap decodes, 4 or 24 bits, because the check
// reads the bottom-left pixel.
const ImageCase kImages[] = {
    {"close.bmp", 32, 32, 4, kRgb, kNavy},
    {"close_small.bmp", 16, 16, 4, kRgb, kNavy},
    {"ok.bmp", 32, 32, 4, kRgb, kNavy},
    {"ok_small.bmp", 16, 16, 4, kRgb, kNavy},
    {"menu.bmp", 32, 32, 4, kRgb, kNavy},
    {"menu_small.bmp", 16, 16, 4, kRgb, kNavy},
    {"meter.bmp", 40, 40, 4, kRgb, kTeal},
    {"meter_small.bmp", 20, 20, 4, kRgb, kTeal},
    {"close_shaded.bmp", 30, 30, 24, kRgb, std::nullopt},
    {"close_shaded_small.bmp", 15, 15, 24, kRgb, std::nullopt},
    {"ok_shaded.bmp", 30, 30, 24, kRgb, std::nullopt},
    {"ok_shaded_small.bmp", 15, 15, 24, kRgb, std::nullopt},
    {"strip.bmp", 58, 52, 16, kBitfields, std::nullopt},
    {"strip_small.bmp", 29, 26, 24, kRgb, std::nullopt},
};

TEST(BarImages, EachBitmapHasTheSizeDepthAndKeyColourTheBarLoadsItWith) {
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.file);
        const auto bmp = readBitmap(c.file);
        ASSERT_TRUE(bmp.has_value());
        EXPECT_EQ(bmp->width, c.width);
        EXPECT_EQ(bmp->height, c.height);
        EXPECT_EQ(bmp->bits, c.bits);
        EXPECT_EQ(bmp->compression, c.compression);
        if (c.key) {
            EXPECT_EQ(bmp->bottomLeft(), *c.key);
        }
    }
}

// The bar turns every pixel of the key colour into background, interior ones
// too; a key-coloured pixel cut off from the field would show as a hole.
TEST(BarImages, KeyColourOnlyFillsTheFieldAroundTheArtwork) {
    for (const ImageCase& c : kImages) {
        // The depth test alone would let strip_small.bmp through, as it has 24 bits; the name test
        // catches both strips.
        if (c.bits == 16 || std::string(c.file).rfind("strip", 0) == 0) continue;  // no key
        SCOPED_TRACE(c.file);
        const auto bmp = readBitmap(c.file);
        ASSERT_TRUE(bmp.has_value());
        ASSERT_FALSE(bmp->pixels.empty());
        // Taken from the image itself, so the shaded faces, which have no fixed key in the table,
        // are checked too.
        const Rgb key = bmp->bottomLeft();
        const int w = bmp->width, h = bmp->height;
        std::vector<bool> reached(static_cast<size_t>(w) * h, false);
        // A flood fill from the bottom-left corner through side neighbours only: a key pixel that
        // touches the field just at a corner counts as enclosed.
        std::vector<std::pair<int, int>> todo{{0, 0}};
        reached[0] = true;
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            const std::pair<int, int> next[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& [nx, ny] : next) {
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const size_t i = static_cast<size_t>(ny) * w + nx;
                if (reached[i] || !(bmp->at(nx, ny) == key)) continue;
                // Marked before it is pushed, so a pixel enters the list once at most and the loop
                // ends.
                reached[i] = true;
                todo.push_back({nx, ny});
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (bmp->at(x, y) == key) {
                    EXPECT_TRUE(reached[static_cast<size_t>(y) * w + x]) << "enclosed key pixel at " << x << "," << y;
                }
            }
        }
    }
}

// Rows from the bottom, columns from the left, as the meter paints them.
struct MeterFace {
    const char* file;
    int size;
    std::vector<std::pair<int, int>> cellRows;  // lowest cell first
    std::pair<int, int> memory, battery;        // painted columns
    std::pair<int, int> capRows, capColumns;    // the battery's narrow top
};

// In the small face, cells of two rows alternate with single frame rows: cell 3 to 4, frame 5,
// cell 6 to 7. The memory column paints 8 to 10, so its side frames stand at 7 and 11.
const MeterFace kFaces[] = {
    {"meter_small.bmp", 20, {{3, 4}, {6, 7}, {9, 10}, {12, 13}, {15, 16}}, {8, 10}, {14, 16}, {16, 16}, {15, 15}},
    {"meter.bmp", 40, {{5, 9}, {11, 15}, {17, 21}, {23, 27}, {29, 33}}, {16, 22}, {28, 34}, {32, 33}, {30, 32}},
};

bool inside(int v, std::pair<int, int> range) { return range.first <= v && v <= range.second; }

TEST(BarImages, MeterFacesHaveClosedWhiteFramesAroundTheCellsTheMeterPaints) {
    for (const MeterFace& f : kFaces) {
        SCOPED_TRACE(f.file);
        const auto bmp = readBitmap(f.file);
        ASSERT_TRUE(bmp.has_value());
        ASSERT_EQ(bmp->width, f.size);
        ASSERT_EQ(bmp->height, f.size);
        ASSERT_FALSE(bmp->pixels.empty());
        EXPECT_EQ(bmp->bottomLeft(), kTeal);

        // The frame rows just outside the cells: 2 and 17 in the small face, 4 and 34 in the large
        // one.
        const int bottom = f.cellRows.front().first - 1, top = f.cellRows.back().second + 1;
        for (const auto& column : {f.memory, f.battery}) {
            // Told apart by value, so the two column ranges of a face must differ.
            const bool battery = column == f.battery;
            SCOPED_TRACE(battery ? "battery" : "memory");
            for (const auto& cell : f.cellRows) {
                for (int row = cell.first; row <= cell.second; ++row) {
                    EXPECT_EQ(bmp->at(column.first - 1, row), kWhite) << "row " << row;
                    EXPECT_EQ(bmp->at(column.second + 1, row), kWhite) << "row " << row;
                    for (int x = column.first; x <= column.second; ++x) {
                        const Rgb p = bmp->at(x, row);
                        // Where the battery narrows, the frame moves inward: in row 16 of the
                        // small face only column 15 is a cell pixel, while 14 and 16 must be
                        // white.
                        if (battery && inside(row, f.capRows) && !inside(x, f.capColumns)) {
                            EXPECT_EQ(p, kWhite) << "beside the cap at " << x << "," << row;
                        } else {
                            EXPECT_NE(p, kWhite) << "cell pixel at " << x << "," << row;
                            EXPECT_NE(p, kTeal) << "cell pixel at " << x << "," << row;
                        }
                    }
                }
            }
            // frame rows: under the lowest cell, between cells, over the top one
            std::vector<int> frameRows{bottom};
            // Stops before the last cell, whose upper frame is the lid checked separately; the
            // small face gets rows 2, 5, 8, 11 and 14.
            for (size_t i = 0; i + 1 < f.cellRows.size(); ++i) frameRows.push_back(f.cellRows[i].second + 1);
            for (int row : frameRows)
                for (int x = column.first - 1; x <= column.second + 1; ++x)
                    EXPECT_EQ(bmp->at(x, row), kWhite) << "frame at " << x << "," << row;
            // The battery's lid spans only its cap and the frame on either side, 14 to 16 in the
            // small face; the memory's spans the full column, 7 to 11.
            const std::pair<int, int> lid =
                battery ? std::pair{f.capColumns.first - 1, f.capColumns.second + 1}
                        : std::pair{column.first - 1, column.second + 1};
            for (int x = lid.first; x <= lid.second; ++x)
                EXPECT_EQ(bmp->at(x, top), kWhite) << "frame over the top cell at " << x;
        }

        // nothing but the field away from the two columns
        for (int row = 0; row < f.size; ++row) {
            for (int x = 0; x < f.size; ++x) {
                const bool nearColumn = inside(x, {f.memory.first - 1, f.memory.second + 1}) ||
                                        inside(x, {f.battery.first - 1, f.battery.second + 1});
                // Frame columns count as near. In the top row, the pixels beside the battery's lid
                // are therefore held to no colour.
                if (!nearColumn || row < bottom || row > top) {
                    EXPECT_EQ(bmp->at(x, row), kTeal) << "field at " << x << "," << row;
                }
            }
        }
    }
}

// Icons hold a 16x16 and a 32x32 image, 16 colours each with a mask.
TEST(BarImages, IconsHoldSmallAndLargeSixteenColourImages) {
    struct IconCase {
        const char* file;
        bool clearCorner;  // the close boxes leave the outside transparent
    };
    for (const IconCase& c : {IconCase{"trelo.ico", false}, IconCase{"close_box.ico", true},
                              IconCase{"close_box_selected.ico", true}}) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> d = readFile(c.file);
        ASSERT_GE(d.size(), 6u);
        EXPECT_EQ(le(d, 0, 2), 0u);
        EXPECT_EQ(le(d, 2, 2), 1u);
        ASSERT_EQ(le(d, 4, 2), 2u);
        // A 6-byte directory header and two 16-byte entries must be present before the loop reads
        // them.
        ASSERT_GE(d.size(), 6u + 2 * 16);
        std::vector<int> sizes;
        for (size_t e = 6; e < 6 + 2 * 16; e += 16) {
            // The width is a single byte, in which 0 stands for 256.
            const int side = d[e] == 0 ? 256 : d[e];
            const uint32_t bytes = le(d, e + 8, 4), at = le(d, e + 12, 4);
            ASSERT_LE(at, d.size());
            ASSERT_LE(bytes, d.size() - at);
            // A 40-byte header and 16 palette entries of 4 bytes; this also keeps the header reads
            // below inside the file.
            ASSERT_GE(bytes, 40u + 64u);
            sizes.push_back(side);
            EXPECT_EQ(static_cast<int32_t>(le(d, at + 4, 4)), side);
            EXPECT_EQ(static_cast<int32_t>(le(d, at + 8, 4)), 2 * side);  // colour rows, then mask rows
            EXPECT_EQ(le(d, at + 14, 2), 4u);
            const size_t xorSize = static_cast<size_t>(side) * side / 2;
            const size_t maskStride = (static_cast<size_t>(side) + 31) / 32 * 4;
            // Four-bit rows of 16 or 32 pixels need no padding, but mask rows fill 4 bytes: 40 +
            // 64 + 128 + 64 = 296 bytes for side 16, and 40 + 64 + 512 + 128 = 744 for side 32.
            ASSERT_EQ(bytes, 40u + 64u + xorSize + maskStride * side);
            if (c.clearCorner) {
                // Mask rows also run from the bottom up, so the top row is the last. Its highest
                // bit is the leftmost pixel, and a set bit means transparent.
                const size_t topMaskRow = at + 40 + 64 + xorSize + maskStride * (side - 1);
                EXPECT_TRUE(d[topMaskRow] & 0x80) << "top-left pixel of the " << side << " image";
            }
        }
        // The order counts as well: the small image must come first in the directory.
        EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
    }
}

}  // namespace

// Graphics stories: what programs draw ends up in exactly the pixels they
// asked for, bitmaps and icons keep their colours, the screen is composed
// in Z-order, and objects do not leak.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gdi/objects.h"
#include "sim/resource_table.h"
#include "test_programs.h"

namespace sim::testing {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDarkBlue = 0x000080;

uint32_t Rgb(COLORREF c) { return gdi::FromColorRef(c); }
uint32_t Sys(int index) { return Rgb(GetSysColor(index)); }

void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutInfoHeader(Bytes& b, int width, int height, int bpp, int colors) {
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, uint32_t(bpp));
    Put32(b, 0);  // BI_RGB
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, uint32_t(colors));
    Put32(b, 0);
}

// A .bmp file of top-down 0xRRGGBB pixels, stored bottom-up at 4, 16 (5-5-5)
// or 24 bits per pixel. At 4 bits the palette is the image's colours.
Bytes BmpFile(int bpp, int width, const std::vector<uint32_t>& pixels) {
    int height = int(pixels.size()) / width;
    std::vector<uint32_t> palette;
    if (bpp == 4)
        for (uint32_t p : pixels)
            if (std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
    Bytes bits;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[size_t(y * width + x)];
            if (bpp == 24) {
                row.push_back(uint8_t(p));
                row.push_back(uint8_t(p >> 8));
                row.push_back(uint8_t(p >> 16));
            } else if (bpp == 16) {
                Put16(row, ((p >> 19) & 0x1F) << 10 | ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F));
            } else {
                uint8_t index = uint8_t(std::find(palette.begin(), palette.end(), p) - palette.begin());
                if (x % 2 == 0)
                    row.push_back(uint8_t(index << 4));
                else
                    row.back() |= index;
            }
        }
        while (row.size() % 4) row.push_back(0);
        bits.insert(bits.end(), row.begin(), row.end());
    }
    Bytes file{'B', 'M'};
    uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
    Put32(file, offset + uint32_t(bits.size()));
    Put32(file, 0);
    Put32(file, offset);
    PutInfoHeader(file, width, height, bpp, int(palette.size()));
    for (uint32_t p : palette) Put32(file, p);
    file.insert(file.end(), bits.begin(), bits.end());
    return file;
}

// A 24-bit icon image of one colour whose left half is transparent.
struct IconImage {
    int size;
    uint32_t color;
};

Bytes IcoFile(const std::vector<IconImage>& images) {
    std::vector<Bytes> dibs;
    for (const IconImage& im : images) {
        Bytes d;
        PutInfoHeader(d, im.size, im.size * 2, 24, 0);
        int colorStride = (im.size * 3 + 3) & ~3, maskStride = ((im.size + 31) / 32) * 4;
        for (int y = 0; y < im.size; ++y) {
            Bytes row;
            for (int x = 0; x < im.size; ++x) {
                row.push_back(uint8_t(im.color));
                row.push_back(uint8_t(im.color >> 8));
                row.push_back(uint8_t(im.color >> 16));
            }
            row.resize(size_t(colorStride), 0);
            d.insert(d.end(), row.begin(), row.end());
        }
        for (int y = 0; y < im.size; ++y) {
            Bytes row(size_t(maskStride), 0);
            for (int x = 0; x < im.size / 2; ++x) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            d.insert(d.end(), row.begin(), row.end());
        }
        dibs.push_back(d);
    }
    Bytes file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, uint32_t(images.size()));
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        file.push_back(uint8_t(images[i].size));
        file.push_back(uint8_t(images[i].size));
        file.push_back(0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 24);
        Put32(file, uint32_t(dibs[i].size()));
        Put32(file, offset);
        offset += uint32_t(dibs[i].size());
    }
    for (const Bytes& d : dibs) file.insert(file.end(), d.begin(), d.end());
    return file;
}

class GdiTest : public PlatformTest {
protected:
    void SetUp() override { Boot(); }

    // Runs code as a program of the device whose resources are `resources`.
    void RunProgram(const std::vector<SimResourceEntry>& resources, std::function<void(HINSTANCE)> body) {
        table_ = resources;
        table_.push_back(SimResourceEntry{});
        ProgramImage image = ProgramImage::Function([body](HINSTANCE instance, LPWSTR, int) {
            body(instance);
            return 0;
        });
        image.resources = table_.data();
        std::u16string path = u"\\Windows\\images" + Widen(std::to_string(++programs_)) + u".exe";
        device().Install(path, image);
        ASSERT_NE(device().Start(path), 0u);
        device().RunUntilIdle();
    }

    // A bitmap's pixel, read through the device's own object table.
    static uint32_t Pixel(HBITMAP bitmap, int x, int y) {
        gdi::Bitmap* b = G().Find<gdi::Bitmap>(bitmap);
        return b ? b->Target().Get(x, y) : 0xDEADBEEF;
    }

    std::vector<SimResourceEntry> table_;
    int programs_ = 0;
};

// --- bitmaps ---------------------------------------------------------------------------


// A device-dependent monochrome bitmap reports WORD-aligned rows, as the
// BITMAP reference (desktop and Windows CE) describes them.
TEST_F(GdiTest, AMonochromeBitmapReportsWordAlignedRows) {
    struct Case {
        int width;
        LONG row;
    } cases[] = {{1, 2}, {16, 2}, {17, 4}, {32, 4}, {33, 6}, {240, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        device().Call([&] {
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP mono = CreateCompatibleBitmap(dc, c.width, 3);  // a memory DC's own kind: one bit a pixel
            BITMAP bm{};
            ASSERT_EQ(GetObjectW(mono, sizeof bm, &bm), int(sizeof bm));
            EXPECT_EQ(bm.bmBitsPixel, 1);
            EXPECT_EQ(bm.bmWidthBytes, c.row);
            DeleteObject(mono);
            DeleteDC(dc);
        });
    }
}

// A program walks a DIB section's rows by bmWidthBytes: it is the length
// of a row in the memory, DWORD-aligned.
TEST_F(GdiTest, ADibSectionReportsItsRealRowLengthAsBitmapAndItsRealHeaderAsDibSection) {
    struct Case {
        int width;
        LONG reportedRow;  // BITMAP.bmWidthBytes
        DWORD realRow;     // bytes per row in memory: DWORD-aligned
    };
    for (Case c : {Case{15, 48, 48}, Case{1, 4, 4}, Case{2, 8, 8}, Case{16, 48, 48}}) {
        SCOPED_TRACE(c.width);
        device().Call([&] {
            void* bits = nullptr;
            HBITMAP dib = Dib24(c.width, 15, &bits);
            ASSERT_NE(dib, nullptr);
            ASSERT_NE(bits, nullptr);

            BITMAP bm{};
            EXPECT_EQ(GetObjectW(dib, sizeof bm, &bm), int(sizeof bm));
            EXPECT_EQ(bm.bmWidth, c.width);
            EXPECT_EQ(bm.bmHeight, 15);
            EXPECT_EQ(bm.bmWidthBytes, c.reportedRow);
            EXPECT_EQ(bm.bmBitsPixel, 24);
            EXPECT_EQ(bm.bmBits, bits);

            DIBSECTION ds{};
            EXPECT_EQ(GetObjectW(dib, sizeof ds, &ds), int(sizeof ds));
            EXPECT_EQ(ds.dsBm.bmBits, bits);
            EXPECT_EQ(ds.dsBmih.biSize, sizeof(BITMAPINFOHEADER));
            EXPECT_EQ(ds.dsBmih.biWidth, c.width);
            EXPECT_EQ(ds.dsBmih.biHeight, 15);
            EXPECT_EQ(ds.dsBmih.biBitCount, 24);
            EXPECT_EQ(ds.dsBmih.biSizeImage, c.realRow * 15);
            EXPECT_TRUE(DeleteObject(dib));
        });
    }
}

TEST_F(GdiTest, ACompatibleBitmapHasTheScreensThirtyTwoBitFormat) {
    device().Call([&] {
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
        HBITMAP b = CreateCompatibleBitmap(screen, 7, 5);
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 7);
        EXPECT_EQ(bm.bmHeight, 5);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        EXPECT_EQ(bm.bmWidthBytes, 28);
        EXPECT_EQ(bm.bmBits, nullptr);
        DIBSECTION ds{};
        EXPECT_EQ(GetObjectW(b, sizeof ds, &ds), int(sizeof(BITMAP))) << "not a DIB section";
        EXPECT_EQ(CreateCompatibleBitmap(screen, 100000, 100000), nullptr);
        DeleteObject(b);
        ReleaseDC(nullptr, screen);
    });
}

// Pixels of a 3x3 source: digit k is source pixel (k % 3, k / 3).
uint32_t SourceColour(int k) { return 0x000080 + uint32_t(k) * 0x010203; }

TEST_F(GdiTest, BitBltCopiesExactColoursOnlyWhereSourceAndDestinationOverlap) {
    struct Case {
        const char* name;
        int x, y, cx, cy, x1, y1;
        const char* expected;  // 4x4 destination, '.' untouched
    };
    const Case cases[] = {
        {"whole source", 0, 0, 3, 3, 0, 0, "012.345.678....."},
        {"off the destination's top left", -1, -1, 3, 3, 0, 0, "45..78.........."},
        {"past the destination's bottom right", 2, 2, 3, 3, 0, 0, "..........01..34"},
        {"past the source's edge", 1, 1, 4, 4, 1, 1, ".....45..78....."},
        {"from before the source", 0, 0, 2, 2, -1, -1, ".....0.........."},
        {"nothing asked", 0, 0, 0, 3, 0, 0, "................"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP dest = nullptr;
        HBITMAP back = nullptr;
        device().Call([&] {
            // The source is DIB memory the program writes itself.
            uint8_t* bits = nullptr;
            HBITMAP src = Dib24(3, 3, reinterpret_cast<void**>(&bits));
            for (int k = 0; k < 9; ++k) {
                uint8_t* p = bits + (2 - k / 3) * 12 + (k % 3) * 3;
                p[0] = uint8_t(SourceColour(k));
                p[1] = uint8_t(SourceColour(k) >> 8);
                p[2] = uint8_t(SourceColour(k) >> 16);
            }
            HDC screen = GetDC(nullptr);
            HDC srcDC = CreateCompatibleDC(screen);
            HDC destDC = CreateCompatibleDC(screen);
            dest = CreateCompatibleBitmap(screen, 4, 4);
            HGDIOBJ oldSrc = SelectObject(srcDC, src);
            HGDIOBJ oldDest = SelectObject(destDC, dest);
            EXPECT_TRUE(BitBlt(destDC, c.x, c.y, c.cx, c.cy, srcDC, c.x1, c.y1, SRCCOPY));
            // And back into DIB memory: the colours survive both ways.
            back = Dib24(4, 4);
            SelectObject(srcDC, back);
            EXPECT_TRUE(BitBlt(srcDC, 0, 0, 4, 4, destDC, 0, 0, SRCCOPY));
            SelectObject(srcDC, oldSrc);
            SelectObject(destDC, oldDest);
            DeleteDC(srcDC);
            DeleteDC(destDC);
            ReleaseDC(nullptr, screen);
            DeleteObject(src);
        });
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                char e = c.expected[y * 4 + x];
                uint32_t want = e == '.' ? kWhite : SourceColour(e - '0');
                EXPECT_EQ(Pixel(dest, x, y), want) << "at " << x << "," << y;
                EXPECT_EQ(Pixel(back, x, y), want) << "back at " << x << "," << y;
            }
        }
        device().Call([&] {
            DeleteObject(dest);
            DeleteObject(back);
        });
    }
}

TEST_F(GdiTest, ABitmapLivesInOneDeviceContextAtATimeAndCannotBeDeletedThere) {
    device().Call([&] {
        HDC a = CreateCompatibleDC(nullptr);
        HDC b = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(a, 4, 4);

        // A fresh memory DC holds a 1x1 bitmap of its own.
        HGDIOBJ stock = SelectObject(a, bitmap);
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(stock, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 1);
        EXPECT_EQ(bm.bmHeight, 1);

        EXPECT_EQ(SelectObject(b, bitmap), nullptr) << "already selected into another DC";
        EXPECT_FALSE(DeleteObject(bitmap));
        EXPECT_EQ(SelectObject(a, stock), bitmap);
        EXPECT_EQ(SelectObject(b, bitmap), stock);
        EXPECT_EQ(SelectObject(b, stock), bitmap);
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_FALSE(DeleteObject(bitmap)) << "gone";
        DeleteDC(a);
        DeleteDC(b);
    });
}

TEST_F(GdiTest, LoadedBitmapsKeepTheirColoursExactly) {
    const std::vector<uint32_t> image = {kDarkBlue, kWhite, 0xFF0000, 0x000000, 0x00FF00, kDarkBlue};
    struct Case {
        int bpp;
        std::vector<uint32_t> expected;  // 5-5-5 keeps five bits of each channel
    };
    const Case cases[] = {
        {4, image},
        {24, image},
        {16, {0x000084, kWhite, 0xFF0000, 0x000000, 0x00FF00, 0x000084}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        Bytes file = BmpFile(c.bpp, 3, image);
        HBITMAP loaded = nullptr, missing = nullptr, scaled = nullptr;
        RunProgram({{nullptr, 2, nullptr, 101, file.data(), unsigned(file.size())}}, [&](HINSTANCE instance) {
            loaded = LoadBitmapW(instance, MAKEINTRESOURCE(101));
            missing = LoadBitmapW(instance, MAKEINTRESOURCE(102));
            scaled = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCE(101), IMAGE_BITMAP, 6, 4, 0));
        });
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(missing, nullptr);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(Pixel(loaded, k % 3, k / 3), c.expected[size_t(k)]) << k;
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(Pixel(scaled, 5, 3), c.expected[5]);
        EXPECT_EQ(Pixel(scaled, 0, 0), c.expected[0]);
    }
}

// A module's resources are decoded once and shared, but each load is an
// object of its own: painting into one or deleting it leaves the others.
TEST_F(GdiTest, EachLoadOfAResourceIsABitmapOfItsOwn) {
    const std::vector<uint32_t> image = {kDarkBlue, kWhite, 0xFF0000, 0x000000, 0x00FF00, kDarkBlue};
    Bytes file = BmpFile(24, 3, image);
    HBITMAP first = nullptr, second = nullptr, third = nullptr, scaled = nullptr, rescaled = nullptr;
    RunProgram({{nullptr, 2, nullptr, 101, file.data(), unsigned(file.size())}}, [&](HINSTANCE instance) {
        first = LoadBitmapW(instance, MAKEINTRESOURCE(101));
        second = LoadBitmapW(instance, MAKEINTRESOURCE(101));
        scaled = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCE(101), IMAGE_BITMAP, 6, 4, 0));
        HDC dc = CreateCompatibleDC(nullptr);
        for (HBITMAP painted : {first, scaled}) {
            HGDIOBJ old = SelectObject(dc, painted);
            RECT all{0, 0, 6, 4};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            SelectObject(dc, old);
        }
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(first));
        third = LoadBitmapW(instance, MAKEINTRESOURCE(101));
        rescaled = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCE(101), IMAGE_BITMAP, 6, 4, 0));
    });
    for (HBITMAP b : {second, third}) {
        ASSERT_NE(b, nullptr);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(Pixel(b, k % 3, k / 3), image[size_t(k)]) << k;
    }
    EXPECT_NE(second, third);
    EXPECT_EQ(Pixel(scaled, 0, 0), 0u);
    EXPECT_EQ(Pixel(rescaled, 0, 0), image[0]);
    EXPECT_EQ(Pixel(rescaled, 5, 3), image[5]);
    device().Call([&] {
        EXPECT_TRUE(DeleteObject(second));
        EXPECT_TRUE(DeleteObject(third));
        EXPECT_TRUE(DeleteObject(scaled));
        EXPECT_TRUE(DeleteObject(rescaled));
    });
}

// --- filling and edges ----------------------------------------------------------------------

// A 12x10 memory bitmap filled with a colour no system colour has.
constexpr uint32_t kPaper = 0x010203;

TEST_F(GdiTest, FillRectTakesBrushesAndSystemColourIndexesPlusOne) {
    struct Case {
        const char* name;
        std::function<HBRUSH()> brush;
        uint32_t expected;
    };
    const Case cases[] = {
        {"solid brush", [] { return CreateSolidBrush(RGB(0, 0, 128)); }, kDarkBlue},
        {"system colour brush", [] { return GetSysColorBrush(COLOR_HIGHLIGHT); }, Rgb(RGB(0, 0, 153))},
        {"flagged index + 1", [] { return reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1); }, 0x808080},
        {"plain index + 1", [] { return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(15 + 1)); }, 0xD4D0C8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP bitmap = nullptr;
        device().Call([&] {
            HDC dc = CreateCompatibleDC(nullptr);
            bitmap = ScreenBitmap(12, 10);
            HGDIOBJ old = SelectObject(dc, bitmap);
            HBRUSH brush = c.brush();
            RECT r{2, 3, 30, 5};  // runs past the bitmap's edge
            EXPECT_TRUE(FillRect(dc, &r, brush));
            DeleteObject(brush);  // stock brushes survive it
            SelectObject(dc, old);
            DeleteDC(dc);
        });
        EXPECT_EQ(Pixel(bitmap, 2, 3), c.expected);
        EXPECT_EQ(Pixel(bitmap, 11, 4), c.expected);
        EXPECT_EQ(Pixel(bitmap, 1, 3), kWhite);
        EXPECT_EQ(Pixel(bitmap, 2, 5), kWhite);
    }
    device().Call([] { EXPECT_EQ(Rgb(GetSysColor(COLOR_HIGHLIGHT)), Rgb(GetSysColor(13))); });
}

TEST_F(GdiTest, DrawEdgeUsesTheThreeDimensionalColoursAndAdjustsTheRectangle) {
    // Samples of an edge drawn around (2,2)-(10,8): the outer ring's top,
    // left, bottom and right middles, its top-right and bottom-left corners,
    // then the same for the ring inside it, and the middle.
    struct Case {
        const char* name;
        UINT edge, flags;
        std::vector<int> colours;  // system colour per sample, -1: untouched
        RECT adjusted;
    };
    const int dk = COLOR_3DDKSHADOW, lt = COLOR_3DLIGHT, sh = COLOR_3DSHADOW, hi = COLOR_3DHIGHLIGHT;
    const int fc = COLOR_3DFACE, fr = COLOR_WINDOWFRAME, wn = COLOR_WINDOW;
    const Case cases[] = {
        {"sunken inner", BDR_SUNKENINNER, BF_RECT | BF_ADJUST, {dk, dk, lt, lt, lt, lt, -1, -1, -1, -1, -1, -1, -1}, {3, 3, 9, 7}},
        {"raised inner", BDR_RAISEDINNER, BF_RECT, {hi, hi, sh, sh, sh, sh, -1, -1, -1, -1, -1, -1, -1}, {2, 2, 10, 8}},
        {"sunken", EDGE_SUNKEN, BF_RECT | BF_ADJUST, {sh, sh, hi, hi, hi, hi, dk, dk, lt, lt, lt, lt, -1}, {4, 4, 8, 6}},
        {"raised", EDGE_RAISED, BF_RECT | BF_ADJUST, {lt, lt, dk, dk, dk, dk, hi, hi, sh, sh, sh, sh, -1}, {4, 4, 8, 6}},
        {"raised outer, top and left", BDR_RAISEDOUTER, BF_TOPLEFT | BF_ADJUST, {lt, lt, -1, -1, lt, lt, -1, -1, -1, -1, -1, -1, -1}, {3, 3, 10, 8}},
        {"sunken with middle", EDGE_SUNKEN, BF_RECT | BF_MIDDLE, {sh, sh, hi, hi, hi, hi, dk, dk, lt, lt, lt, lt, COLOR_3DFACE}, {2, 2, 10, 8}},
        // Soft: the top and left of each ring one step lighter or darker.
        {"soft raised", EDGE_RAISED, BF_RECT | BF_SOFT, {hi, hi, dk, dk, dk, dk, lt, lt, sh, sh, sh, sh, -1}, {2, 2, 10, 8}},
        {"soft sunken", EDGE_SUNKEN, BF_RECT | BF_SOFT, {dk, dk, hi, hi, hi, hi, sh, sh, lt, lt, lt, lt, -1}, {2, 2, 10, 8}},
        // Flat: shadow outside, face inside, whichever way the edge goes.
        {"flat sunken", EDGE_SUNKEN, BF_RECT | BF_FLAT | BF_ADJUST, {sh, sh, sh, sh, sh, sh, fc, fc, fc, fc, fc, fc, -1}, {4, 4, 8, 6}},
        {"flat raised inner alone", BDR_RAISEDINNER, BF_RECT | BF_FLAT, {fc, fc, fc, fc, fc, fc, -1, -1, -1, -1, -1, -1, -1}, {2, 2, 10, 8}},
        // Mono: the window frame outside, the window inside; the middle in the window's colour.
        {"mono raised with middle", EDGE_RAISED, BF_RECT | BF_MONO | BF_MIDDLE, {fr, fr, fr, fr, fr, fr, wn, wn, wn, wn, wn, wn, wn}, {2, 2, 10, 8}},
        {"mono outranks flat and soft", BDR_SUNKENOUTER, BF_RECT | BF_MONO | BF_FLAT | BF_SOFT, {fr, fr, fr, fr, fr, fr, -1, -1, -1, -1, -1, -1, -1}, {2, 2, 10, 8}},
    };
    const POINT samples[] = {{5, 2}, {2, 5}, {5, 7}, {9, 5}, {9, 2}, {2, 7},
                             {5, 3}, {3, 5}, {5, 6}, {8, 5}, {8, 3}, {3, 6}, {5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP bitmap = nullptr;
        RECT r{2, 2, 10, 8};
        device().Call([&] {
            HDC dc = CreateCompatibleDC(nullptr);
            bitmap = ScreenBitmap(12, 10);
            HGDIOBJ old = SelectObject(dc, bitmap);
            HBRUSH paper = CreateSolidBrush(gdi::ToColorRef(kPaper));
            RECT all{0, 0, 12, 10};
            FillRect(dc, &all, paper);
            DeleteObject(paper);
            EXPECT_TRUE(DrawEdge(dc, &r, c.edge, c.flags));
            SelectObject(dc, old);
            DeleteDC(dc);
        });
        for (size_t i = 0; i < std::size(samples); ++i)
            EXPECT_EQ(Pixel(bitmap, samples[i].x, samples[i].y), c.colours[i] < 0 ? kPaper : Sys(c.colours[i]))
                << "sample " << i << " at " << samples[i].x << "," << samples[i].y;
        EXPECT_EQ(Pixel(bitmap, 1, 1), kPaper) << "nothing outside the rectangle";
        EXPECT_EQ(r, c.adjusted);
    }
}

// --- icons -------------------------------------------------------------------------------

TEST_F(GdiTest, IconsComeInTheBestSizeAndDrawThroughTheirMask) {
    Bytes ico = IcoFile({{16, 0xFF0000}, {32, 0x00FF00}});
    struct Case {
        int asked;      // 0: the icon's own (first) size
        int drawnSize;  // with DrawIconEx's size 0
        uint32_t colour;
    };
    for (Case c : {Case{16, 16, 0xFF0000}, Case{32, 32, 0x00FF00}, Case{24, 24, 0x00FF00}, Case{0, 16, 0xFF0000},
                   Case{12, 12, 0xFF0000}}) {
        SCOPED_TRACE(c.asked);
        HBITMAP canvas = nullptr;
        size_t iconsWhileLoaded = 0;
        RunProgram({{nullptr, 14, nullptr, 7, ico.data(), unsigned(ico.size())}}, [&](HINSTANCE instance) {
            HICON icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCE(7), IMAGE_ICON, c.asked, c.asked, 0));
            ASSERT_NE(icon, nullptr);
            iconsWhileLoaded = device().LiveObjects().icons;
            HDC dc = CreateCompatibleDC(nullptr);
            canvas = ScreenBitmap(40, 40);
            HGDIOBJ old = SelectObject(dc, canvas);
            HBRUSH paper = CreateSolidBrush(gdi::ToColorRef(kPaper));
            RECT all{0, 0, 40, 40};
            FillRect(dc, &all, paper);
            DeleteObject(paper);
            EXPECT_TRUE(DrawIconEx(dc, 2, 3, icon, 0, 0, 0, nullptr, DI_NORMAL));
            SelectObject(dc, old);
            DeleteDC(dc);
            EXPECT_TRUE(DestroyIcon(icon));
            EXPECT_FALSE(DestroyIcon(icon));
        });
        EXPECT_EQ(iconsWhileLoaded, 1u);
        EXPECT_EQ(device().LiveObjects().icons, 0u);
        int n = c.drawnSize;
        EXPECT_EQ(Pixel(canvas, 2, 3), kPaper) << "masked: the left half";
        EXPECT_EQ(Pixel(canvas, 2 + n / 2 - 1, 3 + n - 1), kPaper);
        EXPECT_EQ(Pixel(canvas, 2 + n / 2, 3), c.colour) << "the right half";
        EXPECT_EQ(Pixel(canvas, 2 + n - 1, 3 + n - 1), c.colour);
        EXPECT_EQ(Pixel(canvas, 2 + n, 3), kPaper) << "nothing past the icon";
        EXPECT_EQ(Pixel(canvas, 2 + n - 1, 3 + n), kPaper);
    }
}

TEST_F(GdiTest, DrawIconExStretchesToTheSizeAsked) {
    Bytes ico = IcoFile({{16, 0x0000FF}});
    HBITMAP canvas = nullptr;
    RunProgram({{nullptr, 14, nullptr, 7, ico.data(), unsigned(ico.size())}}, [&](HINSTANCE instance) {
        HICON icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCE(7), IMAGE_ICON, 16, 16, 0));
        HDC dc = CreateCompatibleDC(nullptr);
        canvas = ScreenBitmap(40, 40);
        HGDIOBJ old = SelectObject(dc, canvas);
        DrawIconEx(dc, 0, 0, icon, 32, 8, 0, nullptr, DI_NORMAL);
        SelectObject(dc, old);
        DeleteDC(dc);
        DestroyIcon(icon);
    });
    EXPECT_EQ(Pixel(canvas, 15, 7), kWhite);
    EXPECT_EQ(Pixel(canvas, 16, 7), 0x0000FFu);
    EXPECT_EQ(Pixel(canvas, 31, 0), 0x0000FFu);
    EXPECT_EQ(Pixel(canvas, 32, 0), kWhite);
    EXPECT_EQ(Pixel(canvas, 20, 8), kWhite);
}

// --- bitmaps from files ---------------------------------------------------------------------

TEST_F(GdiTest, SHLoadDIBitmapLoadsGoodFilesAndRefusesTheRest) {
    Bytes good = BmpFile(24, 5, {kDarkBlue, kWhite, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF0000});
    auto write = [&](const std::u16string& path, const Bytes& bytes) {
        device().WriteFile(path, std::string(bytes.begin(), bytes.end()));
    };
    write(u"\\My Documents\\good.bmp", good);
    write(u"\\My Documents\\truncated.bmp", Bytes(good.begin(), good.begin() + 60));
    write(u"\\My Documents\\text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'});
    // A file too large to read: a good header followed by a hole.
    write(u"\\My Documents\\huge.bmp", good);
    std::filesystem::resize_file(device().HostPath(u"\\My Documents\\huge.bmp"), (uintmax_t{64} << 20) + 1);

    struct Case {
        const char16_t* path;
        bool loads;
    };
    const Case cases[] = {
        {u"\\My Documents\\good.bmp", true},     {u"\\My Documents\\GOOD.BMP", true},
        {u"\\My Documents\\missing.bmp", false}, {u"\\My Documents\\truncated.bmp", false},
        {u"\\My Documents\\text.bmp", false},    {u"\\My Documents\\huge.bmp", false},
        {u"\\My Documents", false},              {u"\\My Documents\\..\\good.bmp", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? Narrow(c.path) : "null");
        HBITMAP b = device().Eval([&] { return SHLoadDIBitmap(c.path); });
        EXPECT_EQ(b != nullptr, c.loads);
        if (!b) continue;
        BITMAP bm{};
        device().Call([&] { EXPECT_EQ(GetObjectW(b, sizeof bm, &bm), int(sizeof bm)); });
        EXPECT_EQ(bm.bmWidth, 5);
        EXPECT_EQ(bm.bmHeight, 3);
        EXPECT_EQ(Pixel(b, 0, 0), kDarkBlue);
        EXPECT_EQ(Pixel(b, 4, 2), 0xFF0000u);
        device().Call([&] { EXPECT_TRUE(DeleteObject(b)); });
    }
}

// --- objects do not leak --------------------------------------------------------------------

TEST_F(GdiTest, CreateAndDeleteCyclesLeaveTheLiveCountsWhereTheyWere) {
    ObjectCounts before = device().LiveObjects();
    ObjectCounts during;
    device().Call([&] {
        // Stock objects come and go without counting.
        GetStockObject(WHITE_BRUSH);
        GetStockObject(SYSTEM_FONT);
        EXPECT_TRUE(DeleteObject(GetSysColorBrush(COLOR_WINDOW)));
        EXPECT_TRUE(DeleteObject(GetStockObject(SYSTEM_FONT)));
        LOGFONTW lf{};
        ASSERT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), int(sizeof lf));

        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP compatible = CreateCompatibleBitmap(screen, 8, 8);
        HBITMAP dib = Dib24(8, 8);
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
        lf.lfWeight = FW_BOLD;
        HFONT font = CreateFontIndirectW(&lf);
        HMENU menu = CreatePopupMenu();
        HGDIOBJ oldBitmap = SelectObject(memory, compatible);
        HGDIOBJ oldBrush = SelectObject(memory, brush);
        HGDIOBJ oldPen = SelectObject(memory, pen);
        HGDIOBJ oldFont = SelectObject(memory, font);
        during = device().LiveObjects();
        EXPECT_FALSE(DeleteObject(pen)) << "selected";
        SelectObject(memory, oldBitmap);
        SelectObject(memory, oldBrush);
        SelectObject(memory, oldPen);
        SelectObject(memory, oldFont);
        EXPECT_TRUE(DeleteObject(compatible));
        EXPECT_TRUE(DeleteObject(dib));
        EXPECT_TRUE(DeleteObject(brush));
        EXPECT_TRUE(DeleteObject(pen));
        EXPECT_TRUE(DeleteObject(font));
        EXPECT_TRUE(DestroyMenu(menu));
        EXPECT_TRUE(DeleteDC(memory));
        EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    });
    ObjectCounts expected = before;
    expected.bitmaps += 2;
    expected.dcs += 2;
    expected.brushes += 1;
    expected.pens += 1;
    expected.fonts += 1;
    expected.menus += 1;
    EXPECT_EQ(during, expected);
    EXPECT_EQ(device().LiveObjects(), before);
}

// --- windows, painting and the screen ----------------------------------------------------------

// A program whose windows each paint their whole client area in a colour.
struct PaintedWindow {
    RECT rect;
    COLORREF colour;
    DWORD style = WS_VISIBLE;
    DWORD exStyle = 0;
    int parent = -1;  // index of an earlier window

    HWND hwnd = nullptr;
    std::vector<RECT> paints;    // rcPaint of each WM_PAINT
    std::vector<BOOL> erases;    // fErase of each
    LRESULT eraseAnswer = -1;    // WM_ERASEBKGND: -1 passes it to DefWindowProcW
    Handler handler;
};

class PaintTest : public GdiTest {
protected:
    // Starts a program with these windows; the class erases with `background`
    // (none when it is 0xFFFFFFFF). The windows live as long as the fixture.
    std::vector<PaintedWindow>& StartPainter(std::vector<PaintedWindow> list, COLORREF background = 0xFFFFFFFF) {
        std::vector<PaintedWindow>& windows = painted_.emplace_back(std::move(list));
        for (PaintedWindow& pw : windows) {
            pw.handler = [&pw](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == WM_ERASEBKGND && pw.eraseAnswer >= 0) return pw.eraseAnswer;
                if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(h, &ps);
                pw.paints.push_back(ps.rcPaint);
                pw.erases.push_back(ps.fErase);
                HBRUSH brush = CreateSolidBrush(pw.colour);
                RECT client;
                GetClientRect(h, &client);
                FillRect(dc, &client, brush);
                DeleteObject(brush);
                EndPaint(h, &ps);
                return 0;
            };
        }
        ProgramImage image = ProgramImage::Function([&windows, background](HINSTANCE instance, LPWSTR, int) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = HandlerProc;
            wc.hInstance = instance;
            wc.lpszClassName = u"Painter";
            wc.hbrBackground = background == 0xFFFFFFFF ? nullptr : CreateSolidBrush(background);
            RegisterClassW(&wc);
            for (PaintedWindow& pw : windows) {
                const RECT& r = pw.rect;
                pw.hwnd = CreateWindowExW(pw.exStyle, u"Painter", u"", pw.style, r.left, r.top, r.right - r.left,
                                          r.bottom - r.top, pw.parent >= 0 ? windows[size_t(pw.parent)].hwnd : nullptr,
                                          nullptr, instance, &pw.handler);
            }
            return MessageLoop();
        });
        std::u16string path = u"\\Windows\\painter" + Widen(std::to_string(++programs_)) + u".exe";
        device().Install(path, image);
        device().Start(path);
        device().RunUntilIdle();
        return windows;
    }

    std::deque<std::vector<PaintedWindow>> painted_;
};

TEST_F(PaintTest, APartialRepaintTouchesOnlyTheUpdateRectangle) {
    auto& windows = StartPainter({{.rect = {0, 40, 100, 100}, .colour = RGB(255, 0, 0)}});
    PaintedWindow& w = windows[0];
    ASSERT_EQ(w.paints.size(), 1u);
    EXPECT_EQ(w.paints[0], (RECT{0, 0, 100, 60}));
    EXPECT_EQ(device().ScreenPixel(50, 70), 0xFF0000u);

    w.colour = RGB(0, 0, 255);
    device().Call([&] {
        RECT part{10, 10, 20, 30};
        InvalidateRect(w.hwnd, &part, FALSE);
    });
    device().RunUntilIdle();
    ASSERT_EQ(w.paints.size(), 2u);
    EXPECT_EQ(w.paints[1], (RECT{10, 10, 20, 30}));
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    for (Probe p : {Probe{10, 50, 0x0000FF}, Probe{19, 69, 0x0000FF}, Probe{9, 50, 0xFF0000}, Probe{20, 50, 0xFF0000},
                    Probe{10, 49, 0xFF0000}, Probe{19, 70, 0xFF0000}})
        EXPECT_EQ(device().ScreenPixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(PaintTest, BeginPaintErasesWhenAskedAndSaysWhetherTheBackgroundStillNeedsIt) {
    struct Case {
        const char* name;
        BOOL erase;
        LRESULT answer;  // the window's WM_ERASEBKGND answer; -1: DefWindowProcW
        BOOL fErase;
        uint32_t background;  // what the area shows before WM_PAINT fills it
    };
    const Case cases[] = {
        {"no erase asked", FALSE, -1, FALSE, 0x0000FF},
        {"erased by the class brush", TRUE, -1, FALSE, 0x00FF00},
        {"the window erased it", TRUE, 1, FALSE, 0x0000FF},
        {"the window left it", TRUE, 0, TRUE, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boot();
        auto& windows = StartPainter({{.rect = {0, 40, 100, 100}, .colour = RGB(0, 0, 255)}}, RGB(0, 255, 0));
        PaintedWindow& w = windows[0];
        w.eraseAnswer = c.answer;
        // Paint nothing this time, to see what erasing left.
        w.colour = RGB(0, 0, 255);
        Handler painter = w.handler;
        w.handler = [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m != WM_PAINT) return painter(h, m, wp, lp);
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            w.erases.push_back(ps.fErase);
            EndPaint(h, &ps);
            return 0;
        };
        device().Call([&] { InvalidateRect(w.hwnd, nullptr, c.erase); });
        device().RunUntilIdle();
        ASSERT_FALSE(w.erases.empty());
        EXPECT_EQ(w.erases.back(), c.fErase);
        EXPECT_EQ(device().ScreenPixel(50, 70), c.background);
    }
}

TEST_F(PaintTest, TheScreenShowsWindowsInZOrderWithChildrenOverTheirParents) {
    auto& windows = StartPainter({
        {.rect = {0, 30, 240, 300}, .colour = RGB(255, 0, 0)},                      // 0: a program's window
        {.rect = {10, 10, 60, 60}, .colour = RGB(0, 255, 0), .parent = 0},          // 1: its child
        {.rect = {40, 40, 100, 100}, .colour = RGB(0, 128, 0), .parent = 0},        // 2: a younger child, below 1
        {.rect = {200, 50, 300, 90}, .colour = RGB(1, 1, 1), .parent = 0},          // 3: a child past its parent
        {.rect = {100, 200, 200, 250}, .colour = RGB(0, 0, 255), .exStyle = WS_EX_TOPMOST},  // 4
        {.rect = {150, 180, 230, 280}, .colour = RGB(255, 0, 255)},                 // 5: a newer window
        {.rect = {0, 30, 240, 300}, .colour = RGB(255, 255, 0), .style = 0},        // 6: hidden
    });
    struct Probe {
        const char* what;
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {"the window", 5, 35, 0xFF0000},
        {"its child", 15, 45, 0x00FF00},
        {"the older child over the younger", 55, 75, 0x00FF00},
        {"the younger child", 80, 80, 0x008000},
        {"the child inside its parent", 235, 90, 0x010101},
        {"the newer window over the older", 160, 190, 0xFF00FF},
        {"the topmost window over the newer", 160, 210, 0x0000FF},
        {"the newer window beside the topmost", 220, 260, 0xFF00FF},
    };
    for (const Probe& p : probes) EXPECT_EQ(device().ScreenPixel(p.x, p.y), p.colour) << p.what;
    std::vector<uint32_t> screen = device().ScreenPixels();
    ASSERT_EQ(screen.size(), size_t(device().ScreenWidth() * device().ScreenHeight()));
    for (const Probe& p : probes) EXPECT_EQ(screen[size_t(p.y * device().ScreenWidth() + p.x)], p.colour) << p.what;

    // Hiding the window shows what lies below; its children go with it.
    device().Call([&] { ShowWindow(windows[0].hwnd, SW_HIDE); });
    device().RunUntilIdle();
    EXPECT_NE(device().ScreenPixel(5, 35), 0xFF0000u);
    EXPECT_NE(device().ScreenPixel(15, 45), 0x00FF00u);
    EXPECT_NE(device().ScreenPixel(5, 35), 0xFFFF00u) << "the hidden window stays hidden";
}

TEST_F(PaintTest, AResizedWindowKeepsWhatItShowedAndStartsTheRestWhite) {
    auto& windows = StartPainter({{.rect = {0, 40, 50, 80}, .colour = RGB(255, 0, 0)}});
    device().Call([&] { MoveWindow(windows[0].hwnd, 0, 40, 100, 100, FALSE); });
    device().RunUntilIdle();
    EXPECT_EQ(device().ScreenPixel(49, 79), 0xFF0000u);
    EXPECT_EQ(device().ScreenPixel(50, 79), kWhite);
    EXPECT_EQ(device().ScreenPixel(10, 120), kWhite);
}

// A window's pixels read back as drawing left them, whether drawn one by
// one, filled whole, or never drawn at all (white): through its DC, as a
// source of BitBlt, on the screen, and after its size changed.
TEST_F(GdiTest, AWindowReadsBackAsDrawingLeftIt) {
    TestProgram& p = Program(u"canvas");  // its class has no brush: nothing paints it
    Launch(p);
    const RECT at = ScreenRect(p.hwnd);
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Step {
        const char* what;
        std::function<void(HDC)> draw;
        std::vector<Probe> probes;
    };
    auto fill = [](HDC dc, RECT r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    };
    const Step steps[] = {
        {"never drawn", [](HDC) {}, {{0, 0, kWhite}, {120, 100, kWhite}, {239, 267, kWhite}}},
        {"filled whole", [&](HDC dc) { fill(dc, {-5, -5, 300, 300}, RGB(255, 0, 0)); },
         {{0, 0, 0xFF0000}, {239, 267, 0xFF0000}}},
        {"a band filled", [&](HDC dc) { fill(dc, {0, 10, 240, 20}, RGB(0, 0, 255)); },
         {{0, 9, 0xFF0000}, {5, 10, 0x0000FF}, {239, 19, 0x0000FF}, {5, 20, 0xFF0000}, {5, 267, 0xFF0000}}},
        {"a pixel set far below the band", [](HDC dc) { SetPixel(dc, 3, 200, RGB(0, 255, 0)); },
         {{3, 150, 0xFF0000}, {3, 200, 0x00FF00}, {4, 200, 0xFF0000}, {3, 201, 0xFF0000}, {5, 15, 0x0000FF}}},
        {"rows never drawn copied over the band",
         [](HDC dc) { BitBlt(dc, 0, 10, 240, 10, dc, 0, 250, SRCCOPY); },
         {{5, 10, 0xFF0000}, {239, 19, 0xFF0000}, {3, 200, 0x00FF00}}},
        {"the band copied below", [](HDC dc) { BitBlt(dc, 0, 240, 10, 1, dc, 0, 200, SRCCOPY); },
         {{3, 240, 0x00FF00}, {2, 240, 0xFF0000}, {10, 240, 0xFF0000}}},
    };
    HBITMAP copy = nullptr;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<uint32_t> read, copied;
        device().Call([&] {
            HDC dc = GetDC(p.hwnd);
            step.draw(dc);
            for (const Probe& probe : step.probes) read.push_back(Rgb(GetPixel(dc, probe.x, probe.y)));
            // The window as a source: each probe's pixel copied into a bitmap.
            if (!copy) copy = ScreenBitmap(1, 1);
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, copy);
            for (const Probe& probe : step.probes) {
                BitBlt(memory, 0, 0, 1, 1, dc, probe.x, probe.y, SRCCOPY);
                copied.push_back(Rgb(GetPixel(memory, 0, 0)));
            }
            SelectObject(memory, old);
            DeleteDC(memory);
            ReleaseDC(p.hwnd, dc);
        });
        for (size_t i = 0; i < step.probes.size(); ++i) {
            const Probe& probe = step.probes[i];
            EXPECT_EQ(read[i], probe.colour) << "GetPixel at " << probe.x << "," << probe.y;
            EXPECT_EQ(copied[i], probe.colour) << "BitBlt from " << probe.x << "," << probe.y;
            EXPECT_EQ(device().ScreenPixel(at.left + probe.x, at.top + probe.y), probe.colour)
                << "the screen at " << probe.x << "," << probe.y;
        }
    }

    // Smaller, it keeps what it showed; larger again, what it gains is white.
    device().Call([&] { MoveWindow(p.hwnd, at.left, at.top, 100, 230, FALSE); });
    EXPECT_EQ(device().ScreenPixel(at.left + 3, at.top + 200), 0x00FF00u);
    EXPECT_EQ(device().ScreenPixel(at.left + 99, at.top + 229), 0xFF0000u);
    device().Call([&] { MoveWindow(p.hwnd, at.left, at.top, 240, 268, FALSE); });
    for (Probe probe : {Probe{3, 200, 0x00FF00}, Probe{99, 5, 0xFF0000}, Probe{99, 229, 0xFF0000},
                        Probe{100, 5, kWhite}, Probe{5, 230, kWhite}, Probe{239, 267, kWhite}})
        EXPECT_EQ(device().ScreenPixel(at.left + probe.x, at.top + probe.y), probe.colour)
            << probe.x << "," << probe.y;

    // Filled whole in one colour, it keeps that colour as it shrinks.
    device().Call([&] {
        HDC dc = GetDC(p.hwnd);
        fill(dc, {0, 0, 240, 268}, RGB(0, 0, 255));
        ReleaseDC(p.hwnd, dc);
        MoveWindow(p.hwnd, at.left, at.top, 50, 60, FALSE);
    });
    EXPECT_EQ(device().ScreenPixel(at.left, at.top), 0x0000FFu);
    EXPECT_EQ(device().ScreenPixel(at.left + 49, at.top + 59), 0x0000FFu);
    device().Call([&] { DeleteObject(copy); });
}

// Rows drawn once and then filled over in one colour keep their old pixels
// in memory unseen; bands short of the window's edges drawn later, apart
// from each other, leave the rows between and the columns beside them that
// colour, not what the memory held.
TEST_F(GdiTest, BandsShortOfTheEdgesLeaveTheRestAsItWas) {
    TestProgram& p = Program(u"canvas");
    Launch(p);
    const RECT at = ScreenRect(p.hwnd);
    std::vector<uint32_t> read;
    const POINT probes[] = {{5, 105}, {19, 112}, {20, 112}, {199, 113}, {200, 113}, {100, 111},
                            {29, 96},  {30, 96},  {59, 97},   {45, 99},   {45, 105},  {100, 114}};
    const uint32_t expected[] = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000,
                                 0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, 0xFF0000};
    device().Call([&] {
        HDC dc = GetDC(p.hwnd);
        auto fill = [&](RECT r, COLORREF colour) {
            HBRUSH brush = CreateSolidBrush(colour);
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        };
        fill({0, 100, 240, 110}, RGB(0, 255, 0));
        fill({0, 0, 240, 268}, RGB(255, 0, 0));
        fill({20, 112, 200, 114}, RGB(0, 0, 255));
        fill({30, 96, 60, 98}, RGB(0, 0, 255));
        for (POINT probe : probes) read.push_back(Rgb(GetPixel(dc, probe.x, probe.y)));
        ReleaseDC(p.hwnd, dc);
    });
    for (size_t i = 0; i < std::size(probes); ++i) {
        EXPECT_EQ(read[i], expected[i]) << "GetPixel at " << probes[i].x << "," << probes[i].y;
        EXPECT_EQ(device().ScreenPixel(at.left + probes[i].x, at.top + probes[i].y), expected[i])
            << "the screen at " << probes[i].x << "," << probes[i].y;
    }
}

TEST_F(PaintTest, AScreenshotIsAPngOfTheScreen) {
    StartPainter({{.rect = {0, 40, 50, 80}, .colour = RGB(255, 0, 0)}});
    std::string path = device().HostPath(u"\\screen.png");
    ASSERT_TRUE(device().Screenshot(path));
    std::ifstream in(path, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(device().Screenshot(path + "/no/such/folder.png"));
}

}  // namespace
}  // namespace sim::testing

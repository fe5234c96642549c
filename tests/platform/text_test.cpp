// Text: the engine that measures and draws DejaVu Sans, and the Win32 text
// functions programs call on top of it.
#include "gdi/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using sim::gdi::Clip;
using sim::gdi::DrawString;
using sim::gdi::FontSpec;
using sim::gdi::MeasureFont;
using sim::gdi::MeasureString;
using sim::gdi::PixelTarget;
using sim::gdi::TextDraw;

constexpr uint32_t kWhite = 0xFFFFFF;
const FontSpec kSystem{};  // the system font at 96 dpi
const FontSpec kBold{.weight = 700};

// A white 32-bit canvas, or a 24-bit bottom-up one as a DIB section has.
struct Canvas {
    Canvas(int w, int h, bool dib = false) {
        target.width = w;
        target.height = h;
        if (dib) {
            target.bgrStride = (w * 3 + 3) & ~3;
            bytes.assign(size_t(target.bgrStride) * h, 0xFF);
            target.bgr = bytes.data();
        } else {
            pixels.assign(size_t(w) * h, kWhite);
            target.xrgb = pixels.data();
        }
    }
    Clip All() const { return {0, 0, target.width, target.height}; }
    uint32_t At(int x, int y) const { return target.Get(x, y); }
    // Bounding box of the pixels that are not `background`; empty when there are none.
    Clip Ink(uint32_t background = kWhite) const {
        Clip box{target.width, target.height, 0, 0};
        for (int y = 0; y < target.height; ++y) {
            for (int x = 0; x < target.width; ++x) {
                if (At(x, y) == background) continue;
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
            }
        }
        return box;
    }

    PixelTarget target;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> bytes;
};

int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

TEST(TextEngine, FontSizesFollowTheLogfontConventions) {
    struct Case {
        FontSpec font;
        int height;   // cell height
        int emPixels;
    };
    const Case cases[] = {
        {{.height = 13}, 13, 11},            // a cell height: the system font at 96 dpi
        {{.height = 26}, 26, 22},            // ... and at 192 dpi
        {{.height = 0}, 13, 11},             // the default is the system font
        {{.height = 0, .dpi = 192}, 26, 22},
        {{.height = -11}, 13, 11},           // an em height
        {{.height = 14, .weight = 700}, 14, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.height);
        const auto m = MeasureFont(c.font);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.emPixels, c.emPixels);
        EXPECT_EQ(m.ascent + m.descent, m.height);
        EXPECT_GT(m.descent, 0);
        EXPECT_GT(m.aveCharWidth, 0);
        EXPECT_GE(m.maxCharWidth, m.aveCharWidth);
        EXPECT_EQ(m.internalLeading, m.height - m.emPixels);
        EXPECT_EQ(m.weight, c.font.weight >= 600 ? 700 : 400);
    }
    EXPECT_EQ(sim::gdi::SystemFontCellHeight(96), 13);
    EXPECT_EQ(sim::gdi::SystemFontCellHeight(192), 26);
}

TEST(TextEngine, AbsurdSizesAreCappedNotAllocated) {
    for (int height : {INT32_MAX, INT32_MIN, 100000, -100000}) {
        const auto m = MeasureFont({.height = height});
        EXPECT_LE(m.emPixels, sim::gdi::kMaxFontPixels);
        Canvas canvas(8, 8);
        DrawString(canvas.target, canvas.All(), {.height = height}, -100, -100, u"W", {});
    }
}

TEST(TextEngine, ExtentsGrowWithEveryCharacter) {
    const std::u16string text = u"Settings and Today";
    std::vector<int> prefixes;
    const auto whole = MeasureString(kSystem, text, -1, &prefixes);
    ASSERT_EQ(prefixes.size(), text.size());
    EXPECT_EQ(whole.cy, MeasureFont(kSystem).height);
    EXPECT_EQ(whole.fit, int(text.size()));
    EXPECT_EQ(prefixes.back(), whole.cx);
    for (size_t n = 1; n <= text.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(MeasureString(kSystem, text.substr(0, n)).cx, prefixes[n - 1]);
        if (n > 1) {
            EXPECT_GT(prefixes[n - 1], prefixes[n - 2]);
        }
    }
    EXPECT_EQ(MeasureString(kSystem, u"").cx, 0);
    EXPECT_EQ(MeasureString(kSystem, u"").cy, whole.cy);
}

TEST(TextEngine, BoldAndLargerFontsAreWider) {
    const std::u16string text = u"Battery 100%";
    const int normal = MeasureString(kSystem, text).cx;
    EXPECT_GT(MeasureString(kBold, text).cx, normal);
    EXPECT_GT(MeasureString({.height = 26}, text).cx, normal * 3 / 2);
}

TEST(TextEngine, FitCountStopsAtTheMaximumExtent) {
    const std::u16string text = u"Memory";
    std::vector<int> prefixes;
    MeasureString(kSystem, text, -1, &prefixes);
    EXPECT_EQ(MeasureString(kSystem, text, 0).fit, 0);
    for (int k = 0; k < int(text.size()); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(MeasureString(kSystem, text, prefixes[k]).fit, k + 1);
        EXPECT_EQ(MeasureString(kSystem, text, prefixes[k] - 1).fit, k);
    }
    EXPECT_EQ(MeasureString(kSystem, text, 100000).fit, int(text.size()));
}

TEST(TextEngine, SurrogatePairsAndMissingGlyphsAreOneCharacterEach) {
    // U+1F600 (a pair; DejaVu Sans has no glyph for it), then a lone high surrogate.
    const std::u16string text = u"a\xD83D\xDE00" u"b\xD83D";
    std::vector<int> prefixes;
    const auto whole = MeasureString(kSystem, text, -1, &prefixes);
    ASSERT_EQ(prefixes.size(), 5u);
    EXPECT_GT(prefixes[1], prefixes[0]);      // the missing glyph still takes room
    EXPECT_EQ(prefixes[2], prefixes[1]);      // both halves of the pair end together
    EXPECT_GT(prefixes[4], prefixes[3]);      // the lone surrogate reads as a replacement
    EXPECT_EQ(MeasureString(kSystem, text, prefixes[1] - 1).fit, 1);  // never half a pair
    EXPECT_EQ(MeasureString(kSystem, text, prefixes[1]).fit, 3);
    Canvas canvas(whole.cx + 4, whole.cy);
    DrawString(canvas.target, canvas.All(), kSystem, 0, 0, text, {});
    EXPECT_LT(canvas.Ink().left, canvas.Ink().right);
}

TEST(TextEngine, DrawingTouchesOnlyPixelsInsideTheClip) {
    // Clips partly outside the canvas too: drawing must stay inside both.
    const Clip clips[] = {{10, 4, 30, 12}, {-20, -20, 15, 9}, {35, 0, 500, 500}, {20, 20, 10, 10}};
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.left);
        Canvas canvas(60, 20);
        DrawString(canvas.target, canvas.All(), kBold, -3, 3, u"Clipped text WWW", {.color = 0});
        Canvas clipped(60, 20);
        DrawString(clipped.target, clip, kBold, -3, 3, u"Clipped text WWW",
                   {.color = 0, .opaque = true, .background = 0x0000FF});
        int inside = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 60; ++x) {
                if (!clip.Contains(x, y)) {
                    EXPECT_EQ(clipped.At(x, y), kWhite) << x << "," << y;
                } else if (canvas.At(x, y) != kWhite) {
                    ++inside;
                }
            }
        }
        if (clip.left < clip.right) {
            EXPECT_GT(inside, 0);
        }
    }
}

TEST(TextEngine, TextTakesItsColourBlendedOverTheBackground) {
    struct Case {
        uint32_t color;
        uint32_t background;
        bool dib;
    };
    const Case cases[] = {{0x000000, kWhite, false}, {0xC01020, kWhite, false},
                          {kWhite, 0x000099, false}, {0x000000, kWhite, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        Canvas canvas(80, 16, c.dib);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 80; ++x) canvas.target.Set(x, y, c.background);
        }
        DrawString(canvas.target, canvas.All(), kSystem, 2, 1, u"Hill Mill", {.color = c.color});
        int nearest = 1000;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 80; ++x) {
                const uint32_t p = canvas.At(x, y);
                int distance = 0;
                for (int shift : {0, 8, 16}) {
                    const int lo = std::min(Channel(c.color, shift), Channel(c.background, shift));
                    const int hi = std::max(Channel(c.color, shift), Channel(c.background, shift));
                    // Every pixel lies between the background and the text colour.
                    EXPECT_GE(Channel(p, shift), lo);
                    EXPECT_LE(Channel(p, shift), hi);
                    distance = std::max(distance, std::abs(Channel(p, shift) - Channel(c.color, shift)));
                }
                nearest = std::min(nearest, distance);
            }
        }
        EXPECT_LE(nearest, 16);  // the stems of H, i and l are solid
    }
}

TEST(TextEngine, BothPixelLayoutsShowTheSameText) {
    Canvas top(50, 14), dib(50, 14, true);
    for (Canvas* c : {&top, &dib}) DrawString(c->target, c->All(), kSystem, 1, 0, u"Today", {.color = 0x202020});
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 50; ++x) ASSERT_EQ(top.At(x, y), dib.At(x, y)) << x << "," << y;
    }
}

TEST(TextEngine, OpaqueModeFillsExactlyTheTextCell) {
    Canvas canvas(60, 30);
    const auto size = MeasureString(kSystem, u"  ");
    const int advance =
        DrawString(canvas.target, canvas.All(), kSystem, 7, 9, u"  ", {.opaque = true, .background = 0x00FF00});
    EXPECT_EQ(advance, size.cx);
    const Clip ink = canvas.Ink();
    EXPECT_EQ(ink.left, 7);
    EXPECT_EQ(ink.top, 9);
    EXPECT_EQ(ink.right, 7 + size.cx);
    EXPECT_EQ(ink.bottom, 9 + size.cy);
}

TEST(TextEngine, UnderlineRunsUnderTheTextInsideTheCell) {
    const auto m = MeasureFont(kSystem);
    Canvas plain(60, 20), lined(60, 20), mnemonic(60, 20);
    DrawString(plain.target, plain.All(), kSystem, 0, 0, u"File", {});
    DrawString(lined.target, lined.All(), {.underline = true}, 0, 0, u"File", {});
    DrawString(mnemonic.target, mnemonic.All(), kSystem, 0, 0, u"File", {.underlineUnit = 0});
    std::vector<int> prefixes;
    MeasureString(kSystem, u"File", -1, &prefixes);
    int row = -1;
    for (int y = m.ascent; y < m.height && row < 0; ++y) {
        if (lined.At(prefixes[3] - 1, y) == 0 && plain.At(prefixes[3] - 1, y) == kWhite) row = y;
    }
    ASSERT_GE(row, m.ascent) << "no underline below the baseline";
    for (int x = 0; x < prefixes[3]; ++x) EXPECT_EQ(lined.At(x, row), 0u) << x;
    // A mnemonic underlines its own character only.
    EXPECT_EQ(mnemonic.At(0, row), 0u);
    EXPECT_EQ(mnemonic.At(prefixes[0], row), kWhite);
    EXPECT_LE(lined.Ink().bottom, m.height);
}

TEST(TextEngine, GlyphCacheReusesGlyphsAndStaysBounded) {
    sim::gdi::ClearGlyphCache();
    Canvas canvas(120, 20);
    const std::u16string menu = u"Settings Today Battery Memory";
    DrawString(canvas.target, canvas.All(), kSystem, 0, 0, menu, {});
    const auto first = sim::gdi::GlyphCache();
    DrawString(canvas.target, canvas.All(), kSystem, 0, 0, menu, {});
    MeasureString(kSystem, menu);
    EXPECT_EQ(sim::gdi::GlyphCache().renders, first.renders);  // drawn twice, rendered once

    // Many distinct glyphs at many sizes: the cache keeps only so many.
    std::u16string many;
    for (char16_t c = 0x4E00; c < 0x4E00 + 1500; ++c) many += c;
    for (char16_t c = 0x100; c < 0x100 + 400; ++c) many += c;
    for (int height : {12, 20, 40, 90}) MeasureString({.height = height}, many);
    const auto after = sim::gdi::GlyphCache();
    EXPECT_LE(after.glyphs, sim::gdi::kGlyphCacheMaxGlyphs);
    EXPECT_LE(after.bytes, sim::gdi::kGlyphCacheMaxBytes);
    EXPECT_GT(after.glyphs, 1000u);
}

}  // namespace

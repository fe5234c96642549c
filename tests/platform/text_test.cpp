// Text: the engine that measures and draws the system font (a
// Tahoma-compatible face, DejaVu Sans for what it lacks), and the Win32
// text functions programs call on top of it.
#include "gdi/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device_fixture.h"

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
// Only the weight is set, so the height and dpi stay at the defaults kSystem uses and the two can
// be compared for width alone.
const FontSpec kBold{.weight = 700};

// A white 32-bit canvas, or a 24-bit bottom-up one as a DIB section has.
struct Canvas {
    // Just one of the two pixel pointers is set, and that choice is what tells the layouts apart
    // later. Either way the canvas starts white: 0xFF in each byte of the 24-bit form, kWhite in
    // each word of the other.
    Canvas(int w, int h, bool dib = false) {
        target.width = w;
        target.height = h;
        if (dib) {
            // Rows of a 24-bit DIB are padded to a multiple of four bytes. A width of 50 needs 150
            // bytes, and (150 + 3) & ~3 gives 152; a width of 80 needs 240 and stays at 240.
            target.bgrStride = (w * 3 + 3) & ~3;
            bytes.assign(size_t(target.bgrStride) * h, 0xFF);
            target.bgr = bytes.data();
        } else {
            pixels.assign(size_t(w) * h, kWhite);
            target.xrgb = pixels.data();
        }
    }
    // Copies draw on their own pixels.
    Canvas(const Canvas& other) : target(other.target), pixels(other.pixels), bytes(other.bytes) { Repoint(); }
    // A default assignment would copy the raw pointers in `target` and leave this canvas drawing
    // into the other one's vectors.
    Canvas& operator=(const Canvas&) = delete;
    // After a copy, `target` still points into the source's buffers. The pointer that is not null
    // shows which layout is in use, and it is moved to this object's own vector. Draw returns a
    // Canvas by value, so its result depends on this.
    void Repoint() {
        if (target.xrgb) target.xrgb = pixels.data();
        if (target.bgr) target.bgr = bytes.data();
    }

    Clip All() const { return {0, 0, target.width, target.height}; }
    uint32_t At(int x, int y) const { return target.Get(x, y); }
    // Bounding box of the pixels that are not `background`; empty when there are none.
    Clip Ink(uint32_t background = kWhite) const {
        // The box starts inside out, so the first inked pixel sets all four sides. With no ink on
        // a 60 x 20 canvas it stays {60, 20, 0, 0}, which is why callers test left < right before
        // they trust it. Right and bottom are exclusive, hence the x + 1 and y + 1.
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

// Takes colours as 0xRRGGBB: shift 16 is red, 8 green and 0 blue. For 0xC01020, shift 16 gives
// 0xC0, or 192.
int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

TEST(TextEngine, FontSizesFollowTheLogfontConventions) {
    struct Case {
        FontSpec font;
        int height;   // cell height
        int emPixels;
    };
    // The sign of the height picks its meaning: 13 asks for a cell of 13 pixels and gets an em of
    // 11, while -11 asks for that em and gets the same cell. The difference of 2 is the internal
    // leading checked below.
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
        // The engine reports two weights only for these cases: 600 and up must come back as 700,
        // the rest as 400.
        EXPECT_EQ(m.weight, c.font.weight >= 600 ? 700 : 400);
    }
    EXPECT_EQ(sim::gdi::SystemFontCellHeight(96), 13);
    EXPECT_EQ(sim::gdi::SystemFontCellHeight(192), 26);
}

TEST(TextEngine, AbsurdSizesAreCappedNotAllocated) {
    // INT32_MIN is in the list because it has no positive int counterpart, so turning an em height
    // positive by plain negation would overflow.
    for (int height : {INT32_MAX, INT32_MIN, 100000, -100000}) {
        const auto m = MeasureFont({.height = height});
        EXPECT_LE(m.emPixels, sim::gdi::kMaxFontPixels);
        Canvas canvas(8, 8);
        // No pixels are compared here. The origin lies far up and left of an 8 x 8 canvas, so a
        // huge glyph has to be clipped on several sides, and the draw call merely has to return.
        DrawString(canvas.target, canvas.All(), {.height = height}, -100, -100, u"W", {});
    }
}

TEST(TextEngine, ExtentsGrowWithEveryCharacter) {
    const std::u16string text = u"Settings and Today";
    std::vector<int> prefixes;
    // A maximum of -1 means no limit. `prefixes` receives one running width for each UTF-16 unit,
    // so entry n - 1 is where the first n units end.
    const auto whole = MeasureString(kSystem, text, -1, &prefixes);
    ASSERT_EQ(prefixes.size(), text.size());
    EXPECT_EQ(whole.cy, MeasureFont(kSystem).height);
    EXPECT_EQ(whole.fit, int(text.size()));
    EXPECT_EQ(prefixes.back(), whole.cx);
    for (size_t n = 1; n <= text.size(); ++n) {
        SCOPED_TRACE(n);
        // Measuring a prefix alone must give the same width as its entry in the whole string. A
        // character's position therefore cannot depend on what follows it, which lets callers use
        // the prefixes as pen positions.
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
    // 26 is twice the default cell height of 13, yet only more than one and a half times the width
    // is asked for, since widths in whole pixels need not double exactly.
    EXPECT_GT(MeasureString({.height = 26}, text).cx, normal * 3 / 2);
}

TEST(TextEngine, FitCountStopsAtTheMaximumExtent) {
    const std::u16string text = u"Memory";
    std::vector<int> prefixes;
    MeasureString(kSystem, text, -1, &prefixes);
    EXPECT_EQ(MeasureString(kSystem, text, 0).fit, 0);
    for (int k = 0; k < int(text.size()); ++k) {
        SCOPED_TRACE(k);
        // The limit is inclusive: a maximum equal to the end of character k still admits it,
        // giving k + 1 characters, and one pixel less leaves k. This relies on each character
        // having some width, so that prefixes[k] - 1 is not below the end of the one before.
        EXPECT_EQ(MeasureString(kSystem, text, prefixes[k]).fit, k + 1);
        EXPECT_EQ(MeasureString(kSystem, text, prefixes[k] - 1).fit, k);
    }
    EXPECT_EQ(MeasureString(kSystem, text, 100000).fit, int(text.size()));
}

TEST(TextEngine, SurrogatePairsAndMissingGlyphsAreOneCharacterEach) {
    // U+1F600 (a pair; neither face has a glyph for it), then a lone high surrogate.
    const std::u16string text = u"a\xD83D\xDE00" u"b\xD83D";
    std::vector<int> prefixes;
    const auto whole = MeasureString(kSystem, text, -1, &prefixes);
    // The five entries are UTF-16 units, not characters: 0 is "a", 1 and 2 are the pair, 3 is "b"
    // and 4 is the lone surrogate.
    ASSERT_EQ(prefixes.size(), 5u);
    EXPECT_GT(prefixes[1], prefixes[0]);      // the missing glyph still takes room
    EXPECT_EQ(prefixes[2], prefixes[1]);      // both halves of the pair end together
    EXPECT_GT(prefixes[4], prefixes[3]);      // the lone surrogate reads as a replacement
    EXPECT_EQ(MeasureString(kSystem, text, prefixes[1] - 1).fit, 1);  // never half a pair
    // The limit admits "a" and the pair, which is three units. The second half adds no width, so
    // the count goes from 1 straight to 3.
    EXPECT_EQ(MeasureString(kSystem, text, prefixes[1]).fit, 3);
    Canvas canvas(whole.cx + 4, whole.cy);
    DrawString(canvas.target, canvas.All(), kSystem, 0, 0, text, {});
    EXPECT_LT(canvas.Ink().left, canvas.Ink().right);
}

TEST(TextEngine, TheSystemFontHasTahomasNarrowWidthsAndTheFallbackDrawsWhatItLacks) {
    // Tahoma's widths, which the platform's dialogs were sized for (DejaVu
    // Sans, wider, cut these texts at their template widths).
    EXPECT_EQ(MeasureString(kSystem, u"Show background image").cx, 129);
    EXPECT_EQ(MeasureString(kSystem, u"Remove from Startup").cx, 108);
    // A snowman (U+2603) is not in the Tahoma-compatible face: it comes
    // from the fallback, not as the missing-glyph box a private-use
    // character (U+E000) is drawn with.
    auto drawn = [](char16_t c) {
        // Size, position and font are the same for each character, so two pixel vectors differ
        // only if the glyphs do.
        Canvas canvas(20, 16);
        DrawString(canvas.target, canvas.All(), kSystem, 2, 0, std::u16string(1, c), {.color = 0});
        return canvas.pixels;
    };
    EXPECT_NE(drawn(u'\u2603'), drawn(u'\uE000'));
    // A space leaves the canvas white, so differing from it proves that the snowman put down some
    // ink.
    EXPECT_NE(drawn(u'\u2603'), drawn(u' '));
}

TEST(TextEngine, DrawingTouchesOnlyPixelsInsideTheClip) {
    // Clips partly outside the canvas too: drawing must stay inside both.
    const Clip clips[] = {{10, 4, 30, 12}, {-20, -20, 15, 9}, {35, 0, 500, 500}, {20, 20, 10, 10}};
    // The last clip, {20, 20, 10, 10}, is inside out and contains no pixel, so the whole canvas
    // must stay white for it.
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.left);
        Canvas canvas(60, 20);
        // This copy, drawn without the narrow clip, shows where the text has ink.
        DrawString(canvas.target, canvas.All(), kBold, -3, 3, u"Clipped text WWW", {.color = 0});
        Canvas clipped(60, 20);
        // The opaque blue background makes a stray cell fill visible as well as a stray glyph
        // pixel. The origin at x = -3 also starts the text outside the canvas.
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
        // Ink of the unclipped copy must fall inside each clip that is not inside out; otherwise
        // the clip would miss the text and the loop above would show little.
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
            // Filling through Set lets the same loop serve both pixel layouts.
            for (int x = 0; x < 80; ++x) canvas.target.Set(x, y, c.background);
        }
        DrawString(canvas.target, canvas.All(), kSystem, 2, 1, u"Hill Mill", {.color = c.color});
        // Starts above 255, the largest distance a channel can have, so the first pixel replaces
        // it.
        int nearest = 1000;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 80; ++x) {
                const uint32_t p = canvas.At(x, y);
                int distance = 0;
                for (int shift : {0, 8, 16}) {
                    // The text colour may be darker or lighter than the background, so the bounds
                    // are sorted for each channel. For 0xC01020 on white, red must lie in 192 to
                    // 255 and green in 16 to 255.
                    const int lo = std::min(Channel(c.color, shift), Channel(c.background, shift));
                    const int hi = std::max(Channel(c.color, shift), Channel(c.background, shift));
                    // Every pixel lies between the background and the text colour.
                    EXPECT_GE(Channel(p, shift), lo);
                    EXPECT_LE(Channel(p, shift), hi);
                    // A pixel counts as close to the text colour only if its worst channel is
                    // close; `nearest` then keeps the best pixel of the canvas.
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
        // Get hides the row order and padding of the DIB, so equal coordinates must give equal
        // colours. ASSERT stops at the first difference instead of reporting hundreds.
        for (int x = 0; x < 50; ++x) ASSERT_EQ(top.At(x, y), dib.At(x, y)) << x << "," << y;
    }
}

TEST(TextEngine, OpaqueModeFillsExactlyTheTextCell) {
    Canvas canvas(60, 30);
    // Spaces have no ink of their own, so what Ink finds below is the background fill alone and
    // its box is the text cell.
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
    // Searches downward from the first row below the baseline, in the last column of the text. A
    // row that is black with the underline and white without it can only be the underline,
    // whatever its exact position in the font.
    for (int y = m.ascent; y < m.height && row < 0; ++y) {
        if (lined.At(prefixes[3] - 1, y) == 0 && plain.At(prefixes[3] - 1, y) == kWhite) row = y;
    }
    ASSERT_GE(row, m.ascent) << "no underline below the baseline";
    for (int x = 0; x < prefixes[3]; ++x) EXPECT_EQ(lined.At(x, row), 0u) << x;
    // A mnemonic underlines its own character only.
    EXPECT_EQ(mnemonic.At(0, row), 0u);
    // prefixes[0] is the first column after "F", so the line must already have ended there.
    EXPECT_EQ(mnemonic.At(prefixes[0], row), kWhite);
    EXPECT_LE(lined.Ink().bottom, m.height);
}

TEST(TextEngine, GlyphCacheReusesGlyphsAndStaysBounded) {
    // Glyphs left by earlier tests would otherwise hide renders and make the counts depend on test
    // order.
    sim::gdi::ClearGlyphCache();
    Canvas canvas(120, 20);
    const std::u16string menu = u"Settings Today Battery Memory";
    DrawString(canvas.target, canvas.All(), kSystem, 0, 0, menu, {});
    // `auto` takes a copy, so these numbers stay fixed while later drawing changes the cache.
    const auto first = sim::gdi::GlyphCache();
    DrawString(canvas.target, canvas.All(), kSystem, 0, 0, menu, {});
    MeasureString(kSystem, menu);
    EXPECT_EQ(sim::gdi::GlyphCache().renders, first.renders);  // drawn twice, rendered once

    // Many distinct glyphs at many sizes: the cache keeps only so many.
    std::u16string many;
    for (char16_t c = 0x4E00; c < 0x4E00 + 1500; ++c) many += c;
    for (char16_t c = 0x100; c < 0x100 + 400; ++c) many += c;
    // 1900 distinct characters at four heights make 7600 lookups, meant to push the cache to its
    // limits.
    for (int height : {12, 20, 40, 90}) MeasureString({.height = height}, many);
    const auto after = sim::gdi::GlyphCache();
    EXPECT_LE(after.glyphs, sim::gdi::kGlyphCacheMaxGlyphs);
    EXPECT_LE(after.bytes, sim::gdi::kGlyphCacheMaxBytes);
    // The lower bound rules out a cache that stays small by keeping hardly anything.
    EXPECT_GT(after.glyphs, 1000u);
}

// --- the Win32 functions -----------------------------------------------------------

class TextApi : public sim::testing::DeviceTest {
protected:
    void SetUp() override { Boot(); }

    // Runs `body` as a program with a memory DC that holds a white w x h DIB
    // section, and hands back what it drew.
    Canvas Draw(int w, int h, const std::function<void(HDC)>& body) {
        // Built in the DIB layout so that its buffer has the same stride and size as the section
        // and can be copied in one piece.
        Canvas out(w, h, true);
        device().Call([&] {
            HDC dc = CreateCompatibleDC(nullptr);
            void* bits = nullptr;
            HBITMAP bitmap = sim::testing::Dib24(w, h, &bits);
            ASSERT_TRUE(bitmap && bits);
            // A new DIB section starts out zeroed, which is black; Ink looks for pixels that are
            // not white.
            std::memset(bits, 0xFF, out.bytes.size());
            HGDIOBJ previous = SelectObject(dc, bitmap);
            body(dc);
            // The copy has to come before DeleteObject, because the section's memory goes away
            // with the bitmap.
            std::memcpy(out.bytes.data(), bits, out.bytes.size());
            // A bitmap still selected into a DC cannot be deleted, so the previous one goes back
            // first.
            SelectObject(dc, previous);
            DeleteObject(bitmap);
            DeleteDC(dc);
        });
        return out;
    }

    // Asks something of a memory DC, as a program would.
    template <class F>
    auto WithDC(F&& ask) {
        // The answer is held by value before the DC is deleted, so `ask` should return plain data
        // and nothing that depends on the DC.
        return device().Eval([&] {
            HDC dc = CreateCompatibleDC(nullptr);
            auto answer = ask(dc);
            DeleteDC(dc);
            return answer;
        });
    }
};

TEST_F(TextApi, TheSystemFontIsThirteenPixelCellsScaledWithTheScreen) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        Boot({.dpi = dpi});
        // Gives 13 at 96 dpi and 13 * 192 / 96 = 26 at 192.
        const int cell = 13 * dpi / 96;
        const LOGFONTW system = device().Eval([] {
            LOGFONTW lf{};
            EXPECT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), int(sizeof lf));
            return lf;
        });
        EXPECT_EQ(system.lfHeight, cell);  // positive: a cell height
        EXPECT_EQ(system.lfWeight, FW_NORMAL);
        EXPECT_EQ(WithDC([](HDC dc) {
                      TEXTMETRICW tm{};
                      GetTextMetricsW(dc, &tm);
                      return tm.tmHeight;
                  }),
                  cell);

        // The bar's menu font: one pixel taller and bold.
        LOGFONTW menu = system;
        menu.lfHeight += 1;
        menu.lfWeight = FW_BOLD;
        const TEXTMETRICW tm = WithDC([&](HDC dc) {
            HFONT font = CreateFontIndirectW(&menu);
            HGDIOBJ previous = SelectObject(dc, font);
            TEXTMETRICW m{};
            EXPECT_TRUE(GetTextMetricsW(dc, &m));
            // The font is deselected before it is deleted; the metrics were already copied into
            // `m`.
            SelectObject(dc, previous);
            DeleteObject(font);
            return m;
        });
        EXPECT_EQ(tm.tmHeight, cell + 1);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        EXPECT_EQ(tm.tmWeight, FW_BOLD);
        EXPECT_GT(tm.tmAveCharWidth, 0);
    }
}

TEST_F(TextApi, ExtentsFitCountsAndPartialExtents) {
    struct Answer {
        BOOL ok;
        SIZE size;
        int fit;
        int dx[8];
        SIZE plain;
    };
    const Answer a = WithDC([](HDC dc) {
        Answer r{};
        // -7 cannot be a real extent, so an entry that still holds it was not written.
        std::fill(std::begin(r.dx), std::end(r.dx), -7);
        SIZE whole{};
        GetTextExtentPoint32W(dc, u"Memory", 6, &whole);
        // Room for a little over half of the word.
        r.ok = GetTextExtentExPointW(dc, u"Memory", 6, whole.cx / 2 + 1, &r.fit, r.dx, &r.size);
        GetTextExtentPoint32W(dc, u"Memory", 6, &r.plain);
        return r;
    });
    ASSERT_TRUE(a.ok);
    // The size covers all six characters, even though the limit admits only some of them.
    EXPECT_EQ(a.size.cx, a.plain.cx);
    EXPECT_EQ(a.size.cy, 13);
    ASSERT_GE(a.fit, 2);
    // A fit below 6 is what makes dx[a.fit] the entry of a character that did not fit.
    ASSERT_LT(a.fit, 6);
    EXPECT_LE(a.dx[a.fit - 1], a.plain.cx / 2 + 1);
    for (int i = 1; i < a.fit; ++i) EXPECT_GT(a.dx[i], a.dx[i - 1]);
    EXPECT_EQ(a.dx[a.fit], -7);  // nothing is written past the characters that fit

    // Bad arguments fail without writing.
    EXPECT_FALSE(WithDC([](HDC dc) {
        SIZE s{};
        // The calls are joined by ||, so one success among them would make the whole expression
        // true. They try a negative count, null text with a count of 3, a null result and a handle
        // that is no DC.
        return GetTextExtentPoint32W(dc, u"x", -2, &s) || GetTextExtentPoint32W(dc, nullptr, 3, &s) ||
               GetTextExtentPoint32W(dc, u"x", 1, nullptr) ||
               GetTextExtentPoint32W(reinterpret_cast<HDC>(0x1234), u"x", 1, &s);
    }));
}

TEST_F(TextApi, DrawTextPlacesSingleLinesInTheirRectangle) {
    struct Case {
        UINT format;
        bool centredAcross, centredDown, right;
    };
    const RECT box{10, 20, 110, 60};
    const Case cases[] = {
        {DT_SINGLELINE | DT_VCENTER | DT_CENTER, true, true, false},
        {DT_SINGLELINE | DT_VCENTER, false, true, false},
        {DT_SINGLELINE | DT_RIGHT, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        int returned = 0;
        const Canvas canvas = Draw(120, 80, [&](HDC dc) {
            RECT r = box;
            returned = DrawTextW(dc, u"Menu", -1, &r, c.format);
        });
        const Clip ink = canvas.Ink();
        ASSERT_LT(ink.left, ink.right);
        EXPECT_GE(ink.left, box.left);
        EXPECT_LE(ink.right, box.right);
        if (c.centredDown) {
            // The ink rows sit in the middle: as much room above as below, give or take the
            // font's internal leading and the missing descenders.
            EXPECT_LE(std::abs((ink.top - box.top) - (box.bottom - ink.bottom)), 3);
            // With DT_VCENTER the result runs from the top of the rectangle to the bottom of the
            // text. In a box 40 high, a 13-pixel line starts 13 down and ends at (40 + 13) / 2 =
            // 26.
            EXPECT_EQ(returned, (box.bottom - box.top + 13) / 2);
        } else {
            EXPECT_LT(ink.top - box.top, 5);
            EXPECT_EQ(returned, 13);
        }
        if (c.centredAcross) {
            EXPECT_LE(std::abs((ink.left - box.left) - (box.right - ink.right)), 2);
        } else if (c.right) {
            EXPECT_GE(ink.right, box.right - 2);
        } else {
            EXPECT_LE(ink.left, box.left + 2);
        }
    }
}

TEST_F(TextApi, DrawTextMeasuresPrefixesAndLines) {
    struct Case {
        std::u16string text;
        UINT format;
        std::u16string shown;  // the widest line as drawn
        int lines;
    };
    const Case cases[] = {
        {u"&File", DT_SINGLELINE, u"File", 1},
        {u"&File", DT_SINGLELINE | DT_NOPREFIX, u"&File", 1},
        {u"Save && Exit", DT_SINGLELINE, u"Save & Exit", 1},
        {u"Short\r\nA longer line\nEnd", 0, u"A longer line", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sim::Narrow(c.text));
        struct Answer {
            int height;
            RECT rect;
            SIZE shown;
        };
        const Answer a = WithDC([&](HDC dc) {
            Answer r{};
            // The rectangle starts at one pixel by one, so the right and bottom found afterwards
            // must come from the measurement, while left and top have to survive it.
            r.rect = {5, 7, 6, 8};
            r.height = DrawTextW(dc, c.text.c_str(), int(c.text.size()), &r.rect, c.format | DT_CALCRECT);
            // The expected width is measured in the same DC from the text as shown, so "&File"
            // must come out as wide as "File", and "&&" as one ampersand.
            GetTextExtentPoint32W(dc, c.shown.c_str(), int(c.shown.size()), &r.shown);
            return r;
        });
        EXPECT_EQ(a.height, 13 * c.lines);
        EXPECT_EQ(a.rect.left, 5);
        EXPECT_EQ(a.rect.top, 7);
        EXPECT_EQ(a.rect.right, 5 + a.shown.cx);
        EXPECT_EQ(a.rect.bottom, 7 + 13 * c.lines);
    }
}

TEST_F(TextApi, MnemonicsAndEllipsesStayInsideTheRectangle) {
    const RECT narrow{4, 4, 44, 24};
    const Canvas clipped = Draw(120, 30, [&](HDC dc) {
        RECT r = narrow;
        // DT_NOCLIP turns clipping off, so only shortening the text can keep the ink inside the
        // 40-pixel rectangle.
        DrawTextW(dc, u"A title far too long", -1, &r, DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS);
    });
    EXPECT_LE(clipped.Ink().right, narrow.right);
    // The shortened text must still end within 8 pixels of the edge, so cutting away far too much
    // fails too.
    EXPECT_GT(clipped.Ink().right, narrow.right - 8);

    // "&Edit" underlines the E only: a row below the baseline has ink under E, none under "dit".
    const Canvas mnemonic = Draw(60, 20, [](HDC dc) {
        RECT r{0, 0, 60, 20};
        DrawTextW(dc, u"&Edit", -1, &r, DT_SINGLELINE);
    });
    const Canvas plain = Draw(60, 20, [](HDC dc) {
        RECT r{0, 0, 60, 20};
        DrawTextW(dc, u"Edit", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    });
    EXPECT_GT(mnemonic.Ink().bottom, plain.Ink().bottom - 1);
    int underlined = 0;
    // Counts the inked columns in the lowest inked row, which is the underline, as "Edit" has no
    // descenders.
    for (int x = 0; x < 60; ++x) underlined += mnemonic.At(x, mnemonic.Ink().bottom - 1) != kWhite;
    EXPECT_GE(underlined, 4);
    // Equal right edges show that the ampersand took no room.
    EXPECT_EQ(mnemonic.Ink().right, plain.Ink().right);
}

TEST_F(TextApi, TextOutUsesTheColoursAndBackgroundModeOfTheDC) {
    SIZE size{};
    const Canvas opaque = Draw(80, 30, [&](HDC dc) {
        SetTextColor(dc, RGB(200, 0, 0));
        SetBkColor(dc, RGB(0, 0, 255));
        SetBkMode(dc, OPAQUE);
        // The size is measured inside the program with the same DC, then compared with the filled
        // cell after Draw returns.
        GetTextExtentPoint32W(dc, u"Hi", 2, &size);
        EXPECT_TRUE(TextOutW(dc, 6, 8, u"Hi", 2));
    });
    const Clip cell = opaque.Ink();
    EXPECT_EQ(cell.left, 6);
    EXPECT_EQ(cell.top, 8);
    EXPECT_EQ(cell.right, 6 + size.cx);
    EXPECT_EQ(cell.bottom, 8 + size.cy);
    // The strokes in the text colour (a smoothed stroke may not cover a whole pixel: nearly red will do).
    bool red = false;
    for (int y = cell.top; y < cell.bottom; ++y) {
        for (int x = cell.left; x < cell.right; ++x) {
            const uint32_t p = opaque.At(x, y);
            // && binds tighter than |=, so one pixel has to pass both tests: red at least 180 of
            // the 200 asked for, and blue at most 64 of the background's 255.
            red |= (p >> 16) >= 0xB4 && (p & 0xFF) <= 0x40;
        }
    }
    EXPECT_TRUE(red);

    const Canvas transparent = Draw(80, 30, [&](HDC dc) {
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 6, 8, u"Hi", 2);
    });
    EXPECT_EQ(transparent.At(6, 8), kWhite);  // the cell's corner keeps what was there
    EXPECT_LT(transparent.Ink().left, transparent.Ink().right);

    // ETO_OPAQUE with no text fills the rectangle: programs clear backgrounds this way.
    const Canvas filled = Draw(40, 20, [](HDC dc) {
        SetBkColor(dc, RGB(1, 2, 3));
        RECT r{3, 4, 13, 9};
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    });
    const Clip box = filled.Ink();
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.bottom, 9);
    // (12, 8) is the last pixel inside, as right 13 and bottom 9 are exclusive. RGB(1, 2, 3) keeps
    // red in its low byte, while the canvas reads red from the high one, hence 0x010203.
    EXPECT_EQ(filled.At(12, 8), 0x010203u);
}

}  // namespace

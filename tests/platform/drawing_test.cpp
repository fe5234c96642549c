// Drawing stories: monochrome bitmaps and what they do to colours, the
// raster operations of BitBlt, pens, lines and shapes, single pixels,
// top-down DIB sections and the records GetObjectW hands out.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gdi/objects.h"
#include "test_programs.h"

namespace sim::testing {
namespace {

// The colours of these tests are written 0xRRGGBB, the order in which Pixel and Picture read them
// back. A COLORREF holds red in its low byte, so a colour passes through Ref on its way into a GDI
// call.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kPaper = 0x010203;  // a colour no pen or brush here has
constexpr uint32_t kInk = 0xC00000;    // the pen's
constexpr uint32_t kFill = 0x00A000;   // the brush's

// Without this step kInk, 0xC00000, would reach CreatePen as a blue, since a COLORREF keeps red in
// the low byte and blue in the third.
COLORREF Ref(uint32_t rgb) { return gdi::ToColorRef(rgb); }

// Most tests here draw inside the simulated program, through Paint or device().Call, and
// afterwards read the bitmap's pixels from outside with Pixel or Picture. That needs bitmaps that
// outlive the DC they were drawn on, so drawing code deselects them and deletes its DCs but hands
// the bitmap back.
class DrawingTest : public PlatformTest {
protected:
    void SetUp() override { Boot(); }

    static gdi::Bitmap* Object(HBITMAP bitmap) { return G().Find<gdi::Bitmap>(bitmap); }

    // A bitmap's pixel, read through the device's own object table.
    static uint32_t Pixel(HBITMAP bitmap, int x, int y) {
        gdi::Bitmap* b = Object(bitmap);
        return b ? b->Target().Get(x, y) : 0xDEADBEEF;
    }

    // A bitmap as rows of characters: '.' paper, '#' ink, 'o' fill, '?' anything else.
    static std::string Picture(HBITMAP bitmap) {
        // The handle has to name an existing bitmap: b is used at once, without the fallback that
        // Pixel has.
        gdi::Bitmap* b = Object(bitmap);
        std::string out;
        for (int y = 0; y < b->height; ++y) {
            for (int x = 0; x < b->width; ++x) {
                uint32_t p = b->Target().Get(x, y);
                // A pixel that was inverted or blended falls to '?'. Inverted paper, for one, is
                // 0xFEFDFC. The letters stay unambiguous as long as kPaper, kInk and kFill differ
                // from one another.
                out += p == kPaper ? '.' : p == kInk ? '#' : p == kFill ? 'o' : '?';
            }
            out += '\n';
        }
        return out;
    }
    // Ends every row with a newline, the last one too, exactly as Picture does, so the two strings
    // can be compared whole and a failure prints as two small grids.
    static std::string Rows(std::initializer_list<const char*> rows) {
        std::string out;
        for (const char* r : rows) out += std::string(r) + "\n";
        return out;
    }

    // Runs `body` as a program on a memory DC holding a w x h bitmap of the
    // screen's format filled with paper, with the ink pen and the fill
    // brush selected; hands back the bitmap.
    HBITMAP Paint(int w, int h, const std::function<void(HDC)>& body) {
        // Filled in by the lambda through its reference capture, which is how the handle gets out
        // of the program and back to the test.
        HBITMAP bitmap = nullptr;
        device().Call([&] {
            HDC dc = CreateCompatibleDC(nullptr);
            bitmap = ScreenBitmap(w, h);
            HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
            HBRUSH paper = CreateSolidBrush(Ref(kPaper));
            RECT all{0, 0, w, h};
            FillRect(dc, &all, paper);
            // FillRect takes the brush as an argument and never selects it into the DC, so it can
            // be deleted right after the fill.
            DeleteObject(paper);
            HPEN pen = CreatePen(PS_SOLID, 1, Ref(kInk));
            HBRUSH brush = CreateSolidBrush(Ref(kFill));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            body(dc);
            // An object must not be deleted while a DC holds it. SelectObject puts the old pen
            // back and returns the one that was in the DC, which is then free to be deleted; the
            // next line does the same for the brush.
            DeleteObject(SelectObject(dc, oldPen));
            DeleteObject(SelectObject(dc, oldBrush));
            // The bitmap leaves the DC before the DC is deleted and is not deleted itself, because
            // the caller still has to read its pixels.
            SelectObject(dc, oldBitmap);
            DeleteDC(dc);
        });
        return bitmap;
    }
};

// --- the focus rectangle --------------------------------------------------------------

TEST_F(DrawingTest, TheFocusRectangleIsADottedFrameThatASecondCallTakesAway) {
    // Right and bottom lie outside, so the frame runs over columns 1 to 6 and rows 1 to 5. The
    // inverted pixels are those of the frame whose x + y is even: (1,1), (3,1) and (5,1) on top,
    // then (6,2) on the right and (1,3) on the left.
    RECT r{1, 1, 7, 6};
    HBITMAP once = Paint(8, 7, [&](HDC dc) { EXPECT_TRUE(DrawFocusRect(dc, &r)); });
    // Every other pixel of the frame is inverted; inside and outside stay as they were.
    EXPECT_EQ(Picture(once), Rows({"........",
                                   ".?.?.?..",
                                   "......?.",
                                   ".?......",
                                   "......?.",
                                   ".?.?.?..",
                                   "........"}));
    // The complement also sets the top byte, which a pixel does not have, so the mask takes it off
    // again and leaves 0xFEFDFC.
    EXPECT_EQ(Pixel(once, 1, 1), ~kPaper & 0xFFFFFF);
    // Inverting a pixel twice gives back its first value, so the second call has to hit exactly
    // the same dots as the first for the paper to be whole again.
    HBITMAP twice = Paint(8, 7, [&](HDC dc) {
        DrawFocusRect(dc, &r);
        DrawFocusRect(dc, &r);
    });
    EXPECT_EQ(Picture(twice), Rows({"........", "........", "........", "........", "........", "........", "........"}));
}

// --- monochrome bitmaps ---------------------------------------------------------------

TEST_F(DrawingTest, CompatibleBitmapsTakeTheFormatOfTheirDeviceContext) {
    enum Holder { Screen, FreshMemory, MemoryWithColour, MemoryWithDib };
    // bitsPixel doubles as the switch for the checks below: 0 expects a null handle, 24 a DIB
    // section whose memory is visible, and other values a bitmap without visible bits.
    struct Case {
        const char* name;
        Holder dc;
        int cx, cy;
        int bitsPixel, width, height;  // 0 bits: no bitmap
    };
    // A width or height of zero gives a 1x1 monochrome bitmap even where the DC would give 32
    // bits, while a negative size gives no bitmap at all.
    const Case cases[] = {
        {"the screen's DC", Screen, 7, 5, 32, 7, 5},
        {"a fresh memory DC: its 1x1 bitmap is monochrome", FreshMemory, 7, 5, 1, 7, 5},
        {"a memory DC holding a colour bitmap", MemoryWithColour, 7, 5, 32, 7, 5},
        {"a memory DC holding a DIB section", MemoryWithDib, 7, 5, 24, 7, 5},
        {"no width", Screen, 0, 5, 1, 1, 1},
        {"no height", MemoryWithColour, 5, 0, 1, 1, 1},
        {"a negative width", Screen, -1, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device().Call([&] {
            HDC screen = GetDC(nullptr);
            HDC memory = CreateCompatibleDC(screen);
            // Stays null for Screen and FreshMemory. The memory DC then keeps the bitmap it was
            // created with, which is the very thing the fresh DC case is about.
            HBITMAP held = c.dc == MemoryWithColour ? CreateCompatibleBitmap(screen, 2, 2)
                           : c.dc == MemoryWithDib  ? Dib24(2, 2)
                                                    : nullptr;
            HGDIOBJ old = held ? SelectObject(memory, held) : nullptr;
            HBITMAP b = CreateCompatibleBitmap(c.dc == Screen ? screen : memory, c.cx, c.cy);
            if (c.bitsPixel == 0) {
                EXPECT_EQ(b, nullptr);
            } else {
                BITMAP bm{};
                // A failed ASSERT returns from the function it stands in, here the lambda, so the
                // lambda must return nothing and the loop still goes on to the next case. For the
                // DIB section a buffer of this size asks for the BITMAP part alone.
                ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), int(sizeof bm));
                EXPECT_EQ(bm.bmBitsPixel, c.bitsPixel);
                EXPECT_EQ(bm.bmWidth, c.width);
                EXPECT_EQ(bm.bmHeight, c.height);
                EXPECT_EQ(bm.bmBits != nullptr, c.bitsPixel == 24) << "only a DIB section shows its memory";
                EXPECT_TRUE(DeleteObject(b));
            }
            if (held) {
                // The DC must let go of the held bitmap before it can be deleted, so the original
                // goes back in first.
                SelectObject(memory, old);
                DeleteObject(held);
            }
            DeleteDC(memory);
            ReleaseDC(nullptr, screen);
        });
    }
}

TEST_F(DrawingTest, AFreshMemoryDcHoldsOneMonochromePixel) {
    device().Call([] {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP mine = CreateCompatibleBitmap(screen, 1, 1);
        ReleaseDC(nullptr, screen);
        // Selecting another bitmap is how the test gets hold of the DC's own one: SelectObject
        // returns whatever was selected before.
        HGDIOBJ stock = SelectObject(dc, mine);
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(stock, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 1);
        EXPECT_EQ(bm.bmHeight, 1);
        EXPECT_EQ(bm.bmBitsPixel, 1);
        // One pixel of one bit is rounded up to a whole 16-bit word, hence 2 bytes a row.
        EXPECT_EQ(bm.bmWidthBytes, 2) << "device-dependent rows are WORD-aligned";
        // The DC gets its own bitmap back first, which frees the test's bitmap for deletion.
        SelectObject(dc, stock);
        DeleteObject(mine);
        DeleteDC(dc);
    });
}

// The bug many Pocket PC programs shipped: a bitmap made from a fresh memory
// DC is monochrome, so what is drawn into it in colour comes back as the
// DC's text and background colours.
TEST_F(DrawingTest, BlitsBetweenMonochromeAndColourUseTheTextAndBackgroundColours) {
    constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kNavy = 0x000080;
    // One row of three pixels makes the whole trip: red, blue and white go from colour into
    // monochrome, and the result goes back into colour under other DC colours.
    struct Case {
        const char* name;
        uint32_t sourceBackground;  // the colour source DC's background colour
        uint32_t textColour, backgroundColour;  // the colour destination DC's
        std::vector<uint32_t> mono;       // the colour source's red, blue, white after the blit into monochrome
        std::vector<uint32_t> colour;     // and back into colour
    };
    // In the first case the source background is red, so red, blue and white become 1, 0, 0, read
    // back as white, black, black. On the way back 1 turns into the background colour, navy, and 0
    // into the text colour, green.
    const Case cases[] = {
        {"the source's background becomes 1, the rest 0", kRed, kGreen, kNavy,
         {kWhite, kBlack, kBlack}, {kNavy, kGreen, kGreen}},
        {"a white background", kWhite, kBlack, kWhite, {kBlack, kBlack, kWhite}, {kBlack, kBlack, kWhite}},
        {"no pixel of the background colour", 0x123456, kRed, kBlue, {kBlack, kBlack, kBlack}, {kRed, kRed, kRed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP mono = nullptr, back = nullptr;
        device().Call([&] {
            HDC screen = GetDC(nullptr);
            HDC colourDC = CreateCompatibleDC(screen);
            HDC monoDC = CreateCompatibleDC(screen);
            HBITMAP source = CreateCompatibleBitmap(screen, 3, 1);
            back = CreateCompatibleBitmap(screen, 3, 1);
            mono = CreateCompatibleBitmap(monoDC, 3, 1);  // monochrome: the DC holds its 1x1 bitmap
            HGDIOBJ oldColour = SelectObject(colourDC, source);
            HGDIOBJ oldMono = SelectObject(monoDC, mono);
            SetPixel(colourDC, 0, 0, Ref(kRed));
            SetPixel(colourDC, 1, 0, Ref(kBlue));
            SetPixel(colourDC, 2, 0, Ref(kWhite));
            // This must be set before the blit, on the colour DC that is read: its background
            // colour decides which pixels become 1. Pixels of any other colour become 0, however
            // bright they are.
            SetBkColor(colourDC, Ref(c.sourceBackground));
            EXPECT_TRUE(BitBlt(monoDC, 0, 0, 3, 1, colourDC, 0, 0, SRCCOPY));

            // The same DC now changes from source to destination. Selecting back also pushes
            // source out of the DC, which is why source can be deleted further down.
            SelectObject(colourDC, back);
            // These two colours matter for the second blit alone, where the colour DC is the
            // destination; they replace the background colour that steered the first one.
            SetTextColor(colourDC, Ref(c.textColour));
            SetBkColor(colourDC, Ref(c.backgroundColour));
            EXPECT_TRUE(BitBlt(colourDC, 0, 0, 3, 1, monoDC, 0, 0, SRCCOPY));
            SelectObject(colourDC, oldColour);
            SelectObject(monoDC, oldMono);
            DeleteObject(source);
            DeleteDC(colourDC);
            DeleteDC(monoDC);
            ReleaseDC(nullptr, screen);
        });
        // mono and back are left undeleted by the program above so that their pixels can be read
        // here.
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(Pixel(mono, x, 0), c.mono[size_t(x)]) << x;
            EXPECT_EQ(Pixel(back, x, 0), c.colour[size_t(x)]) << x;
        }
    }
}

// Red, 0xFF0000, differs from black in one channel and from white in two, so it becomes black;
// 0x00FFFF is the other way round and becomes white. The greys 0xC0C0C0 and 0x404040 fall on
// either side of the middle.
TEST_F(DrawingTest, ColoursDrawnOnAMonochromeBitmapBecomeTheNearerOfBlackAndWhite) {
    std::vector<COLORREF> answers;
    HBITMAP mono = nullptr;
    device().Call([&] {
        HDC dc = CreateCompatibleDC(nullptr);
        mono = CreateCompatibleBitmap(dc, 4, 1);
        HGDIOBJ old = SelectObject(dc, mono);
        // The number of answers so far serves as the x position. It is read before push_back adds
        // the new one, so the four colours land at x 0 to 3. SetPixel answers with the colour it
        // really stored, not the one it was asked for.
        for (uint32_t c : {0xFF0000u, 0xC0C0C0u, 0x404040u, 0x00FFFFu}) answers.push_back(SetPixel(dc, int(answers.size()), 0, Ref(c)));
        SelectObject(dc, old);
        DeleteDC(dc);
    });
    EXPECT_EQ(answers, (std::vector<COLORREF>{RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 255)}));
    // The answers alone could be right while the bitmap is not, so two stored pixels are checked
    // as well.
    EXPECT_EQ(Pixel(mono, 1, 0), kWhite);
    EXPECT_EQ(Pixel(mono, 2, 0), kBlack);
}

// --- raster operations -------------------------------------------------------------------

TEST_F(DrawingTest, BitBltCombinesPatternSourceAndDestinationAsEachRasterOperationSays) {
    // With these three values the fifteen expected results all differ, so an operation mistaken
    // for another one in the table cannot pass.
    constexpr uint32_t D = 0x336699, S = 0x0F0FF0, P = 0x00FF55;
    struct Case {
        const char* name;
        DWORD rop;
        uint32_t expected;  // from the operation's description, in 0xRRGGBB
    };
    // Each result can be worked out byte by byte. SRCAND: 0F and 33 give 03, 0F and 66 give 06, F0
    // and 99 give 90, so 0x030690. MERGEPAINT: not S is F0F00F, and or-ing 336699 into it gives
    // 0xF3F69F.
    const Case cases[] = {
        {"SRCCOPY: S", SRCCOPY, 0x0F0FF0},
        {"SRCAND: S and D", SRCAND, 0x030690},
        {"SRCPAINT: S or D", SRCPAINT, 0x3F6FF9},
        {"SRCINVERT: S xor D", SRCINVERT, 0x3C6969},
        {"SRCERASE: S and not D", SRCERASE, 0x0C0960},
        {"NOTSRCCOPY: not S", NOTSRCCOPY, 0xF0F00F},
        {"NOTSRCERASE: not (S or D)", NOTSRCERASE, 0xC09006},
        {"MERGECOPY: P and S", MERGECOPY, 0x000F50},
        {"MERGEPAINT: not S or D", MERGEPAINT, 0xF3F69F},
        {"DSTINVERT: not D", DSTINVERT, 0xCC9966},
        {"PATCOPY: P", PATCOPY, 0x00FF55},
        {"PATINVERT: P xor D", PATINVERT, 0x3399CC},
        {"PATPAINT: P or not S or D", PATPAINT, 0xF3FFDF},
        {"BLACKNESS", BLACKNESS, 0x000000},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP dest = nullptr;
        device().Call([&] {
            HDC screen = GetDC(nullptr);
            HDC to = CreateCompatibleDC(screen);
            HDC from = CreateCompatibleDC(screen);
            dest = CreateCompatibleBitmap(screen, 2, 1);
            // A 24-bit source against a 32-bit destination makes the operations that read a source
            // combine pixels of two different layouts.
            HBITMAP src = Dib24(2, 1);  // a source of the other format
            HGDIOBJ oldTo = SelectObject(to, dest);
            HGDIOBJ oldFrom = SelectObject(from, src);
            SetPixel(to, 0, 0, Ref(D));
            // The second pixel is a guard: the blit is one pixel wide, so this one must still be D
            // afterwards.
            SetPixel(to, 1, 0, Ref(D));
            SetPixel(from, 0, 0, Ref(S));
            HBRUSH pattern = CreateSolidBrush(Ref(P));
            // The pattern operand P is the brush selected into the destination DC, so it has to be
            // in place before the blit.
            HGDIOBJ oldBrush = SelectObject(to, pattern);
            EXPECT_TRUE(BitBlt(to, 0, 0, 1, 1, from, 0, 0, c.rop));
            DeleteObject(SelectObject(to, oldBrush));
            SelectObject(to, oldTo);
            SelectObject(from, oldFrom);
            DeleteObject(src);
            DeleteDC(to);
            DeleteDC(from);
            ReleaseDC(nullptr, screen);
        });
        EXPECT_EQ(Pixel(dest, 0, 0), c.expected);
        EXPECT_EQ(Pixel(dest, 1, 0), D) << "outside the rectangle";
    }
}

// The classic transparent sprite: the monochrome mask (1 where the
// background shows) ANDed in with the default black text and white
// background colours, then the sprite (black where transparent) ORed over.
TEST_F(DrawingTest, ASpriteDrawnThroughAMonochromeMaskLeavesTheBackgroundAroundIt) {
    // Traced with these colours: at x 0 the mask is 1, so paper AND white stays paper, and OR
    // black changes nothing. At x 1 the mask is 0, so paper AND black is 0, and OR the sprite
    // gives exactly 0x2080FF.
    constexpr uint32_t kSprite = 0x2080FF;
    HBITMAP b = Paint(3, 1, [](HDC dc) {
        HDC maskDC = CreateCompatibleDC(dc);
        HDC spriteDC = CreateCompatibleDC(dc);
        HBITMAP mask = CreateCompatibleBitmap(maskDC, 3, 1);  // monochrome
        HBITMAP sprite = ScreenBitmap(3, 1);
        HGDIOBJ oldMask = SelectObject(maskDC, mask);
        HGDIOBJ oldSprite = SelectObject(spriteDC, sprite);
        for (int x : {0, 2}) {
            SetPixel(maskDC, x, 0, RGB(255, 255, 255));
            SetPixel(spriteDC, x, 0, RGB(0, 0, 0));
        }
        SetPixel(maskDC, 1, 0, RGB(0, 0, 0));
        SetPixel(spriteDC, 1, 0, Ref(kSprite));
        // The AND must come before the OR. The other way round, pixel 1 would first become paper
        // OR sprite, 0x2182FF, and the mask would then turn it black.
        EXPECT_TRUE(BitBlt(dc, 0, 0, 3, 1, maskDC, 0, 0, SRCAND));
        EXPECT_TRUE(BitBlt(dc, 0, 0, 3, 1, spriteDC, 0, 0, SRCPAINT));
        SelectObject(maskDC, oldMask);
        SelectObject(spriteDC, oldSprite);
        DeleteObject(mask);
        DeleteObject(sprite);
        DeleteDC(maskDC);
        DeleteDC(spriteDC);
    });
    EXPECT_EQ(Pixel(b, 0, 0), kPaper);
    EXPECT_EQ(Pixel(b, 1, 0), kSprite);
    EXPECT_EQ(Pixel(b, 2, 0), kPaper);
}

TEST_F(DrawingTest, OperationsWithoutASourceTakeNoSourceDcAndAHollowBrushPaintsNothing) {
    HBITMAP b = Paint(3, 1, [](HDC dc) {
        // Paint has selected the fill brush, so this PATCOPY writes kFill.
        EXPECT_TRUE(BitBlt(dc, 0, 0, 1, 1, nullptr, 0, 0, PATCOPY));
        EXPECT_TRUE(BitBlt(dc, 1, 0, 1, 1, nullptr, 0, 0, DSTINVERT));
        // From here on the DC has no painting brush, so the PATCOPY that follows succeeds yet
        // leaves the paper at x 2. The first PATCOPY needs the fill brush and therefore stands
        // above this line.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        EXPECT_TRUE(BitBlt(dc, 2, 0, 1, 1, nullptr, 0, 0, PATCOPY));
        // Aimed at pixel 0 on purpose: the refused copy must leave the kFill that the first call
        // put there.
        EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY)) << "a source is needed";
    });
    EXPECT_EQ(Pixel(b, 0, 0), kFill);
    EXPECT_EQ(Pixel(b, 1, 0), kPaper ^ 0xFFFFFF);
    EXPECT_EQ(Pixel(b, 2, 0), kPaper);
}

// A copy within one bitmap (scrolling) reads every row before writing it,
// whichever way it moves; rows of one format are copied whole.
TEST_F(DrawingTest, ACopyWithinOneBitmapScrollsItsRowsEitherWay) {
    struct Case {
        const char* name;
        int x, y, x1, y1;
        const char* expected;  // 3x4, each pixel the letter of the pixel it shows, 'a' the first
    };
    // The bitmap starts as the rows abc, def, ghi, jkl. Moved down one row, abc stays on top and
    // jkl falls off the end. Moved left, the last column has no source pixel to take, so it keeps
    // its own: abc becomes bcc.
    const Case cases[] = {
        {"down one row", 0, 1, 0, 0, "abcabcdefghi"},
        {"up one row", 0, 0, 0, 1, "defghijkljkl"},
        {"right one column", 1, 0, 0, 0, "aabddegghjjk"},
        {"left one column", 0, 0, 1, 0, "bcceffhiikll"},
    };
    for (bool dib : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dib ? ", DIB section" : ", screen format"));
            HBITMAP b = nullptr;
            device().Call([&] {
                HDC dc = CreateCompatibleDC(nullptr);
                b = dib ? Dib24(3, 4) : ScreenBitmap(3, 4);
                HGDIOBJ old = SelectObject(dc, b);
                // Equal red, green and blue make the value independent of channel order, so pixel
                // k can be compared below as k * 0x010101 without Ref.
                for (int k = 0; k < 12; ++k) SetPixel(dc, k % 3, k / 3, RGB(k, k, k));
                // The full 3x4 size is passed although the copy is shifted, so one row or column
                // lies over an edge and has to be clipped, at the target or at the source.
                EXPECT_TRUE(BitBlt(dc, c.x, c.y, 3, 4, dc, c.x1, c.y1, SRCCOPY));
                SelectObject(dc, old);
                DeleteDC(dc);
            });
            for (int k = 0; k < 12; ++k) {
                // Turns the letter back into the index of the pixel that should show here: 'd' is
                // 3, the first pixel of the second row, so the expected colour is 0x030303.
                uint32_t v = uint32_t(c.expected[k] - 'a');
                EXPECT_EQ(Pixel(b, k % 3, k / 3), v * 0x010101) << "at " << k % 3 << "," << k / 3;
            }
        }
    }
}

// A copy between a DIB section and the screen's format, either way, moves
// every pixel the clip and both bitmaps' edges leave, and nothing else.
TEST_F(DrawingTest, ACopyBetweenADibSectionAndTheScreensFormatKeepsEveryPixelInsideTheEdges) {
    enum Kind { Screen, BottomUp, TopDown };
    // The sign of the height passed to CreateDIBSection picks the row order: negative for
    // top-down, positive for bottom-up. The memory pointer is dropped, as the test reaches the
    // pixels through DCs alone.
    auto make = [](Kind kind, int w, int h) -> HBITMAP {
        if (kind == Screen) return ScreenBitmap(w, h);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, kind == TopDown ? -h : h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    };
    struct Case {
        Kind from, to;
        int x, y, x1, y1;  // where the 5x4 copy lands, where it is read
    };
    // With 1,-1,-1,1 a target pixel (tx,ty) reads source (tx-2,ty+2), so just columns 2 and 3 of
    // rows 0 and 1 are copied. With -2,1,2,0 it reads (tx+4,ty-1), which leaves (0,1) and (0,2).
    const Case cases[] = {
        {BottomUp, Screen, 0, 0, 0, 0},  {TopDown, Screen, 1, -1, -1, 1}, {BottomUp, Screen, -2, 1, 2, 0},
        {Screen, BottomUp, 0, 0, 0, 0},  {Screen, TopDown, 1, -1, -1, 1}, {Screen, BottomUp, -2, 1, 2, 0},
    };
    // The target is one pixel smaller than the source each way, so even the unshifted copy is cut
    // at the target's edges.
    constexpr int kSourceW = 5, kSourceH = 4, kTargetW = 4, kTargetH = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " into " << c.to << " at " << c.x << "," << c.y << " from "
                                          << c.x1 << "," << c.y1);
        device().Call([&] {
            HDC fromDC = CreateCompatibleDC(nullptr), toDC = CreateCompatibleDC(nullptr);
            HBITMAP from = make(c.from, kSourceW, kSourceH), to = make(c.to, kTargetW, kTargetH);
            HGDIOBJ oldFrom = SelectObject(fromDC, from), oldTo = SelectObject(toDC, to);
            // Column and row each have a channel of their own, so a pixel taken from the wrong
            // place shows. Blue stays between 193 and 200, so no source pixel can be mistaken for
            // paper.
            auto colour = [](int sx, int sy) { return RGB(sx * 40 + 1, sy * 50 + 2, 200 - sx - sy); };
            for (int sy = 0; sy < kSourceH; ++sy)
                for (int sx = 0; sx < kSourceW; ++sx) SetPixel(fromDC, sx, sy, colour(sx, sy));
            for (int ty = 0; ty < kTargetH; ++ty)
                for (int tx = 0; tx < kTargetW; ++tx) SetPixel(toDC, tx, ty, Ref(kPaper));
            EXPECT_TRUE(BitBlt(toDC, c.x, c.y, kSourceW, kSourceH, fromDC, c.x1, c.y1, SRCCOPY));
            for (int ty = 0; ty < kTargetH; ++ty)
                for (int tx = 0; tx < kTargetW; ++tx) {
                    // i and j are the position within the copied rectangle, sx and sy the source
                    // pixel belonging to it.
                    int i = tx - c.x, j = ty - c.y, sx = c.x1 + i, sy = c.y1 + j;
                    // A pixel is expected to change when it lies inside the 5x4 rectangle and its
                    // source pixel exists; the loop bounds already keep it inside the target.
                    bool copied = i >= 0 && j >= 0 && i < kSourceW && j < kSourceH && sx >= 0 && sy >= 0 &&
                                  sx < kSourceW && sy < kSourceH;
                    // GetPixel answers a COLORREF and colour() builds one with RGB, so the paper
                    // has to go through Ref to be comparable.
                    EXPECT_EQ(GetPixel(toDC, tx, ty), copied ? colour(sx, sy) : Ref(kPaper)) << "at " << tx << "," << ty;
                }
            SelectObject(fromDC, oldFrom);
            SelectObject(toDC, oldTo);
            DeleteObject(from);
            DeleteObject(to);
            DeleteDC(fromDC);
            DeleteDC(toDC);
        });
    }
}

// --- top-down DIB sections ------------------------------------------------------------------

TEST_F(DrawingTest, ATopDownDibSectionKeepsItsFirstRowFirstInMemory) {
    device().Call([] {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 3;
        // The negative height is what asks for rows from the top down.
        info.bmiHeader.biHeight = -2;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        // Points into the DIB section's own memory, so it can be read just as long as topDown has
        // not been deleted.
        uint8_t* bits = nullptr;
        HBITMAP topDown = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        ASSERT_NE(topDown, nullptr);

        DIBSECTION ds{};
        ASSERT_EQ(GetObjectW(topDown, sizeof ds, &ds), int(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmHeight, 2) << "BITMAP counts rows";
        EXPECT_EQ(ds.dsBmih.biHeight, 2) << "GetObject reports a positive height whichever way the rows run";
        // Three pixels of 3 bytes are 9, rounded up to a multiple of 4 gives 12 bytes a row, and
        // two rows give the 24 of biSizeImage.
        EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
        EXPECT_EQ(ds.dsBmih.biSizeImage, 24u);

        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, topDown);
        SetPixel(dc, 0, 0, RGB(1, 2, 3));
        SetPixel(dc, 2, 1, RGB(4, 5, 6));
        EXPECT_EQ((std::vector<uint8_t>{bits[0], bits[1], bits[2]}), (std::vector<uint8_t>{3, 2, 1})) << "blue green red";
        // Row 1 starts at byte 12 and its pixel 2 lies 6 bytes further on, at 18. With bottom-up
        // rows this pixel would be at byte 6.
        EXPECT_EQ((std::vector<uint8_t>{bits[18], bits[19], bits[20]}), (std::vector<uint8_t>{6, 5, 4}));

        // Into a bottom-up DIB section and back: the picture stays upright.
        HDC other = CreateCompatibleDC(nullptr);
        HBITMAP bottomUp = Dib24(3, 2);
        HGDIOBJ oldOther = SelectObject(other, bottomUp);
        EXPECT_TRUE(BitBlt(other, 0, 0, 3, 2, dc, 0, 0, SRCCOPY));
        EXPECT_EQ(GetPixel(other, 0, 0), RGB(1, 2, 3));
        EXPECT_EQ(GetPixel(other, 2, 1), RGB(4, 5, 6));
        // A compatible bitmap of a DC holding a top-down DIB section runs top-down too.
        HBITMAP twin = CreateCompatibleBitmap(dc, 3, 2);
        ASSERT_EQ(GetObjectW(twin, sizeof ds, &ds), int(sizeof ds));
        EXPECT_EQ(ds.dsBmih.biHeight, 2);
        SelectObject(other, oldOther);
        SelectObject(dc, old);
        DeleteObject(twin);
        DeleteObject(bottomUp);
        DeleteObject(topDown);
        DeleteDC(dc);
        DeleteDC(other);

        // The most negative height is refused like any other too tall.
        info.bmiHeader.biHeight = INT32_MIN;
        // Starts out non-null so that the null found afterwards proves the failing call cleared
        // it.
        void* none = &info;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &none, nullptr, 0), nullptr);
        EXPECT_EQ(none, nullptr);
    });
}

// --- pixels, pens, lines and shapes -------------------------------------------------------

TEST_F(DrawingTest, SetPixelAndGetPixelAnswerTheColourOrInvalidOutsideTheBitmap) {
    HBITMAP b = Paint(3, 2, [](HDC dc) {
        EXPECT_EQ(SetPixel(dc, 1, 1, RGB(10, 20, 30)), RGB(10, 20, 30));
        EXPECT_EQ(GetPixel(dc, 1, 1), RGB(10, 20, 30));
        EXPECT_EQ(GetPixel(dc, 0, 0), Ref(kPaper));
        // One point just past the left, the right and the bottom edge of the 3x2 bitmap: valid x
        // run from 0 to 2 and valid y from 0 to 1.
        for (POINT p : {POINT{-1, 0}, POINT{3, 0}, POINT{0, 2}}) {
            EXPECT_EQ(SetPixel(dc, p.x, p.y, RGB(1, 1, 1)), CLR_INVALID);
            EXPECT_EQ(GetPixel(dc, p.x, p.y), CLR_INVALID);
        }
        EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
    });
    EXPECT_EQ(Pixel(b, 1, 1), 0x0A141Eu);
}

// The first line paints x 1 to 5 of row 1; the second starts at (6,1), fills the gap there and
// stops at row 3. The diagonal paints (0,5), (1,4) and (2,3), and its end (3,2) stays paper.
TEST_F(DrawingTest, LinesLeaveOutTheirLastPointAndMoveTheCurrentPosition) {
    POINT previous{};
    POINT after{};
    HBITMAP b = Paint(8, 6, [&](HDC dc) {
        MoveToEx(dc, 1, 1, nullptr);
        EXPECT_TRUE(LineTo(dc, 6, 1));  // right: (6,1) left out
        EXPECT_TRUE(LineTo(dc, 6, 4));  // down from where the last one ended
        // previous receives (6,4): the position moves to the end of a line even though that point
        // is not painted.
        EXPECT_TRUE(MoveToEx(dc, 0, 5, &previous));
        EXPECT_TRUE(LineTo(dc, 3, 2));  // a diagonal up
        // This move draws nothing; it is there to read where the last LineTo left the position.
        MoveToEx(dc, 0, 0, &after);
    });
    EXPECT_EQ(previous.x, 6);
    EXPECT_EQ(previous.y, 4);
    EXPECT_EQ(after.x, 3);
    EXPECT_EQ(after.y, 2);
    EXPECT_EQ(Picture(b), Rows({
                              "........",
                              ".######.",
                              "......#.",
                              "..#...#.",
                              ".#......",
                              "#.......",
                          }));
}

TEST_F(DrawingTest, PolylineJoinsItsPointsWithoutTheCurrentPositionAndPensDrawAsTheySay) {
    struct Case {
        const char* name;
        // A maker and not a finished pen, because the pen has to be created inside the program
        // that Paint runs, and each run deletes its own.
        std::function<HPEN()> pen;
        std::string expected;
    };
    const POINT points[] = {{1, 1}, {5, 1}, {5, 4}};
    // The corner (5,1) is painted by the second segment and the last point (5,4) is left out. The
    // wide pen adds a pixel on either side, so row 1 covers rows 0 to 2, and column 5 covers
    // columns 4 to 6, of which 6 is off the bitmap.
    const Case cases[] = {
        {"the program's pen", [] { return CreatePen(PS_SOLID, 1, Ref(kInk)); },
         Rows({"......", ".#####", ".....#", ".....#", "......"})},
        {"width 0 draws one pixel wide", [] { return CreatePen(PS_SOLID, 0, Ref(kInk)); },
         Rows({"......", ".#####", ".....#", ".....#", "......"})},
        {"the null pen draws nothing", [] { return static_cast<HPEN>(GetStockObject(NULL_PEN)); },
         Rows({"......", "......", "......", "......", "......"})},
        {"three pixels wide", [] { return CreatePen(PS_SOLID, 3, Ref(kInk)); },
         Rows({"######", "######", "######", "....##", "....##"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP b = Paint(6, 5, [&](HDC dc) {
            HGDIOBJ old = SelectObject(dc, c.pen());
            // Gives the current position a known value, (0,4), which neither Polyline call may
            // change.
            MoveToEx(dc, 0, 4, nullptr);
            EXPECT_TRUE(Polyline(dc, points, 3));
            // A single point makes no line, so the call has to fail.
            EXPECT_FALSE(Polyline(dc, points, 1));
            POINT where{};
            MoveToEx(dc, 0, 0, &where);
            EXPECT_EQ(where.x, 0) << "not moved";
            EXPECT_EQ(where.y, 4);
            // Puts Paint's own pen back, which Paint needs in the DC for its clean-up, and deletes
            // the case's pen now that it is free.
            DeleteObject(SelectObject(dc, old));
        });
        EXPECT_EQ(Picture(b), c.expected);
    }
}

TEST_F(DrawingTest, StockPensAreBlackWhiteAndNull) {
    std::vector<LOGPEN> pens;
    device().Call([&] {
        // The checks below go by index, so they depend on this order. Stock objects belong to the
        // system, and the test does not delete them.
        for (int i : {BLACK_PEN, WHITE_PEN, NULL_PEN}) {
            LOGPEN lp{};
            EXPECT_EQ(GetObjectW(GetStockObject(i), sizeof lp, &lp), int(sizeof lp));
            pens.push_back(lp);
        }
    });
    ASSERT_EQ(pens.size(), 3u);
    EXPECT_EQ(pens[0].lopnStyle, UINT(PS_SOLID));
    EXPECT_EQ(pens[0].lopnColor, RGB(0, 0, 0));
    EXPECT_EQ(pens[1].lopnColor, RGB(255, 255, 255));
    EXPECT_EQ(pens[2].lopnStyle, UINT(PS_NULL));
}

TEST_F(DrawingTest, RectanglesAreOutlinedByThePenAndFilledByTheBrush) {
    struct Case {
        const char* name;
        RECT r;
        // -1 can stand for no stock pen because the stock object numbers start at 0.
        int pen;     // -1: the program's pen, else a stock pen
        bool hollow;  // the null brush
        std::string expected;
    };
    // Corners 1,1 and 5,4 cover columns 1 to 4 and rows 1 to 3; the outline takes the border
    // pixels, which leaves (2,2) and (3,2) for the brush.
    const std::string outlined = Rows({"......", ".####.", ".#oo#.", ".####.", "......"});
    // Without an outline the filled area also loses its last column and row, so just columns 1 to
    // 3 of rows 1 and 2 are painted. A one-pixel rectangle is all outline and shows no fill.
    const Case cases[] = {
        {"right and bottom lie outside", {1, 1, 5, 4}, -1, false, outlined},
        {"corners given the other way round", {5, 4, 1, 1}, -1, false, outlined},
        {"the null brush leaves the inside", {1, 1, 5, 4}, -1, true,
         Rows({"......", ".####.", ".#..#.", ".####.", "......"})},
        {"the null pen: one pixel less each way", {1, 1, 5, 4}, NULL_PEN, false,
         Rows({"......", ".ooo..", ".ooo..", "......", "......"})},
        {"one pixel", {2, 2, 3, 3}, -1, false, Rows({"......", "......", "..#...", "......", "......"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP b = Paint(6, 5, [&](HDC dc) {
            if (c.pen >= 0) SelectObject(dc, GetStockObject(c.pen));
            if (c.hollow) SelectObject(dc, GetStockObject(NULL_BRUSH));
            EXPECT_TRUE(Rectangle(dc, c.r.left, c.r.top, c.r.right, c.r.bottom));
        });
        EXPECT_EQ(Picture(b), c.expected);
    }
}

TEST_F(DrawingTest, AnEllipseTouchesTheMiddleOfEachSideOfItsRectangle) {
    // The rectangle covers columns 1 to 9 and rows 1 to 7, so its middle is column 5 and row 4,
    // about which the picture is symmetric both ways.
    HBITMAP b = Paint(11, 9, [](HDC dc) { EXPECT_TRUE(Ellipse(dc, 1, 1, 10, 8)); });
    EXPECT_EQ(Picture(b), Rows({
                              "...........",
                              "...#####...",
                              "..#ooooo#..",
                              ".#ooooooo#.",
                              ".#ooooooo#.",
                              ".#ooooooo#.",
                              "..#ooooo#..",
                              "...#####...",
                              "...........",
                          }));
    // Opposite corners given in reverse must describe the same ellipse.
    HBITMAP swapped = Paint(11, 9, [](HDC dc) { EXPECT_TRUE(Ellipse(dc, 10, 8, 1, 1)); });
    EXPECT_EQ(Picture(swapped), Picture(b));
}

// --- filling -----------------------------------------------------------------------------------

TEST_F(DrawingTest, FillRectPutsTheCornersOfAnInvertedRectangleInOrder) {
    struct Case {
        const char* name;
        RECT r;
        std::string expected;
    };
    const std::string filled = Rows({"......", ".ooo..", ".ooo..", "......"});
    // The inverted rectangles all come down to columns 1 to 3 of rows 1 and 2. The empty one has
    // equal left and right, so it paints nothing, yet FillRect still answers TRUE.
    const Case cases[] = {
        {"in order", {1, 1, 4, 3}, filled},
        {"right to left", {4, 1, 1, 3}, filled},
        {"bottom to top", {1, 3, 4, 1}, filled},
        {"both", {4, 3, 1, 1}, filled},
        {"empty", {2, 1, 2, 3}, Rows({"......", "......", "......", "......"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP b = Paint(6, 4, [&](HDC dc) {
            HBRUSH brush = CreateSolidBrush(Ref(kFill));
            EXPECT_TRUE(FillRect(dc, &c.r, brush));
            DeleteObject(brush);
        });
        EXPECT_EQ(Picture(b), c.expected);
    }
}

// --- object records ------------------------------------------------------------------------------

TEST_F(DrawingTest, GetObjectWithoutABufferGivesTheSizeOfTheObjectsRecord) {
    struct Case {
        const char* name;
        // Called inside the program, so that the object is created where it is then queried and
        // deleted.
        std::function<HGDIOBJ()> make;
        int size;
    };
    const Case cases[] = {
        {"bitmap", [] { return ScreenBitmap(2, 2); }, int(sizeof(BITMAP))},
        {"DIB section", [] { return Dib24(2, 2); }, int(sizeof(DIBSECTION))},
        {"pen", [] { return CreatePen(PS_SOLID, 2, RGB(1, 2, 3)); }, int(sizeof(LOGPEN))},
        {"stock pen", [] { return GetStockObject(NULL_PEN); }, int(sizeof(LOGPEN))},
        {"brush", [] { return CreateSolidBrush(RGB(1, 2, 3)); }, int(sizeof(LOGBRUSH))},
        {"stock brush", [] { return GetStockObject(NULL_BRUSH); }, int(sizeof(LOGBRUSH))},
        {"font", [] { return GetStockObject(SYSTEM_FONT); }, int(sizeof(LOGFONTW))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device().Call([&] {
            HGDIOBJ o = c.make();
            EXPECT_EQ(GetObjectW(o, 0, nullptr), c.size);
            // One byte short of the full record: for most objects that yields nothing, but for a
            // DIB section it is still ample room for the leading BITMAP.
            std::vector<uint8_t> small(size_t(c.size) - 1);
            // The name is wrapped in a std::string because comparing two char pointers would
            // compare addresses and not the text.
            EXPECT_EQ(GetObjectW(o, c.size - 1, small.data()), c.name == std::string("DIB section") ? int(sizeof(BITMAP)) : 0)
                << "a DIB section gives its BITMAP where a DIBSECTION does not fit";
            DeleteObject(o);
        });
    }
}

TEST_F(DrawingTest, PensAndBrushesDescribeThemselves) {
    device().Call([] {
        HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
        LOGPEN lp{};
        ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), int(sizeof lp));
        EXPECT_EQ(lp.lopnStyle, UINT(PS_SOLID));
        // The width sits in the x of a POINT, so x is the field to check.
        EXPECT_EQ(lp.lopnWidth.x, 2);
        EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
        EXPECT_EQ(CreatePen(7, 1, 0), nullptr) << "no such style";
        DeleteObject(pen);

        struct Case {
            HGDIOBJ brush;
            UINT style;
            COLORREF colour;
        };
        HBRUSH solid = CreateSolidBrush(RGB(4, 5, 6));
        // A null brush reports colour 0, and a system colour brush describes itself as a plain
        // solid brush of the current system colour.
        for (Case c : {Case{solid, BS_SOLID, RGB(4, 5, 6)}, Case{GetStockObject(NULL_BRUSH), BS_NULL, 0},
                       Case{GetSysColorBrush(COLOR_HIGHLIGHT), BS_SOLID, GetSysColor(COLOR_HIGHLIGHT)}}) {
            LOGBRUSH lb{};
            ASSERT_EQ(GetObjectW(c.brush, sizeof lb, &lb), int(sizeof lb));
            EXPECT_EQ(lb.lbStyle, c.style);
            EXPECT_EQ(lb.lbColor, c.colour);
        }
        // Just the brush created here is deleted; the stock brush and the system colour brush are
        // not the test's own.
        DeleteObject(solid);
    });
}

}  // namespace
}  // namespace sim::testing

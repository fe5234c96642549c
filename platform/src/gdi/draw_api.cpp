// Bitmaps made by programs, copying between device contexts, filling and
// three-dimensional edges.
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "gdi/bitmaps.h"
#include "gdi/image_decode.h"
#include "kernel/device_state.h"
#include "kernel/faults.h"
#include "ppc/kernel.h"

using namespace sim;
using namespace sim::gdi;

namespace sim::gdi {

bool SizeAllowed(int width, int height) {
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<int64_t>(width) * height > kMaxImagePixels) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

Bitmap* NewBitmap(int width, int height, bool mono) {
    if (!SizeAllowed(width, height)) return nullptr;
    return NewBitmap(width, height, PixelsOf(static_cast<size_t>(width) * static_cast<size_t>(height), kWhite), mono);
}

Bitmap* NewBitmap(int width, int height, std::vector<uint32_t> pixels, bool mono) {
    if (!SizeAllowed(width, height)) return nullptr;
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        Unsupported("a bitmap's pixels of another size than the bitmap");
    auto b = std::make_unique<Bitmap>();
    b->width = width;
    b->height = height;
    b->bitsPerPixel = mono ? 1 : 32;
    b->xrgb = std::move(pixels);
    return G().Add(std::move(b));
}

Bitmap* NewDibSection(int width, int height, bool topDown) {
    if (!SizeAllowed(width, height)) return nullptr;
    auto b = std::make_unique<Bitmap>();
    b->width = width;
    b->height = height;
    b->bitsPerPixel = 24;
    b->topDown = topDown;
    b->stride = (width * 3 + 3) & ~3;
    b->dib.assign(static_cast<size_t>(b->stride) * static_cast<size_t>(height), 0);
    BITMAPINFOHEADER& h = b->header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(b->dib.size());
    return G().Add(std::move(b));
}

}  // namespace sim::gdi

namespace {
// Fills the part of `r` inside the clip.
void Fill(DrawTarget& t, RECT r, uint32_t rgb) {
    int left = std::max<LONG>(r.left, t.clip.left), right = std::min<LONG>(r.right, t.clip.right);
    int top = std::max<LONG>(r.top, t.clip.top), bottom = std::min<LONG>(r.bottom, t.clip.bottom);
    if (left >= right) return;
    PixelTarget& p = t.pixels;
    if (p.xrgb) {
        // The value Set would store, once for the whole rectangle.
        uint32_t value = p.mono ? NearestMono(rgb) : rgb & 0xFFFFFF;
        for (int y = top; y < bottom; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(p.Row(y));
            FillPixels(row + left, static_cast<size_t>(right - left), value);
        }
        return;
    }
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) p.Set(x, y, rgb);
}

uint32_t Sys(int index) { return FromColorRef(G().SysColor(index & ~SYS_COLOR_INDEX_FLAG)); }
}  // namespace

// --- bitmaps ------------------------------------------------------------------------

// The format follows the DC ("CreateCompatibleBitmap (Windows CE 5.0)"):
// a window's or the screen's DC gives the screen's format; a memory DC
// gives the format of the bitmap it holds, so a fresh one (holding its 1x1
// monochrome bitmap) gives a monochrome bitmap, and one holding a DIB
// section gives a DIB section. A width or height of 0 gives a 1x1
// monochrome bitmap.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    DC* dc = NeedDC(hdc);
    if (!dc) return nullptr;
    if (cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Bitmap* held = dc->type == DC::Type::Memory ? G().Find<Bitmap>(dc->bitmap) : nullptr;
    Bitmap* b = nullptr;
    if (cx == 0 || cy == 0)
        b = NewBitmap(1, 1, true);
    else if (held && held->IsMono())
        b = NewBitmap(cx, cy, true);
    else if (held && held->IsDibSection())
        b = NewDibSection(cx, cy, held->topDown);
    else
        b = NewBitmap(cx, cy);
    return b ? reinterpret_cast<HBITMAP>(b->handle) : nullptr;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset) {
    if (ppvBits) *ppvBits = nullptr;
    if (TakeFault(Fault::CreateDIBSection)) return nullptr;
    if (!pbmi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (hSection || offset) Unsupported("CreateDIBSection over a file mapping");
    if (usage != DIB_RGB_COLORS) Unsupported("CreateDIBSection with palette indexes");
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 24 || h.biCompression != BI_RGB)
        Unsupported("CreateDIBSection other than 24-bit BI_RGB with a BITMAPINFOHEADER");
    // A negative height asks for rows from the top (BITMAPINFOHEADER).
    // The most negative height has no positive twin: it is too tall anyway.
    bool topDown = h.biHeight < 0;
    int height = !topDown ? h.biHeight : h.biHeight == INT32_MIN ? INT32_MAX : -h.biHeight;
    Bitmap* b = NewDibSection(h.biWidth, height, topDown);
    if (!b) return nullptr;
    // The program's own header is reported back, with the true image size.
    b->header.biXPelsPerMeter = h.biXPelsPerMeter;
    b->header.biYPelsPerMeter = h.biYPelsPerMeter;
    b->header.biClrUsed = h.biClrUsed;
    b->header.biClrImportant = h.biClrImportant;
    if (ppvBits) *ppvBits = b->dib.data();
    return reinterpret_cast<HBITMAP>(b->handle);
}

namespace {
// A raster operation's code (bits 16-23 of the ROP) says, for each of the
// eight combinations of a pattern bit P, a source bit S and a destination
// bit D, the bit that results: bit number P*4 + S*2 + D. The operation
// works on every bit of the pixel values alike, in the destination's
// pixel space ("What do bitwise operations mean for colors?", The Old
// New Thing, 2006-11-13).
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (code & (1u << i)) out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return out & 0xFFFFFF;
}
bool UsesSource(uint8_t code) { return (((code >> 2) ^ code) & 0x33) != 0; }
bool UsesPattern(uint8_t code) { return (((code >> 4) ^ code) & 0x0F) != 0; }

// Between a monochrome and a colour surface, the colours of the DCs decide
// (CDC::BitBlt's remarks, Visual C++ 6.0 reference; Windows CE's
// SetTextColor: "the text color is also used when converting bitmaps from
// color to monochrome and vice versa"): into colour, a 0 bit takes the
// destination DC's text colour and a 1 bit its background colour; into
// monochrome, a pixel of the source DC's background colour becomes 1 and
// every other pixel 0.
struct SourceConversion {
    enum { None, MonoToColour, ColourToMono } kind = None;
    uint32_t zero = 0, one = 0;  // MonoToColour
    uint32_t background = 0;     // ColourToMono

    uint32_t operator()(uint32_t s) const {
        switch (kind) {
            case MonoToColour:
                return s ? one : zero;
            case ColourToMono:
                return s == background ? kWhite : kBlack;
            case None:
                break;
        }
        return s;
    }
};

// Copies rows of one format as bytes. Source and destination may be the
// same pixels: rows go in the order that reads each before it is written.
void CopyRows(const PixelTarget& from, PixelTarget& to, int64_t x, int64_t y, int64_t x1, int64_t y1, int64_t i0,
              int64_t i1, int64_t j0, int64_t j1) {
    size_t bpp = static_cast<size_t>(to.BytesPerPixel());
    size_t bytes = static_cast<size_t>(i1 - i0) * bpp;
    auto copy = [&](int64_t j) {
        const uint8_t* s = from.Row(static_cast<int>(y1 + j)) + static_cast<size_t>(x1 + i0) * bpp;
        uint8_t* d = to.Row(static_cast<int>(y + j)) + static_cast<size_t>(x + i0) * bpp;
        std::memmove(d, s, bytes);
    };
    if (y > y1)
        for (int64_t j = j1 - 1; j >= j0; --j) copy(j);
    else
        for (int64_t j = j0; j < j1; ++j) copy(j);
}

// Copies rows between the 24-bit rows of a DIB section and the 32-bit colour
// surfaces, converting each row in one pass. Surfaces of two formats never
// share pixels. False for any other pair of formats.
//
// A 24-bit pixel in memory is blue, green, red: read as a little-endian
// 32-bit word and masked, it is the 0x00RRGGBB of the 32-bit surfaces, and
// such a word stored lays the pixel down with one byte of the next one, which
// the next store puts right. The last pixel of a row, whose neighbour may lie
// past the pixel memory, goes byte by byte.
bool ConvertRows(const PixelTarget& from, PixelTarget& to, int64_t x, int64_t y, int64_t x1, int64_t y1, int64_t i0,
                 int64_t i1, int64_t j0, int64_t j1) {
    constexpr bool kWordsAsPixels = std::endian::native == std::endian::little;
    const size_t n = static_cast<size_t>(i1 - i0);
    if (from.bgr && to.xrgb && !to.mono) {
        for (int64_t j = j0; j < j1; ++j) {
            const uint8_t* s = from.Row(static_cast<int>(y1 + j)) + static_cast<size_t>(x1 + i0) * 3;
            uint32_t* d = reinterpret_cast<uint32_t*>(to.Row(static_cast<int>(y + j))) + (x + i0);
            size_t i = 0;
            if (kWordsAsPixels)
                for (; i + 1 < n; ++i) {
                    uint32_t word;
                    std::memcpy(&word, s + 3 * i, 4);
                    d[i] = word & 0xFFFFFF;
                }
            for (; i < n; ++i) {
                const uint8_t* p = s + 3 * i;
                d[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
            }
        }
        return true;
    }
    if (from.xrgb && !from.mono && to.bgr) {
        for (int64_t j = j0; j < j1; ++j) {
            const uint32_t* s = reinterpret_cast<const uint32_t*>(from.Row(static_cast<int>(y1 + j))) + (x1 + i0);
            uint8_t* d = to.Row(static_cast<int>(y + j)) + static_cast<size_t>(x + i0) * 3;
            size_t i = 0;
            if (kWordsAsPixels)
                for (; i + 1 < n; ++i) std::memcpy(d + 3 * i, &s[i], 4);
            for (; i < n; ++i) {
                uint8_t* p = d + 3 * i;
                p[0] = static_cast<uint8_t>(s[i]);
                p[1] = static_cast<uint8_t>(s[i] >> 8);
                p[2] = static_cast<uint8_t>(s[i] >> 16);
            }
        }
        return true;
    }
    return false;
}
}  // namespace

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    const uint8_t code = static_cast<uint8_t>(rop >> 16);
    const bool usesSource = UsesSource(code);
    DC* dst = NeedDC(hdc);
    if (!dst) return FALSE;
    DC* src = usesSource ? NeedDC(hdcSrc) : nullptr;
    if (usesSource && !src) return FALSE;
    // Each side touches only the rows of its own rectangle.
    const int64_t rowsOf = cy > 0 ? cy : 0;
    auto to = G().DrawTarget(dst, "BitBlt", Rows{y, int64_t{y} + rowsOf});
    if (!to) return FALSE;
    std::optional<DrawTarget> from;
    if (usesSource) {
        from = G().DrawTarget(src, "BitBlt", Rows{y1, int64_t{y1} + rowsOf});
        if (!from) return FALSE;
    }
    if (cx <= 0 || cy <= 0) return TRUE;
    PixelTarget& d = to->pixels;

    // The pattern is the destination DC's brush; a hollow one paints nothing.
    uint32_t pattern = 0;
    if (UsesPattern(code)) {
        COLORREF brush = 0;
        if (!G().BrushColor(dst->brush, &brush)) return TRUE;
        pattern = d.mono ? NearestMono(FromColorRef(brush)) : FromColorRef(brush);
    }

    // Only pixels whose destination lies inside the destination's clip, and
    // whose source (if any) inside the source, are touched (64-bit
    // arithmetic: the coordinates are the program's).
    const Clip& c = to->clip;
    int64_t i0 = std::max<int64_t>(0, int64_t{c.left} - x);
    int64_t i1 = std::min<int64_t>(cx, int64_t{c.right} - x);
    int64_t j0 = std::max<int64_t>(0, int64_t{c.top} - y);
    int64_t j1 = std::min<int64_t>(cy, int64_t{c.bottom} - y);
    if (usesSource) {
        i0 = std::max<int64_t>(i0, -int64_t{x1});
        i1 = std::min<int64_t>(i1, int64_t{from->pixels.width} - x1);
        j0 = std::max<int64_t>(j0, -int64_t{y1});
        j1 = std::min<int64_t>(j1, int64_t{from->pixels.height} - y1);
    }
    if (i0 >= i1 || j0 >= j1) return TRUE;
    const int64_t w = i1 - i0;

    SourceConversion convert;
    if (usesSource) {
        const PixelTarget& s = from->pixels;
        if (s.mono && !d.mono) {
            convert.kind = SourceConversion::MonoToColour;
            convert.zero = FromColorRef(dst->textColor);
            convert.one = FromColorRef(dst->bkColor);
        } else if (!s.mono && d.mono) {
            convert.kind = SourceConversion::ColourToMono;
            convert.background = FromColorRef(src->bkColor);
        }
        // A plain copy between surfaces of one format moves whole rows.
        if (rop == SRCCOPY && s.SameFormat(d)) {
            CopyRows(s, d, x, y, x1, y1, i0, i1, j0, j1);
            return TRUE;
        }
        // and between a DIB section and a colour surface converts whole rows.
        if (rop == SRCCOPY && ConvertRows(s, d, x, y, x1, y1, i0, i1, j0, j1)) return TRUE;
    }

    // Source and destination may be the same pixels: read the source first.
    std::vector<uint32_t> source;
    if (usesSource) {
        source.reserve(static_cast<size_t>(w * (j1 - j0)));
        for (int64_t j = j0; j < j1; ++j)
            for (int64_t i = i0; i < i1; ++i)
                source.push_back(convert(from->pixels.Get(static_cast<int>(x1 + i), static_cast<int>(y1 + j))));
    }
    size_t k = 0;
    for (int64_t j = j0; j < j1; ++j) {
        for (int64_t i = i0; i < i1; ++i) {
            int px = static_cast<int>(x + i), py = static_cast<int>(y + j);
            uint32_t s = usesSource ? source[k++] : 0;
            d.Set(px, py, Rop3(code, pattern, s, d.Get(px, py)));
        }
    }
    return TRUE;
}

// --- filling and edges ------------------------------------------------------------------

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    DC* dc = NeedDC(hDC);
    if (!dc || !lprc) return 0;
    COLORREF color = 0;
    if (!G().BrushColor(hbr, &color)) {
        if (G().Find<Brush>(hbr)) return 1;  // the hollow brush paints nothing
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A rectangle given right to left or bottom to top is filled as if its
    // corners were put in order, as PatBlt fills negative sizes: "In Windows
    // NT, FillRect accepts invalid rectangle values and does not fail"
    // (IBM's Open32 porting notes on FillRect); ReactOS mended its PatBlt
    // with negative sizes to draw as Windows Server 2003 does
    // (reactos/reactos pull request 6038).
    RECT r{std::min(lprc->left, lprc->right), std::min(lprc->top, lprc->bottom), std::max(lprc->left, lprc->right),
           std::max(lprc->top, lprc->bottom)};
    if (G().FillWholeSurface(dc, r, FromColorRef(color))) return 1;
    auto t = G().DrawTarget(dc, "FillRect", Rows{r.top, r.bottom, r.left, r.right});
    if (!t) return 0;
    Fill(*t, r, FromColorRef(color));
    return 1;
}

// The focus rectangle: a dotted frame one pixel wide, every other pixel
// inverted, so that a second call with the same rectangle takes it away
// ("DrawFocusRect is an XOR function", DrawFocusRect in the Windows CE
// reference). The dots sit on the pixels whose x + y is even, so the
// pattern runs on unbroken round the corners.
BOOL DrawFocusRect(HDC hDC, const RECT* lprc) {
    DC* dc = NeedDC(hDC);
    if (!dc || !lprc) return FALSE;
    RECT r{std::min(lprc->left, lprc->right), std::min(lprc->top, lprc->bottom), std::max(lprc->left, lprc->right),
           std::max(lprc->top, lprc->bottom)};
    auto t = G().DrawTarget(dc, "DrawFocusRect", Rows{r.top, r.bottom});
    if (!t) return FALSE;
    if (r.left >= r.right || r.top >= r.bottom) return TRUE;
    auto dot = [&](LONG x, LONG y) {
        if (((x + y) & 1) || !t->clip.Contains(static_cast<int>(x), static_cast<int>(y))) return;
        t->pixels.Set(static_cast<int>(x), static_cast<int>(y), ~t->pixels.Get(static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF);
    };
    for (LONG x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
    return TRUE;
}

namespace {
// One ring of an edge, one pixel wide, on the sides in `sides`. The
// bottom and right lines run the full length; the top and left ones stop
// short of them, so the far corners take the bottom-right colour.
void Ring(DrawTarget& t, const RECT& r, UINT sides, uint32_t topLeft, uint32_t bottomRight) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    LONG rightEnd = (sides & BF_RIGHT) ? r.right - 1 : r.right;
    LONG bottomEnd = (sides & BF_BOTTOM) ? r.bottom - 1 : r.bottom;
    if (sides & BF_TOP) Fill(t, {r.left, r.top, rightEnd, r.top + 1}, topLeft);
    if (sides & BF_LEFT) Fill(t, {r.left, r.top, r.left + 1, bottomEnd}, topLeft);
    if (sides & BF_BOTTOM) Fill(t, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    if (sides & BF_RIGHT) Fill(t, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void Inset(RECT& r, UINT sides) {
    if (sides & BF_LEFT) ++r.left;
    if (sides & BF_TOP) ++r.top;
    if (sides & BF_RIGHT) --r.right;
    if (sides & BF_BOTTOM) --r.bottom;
}
}  // namespace

namespace {
// The colours of one ring of an edge: top and left, bottom and right
// (system colour indexes).
struct RingColours {
    int topLeft, bottomRight;
};

// The classic light from the top left: a raised outer ring is light then
// dark shadow, a raised inner one highlight then shadow; sunken rings swap
// their colours (outer: shadow / highlight, inner: dark shadow / light).
// The reference ("DrawEdge (Windows CE 5.0)") names the other looks only:
// BF_SOFT "soft buttons instead of tiles" lights the top and left one step
// more (outer: highlight or dark shadow, inner: light or shadow); BF_FLAT a
// flat border, in the shadow colour outside and the face colour inside;
// BF_MONO a one-dimensional border, in the window frame's colour outside
// and the window's inside. BF_MONO outranks BF_FLAT, which outranks BF_SOFT.
RingColours EdgeRing(bool outer, bool raised, UINT flags) {
    if (flags & BF_MONO) return outer ? RingColours{COLOR_WINDOWFRAME, COLOR_WINDOWFRAME} : RingColours{COLOR_WINDOW, COLOR_WINDOW};
    if (flags & BF_FLAT) return outer ? RingColours{COLOR_BTNSHADOW, COLOR_BTNSHADOW} : RingColours{COLOR_BTNFACE, COLOR_BTNFACE};
    bool soft = (flags & BF_SOFT) != 0;
    if (outer && raised) return {soft ? COLOR_3DHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW};
    if (outer) return {soft ? COLOR_3DDKSHADOW : COLOR_3DSHADOW, COLOR_3DHIGHLIGHT};
    if (raised) return {soft ? COLOR_3DLIGHT : COLOR_3DHIGHLIGHT, COLOR_3DSHADOW};
    return {soft ? COLOR_3DSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT};
}
}  // namespace

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) {
    if (grfFlags & BF_DIAGONAL) Unsupported("DrawEdge with diagonal borders");
    if ((edge & ~static_cast<UINT>(BDR_OUTER | BDR_INNER)) || (edge & BDR_OUTER) == BDR_OUTER ||
        (edge & BDR_INNER) == BDR_INNER)
        Unsupported("DrawEdge with an edge both raised and sunken");
    DC* dc = NeedDC(hdc);
    if (!dc || !qrc) return FALSE;
    // Every ring and the middle lie inside the rectangle.
    auto t = G().DrawTarget(dc, "DrawEdge", Rows{qrc->top, qrc->bottom});
    if (!t) return FALSE;

    // Each ring is one pixel inside the one before; an inner edge alone
    // takes the outermost ring.
    UINT sides = grfFlags & BF_RECT;
    RECT r = *qrc;
    auto ring = [&](bool outer, bool raised) {
        RingColours colours = EdgeRing(outer, raised, grfFlags);
        Ring(*t, r, sides, Sys(colours.topLeft), Sys(colours.bottomRight));
        Inset(r, sides);
    };
    if (edge & BDR_OUTER) ring(true, (edge & BDR_RAISEDOUTER) != 0);
    if (edge & BDR_INNER) ring(false, (edge & BDR_RAISEDINNER) != 0);
    if (grfFlags & BF_MIDDLE) Fill(*t, r, Sys((grfFlags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
    if (grfFlags & BF_ADJUST) *qrc = r;
    return TRUE;
}

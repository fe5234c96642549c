// Pens, single pixels, lines, rectangles and ellipses, as programs call them.
#include <algorithm>
#include <cmath>
#include <optional>

#include "gdi/gdi.h"
#include "kernel/device_state.h"
#include "ppc/kernel.h"

using namespace sim;
using namespace sim::gdi;

namespace {
// Pens wider than this are not drawn: nothing on a handheld's screen needs one.
constexpr int kMaxPenWidth = 64;

// What a pen draws with: its colour and width, or nothing (PS_NULL).
struct Stroke {
    uint32_t rgb = 0;
    int width = 1;
};

std::optional<Stroke> PenStroke(const DC& dc) {
    Pen* pen = G().Find<Pen>(dc.pen);
    if (!pen || pen->style == PS_NULL) return std::nullopt;
    return Stroke{FromColorRef(pen->color), std::max(pen->width, 1)};
}

// Draws a point of a stroke: a square of the pen's width around it.
void Plot(DrawTarget& t, int64_t x, int64_t y, const Stroke& s) {
    int64_t x0 = x - (s.width - 1) / 2, y0 = y - (s.width - 1) / 2;
    int64_t left = std::max<int64_t>(x0, t.clip.left), right = std::min<int64_t>(x0 + s.width, t.clip.right);
    int64_t top = std::max<int64_t>(y0, t.clip.top), bottom = std::min<int64_t>(y0 + s.width, t.clip.bottom);
    for (int64_t py = top; py < bottom; ++py)
        for (int64_t px = left; px < right; ++px) t.pixels.Set(static_cast<int>(px), static_cast<int>(py), s.rgb);
}

// a / b rounded to the nearest integer, halves upwards (b > 0).
int64_t RoundDiv(__int128 a, __int128 b) {
    __int128 n = 2 * a + b, d = 2 * b;
    __int128 q = n / d;
    if (n % d != 0 && n < 0) --q;
    return static_cast<int64_t>(q);
}

// A line from (x0, y0) towards (x1, y1), its last point left out as
// LineTo leaves it ("LineTo (Windows CE 5.0)": the line is drawn up to,
// but not including, the end point). One point per step along the longer
// axis; only the steps that can reach the clip are walked.
void Line(DrawTarget& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Stroke& s, bool withEnd = false) {
    int64_t dx = x1 - x0, dy = y1 - y0;
    bool alongX = std::llabs(dx) >= std::llabs(dy);
    int64_t steps = alongX ? std::llabs(dx) : std::llabs(dy);
    if (withEnd) ++steps;
    if (steps == 0) return;
    int64_t major0 = alongX ? x0 : y0;
    int64_t dir = (alongX ? dx : dy) < 0 ? -1 : 1;
    int64_t lo = (alongX ? t.clip.left : t.clip.top) - s.width, hi = (alongX ? t.clip.right : t.clip.bottom) + s.width;
    // Steps k with lo <= major0 + dir * k < hi.
    int64_t first = dir > 0 ? lo - major0 : major0 - hi + 1;
    int64_t last = dir > 0 ? hi - major0 : major0 - lo + 1;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, steps);
    int64_t span = std::max<int64_t>(std::llabs(alongX ? dx : dy), 1);
    for (int64_t k = first; k < last; ++k) {
        int64_t major = major0 + dir * k;
        int64_t minor = (alongX ? y0 : x0) + RoundDiv(static_cast<__int128>(k) * (alongX ? dy : dx), span);
        if (alongX)
            Plot(t, major, minor, s);
        else
            Plot(t, minor, major, s);
    }
}

void FillArea(DrawTarget& t, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t rgb) {
    left = std::max<int64_t>(left, t.clip.left);
    right = std::min<int64_t>(right, t.clip.right);
    top = std::max<int64_t>(top, t.clip.top);
    bottom = std::min<int64_t>(bottom, t.clip.bottom);
    for (int64_t y = top; y < bottom; ++y)
        for (int64_t x = left; x < right; ++x) t.pixels.Set(static_cast<int>(x), static_cast<int>(y), rgb);
}

// A shape's corners in order: the platform draws a rectangle or an
// ellipse given right to left or bottom to top as if they were swapped.
struct Box {
    int64_t left, top, right, bottom;
};

// Where a shape is drawn and with what: its target, its corners, the DC's
// pen (none for the null pen) and brush (none when hollow).
struct Shape {
    DrawTarget target;
    Box box;
    std::optional<Stroke> stroke;
    std::optional<uint32_t> fill;
};

// Nothing when the DC is not one or its window is gone. With the null pen
// a shape is a pixel narrower and shorter, having no outline to share
// (the desktop Rectangle reference's remark).
std::optional<Shape> StartShape(HDC hdc, int left, int top, int right, int bottom, const char* what) {
    DC* dc = NeedDC(hdc);
    if (!dc) return std::nullopt;
    auto t = G().DrawTarget(dc, what);
    if (!t) return std::nullopt;
    Shape s{*t, {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)},
            PenStroke(*dc), std::nullopt};
    COLORREF color = 0;
    if (G().BrushColor(dc->brush, &color)) s.fill = FromColorRef(color);
    if (!s.stroke) {
        s.box.right -= 1;
        s.box.bottom -= 1;
    }
    return s;
}
}  // namespace

// --- pens ---------------------------------------------------------------------------

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (iStyle == PS_DASH) Unsupported("CreatePen with PS_DASH");
    if (iStyle != PS_SOLID && iStyle != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (cWidth > kMaxPenWidth) Unsupported("CreatePen wider than 64 pixels");
    auto pen = std::make_unique<Pen>();
    pen->style = iStyle;
    pen->width = std::max(cWidth, 0);
    pen->color = color & 0xFFFFFF;
    return reinterpret_cast<HPEN>(G().Add(std::move(pen))->handle);
}

// --- pixels -------------------------------------------------------------------------

// Both answer -1 (CLR_INVALID) for a pixel outside what the DC may touch.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DC* dc = NeedDC(hdc);
    if (!dc) return CLR_INVALID;
    auto t = G().DrawTarget(dc, "SetPixel", Rows{y, int64_t{y} + 1});
    if (!t || !t->clip.Contains(x, y)) return CLR_INVALID;
    t->pixels.Set(x, y, FromColorRef(color));
    // The colour the pixel took: a monochrome bitmap's is black or white.
    return ToColorRef(t->pixels.Get(x, y));
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    DC* dc = NeedDC(hdc);
    if (!dc) return CLR_INVALID;
    auto t = G().DrawTarget(dc, "GetPixel", Rows{y, int64_t{y} + 1});
    if (!t || !t->clip.Contains(x, y)) return CLR_INVALID;
    return ToColorRef(t->pixels.Get(x, y));
}

// --- lines --------------------------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    DC* dc = NeedDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DC* dc = NeedDC(hdc);
    if (!dc) return FALSE;
    auto t = G().DrawTarget(dc, "LineTo");
    if (!t) return FALSE;
    if (auto stroke = PenStroke(*dc)) Line(*t, dc->position.x, dc->position.y, x, y, *stroke);
    dc->position = POINT{x, y};
    return TRUE;
}

// Neither uses nor moves the current position ("Polyline (Windows CE 5.0)").
BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
    DC* dc = NeedDC(hdc);
    if (!dc) return FALSE;
    if (!apt || cpt < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto t = G().DrawTarget(dc, "Polyline");
    if (!t) return FALSE;
    if (auto stroke = PenStroke(*dc))
        for (int i = 1; i < cpt; ++i) Line(*t, apt[i - 1].x, apt[i - 1].y, apt[i].x, apt[i].y, *stroke);
    return TRUE;
}

// --- shapes -------------------------------------------------------------------------

// The pen outlines the rectangle and the brush fills it; the right and
// bottom coordinates lie just outside ("Rectangle (Windows CE 5.0)").
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    auto shape = StartShape(hdc, left, top, right, bottom, "Rectangle");
    if (!shape) return FALSE;
    DrawTarget& t = shape->target;
    const Box& b = shape->box;
    if (b.right - b.left < 1 || b.bottom - b.top < 1) return TRUE;
    if (!shape->stroke) {
        if (shape->fill) FillArea(t, b.left, b.top, b.right, b.bottom, *shape->fill);
        return TRUE;
    }
    if (shape->fill) FillArea(t, b.left + 1, b.top + 1, b.right - 1, b.bottom - 1, *shape->fill);
    const Stroke& pen = *shape->stroke;
    int64_t r = b.right - 1, d = b.bottom - 1;
    Line(t, b.left, b.top, r, b.top, pen, true);
    Line(t, r, b.top, r, d, pen, true);
    Line(t, r, d, b.left, d, pen, true);
    Line(t, b.left, d, b.left, b.top, pen, true);
    return TRUE;
}

// The ellipse is the one inscribed in the rectangle's pixels (the right
// and bottom coordinates outside, as for Rectangle): a pixel belongs to it
// when its centre lies inside. Each row covers at least its middle pixel,
// so the ellipse touches the middle of every side.
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    auto shape = StartShape(hdc, left, top, right, bottom, "Ellipse");
    if (!shape) return FALSE;
    DrawTarget* t = &shape->target;
    const Box& b = shape->box;
    const auto& stroke = shape->stroke;
    const auto& fill = shape->fill;
    int64_t w = b.right - b.left, h = b.bottom - b.top;
    if (w < 1 || h < 1 || (!stroke && !fill)) return TRUE;

    const double ra = static_cast<double>(w) / 2, rb = static_cast<double>(h) / 2;
    const double cx = static_cast<double>(b.left) + ra, cy = static_cast<double>(b.top) + rb;
    auto span = [&](int64_t y, int64_t* from, int64_t* to) {
        if (y < b.top || y >= b.bottom) return false;
        double v = (static_cast<double>(y) + 0.5 - cy) / rb;
        double half = ra * std::sqrt(std::max(0.0, 1 - v * v));
        *from = static_cast<int64_t>(std::ceil(cx - half - 0.5));
        *to = static_cast<int64_t>(std::floor(cx + half - 0.5));
        if (*from > *to) {
            *from = static_cast<int64_t>(std::floor(cx - 0.5));
            *to = static_cast<int64_t>(std::ceil(cx - 0.5));
        }
        return true;
    };

    int reach = stroke ? stroke->width : 0;
    int64_t y0 = std::max<int64_t>(b.top, t->clip.top - reach), y1 = std::min<int64_t>(b.bottom, t->clip.bottom + reach);
    // The inside first, then the outline: the pixels of a row that the rows
    // above and below do not cover on both sides, and the row's ends.
    for (int pass = 0; pass < 2; ++pass) {
        for (int64_t y = y0; y < y1; ++y) {
            int64_t l, r, ul = 0, ur = -1, dl = 0, dr = -1;
            if (!span(y, &l, &r)) continue;
            bool up = span(y - 1, &ul, &ur), down = span(y + 1, &dl, &dr);
            int64_t inL = up && down ? std::max({l + 1, ul, dl}) : r + 1;  // the inside of this row
            int64_t inR = up && down ? std::min({r - 1, ur, dr}) : r;
            if (!stroke) inL = l, inR = r;
            if (pass == 0) {
                if (fill && inL <= inR) FillArea(*t, inL, y, inR + 1, y + 1, *fill);
                continue;
            }
            if (!stroke) continue;
            for (int64_t x = std::max<int64_t>(l, t->clip.left - reach); x <= std::min<int64_t>(r, t->clip.right + reach); ++x)
                if (x < inL || x > inR) Plot(*t, x, y, *stroke);
        }
    }
    return TRUE;
}

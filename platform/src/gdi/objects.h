// The graphics objects of the device and the one table that holds them.
//
// Every GDI handle a program holds (device context, bitmap, brush, pen,
// font, icon) names an entry of the table `Gdi` (reach it with G()). Handles are
// never reused while the device runs, so a stale handle finds nothing.
//
// Coordinates: a device context draws in its target's own pixels. A window's
// DC draws into the window's backing surface, whose (0,0) is the client
// area's top-left corner; a memory DC draws into its selected bitmap. So DC
// coordinates are target coordinates: there is no origin to add.
//
// Writing a drawing function (the pattern every *_api.cpp follows):
//
//     gdi::DC* dc = G().FindDC(hdc);
//     if (!dc) return FALSE;                       // not a DC
//     auto target = G().DrawTarget(dc, "DrawTextW");  // fails loudly for the screen DC
//     if (!target) return FALSE;                   // its window is gone
//     gdi::Font* font = G().Find<gdi::Font>(dc->font);   // never null: a DC always has a font
//     ... draw into target->pixels, touching only target->clip ...
//
// A DrawTarget points into pixel memory that moves when a window's size
// changes or a bitmap is deleted: get it anew for each drawing call and do
// not keep it across calls that can run a window procedure.
//
// Shared with the text engine (gdi/text.h, text_api.cpp): a font object keeps
// the program's LOGFONTW; `engineFont` is a slot for whatever the engine wants
// to keep per font (released with the font). The functions that work on every
// kind of object live here, not in text_api.cpp: GetStockObject (SYSTEM_FONT
// included), GetObjectW (LOGFONTW included: a copy of Font::logFont),
// SelectObject and DeleteObject. Text functions create fonts with AddFont.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gdi/pixels.h"
#include "ppc/gdi.h"

namespace sim {

struct Window;

namespace gdi {

enum class Kind { DC, Bitmap, Brush, Pen, Font, Icon };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    uintptr_t handle = 0;
    bool stock = false;  // owned by the system: never deleted, not counted as live
    int selections = 0;  // device contexts it is selected into; DeleteObject refuses while > 0
};

// A bitmap in one of three formats:
// - the screen's (32 bits per pixel, XRGB, top-down): compatible bitmaps of
//   a window or the screen, and loaded bitmaps;
// - monochrome (1 bit per pixel): what a fresh memory DC holds, and the
//   compatible bitmaps made from it. Kept in `xrgb` as black and white
//   pixels; programs never see a monochrome bitmap's memory;
// - a 24-bit DIB section, whose rows the program reads and writes through
//   the pointer it was given, bottom-up or (negative height) top-down.
struct Bitmap : Object {
    static constexpr Kind kKind = Kind::Bitmap;
    Bitmap() : Object(kKind) {}

    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;        // 32, 1 (monochrome) or 24 (a DIB section)
    std::vector<uint32_t> xrgb;   // 32-bit and monochrome: width * height pixels, top-down
    std::vector<uint8_t> dib;     // 24-bit: height rows of `stride` bytes; never reallocated
    int stride = 0;               // bytes per DIB row, a multiple of 4
    bool topDown = false;         // a DIB section made with a negative height
    BITMAPINFOHEADER header{};    // a DIB section's header, as GetObjectW(DIBSECTION) reports it

    bool IsDibSection() const { return bitsPerPixel == 24; }
    bool IsMono() const { return bitsPerPixel == 1; }
    gdi::PixelTarget Target();
};

struct Brush : Object {
    static constexpr Kind kKind = Kind::Brush;
    Brush() : Object(kKind) {}
    COLORREF color = 0;
    int sysColor = -1;  // a system colour's brush follows that colour (index without the flag)
    bool hollow = false;  // NULL_BRUSH: paints nothing
};

struct Pen : Object {
    static constexpr Kind kKind = Kind::Pen;
    Pen() : Object(kKind) {}
    int style = PS_SOLID;  // PS_SOLID or PS_NULL
    int width = 1;         // pixels; 0 draws as 1
    COLORREF color = 0;
};

struct Font : Object {
    static constexpr Kind kKind = Kind::Font;
    Font() : Object(kKind) {}
    LOGFONTW logFont{};
    // The text engine's own data for this font, made when first needed.
    std::shared_ptr<void> engineFont;
};

struct Icon : Object {
    static constexpr Kind kKind = Kind::Icon;
    Icon() : Object(kKind) {}
    int width = 0;
    int height = 0;
    std::vector<uint32_t> color;  // top-down 0x00RRGGBB
    std::vector<uint8_t> mask;    // top-down, 1 = transparent (the AND mask), one byte a pixel
};

struct DC : Object {
    static constexpr Kind kKind = Kind::DC;
    enum class Type {
        Window,  // GetDC(hwnd) or BeginPaint: draws into the window's surface
        Screen,  // GetDC(NULL): answers questions; drawing on it is not supported
        Memory,  // CreateCompatibleDC: draws into its selected bitmap
    };
    DC() : Object(kKind) {}

    Type type = Type::Memory;
    HWND window = nullptr;  // Type::Window
    bool paint = false;     // made by BeginPaint: drawing is clipped to paintRect
    RECT paintRect{};       // client coordinates

    // Selected objects; never null (a fresh DC holds the stock ones).
    HBITMAP bitmap = nullptr;  // Type::Memory only
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    POINT position{};  // where LineTo starts (MoveToEx)

    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
};

// Where a DC's drawing goes: the pixels and the part of them it may touch
// (the target's bounds, and for BeginPaint's DC also the update rectangle).
struct DrawTarget {
    PixelTarget pixels;
    Clip clip;
};

// Rows [top, bottom) of a target (its own pixels): all a drawing call reads
// or writes, when the call knows that before it draws.
struct Rows {
    int64_t top = 0, bottom = 0;
    // Columns [left, right) of each of these rows the call writes throughout
    // before anything reads them (none unless given): those need no fill first.
    int64_t left = 0, right = 0;
};

// Pixel memory of window surfaces. Memory given back goes to a few kept
// spares that the next surfaces take: memory fresh from the system costs a
// page fault a page on its first use, and windows come and go all the time.
struct GiveBackPixels {
    size_t capacity = 0;  // pixels
    void operator()(uint32_t* pixels) const;
};
using PixelMemory = std::unique_ptr<uint32_t[], GiveBackPixels>;
// At least `count` pixels, their values left as they were (not cleared).
PixelMemory TakePixels(size_t count);
// Bytes of pixel memory kept now for the next surfaces.
size_t KeptPixelBytes();

// A window's backing surface: its client area's pixels, kept across paints.
// A pixel costs only once drawing needs it: the rows in [readyTop,
// readyBottom) hold their own pixels, every other row is `fill` throughout
// (white for a new surface, or the colour of the last fill that covered it
// all) and its memory is never touched.
struct Surface {
    int width = 0;
    int height = 0;
    uint32_t fill = kWhite;
    int readyTop = 0, readyBottom = 0;
    PixelMemory pixels;  // top-down XRGB, width * height; taken with the first ready row

    bool Ready(int y) const { return y >= readyTop && y < readyBottom; }
    // Rows [top, bottom) hold their own pixels from now on (the range grows
    // to one run of rows, its new rows taking the fill; the caller writes
    // columns [coverLeft, coverRight) of rows [top, bottom) itself, so those
    // keep what the memory held).
    void MakeReady(int64_t top, int64_t bottom, int64_t coverLeft = 0, int64_t coverRight = 0);
    // Every pixel `fill`, none held.
    void FillAll(uint32_t rgb);
    uint32_t Get(int x, int y) const {
        return Ready(y) ? pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] : fill;
    }
};

struct LiveCounts {
    size_t bitmaps = 0, dcs = 0, brushes = 0, pens = 0, fonts = 0, icons = 0;
};

}  // namespace gdi

// The table of graphics objects, the window surfaces and the system colours.
class Gdi {
public:
    explicit Gdi(int dpi = 96);  // the screen's density, for the system font
    ~Gdi();

    // Looking up objects: null when the handle names nothing or another kind.
    gdi::Object* FindAny(const void* handle) const;
    template <class T>
    T* Find(const void* handle) const {
        gdi::Object* o = FindAny(handle);
        return o && o->kind == T::kKind ? static_cast<T*>(o) : nullptr;
    }
    gdi::DC* FindDC(HDC hdc) const { return Find<gdi::DC>(hdc); }

    // Adds an object, giving it its handle.
    template <class T>
    T* Add(std::unique_ptr<T> object) {
        T* raw = object.get();
        Insert(std::move(object));
        return raw;
    }
    HFONT AddFont(const LOGFONTW& logFont);
    // Removes an object from the table (no checks: the API functions check).
    void Remove(gdi::Object* object);

    // Device contexts
    gdi::DC* NewDC(gdi::DC::Type type, HWND window);
    // Where a DC draws. Fails loudly (sim::Unsupported, naming `what`) for
    // the screen's DC; empty when the DC's window is gone. A window's
    // surface gets its pixels ready in the rows the DC may touch, or only in
    // `rows` when given: then the call must read and write no other row.
    std::optional<gdi::DrawTarget> DrawTarget(gdi::DC* dc, const char* what,
                                              std::optional<gdi::Rows> rows = std::nullopt);
    // A fill of `r` through a window's DC that covers every pixel the DC may
    // touch, and them all: the surface becomes that colour without a pixel
    // written. False (nothing done) for any other fill.
    bool FillWholeSurface(gdi::DC* dc, const RECT& r, uint32_t rgb);
    // Puts an object into a DC, keeping the selection counts; returns the previous one.
    HGDIOBJ Select(gdi::DC* dc, gdi::Object* object);
    void DeleteDC(gdi::DC* dc);

    // Stock objects
    HGDIOBJ Stock(int index) const;  // GetStockObject's objects; null for the ones not kept
    HBRUSH SysColorBrush(int index) const { return sysBrushes_[index]; }
    HBITMAP StockBitmap() const { return stockBitmap_; }
    HFONT SystemFont() const { return systemFont_; }

    // The colour a brush paints in now; false for a hollow brush or no brush.
    // Accepts a system colour index + 1 in place of a brush, as FillRect does.
    bool BrushColor(HBRUSH brush, COLORREF* color) const;

    // System colours (indexes without the flag)
    COLORREF SysColor(int index) const;
    void SetSysColor(int index, COLORREF colour);

    // Window surfaces: created white at the client size, resized keeping
    // their content when the window's size changed (what they gain is
    // white). Null for a window that is gone.
    gdi::Surface* SurfaceOf(Window* w);
    // The screen: top-level windows from the bottom of the Z-order up, each
    // followed by its children; pixels covered by no window are black.
    // Composes only the rectangle asked for (screen coordinates).
    std::vector<uint32_t> Compose(RECT area);

    gdi::LiveCounts Live() const;

    // Pixels of window surfaces repainted through BeginPaint and EndPaint
    // (each paint counts its update rectangle), by window, for cost checks.
    void CountRepaint(HWND window, const RECT& area);
    // A window given back: its count goes (handles are never used again).
    void ForgetRepaints(HWND window) { repainted_.erase(reinterpret_cast<uintptr_t>(window)); }
    uint64_t Repainted(HWND window) const;  // null: every window's

private:
    void Insert(std::unique_ptr<gdi::Object> object);
    void DropGoneSurfaces();

    std::unordered_map<uintptr_t, std::unique_ptr<gdi::Object>> objects_;
    std::unordered_map<uintptr_t, gdi::Surface> surfaces_;  // by window handle
    std::unordered_map<uintptr_t, uint64_t> repainted_;     // by window handle
    uint64_t repaintedTotal_ = 0;
    uintptr_t next_ = 0x00200000;
    HGDIOBJ stock_[DEFAULT_PALETTE + 1]{};
    HBRUSH sysBrushes_[C_SYS_COLOR_TYPES]{};
    HBITMAP stockBitmap_ = nullptr;
    HFONT systemFont_ = nullptr;
    COLORREF sysColors_[C_SYS_COLOR_TYPES]{};
};

// The device's graphics.
Gdi& G();

// The device context behind a handle; null, with ERROR_INVALID_HANDLE, for
// one that is not a DC.
gdi::DC* NeedDC(HDC hdc);

}  // namespace sim

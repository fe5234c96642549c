// The table of graphics objects, the stock objects, the window surfaces and
// the composition of the screen.
#include "gdi/gdi.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>
#include <string>

#include "gdi/image_decode.h"
#include "gdi/text.h"
#include "kernel/device_state.h"
#include "wm/window_manager.h"

namespace sim {

using namespace gdi;

namespace {
// The Pocket PC's standard scheme; the active caption is the shell's dark blue.
constexpr COLORREF kDefaultColors[C_SYS_COLOR_TYPES] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 0, 153),      // background
    RGB(0, 0, 153),      // active caption
    RGB(255, 255, 255),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(192, 192, 192),  // application workspace
    RGB(0, 0, 153),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(212, 208, 200),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(0, 0, 0),        // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(224, 224, 224),  // 3-D light
    RGB(0, 0, 0),        // info text
    RGB(255, 255, 225),  // info background
    RGB(255, 255, 255),  // static
    RGB(0, 0, 0),        // static text
};

// Right and bottom are exclusive, so rectangles that only share an edge don't meet. Each empty
// result becomes the all-zero RECT, never an inverted one, which lets Compose subtract the sides
// and get a width and height of 0 rather than a negative size.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return RECT{};
    return r;
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
}  // namespace

// Dereferences the device's gdi pointer unchecked, so it may be called only once the device has
// its Gdi.
Gdi& G() { return *Dev().gdi; }

// Looks the handle up and sets the last error when it isn't a DC, so a caller that gets null needs
// only to return its own failure value.
gdi::DC* NeedDC(HDC hdc) {
    gdi::DC* dc = G().FindDC(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// The target borrows the bitmap's storage: it is good only while the bitmap lives and its buffer
// isn't reallocated. A DIB section is drawn straight into its own bytes, with its own stride and
// row order; other bitmaps, monochrome ones included, hold one 32-bit word per pixel.
PixelTarget Bitmap::Target() {
    PixelTarget t;
    t.width = width;
    t.height = height;
    if (IsDibSection()) {
        t.bgr = dib.data();
        t.bgrStride = stride;
        t.topDown = topDown;
    } else {
        t.xrgb = xrgb.data();
        t.mono = IsMono();
    }
    return t;
}

// Builds the objects that NewDC selects into each fresh DC, so they must be in the table before
// the first DC is made.
Gdi::Gdi(int dpi) {
    for (int i = 0; i < C_SYS_COLOR_TYPES; ++i) sysColors_[i] = kDefaultColors[i];

    // A sysColor of 0 or more makes the brush follow that system colour, and its own color is then
    // ignored; -1 means the fixed color counts. The stock flag keeps the object out of the counts
    // in Live.
    auto stockBrush = [this](COLORREF color, bool hollow, int sysColor) {
        auto b = std::make_unique<Brush>();
        b->stock = true;
        b->color = color;
        b->hollow = hollow;
        b->sysColor = sysColor;
        return reinterpret_cast<HBRUSH>(Add(std::move(b))->handle);
    };
    stock_[WHITE_BRUSH] = stockBrush(RGB(255, 255, 255), false, -1);
    stock_[LTGRAY_BRUSH] = stockBrush(RGB(192, 192, 192), false, -1);
    stock_[GRAY_BRUSH] = stockBrush(RGB(128, 128, 128), false, -1);
    stock_[DKGRAY_BRUSH] = stockBrush(RGB(64, 64, 64), false, -1);
    stock_[BLACK_BRUSH] = stockBrush(RGB(0, 0, 0), false, -1);
    stock_[NULL_BRUSH] = stockBrush(0, true, -1);
    // These brushes store only the index. BrushColor reads the colour at each use, so a later
    // SetSysColor changes them without rebuilding anything.
    for (int i = 0; i < C_SYS_COLOR_TYPES; ++i) sysBrushes_[i] = stockBrush(0, false, i);

    // The system font: Tahoma 8 points at the screen's density, reported as a
    // cell height, so that a program adding 1 to it gets a larger font.
    auto font = std::make_unique<Font>();
    font->stock = true;
    font->logFont.lfHeight = SystemFontCellHeight(dpi);
    font->logFont.lfWeight = FW_NORMAL;
    font->logFont.lfCharSet = DEFAULT_CHARSET;
    font->logFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    const char16_t face[] = u"Tahoma";
    // The array's end lies past its terminating zero, so the copy writes seven units: six letters
    // and the terminator.
    std::copy(std::begin(face), std::end(face), font->logFont.lfFaceName);
    systemFont_ = reinterpret_cast<HFONT>(Add(std::move(font))->handle);
    stock_[SYSTEM_FONT] = systemFont_;

    auto stockPen = [this](int style, COLORREF color) {
        auto p = std::make_unique<Pen>();
        p->stock = true;
        p->style = style;
        p->color = color;
        return reinterpret_cast<HPEN>(Add(std::move(p))->handle);
    };
    stock_[WHITE_PEN] = stockPen(PS_SOLID, RGB(255, 255, 255));
    stock_[BLACK_PEN] = stockPen(PS_SOLID, RGB(0, 0, 0));
    stock_[NULL_PEN] = stockPen(PS_NULL, 0);

    // What a fresh memory DC holds: a 1x1 monochrome bitmap, its bit 0.
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->stock = true;
    bitmap->width = bitmap->height = 1;
    bitmap->bitsPerPixel = 1;
    // Even at one bit per pixel the bitmap needs a full word here, because Target hands out xrgb
    // for a bitmap that isn't a DIB section.
    bitmap->xrgb.assign(1, kBlack);
    stockBitmap_ = reinterpret_cast<HBITMAP>(Add(std::move(bitmap))->handle);
}

Gdi::~Gdi() = default;

// --- the table ------------------------------------------------------------------

Object* Gdi::FindAny(const void* handle) const {
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second.get();
}

// The handle is set before the move because it is also the key. next_ only goes up and removal
// doesn't turn it back, so a stale handle finds nothing instead of a newer object.
void Gdi::Insert(std::unique_ptr<Object> object) {
    object->handle = next_;
    next_ += 4;
    objects_[object->handle] = std::move(object);
}

HFONT Gdi::AddFont(const LOGFONTW& logFont) {
    auto font = std::make_unique<Font>();
    font->logFont = logFont;
    // A face name that fills the whole array has no terminator; this cuts it to LF_FACESIZE - 1
    // characters so that later readers stop inside the array.
    font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(Add(std::move(font))->handle);
}

// Destroys the object, since the table owns it. Selection counts must be settled beforehand, as
// DeleteDC does.
void Gdi::Remove(Object* object) { objects_.erase(object->handle); }

HGDIOBJ Gdi::Stock(int index) const {
    if (index < 0 || index > DEFAULT_PALETTE) return nullptr;
    return stock_[index];
}

// --- device contexts ------------------------------------------------------------

DC* Gdi::NewDC(DC::Type type, HWND window) {
    auto dc = std::make_unique<DC>();
    dc->type = type;
    dc->window = window;
    DC* raw = Add(std::move(dc));
    Select(raw, FindAny(stock_[WHITE_BRUSH]));
    Select(raw, FindAny(stock_[BLACK_PEN]));
    Select(raw, FindAny(systemFont_));
    if (type == DC::Type::Memory) Select(raw, FindAny(stockBitmap_));
    return raw;
}

// Puts the object in the slot for its kind and returns the handle that was there, which lets a
// caller restore it later. Kinds without a slot return null and change nothing. The object must
// not be null.
HGDIOBJ Gdi::Select(DC* dc, Object* object) {
    HGDIOBJ* slot = nullptr;
    switch (object->kind) {
        case Kind::Bitmap:
            slot = reinterpret_cast<HGDIOBJ*>(&dc->bitmap);
            break;
        case Kind::Brush:
            slot = reinterpret_cast<HGDIOBJ*>(&dc->brush);
            break;
        case Kind::Pen:
            slot = reinterpret_cast<HGDIOBJ*>(&dc->pen);
            break;
        case Kind::Font:
            slot = reinterpret_cast<HGDIOBJ*>(&dc->font);
            break;
        default:
            return nullptr;
    }
    HGDIOBJ previous = *slot;
    // The old object may already be gone from the table, in which case there is no count to lower.
    // Selecting the object already held is harmless: its count goes from 1 to 0 and back to 1.
    if (Object* old = FindAny(previous)) --old->selections;
    ++object->selections;
    *slot = reinterpret_cast<HGDIOBJ>(object->handle);
    return previous;
}

// Gives back the selections that NewDC and Select counted, before the DC and its handles vanish.
// Empty slots and handles no longer in the table are skipped. The dc pointer is dead afterwards.
void Gdi::DeleteDC(DC* dc) {
    for (HGDIOBJ h : {static_cast<HGDIOBJ>(dc->bitmap), static_cast<HGDIOBJ>(dc->brush),
                      static_cast<HGDIOBJ>(dc->pen), static_cast<HGDIOBJ>(dc->font)})
        if (Object* o = FindAny(h)) --o->selections;
    Remove(dc);
}

// Resolves a DC to pixels and a clip, or to nothing when its bitmap, window or surface is gone.
// Passing rows is a promise to overwrite that whole rectangle within the clip: its pixels may be
// left holding old memory, and only what surrounds them is prepared. Without rows, the full clip
// is made ready.
std::optional<DrawTarget> Gdi::DrawTarget(DC* dc, const char* what, std::optional<Rows> rows) {
    gdi::DrawTarget out;
    switch (dc->type) {
        case DC::Type::Screen:
            Unsupported((std::string(what) + " on the screen's device context").c_str());
        case DC::Type::Memory: {
            Bitmap* b = Find<Bitmap>(dc->bitmap);
            if (!b) return std::nullopt;
            out.pixels = b->Target();
            out.clip = {0, 0, b->width, b->height};
            return out;
        }
        case DC::Type::Window: {
            Window* w = WM().Get(dc->window);
            Surface* s = w ? SurfaceOf(w) : nullptr;
            if (!s) return std::nullopt;
            RECT clip{0, 0, s->width, s->height};
            // While painting, drawing is held to the paint rectangle, which is in the same
            // coordinates as the surface, with 0,0 at its top left.
            if (dc->paint) clip = Intersect(clip, dc->paintRect);
            out.clip = {clip.left, clip.top, clip.right, clip.bottom};
            if (rows)
                s->MakeReady(std::max<int64_t>(rows->top, clip.top), std::min<int64_t>(rows->bottom, clip.bottom),
                             std::max<int64_t>(rows->left, clip.left), std::min<int64_t>(rows->right, clip.right));
            else
                s->MakeReady(clip.top, clip.bottom);
            // MakeReady takes no memory when the rows fall wholly outside the clip. The target
            // still gets a real block then; its contents are unset, but no row is marked ready, so
            // Compose goes on showing the fill colour.
            if (!s->pixels && s->width > 0 && s->height > 0)
                s->pixels = TakePixels(static_cast<size_t>(s->width) * static_cast<size_t>(s->height));
            out.pixels.width = s->width;
            out.pixels.height = s->height;
            out.pixels.xrgb = s->pixels.get();
            return out;
        }
    }
    return std::nullopt;
}

// A shortcut that touches no pixels: it records the colour and marks every row as plain fill.
// False means nothing was done and the caller must fill in the ordinary way.
bool Gdi::FillWholeSurface(DC* dc, const RECT& r, uint32_t rgb) {
    if (dc->type != DC::Type::Window) return false;
    Window* w = WM().Get(dc->window);
    Surface* s = w ? SurfaceOf(w) : nullptr;
    if (!s || s->width == 0 || s->height == 0) return false;
    // The paint rectangle must span the surface as well, or the fill would spill into parts this
    // paint may not change.
    if (dc->paint && !(dc->paintRect.left <= 0 && dc->paintRect.top <= 0 && dc->paintRect.right >= s->width &&
                       dc->paintRect.bottom >= s->height))
        return false;
    if (!(r.left <= 0 && r.top <= 0 && r.right >= s->width && r.bottom >= s->height)) return false;
    // The mask drops the top byte, leaving the 24 colour bits.
    s->FillAll(rgb & 0xFFFFFF);
    return true;
}

// --- brushes and colours --------------------------------------------------------

bool Gdi::BrushColor(HBRUSH brush, COLORREF* color) const {
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    // A system colour index + 1 stands for that colour's brush, with or
    // without the device's system-colour flag.
    uintptr_t index = value & ~static_cast<uintptr_t>(SYS_COLOR_INDEX_FLAG);
    // For COLOR_WINDOW, which is 5, a program passes 6, and sysColors_[5] is read, white by
    // default. Zero fails the test and goes on to the table lookup.
    if (index >= 1 && index <= C_SYS_COLOR_TYPES) {
        *color = sysColors_[index - 1];
        return true;
    }
    Brush* b = Find<Brush>(brush);
    if (!b || b->hollow) return false;
    *color = b->sysColor >= 0 ? sysColors_[b->sysColor] : b->color;
    return true;
}

// The index isn't checked here; callers must keep it from 0 to C_SYS_COLOR_TYPES - 1.
COLORREF Gdi::SysColor(int index) const { return sysColors_[index]; }

// Later brush lookups see the new colour at once; pixels already drawn keep the old one.
void Gdi::SetSysColor(int index, COLORREF colour) { sysColors_[index] = colour; }

// --- window surfaces and the screen -------------------------------------------------

void Gdi::DropGoneSurfaces() {
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        if (WM().Get(reinterpret_cast<HWND>(it->first)))
            ++it;
        else
            it = surfaces_.erase(it);
    }
}

namespace {
// Blocks of at least this many pixels are kept when given back (smaller
// ones the allocator keeps well itself), up to a few and a bounded size.
constexpr size_t kSpareMinPixels = 32 * 1024;
constexpr size_t kMaxSpares = 32;
// At four bytes a pixel this comes to 32 MiB of idle memory at most.
constexpr size_t kMaxSparePixels = 8 * 1024 * 1024;

// Blocks come in sizes an eighth of a power of two apart, so that windows of
// nearly the same size share them.
size_t BlockPixels(size_t count) {
    if (count < kSpareMinPixels) return count;
    size_t step = std::bit_floor(count) / 8;
    return (count + step - 1) / step * step;
}

struct Spares {
    std::mutex mutex;
    std::vector<std::pair<uint32_t*, size_t>> blocks;  // memory and capacity
    // The sum of the capacities in blocks. Both change together under the mutex, or the size limit
    // would drift.
    size_t pixels = 0;
};

// Never destroyed: surfaces may outlive static destruction.
Spares& SparePixels() {
    static Spares* spares = new Spares;
    return *spares;
}
}  // namespace

// Counts only idle blocks waiting for reuse, by their full capacity; blocks held by surfaces
// aren't in it.
size_t gdi::KeptPixelBytes() {
    Spares& spares = SparePixels();
    std::lock_guard lock(spares.mutex);
    return spares.pixels * sizeof(uint32_t);
}

// The memory comes back uninitialised or with an earlier owner's pixels, so the caller must write
// each pixel before it is read.
PixelMemory gdi::TakePixels(size_t count) {
    if (count >= kSpareMinPixels) {
        Spares& spares = SparePixels();
        std::lock_guard lock(spares.mutex);
        // The smallest spare that holds them, unless more than twice their size.
        auto best = spares.blocks.end();
        for (auto it = spares.blocks.begin(); it != spares.blocks.end(); ++it)
            if (it->second >= count && it->second <= 2 * count && (best == spares.blocks.end() || it->second < best->second))
                best = it;
        if (best != spares.blocks.end()) {
            // The deleter carries the block's full capacity, not the smaller count asked for, so
            // the block returns to the spares at its true size.
            PixelMemory memory(best->first, GiveBackPixels{best->second});
            spares.pixels -= best->second;
            spares.blocks.erase(best);
            return memory;
        }
    }
    const size_t capacity = BlockPixels(count);
    return PixelMemory(new uint32_t[capacity], GiveBackPixels{capacity});
}

// Runs when a PixelMemory lets go of its block. Large blocks join the spares while both limits
// allow; the rest are freed.
void gdi::GiveBackPixels::operator()(uint32_t* memory) const {
    if (capacity >= kSpareMinPixels) {
        Spares& spares = SparePixels();
        std::lock_guard lock(spares.mutex);
        if (spares.blocks.size() < kMaxSpares && spares.pixels + capacity <= kMaxSparePixels) {
            spares.blocks.emplace_back(memory, capacity);
            spares.pixels += capacity;
            return;
        }
    }
    delete[] memory;
}

// Extends the ready rows, one unbroken range from readyTop up to readyBottom, to take in top to
// bottom. Rows outside that range count as plain fill whatever the memory holds. In the covered
// columns of new rows nothing is written, as the caller is about to draw there.
void Surface::MakeReady(int64_t top, int64_t bottom, int64_t coverLeft, int64_t coverRight) {
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, height);
    if (top >= bottom) return;
    const size_t rowPixels = static_cast<size_t>(width);
    if (!pixels) pixels = TakePixels(rowPixels * static_cast<size_t>(height));
    coverLeft = std::max<int64_t>(coverLeft, 0);
    coverRight = std::min<int64_t>(coverRight, width);
    auto fillRows = [&](int64_t from, int64_t to) {
        if (from >= to) return;
        // With no covered columns, or a range that misses the caller's rows, whole rows are filled
        // in a single run.
        if (coverLeft >= coverRight || to <= top || from >= bottom) {
            FillPixels(pixels.get() + static_cast<size_t>(from) * rowPixels, static_cast<size_t>(to - from) * rowPixels,
                       fill);
            return;
        }
        // Rows the caller covers take the fill only outside its columns.
        for (int64_t y = from; y < to; ++y) {
            uint32_t* row = pixels.get() + static_cast<size_t>(y) * rowPixels;
            if (y < top || y >= bottom) {
                FillPixels(row, rowPixels, fill);
                continue;
            }
            FillPixels(row, static_cast<size_t>(coverLeft), fill);
            FillPixels(row + coverRight, static_cast<size_t>(width - coverRight), fill);
        }
    };
    // No row is ready yet, so the range starts as just the request, with no gap to bridge.
    if (readyTop >= readyBottom) {
        fillRows(top, bottom);
        readyTop = static_cast<int>(top);
        readyBottom = static_cast<int>(bottom);
        return;
    }
    // Only rows outside the present range are filled, so drawn pixels survive. Any gap is filled
    // too, keeping the range unbroken. With 10 to 20 ready and 30 to 40 asked for, the first call
    // does nothing, the second fills rows 20 to 29 whole and 30 to 39 outside the covered columns,
    // and the range becomes 10 to 40.
    fillRows(top, readyTop);
    fillRows(readyBottom, bottom);
    readyTop = std::min(readyTop, static_cast<int>(top));
    readyBottom = std::max(readyBottom, static_cast<int>(bottom));
}

// An empty ready range makes each row read as fill. The pixel block is kept for the next
// MakeReady.
void Surface::FillAll(uint32_t rgb) {
    fill = rgb;
    readyTop = readyBottom = 0;
}

// Finds the window's surface, creating or resizing it to match the window's present size. A resize
// replaces the pixel block, so a pixel pointer taken earlier must not be used after another call.
// Null comes back for a null or destroyed window.
Surface* Gdi::SurfaceOf(Window* w) {
    if (!w || w->destroyed) return nullptr;
    // Windows larger than the largest image keep only that much surface.
    int width = std::clamp(w->Width(), 0, kMaxImageSide);
    int height = std::clamp(w->Height(), 0, kMaxImageSide);
    uintptr_t key = reinterpret_cast<uintptr_t>(w->handle);
    auto it = surfaces_.find(key);
    if (it == surfaces_.end()) {
        // A new surface takes no pixel memory; that waits until something is drawn.
        DropGoneSurfaces();
        Surface s;
        s.width = width;
        s.height = height;
        it = surfaces_.emplace(key, std::move(s)).first;
        return &it->second;
    }
    Surface& s = it->second;
    if (s.width != width || s.height != height) {
        // What the surface keeps is its top-left corner; what it gains is
        // white. Rows that are one colour throughout stay so when they end up
        // all white or all the fill; any other row is made whole.
        Surface out;
        out.width = width;
        out.height = height;
        out.fill = s.fill;
        const int keepW = std::min(width, s.width), keepH = std::min(height, s.height);
        // With a white fill, gained areas look like fill anyway, and a surface that grows in
        // neither direction gains nothing, so the ready range is merely cut to the new height.
        // Ready rows 60 to 90 cut to height 50 give 50 to 50, which is empty and becomes 0 to 0.
        if (s.fill == kWhite || (width <= s.width && height <= s.height)) {
            out.readyTop = std::min(s.readyTop, height);
            out.readyBottom = std::min(s.readyBottom, height);
            if (out.readyTop >= out.readyBottom) out.readyTop = out.readyBottom = 0;
        } else {
            // A coloured fill meets white gained pixels. Growing from 100 by 50 to 120 by 80, rows
            // 0 to 49 keep 100 pixels and gain 20 white ones, and rows 50 to 79 are all white, so
            // one fill colour can't stand for them.
            out.readyTop = 0;
            out.readyBottom = height;
        }
        if (out.readyTop < out.readyBottom) {
            out.pixels = TakePixels(static_cast<size_t>(width) * static_cast<size_t>(height));
            for (int y = out.readyTop; y < out.readyBottom; ++y) {
                uint32_t* row = out.pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(width);
                // Rows below the old height keep nothing and turn white right across.
                int kept = y < keepH ? keepW : 0;
                if (kept > 0 && s.Ready(y))
                    std::copy_n(s.pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(s.width), kept, row);
                else if (kept > 0)
                    FillPixels(row, static_cast<size_t>(kept), s.fill);
                FillPixels(row + kept, static_cast<size_t>(width - kept), kWhite);
            }
        }
        s = std::move(out);
    }
    return &s;
}

// Paints back to front into a buffer the size of the area clipped to the screen, so nearer windows
// overwrite those behind. Pixels no window covers stay 0, and an area off the screen gives an
// empty vector.
std::vector<uint32_t> Gdi::Compose(RECT area) {
    const DeviceState& d = Dev();
    area = Intersect(area, RECT{0, 0, d.screenWidth, d.screenHeight});
    int outW = area.right - area.left, outH = area.bottom - area.top;
    std::vector<uint32_t> out(static_cast<size_t>(outW) * static_cast<size_t>(outH), 0);
    if (outW == 0) return out;
    WindowManager& wm = WM();

    // A std::function because the lambda calls itself for children. Returning early for a hidden
    // or destroyed window leaves out its children too.
    std::function<void(Window*, RECT)> draw = [&](Window* w, RECT clip) {
        if (!(w->style & WS_VISIBLE) || w->destroyed) return;
        RECT rect = wm.ScreenRect(w);
        RECT visible = Intersect(rect, clip);
        if (Empty(visible)) return;
        Surface* s = SurfaceOf(w);
        if (!s) return;
        // The part the surface covers (a window larger than the largest
        // image has no surface beyond it).
        const LONG right = std::min<LONG>(visible.right, rect.left + s->width);
        // The left-against-right test matters when the visible part starts beyond the surface's
        // edge: the width would be negative and turn into a huge size_t.
        for (LONG y = visible.top; y < visible.bottom && visible.left < right; ++y) {
            LONG sy = y - rect.top;
            if (sy >= s->height) break;
            // The offset is relative to the area, not the screen. With an area 100 wide starting
            // at x 10, a window visible from x 30 on the sixth row starts at 5 * 100 + 20 = 520.
            uint32_t* to = out.data() + static_cast<size_t>(y - area.top) * static_cast<size_t>(outW) +
                           static_cast<size_t>(visible.left - area.left);
            const size_t n = static_cast<size_t>(right - visible.left);
            if (s->Ready(static_cast<int>(sy)))
                std::copy_n(s->pixels.get() + static_cast<size_t>(sy) * static_cast<size_t>(s->width) +
                                static_cast<size_t>(visible.left - rect.left),
                            n, to);
            else
                FillPixels(to, n, s->fill);
        }
        // Children lie inside their parent, the bottom one first.
        for (auto c = w->children.rbegin(); c != w->children.rend(); ++c) draw(*c, visible);
    };
    // The list runs from the front window to the back one, so it is walked in reverse.
    const std::vector<Window*>& top = wm.TopLevel();
    for (auto w = top.rbegin(); w != top.rend(); ++w) draw(*w, area);
    return out;
}

// Counts what programs have made and not yet deleted. Stock objects, the system colour brushes
// among them, are left out, so they don't look like leftovers.
LiveCounts Gdi::Live() const {
    LiveCounts n;
    for (const auto& [handle, o] : objects_) {
        if (o->stock) continue;
        switch (o->kind) {
            case Kind::DC:
                ++n.dcs;
                break;
            case Kind::Bitmap:
                ++n.bitmaps;
                break;
            case Kind::Brush:
                ++n.brushes;
                break;
            case Kind::Pen:
                ++n.pens;
                break;
            case Kind::Font:
                ++n.fonts;
                break;
            case Kind::Icon:
                ++n.icons;
                break;
        }
    }
    return n;
}

}  // namespace sim

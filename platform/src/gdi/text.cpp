/*
 * Measures and draws single lines of UTF-16 text with FreeType. Each public call that needs glyphs
 * takes the one Engine, holds its mutex for the whole call and has Resolve turn the FontSpec into
 * a face, an em size and pixel metrics. The text is then walked with Decode, and Lookup supplies a
 * glyph per code point, from the cache or through Render. Measuring adds up the advances; drawing
 * also blends each glyph's coverage into the target inside the clip. The cache, the FreeType faces
 * and the last blends are shared state, which is why nothing reaches them without the lock.
 */
#include "gdi/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/scheduler.h"

namespace sim::gdi {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Walks UTF-16 text one code point at a time; a lone surrogate reads as U+FFFD.
struct CodePoint {
    char32_t value;
    size_t units;
};
// `at` must be below text.size(). The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600 and 2 units. The result is at least one unit long, so loops that step by `units` end.
CodePoint Decode(std::u16string_view text, size_t at) {
    const char16_t u = text[at];
    if (u >= 0xD800 && u <= 0xDBFF && at + 1 < text.size()) {
        const char16_t low = text[at + 1];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            return {0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00), 2};
        }
    }
    if (u >= 0xD800 && u <= 0xDFFF) return {kReplacement, 1};
    return {u, 1};
}

// Rounds to nearest, halves up, for num >= 0 and den > 0: 7 / 2 gives 4. Division truncates
// towards zero, so a negative num is not rounded to nearest: -7 / 4 gives -1.
int RoundDiv(int64_t num, int64_t den) { return static_cast<int>((num + den / 2) / den); }

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

struct Face {
    FT_Face ft = nullptr;
    bool bold = false;
    int64_t unitsPerEm = 2048;
    int64_t winAscent = 0;  // the cell's extent above and below the baseline, in font units
    int64_t winDescent = 0;
    int64_t avgCharWidth = 0;
    int64_t maxAdvance = 0;
    int64_t underlinePosition = 0;  // negative: below the baseline
    int64_t underlineThickness = 0;
    // The size last set on `ft`, 0 before the first. FreeType keeps the size in the face, so
    // Render sets it again only when it changes.
    FT_F26Dot6 currentSize = 0;
};

struct GlyphKey {
    uint32_t face;
    FT_F26Dot6 size;  // em size in 1/64 pixels
    char32_t codePoint;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        // The fields do not overlap: a code point stays below bit 31, the face (0 or 1) takes bit
        // 31 and the size starts at bit 32. The shifts and the multiplication then bring the size
        // down into the low bits.
        uint64_t h = (uint64_t(k.size) << 32) ^ (uint64_t(k.face) << 31) ^ k.codePoint;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

struct Glyph {
    int advance = 0;
    int left = 0;  // bitmap origin relative to the pen, y up from the baseline
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;  // rows * width, 0..255
    // Each row's inked columns: the first and one past the last with any
    // coverage (both 0 for a row without ink), so drawing skips the rest.
    std::vector<int> inked;  // rows * 2

    // Counts the payload, not the nodes of the list and the map. The cache adds this on insertion
    // and subtracts it on eviction, so a cached glyph must not change size.
    size_t Bytes() const {
        return coverage.size() + inked.size() * sizeof(int) + sizeof(Glyph) + sizeof(GlyphKey);
    }
};

// A font as the engine draws it.
struct Resolved {
    Face* face;
    uint32_t faceIndex;
    FT_F26Dot6 size;
    FontMetrics metrics;
    int underlineOffset;  // below the baseline, pixels
    int underlineThickness;
    bool underline;
};

// The methods do not lock; the caller holds `mutex` from before Resolve until it has finished with
// the last glyph. The mutex is not recursive, so code that runs under it must not call a function
// that takes it again.
class Engine {
public:
    static Engine& Get() {
        static Engine engine;
        return engine;
    }

    std::mutex mutex;

    // The last blend at each coverage (DrawString's); 0 and 255 are never blended.
    struct Blended {
        uint32_t under = 0, over = 0, out = 0;
    };
    // Zeroed entries need no "unused" mark: black over black is black at each coverage, so they
    // are already correct results. They depend on colours alone and so outlive Clear.
    Blended lastBlend[256] = {{0, 0, 0}};

    // With 2048 units per em, winAscent 2000 and winDescent 472, height 16 is a cell: the size is
    // 16 * 64 * 2048 / 2472 = 848 (13.25 pixels), ascent 13, descent 3. Height -13 is an em: the
    // size is 832, ascent 13, descent 3, and the cell comes out as 16.
    Resolved Resolve(const FontSpec& desc) {
        const uint32_t index = desc.weight >= 600 ? 1 : 0;
        Face& f = faces_[index];
        const int64_t cellUnits = f.winAscent + f.winDescent;
        Resolved r{&f, index, 0, {}, 0, 1, desc.underline};
        FontMetrics& m = r.metrics;
        int64_t height = desc.height == 0 ? SystemFontCellHeight(desc.dpi) : desc.height;
        if (height > 0) {
            // A cell height: the em is the part of it the font's design gives the em.
            const int64_t cell = std::min<int64_t>(height, kMaxFontPixels);
            r.size = std::max<FT_F26Dot6>(1, RoundDiv(cell * 64 * f.unitsPerEm, cellUnits));
            m.height = static_cast<int>(cell);
            m.ascent = RoundDiv(cell * f.winAscent, cellUnits);
            // Taken as the remainder, so that ascent and descent add up to the requested cell;
            // rounding both could miss it by a pixel.
            m.descent = m.height - m.ascent;
        } else {
            const int64_t em = std::min<int64_t>(-height, kMaxFontPixels);
            r.size = em * 64;
            m.ascent = RoundDiv(em * f.winAscent, f.unitsPerEm);
            m.descent = RoundDiv(em * f.winDescent, f.unitsPerEm);
            m.height = m.ascent + m.descent;
        }
        // Font units times a size in 1/64 pixels, divided by this, gives pixels: 900 units at size
        // 832 are 748800 / 131072, rounded to 6.
        const int64_t scaleDen = 64 * f.unitsPerEm;
        m.emPixels = RoundDiv(r.size, 64);
        m.internalLeading = std::max(0, m.height - m.emPixels);
        m.aveCharWidth = RoundDiv(f.avgCharWidth * r.size, scaleDen);
        // A face without usable OS/2 metrics has no average width, so the advance of "x" serves.
        // Lookup reads only the face, its index and the size, which are set by now.
        if (m.aveCharWidth <= 0) m.aveCharWidth = std::max(1, Lookup(r, U'x').advance);
        m.maxCharWidth = std::max(m.aveCharWidth, RoundDiv(f.maxAdvance * r.size, scaleDen));
        m.weight = f.bold ? 700 : 400;
        // The sign turns to give a distance downwards, at least one pixel. With descent 3 and
        // thickness 1 the offset is then held to 2, the cell's last row.
        r.underlineOffset = std::max(1, RoundDiv(-f.underlinePosition * r.size, scaleDen));
        r.underlineThickness = std::max(1, RoundDiv(f.underlineThickness * r.size, scaleDen));
        // Keep the line inside the cell.
        r.underlineOffset = std::min(r.underlineOffset, std::max(0, m.descent - r.underlineThickness));
        return r;
    }

    // The glyph of a code point, rendered on first use. The reference lasts
    // until the next lookup. Glyphs are kept under the face asked for: which
    // face draws a character is decided once, as it is rendered.
    const Glyph& Lookup(const Resolved& font, char32_t codePoint) {
        const GlyphKey key{font.faceIndex, font.size, codePoint};
        // The glyphs looked up last, by code point: text repeats its letters.
        Recent& recent = recent_[codePoint % kRecentGlyphs];
        // A hit here leaves the LRU order alone, so a glyph can be evicted while its slot still
        // points at it; eviction therefore has to clear the slot.
        if (recent.glyph && recent.key == key) return recent.glyph->second;
        auto it = index_.find(key);
        if (it != index_.end()) {
            // Splicing relinks the node without moving the entry, so the iterators in index_ and
            // the pointers in recent_ stay valid.
            lru_.splice(lru_.begin(), lru_, it->second);
            recent = {key, &*it->second};
            return it->second->second;
        }
        // A character the face lacks comes from the fallback face, at the same em size.
        Face* face = font.face;
        // Slots 2 and 3 hold the fallbacks of 0 and 1. If neither face has the character, the
        // requested one stays and draws its missing-glyph box.
        Face& fallback = faces_[font.faceIndex + 2];
        if (fallback.ft && fallback.ft != face->ft && FT_Get_Char_Index(face->ft, codePoint) == 0 &&
            FT_Get_Char_Index(fallback.ft, codePoint) != 0) {
            face = &fallback;
        }
        // A glyph that failed to render is cached too, empty, so it is not tried again at each
        // use.
        lru_.emplace_front(key, Render(*face, font.size, codePoint));
        index_[key] = lru_.begin();
        bytes_ += lru_.front().second.Bytes();
        ++renders_;
        // The newest entry stays even if it alone exceeds the byte limit, since a reference to it
        // is returned. The slot and the index entry go before the node, because both are found
        // through its key.
        while (lru_.size() > 1 && (lru_.size() > kGlyphCacheMaxGlyphs || bytes_ > kGlyphCacheMaxBytes)) {
            bytes_ -= lru_.back().second.Bytes();
            ForgetRecent(&lru_.back());
            index_.erase(lru_.back().first);
            lru_.pop_back();
        }
        recent = {key, &lru_.front()};
        return lru_.front().second;
    }

    GlyphCacheStats Stats() const { return {lru_.size(), bytes_, renders_}; }

    // The slots point into lru_, so they are reset along with it. renders_ keeps counting across a
    // clear.
    void Clear() {
        for (Recent& r : recent_) r = {};
        index_.clear();
        lru_.clear();
        bytes_ = 0;
    }

private:
    Engine() {
        if (FT_Init_FreeType(&library_)) Unsupported("text: FreeType could not start");
        // Without the Tahoma-compatible faces the fallback draws everything.
        faces_[2].ft = Open(kFallbackRegularFontFile);
        faces_[3].ft = Open(kFallbackBoldFontFile);
        const char* files[2] = {kRegularFontFile, kBoldFontFile};
        for (uint32_t i = 0; i < 2; ++i) {
            faces_[i].ft = Open(files[i]);
            // A swap rather than a copy: the fallback moves into the main slot and leaves its own
            // null. That turns off the fallback test in Lookup and lets the destructor release
            // each face once.
            if (!faces_[i].ft) std::swap(faces_[i].ft, faces_[i + 2].ft);
            if (!faces_[i].ft) {
                const std::string what = std::string("text: neither ") + files[i] + " nor its fallback can be read" +
                                         " (install fonts-wine and fonts-dejavu-core)";
                Unsupported(what.c_str());
            }
            Load(faces_[i], i == 1);
            // Lookup takes only glyphs from a fallback; the cell metrics remain those of the face
            // asked for. It still needs its Unicode charmap selected here.
            if (faces_[i + 2].ft) Load(faces_[i + 2], i == 1);
        }
    }

    // Returns null for a file that cannot be opened or has no outlines, which arbitrary sizes
    // require. The caller owns the face.
    FT_Face Open(const char* path) {
        FT_Face face = nullptr;
        if (FT_New_Face(library_, path, 0, &face)) return nullptr;
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return nullptr;
        }
        return face;
    }

    ~Engine() {
        Clear();
        for (Face& f : faces_)
            if (f.ft) FT_Done_Face(f.ft);
        // Last, because it destroys any faces still open in the library.
        FT_Done_FreeType(library_);
    }

    void Load(Face& f, bool bold) {
        FT_Select_Charmap(f.ft, FT_ENCODING_UNICODE);
        f.bold = bold;
        // At least 1, as Resolve divides by it.
        f.unitsPerEm = std::max<int64_t>(1, f.ft->units_per_EM);
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_OS2));
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            f.winAscent = os2->usWinAscent;
            f.winDescent = os2->usWinDescent;
            f.avgCharWidth = os2->xAvgCharWidth;
        } else {
            f.winAscent = f.ft->ascender;
            // FreeType's descender is normally negative below the baseline, while winDescent
            // counts downwards as positive.
            f.winDescent = -f.ft->descender;
        }
        // Keeps the cell's extent above zero, since Resolve divides by it.
        if (f.winAscent + f.winDescent <= 0) {
            f.winAscent = f.unitsPerEm;
            f.winDescent = 0;
        }
        f.maxAdvance = f.ft->max_advance_width;
        f.underlinePosition = f.ft->underline_position;
        f.underlineThickness = f.ft->underline_thickness;
    }

    // On failure the glyph comes back without coverage and draws nothing; if only the rasterizing
    // fails, it keeps its advance.
    Glyph Render(Face& f, FT_F26Dot6 size, char32_t codePoint) {
        Glyph g;
        if (f.currentSize != size) {
            // At 72 dpi a point is a pixel, so `size` is the em in 1/64 pixels. A width of 0 means
            // the same as the height.
            if (FT_Set_Char_Size(f.ft, 0, size, 72, 72)) return g;
            f.currentSize = size;
        }
        // Code points the font lacks come out as its missing-glyph box.
        const FT_UInt index = FT_Get_Char_Index(f.ft, codePoint);
        // If the character's own glyph does not load, glyph 0, the missing-glyph box, is tried
        // once.
        if (FT_Load_Glyph(f.ft, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) &&
            (index == 0 || FT_Load_Glyph(f.ft, 0, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP))) {
            return g;
        }
        FT_GlyphSlot slot = f.ft->glyph;
        // Rounds 1/64 pixels to whole ones: 416 (6.5 pixels) gives 7, 415 gives 6.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return g;
        const FT_Bitmap& bm = slot->bitmap;
        // A space ends here, with its advance but no bitmap.
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.coverage.resize(size_t(bm.width) * bm.rows);
        const int grays = std::max(2, int(bm.num_grays));
        for (unsigned row = 0; row < bm.rows; ++row) {
            const unsigned char* src = bm.buffer + int64_t(row) * bm.pitch;
            // A negative pitch means the bottom row is stored first: of 3 rows, row 0 is read at
            // twice the pitch's magnitude from the buffer's start.
            if (bm.pitch < 0) src = bm.buffer + int64_t(bm.rows - 1 - row) * -int64_t(bm.pitch);
            for (unsigned col = 0; col < bm.width; ++col) {
                g.coverage[size_t(row) * bm.width + col] =
                    static_cast<uint8_t>(std::min(255, src[col] * 255 / (grays - 1)));
            }
        }
        g.inked.assign(size_t(bm.rows) * 2, 0);
        for (unsigned row = 0; row < bm.rows; ++row) {
            const uint8_t* cov = g.coverage.data() + size_t(row) * bm.width;
            // Coverage 0 0 90 255 0 gives first 2 and last 4. In an empty row `first` reaches the
            // width and the pair stays 0, 0.
            int first = 0, last = static_cast<int>(bm.width);
            while (first < last && cov[first] == 0) ++first;
            while (last > first && cov[last - 1] == 0) --last;
            if (first < last) {
                g.inked[size_t(row) * 2] = first;
                g.inked[size_t(row) * 2 + 1] = last;
            }
        }
        return g;
    }

    using Entry = std::pair<GlyphKey, Glyph>;
    struct Recent {
        GlyphKey key{};
        const Entry* glyph = nullptr;
    };
    // ASCII characters each get a slot of their own; others share them, as U+00C1 (193) does with
    // "A" (65).
    static constexpr size_t kRecentGlyphs = 128;

    void ForgetRecent(const Entry* entry) {
        // The slot may since have passed to another glyph, hence the comparison before clearing.
        Recent& r = recent_[entry->first.codePoint % kRecentGlyphs];
        if (r.glyph == entry) r = {};
    }

    FT_Library library_ = nullptr;
    Face faces_[4];  // regular, bold, then their fallbacks
    Recent recent_[kRecentGlyphs];
    // Owns the glyphs, most recently used first. A list keeps entries at fixed addresses, which
    // index_ and recent_ rely on.
    std::list<std::pair<GlyphKey, Glyph>> lru_;
    std::unordered_map<GlyphKey, std::list<std::pair<GlyphKey, Glyph>>::iterator, GlyphKeyHash> index_;
    size_t bytes_ = 0;
    size_t renders_ = 0;
};

int64_t Advance(Engine& e, const Resolved& r, std::u16string_view text) {
    int64_t pen = 0;
    for (size_t i = 0; i < text.size();) {
        const CodePoint cp = Decode(text, i);
        pen += e.Lookup(r, cp.value).advance;
        i += cp.units;
    }
    return pen;
}

// The three channels of a colour, each in a 16-bit lane of its own.
inline uint64_t Lanes(uint32_t rgb) {
    // 0x112233 becomes 0x001100220033, leaving 8 spare bits above each channel for the products.
    return (rgb & 0xFFu) | (uint64_t(rgb & 0xFF00u) << 8) | (uint64_t(rgb & 0xFF0000u) << 16);
}

// Each channel (over * alpha + under * (255 - alpha) + 127) / 255, rounded
// down; all three at once. A lane's sum stays below 65153, where
// (x + 1 + (x >> 8)) >> 8 is exactly x / 255.
inline uint32_t Blend(uint32_t under, uint32_t over, unsigned alpha) {
    constexpr uint64_t kLow = 0x00FF00FF00FFull;
    // A lane reaches at most 255 * 255 + 127 = 65152, so nothing carries into the next. White over
    // black at alpha 128 gives 32767 per lane, then (32767 + 1 + 127) >> 8 = 128.
    const uint64_t x = Lanes(over) * alpha + Lanes(under) * (255 - alpha) + 0x007F007F007Full;
    const uint64_t q = ((x + 0x000100010001ull + ((x >> 8) & kLow)) >> 8) & kLow;
    return static_cast<uint32_t>((q & 0xFF) | ((q >> 8) & 0xFF00) | ((q >> 16) & 0xFF0000));
}

void Fill(PixelTarget& target, const Clip& clip, int64_t left, int64_t top, int64_t right, int64_t bottom,
          uint32_t rgb) {
    // The edges are narrowed only after the cut, with clamping: a left edge of 5000000000 becomes
    // INT_MAX and fills nothing, where a plain cast would wrap to 705032704.
    const int x0 = ClampToInt(std::max<int64_t>(left, clip.left));
    const int x1 = ClampToInt(std::min<int64_t>(right, clip.right));
    const int y0 = ClampToInt(std::max<int64_t>(top, clip.top));
    const int y1 = ClampToInt(std::min<int64_t>(bottom, clip.bottom));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) target.Set(x, y, rgb);
    }
}

}  // namespace

int SystemFontCellHeight(int dpi) {
    // A dpi of 0 or less counts as 96. At 144 dpi, 13 * 144 / 96 = 19.5 gives 20. Resolve calls
    // this under the engine's lock, so it must not take that lock.
    if (dpi <= 0) dpi = 96;
    return RoundDiv(int64_t(kSystemFontCellHeight) * dpi, 96);
}

FontMetrics MeasureFont(const FontSpec& font) {
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    return e.Resolve(font).metrics;
}

// With advances 6, 7, 6 and maxExtent 13, the prefixes are 6, 13, 19, fit is 2 and cx is 19: the
// limit affects only `fit`. Empty text gives cx 0 and still the font's height.
TextExtent MeasureString(const FontSpec& font, std::u16string_view text, int maxExtent,
                         std::vector<int>* prefixes) {
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    const Resolved r = e.Resolve(font);
    TextExtent out;
    out.cy = r.metrics.height;
    if (prefixes) prefixes->assign(text.size(), 0);
    int64_t pen = 0;
    bool fits = true;
    for (size_t i = 0; i < text.size();) {
        const CodePoint cp = Decode(text, i);
        pen += e.Lookup(r, cp.value).advance;
        const int extent = ClampToInt(pen);
        if (prefixes) {
            for (size_t u = 0; u < cp.units; ++u) (*prefixes)[i + u] = extent;
        }
        if (fits && (maxExtent < 0 || pen <= maxExtent)) {
            out.fit += static_cast<int>(cp.units);
        } else {
            // Stays false from here on, so `fit` remains the length of an unbroken run from the
            // start.
            fits = false;
        }
        i += cp.units;
    }
    out.cx = ClampToInt(pen);
    return out;
}

int DrawString(PixelTarget& target, const Clip& clip, const FontSpec& font, int x, int y,
               std::u16string_view text, const TextDraw& how) {
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    const Resolved r = e.Resolve(font);
    // Cut to the target as well, because the direct pixel path below indexes rows without a check
    // of its own.
    Clip c{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, target.width),
           std::min(clip.bottom, target.height)};
    const uint32_t color = how.color & 0xFFFFFF;
    const int64_t baseline = int64_t(y) + r.metrics.ascent;

    if (how.opaque) {
        // The whole background goes down before any glyph, as a glyph may reach over its
        // neighbour's cell.
        const int64_t width = Advance(e, r, text);
        Fill(target, c, x, y, int64_t(x) + width, int64_t(y) + r.metrics.height, how.background & 0xFFFFFF);
    }
    // With nothing visible the full advance is still returned, just as after drawing.
    if (c.left >= c.right || c.top >= c.bottom) return ClampToInt(Advance(e, r, text));

    int64_t pen = x;
    for (size_t i = 0; i < text.size();) {
        const CodePoint cp = Decode(text, i);
        const Glyph& g = e.Lookup(r, cp.value);
        const int64_t gx = pen + g.left;
        const int64_t gy = baseline - g.top;
        // Clip edges in the glyph's own columns: with c.left 10 and gx 7, drawing starts at column
        // 3.
        const int64_t colFrom = std::max<int64_t>(0, c.left - gx);
        const int64_t colTo = std::min<int64_t>(g.width, c.right - gx);
        const int64_t row0 = std::max<int64_t>(0, c.top - gy);
        const int64_t row1 = std::min<int64_t>(g.rows, c.bottom - gy);
        for (int64_t row = row0; row < row1; ++row) {
            const uint8_t* cov = g.coverage.data() + row * g.width;
            const int py = static_cast<int>(gy + row);
            const int64_t col0 = std::max<int64_t>(colFrom, g.inked[size_t(row) * 2]);
            const int64_t col1 = std::min<int64_t>(colTo, g.inked[size_t(row) * 2 + 1]);
            if (target.xrgb && !target.mono) {
                // The device's own pixels, straight into the row. Text mostly
                // lies on one background: each coverage keeps its last blend.
                uint32_t* pixels = reinterpret_cast<uint32_t*>(target.Row(py));
                for (int64_t col = col0; col < col1; ++col) {
                    const unsigned a = cov[col];
                    if (a == 0) continue;
                    uint32_t& pixel = pixels[gx + col];
                    if (a == 255) {
                        pixel = color;
                        continue;
                    }
                    const uint32_t under = pixel & 0xFFFFFF;
                    Engine::Blended& last = e.lastBlend[a];
                    // Blend depends on nothing but these two colours and the coverage, so an equal
                    // pair can reuse the stored result.
                    if (last.under != under || last.over != color) last = {under, color, Blend(under, color, a)};
                    pixel = last.out;
                }
                continue;
            }
            for (int64_t col = col0; col < col1; ++col) {
                const unsigned a = cov[col];
                if (a == 0) continue;
                const int px = static_cast<int>(gx + col);
                target.Set(px, py, a == 255 ? color : Blend(target.Get(px, py), color, a));
            }
        }
        // Either unit of a surrogate pair selects it: a pair at 4 is underlined for 4 or 5.
        const bool mnemonic = how.underlineUnit >= 0 && size_t(how.underlineUnit) >= i &&
                              size_t(how.underlineUnit) < i + cp.units;
        if (r.underline || mnemonic) {
            const int64_t top = baseline + r.underlineOffset;
            // Each piece spans its glyph's advance, so the pieces of an underlined font join into
            // one line.
            Fill(target, c, pen, top, pen + g.advance, top + r.underlineThickness, color);
        }
        pen += g.advance;
        i += cp.units;
    }
    return ClampToInt(pen - x);
}

GlyphCacheStats GlyphCache() {
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    return e.Stats();
}

void ClearGlyphCache() {
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    // References from Lookup are used only under the lock, so none is outstanding when the glyphs
    // go.
    e.Clear();
}

}  // namespace sim::gdi

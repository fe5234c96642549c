// The text engine: the system font, a Tahoma-compatible face (and its
// bold face), through FreeType, measured and drawn in the device's pixels.
// DejaVu Sans stands in for it when it is not installed, and draws the
// characters it lacks.
//
// Fonts are described as a program describes them in a LOGFONT; the engine
// turns that into a pixel size, keeps rendered glyphs in a bounded cache
// and blends their coverage into a PixelTarget. It knows nothing of device
// contexts or handles: the Win32 functions sit on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gdi/pixels.h"

namespace sim::gdi {

// The font files, read once per host process. The device's system and
// dialog font is Tahoma; Debian's fonts-wine ships a face with its metrics.
inline constexpr const char* kRegularFontFile = "/usr/share/wine/fonts/tahoma.ttf";
inline constexpr const char* kBoldFontFile = "/usr/share/wine/fonts/tahomabd.ttf";
// The fallback, for a host without fonts-wine and for characters Tahoma lacks.
inline constexpr const char* kFallbackRegularFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kFallbackBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Cell height of the system font at 96 dpi (Tahoma, 8 points, on the device).
inline constexpr int kSystemFontCellHeight = 13;
// Sizes beyond this many pixels are drawn at this size: no glyph bitmap gets larger.
inline constexpr int kMaxFontPixels = 512;

// The system font's cell height at a given dpi.
int SystemFontCellHeight(int dpi);

struct FontSpec {
    // Negative: the character (em) height in pixels; positive: the cell
    // height (ascent + descent); 0: the system font at `dpi`.
    int height = 0;
    int weight = 400;  // 600 and above picks the bold face
    bool italic = false;  // kept, not drawn: there is no italic face
    bool underline = false;
    int dpi = 96;  // only for height 0
};

struct FontMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;  // height minus the em size
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = 400;  // of the face used: 400 or 700
    int emPixels = 0;  // the em size the glyphs are drawn at, rounded
};

FontMetrics MeasureFont(const FontSpec& font);

struct TextExtent {
    int cx = 0;   // total advance
    int cy = 0;   // the font's height
    int fit = 0;  // UTF-16 units whose prefix fits in the maximum extent
};

// Measures `text`. With `prefixes`, it receives one entry per UTF-16 unit:
// the extent of the text up to and including that unit (both units of a
// surrogate pair carry the pair's end). `fit` counts the units that fit in
// `maxExtent` without splitting a pair; a negative maxExtent fits them all.
TextExtent MeasureString(const FontSpec& font, std::u16string_view text, int maxExtent = -1,
                         std::vector<int>* prefixes = nullptr);

struct TextDraw {
    uint32_t color = 0;           // 0x00RRGGBB
    bool opaque = false;          // fill the text cell with `background` first
    uint32_t background = 0xFFFFFF;
    int underlineUnit = -1;       // a UTF-16 unit to underline (a menu's mnemonic)
};

// Draws `text` with its cell's top-left corner at (x, y); touches only
// pixels inside both `clip` and the target. Returns the advance drawn.
int DrawString(PixelTarget& target, const Clip& clip, const FontSpec& font, int x, int y,
               std::u16string_view text, const TextDraw& how);

// The rendered-glyph cache, bounded in glyphs and in bytes.
struct GlyphCacheStats {
    size_t glyphs = 0;
    size_t bytes = 0;
    size_t renders = 0;  // glyphs rendered since the process started
};
inline constexpr size_t kGlyphCacheMaxGlyphs = 4096;
inline constexpr size_t kGlyphCacheMaxBytes = 8u << 20;
GlyphCacheStats GlyphCache();
void ClearGlyphCache();

}  // namespace sim::gdi

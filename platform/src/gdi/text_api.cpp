// The Win32 text functions: fonts, metrics, measuring and drawing text,
// on top of the text engine (gdi/text.h) and the device contexts of gdi/objects.h.
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/objects.h"
#include "gdi/text.h"
#include "kernel/device_state.h"
#include "kernel/scheduler.h"
#include "ppc/kernel.h"

using namespace sim;

namespace {

gdi::FontSpec SpecOf(const LOGFONTW& lf) {
    gdi::FontSpec desc;
    desc.height = lf.lfHeight;
    desc.weight = lf.lfWeight;
    desc.italic = lf.lfItalic != 0;
    desc.underline = lf.lfUnderline != 0;
    desc.dpi = Dev().config.dpi;
    return desc;
}

// The font a DC draws with.
gdi::FontSpec SpecOf(const gdi::DC* dc) {
    const gdi::Font* font = G().Find<gdi::Font>(dc->font);
    if (!font) font = G().Find<gdi::Font>(G().SystemFont());
    if (font) return SpecOf(font->logFont);
    gdi::FontSpec desc;
    desc.dpi = Dev().config.dpi;
    return desc;
}

// A program's (pointer, count) as a string view; false when they do not make one.
bool TextOf(LPCWSTR text, int count, std::u16string_view* out) {
    if (count == -1) {
        if (!text) return false;
        count = lstrlenW(text);
    }
    if (count < 0 || (count > 0 && !text)) return false;
    *out = std::u16string_view(text ? text : u"", static_cast<size_t>(count));
    return true;
}

gdi::Clip Intersect(const gdi::Clip& a, const RECT& r) {
    return {std::max<int>(a.left, r.left), std::max<int>(a.top, r.top), std::min<int>(a.right, r.right),
            std::min<int>(a.bottom, r.bottom)};
}

void FillCells(gdi::PixelTarget& target, const gdi::Clip& clip, const RECT& r, uint32_t rgb) {
    const gdi::Clip c = Intersect(clip, r);
    for (int y = c.top; y < c.bottom; ++y) {
        for (int x = c.left; x < c.right; ++x) target.Set(x, y, rgb);
    }
}

gdi::TextDraw StyleOf(const gdi::DC* dc) {
    gdi::TextDraw how;
    how.color = gdi::FromColorRef(dc->textColor & 0xFFFFFF);
    how.opaque = dc->bkMode == OPAQUE;
    how.background = gdi::FromColorRef(dc->bkColor & 0xFFFFFF);
    return how;
}

int Saturate(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// One line of DrawTextW's text, ready to draw: prefixes taken out.
struct Line {
    std::u16string text;
    int mnemonic = -1;  // unit to underline
    int width = 0;
};

// Takes the '&' prefixes out: "&&" stands for '&', "&x" underlines x.
Line StripPrefixes(std::u16string_view text) {
    Line line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            line.text += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break;  // a lone '&' at the end shows nothing
        ++i;
        if (text[i] != u'&' && line.mnemonic < 0) line.mnemonic = static_cast<int>(line.text.size());
        line.text += text[i];
    }
    return line;
}

// Shortens a line that is wider than `room` to what fits followed by "...".
void EndEllipsis(Line& line, const gdi::FontSpec& font, int room) {
    if (line.width <= room) return;
    const std::u16string_view dots = u"...";
    const int dotsWidth = gdi::MeasureString(font, dots).cx;
    const int keep = gdi::MeasureString(font, line.text, std::max(0, room - dotsWidth)).fit;
    line.text.resize(static_cast<size_t>(keep));
    line.text += dots;
    if (line.mnemonic >= keep) line.mnemonic = -1;
    line.width = gdi::MeasureString(font, line.text).cx;
}

constexpr UINT kDrawTextFlags = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP |
                                DT_CALCRECT | DT_NOPREFIX | DT_END_ELLIPSIS;

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return G().AddFont(*lplf);
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    const gdi::DC* dc = G().FindDC(hdc);
    if (!dc || !lptm) return FALSE;
    const gdi::FontSpec desc = SpecOf(dc);
    const gdi::FontMetrics m = gdi::MeasureFont(desc);
    const gdi::Font* font = G().Find<gdi::Font>(dc->font);
    *lptm = TEXTMETRICW{};
    lptm->tmHeight = m.height;
    lptm->tmAscent = m.ascent;
    lptm->tmDescent = m.descent;
    lptm->tmInternalLeading = m.internalLeading;
    lptm->tmExternalLeading = 0;
    lptm->tmAveCharWidth = m.aveCharWidth;
    lptm->tmMaxCharWidth = m.maxCharWidth;
    lptm->tmWeight = m.weight;
    lptm->tmDigitizedAspectX = Dev().config.dpi;
    lptm->tmDigitizedAspectY = Dev().config.dpi;
    lptm->tmFirstChar = 0x20;
    lptm->tmLastChar = 0xFFFC;
    lptm->tmDefaultChar = 0x1F;
    lptm->tmBreakChar = 0x20;
    lptm->tmItalic = desc.italic ? 1 : 0;
    lptm->tmUnderlined = desc.underline ? 1 : 0;
    lptm->tmStruckOut = font && font->logFont.lfStrikeOut ? 1 : 0;
    lptm->tmPitchAndFamily = TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE | FF_SWISS;
    lptm->tmCharSet = font ? font->logFont.lfCharSet : DEFAULT_CHARSET;
    return TRUE;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                           LPINT lpnDx, LPSIZE lpSize) {
    const gdi::DC* dc = G().FindDC(hdc);
    std::u16string_view text;
    if (!dc || !lpSize || cchString < 0 || !TextOf(lpszString, cchString, &text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<int> prefixes;
    const gdi::TextExtent e =
        gdi::MeasureString(SpecOf(dc), text, lpnFit ? nMaxExtent : -1, lpnDx ? &prefixes : nullptr);
    lpSize->cx = e.cx;
    lpSize->cy = e.cy;
    if (lpnFit) *lpnFit = e.fit;
    // Partial extents go out only for the characters that fit: the caller's
    // array need not be longer than that.
    if (lpnDx) std::copy_n(prefixes.begin(), lpnFit ? e.fit : static_cast<int>(text.size()), lpnDx);
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    return GetTextExtentExPointW(hdc, lpString, c, 0, nullptr, nullptr, psizl);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT* lpDx) {
    gdi::DC* dc = G().FindDC(hdc);
    std::u16string_view text;
    if (!dc || c > INT_MAX || !TextOf(lpString, static_cast<int>(c), &text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (options & ~UINT(ETO_OPAQUE | ETO_CLIPPED)) Unsupported("ExtTextOutW with these options");
    if (lpDx && !text.empty()) Unsupported("ExtTextOutW with character spacing");
    if ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !lprect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Clipped text and its opaque rectangle stay inside the rectangle.
    std::optional<gdi::Rows> rows;
    if (options & ETO_CLIPPED) rows = gdi::Rows{lprect->top, lprect->bottom};
    auto target = G().DrawTarget(dc, "ExtTextOutW", rows);
    if (!target) return FALSE;
    gdi::Clip clip = target->clip;
    if (options & ETO_CLIPPED) clip = Intersect(clip, *lprect);
    gdi::TextDraw how = StyleOf(dc);
    if (options & ETO_OPAQUE) {
        FillCells(target->pixels, target->clip, *lprect, how.background);
        how.opaque = false;  // the rectangle is the background
    }
    gdi::DrawString(target->pixels, clip, SpecOf(dc), x, y, text, how);
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    gdi::DC* dc = G().FindDC(hdc);
    std::u16string_view text;
    if (!dc || !lprc || !TextOf(lpchText, cchText, &text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (format & ~kDrawTextFlags) Unsupported("DrawTextW with word breaks, tabs or these other formats");

    const gdi::FontSpec font = SpecOf(dc);
    const int lineHeight = gdi::MeasureFont(font).height;
    const bool single = format & DT_SINGLELINE;

    // Lines end at CR, LF or CR LF unless the text is one line.
    std::vector<Line> lines;
    for (size_t start = 0;;) {
        size_t end = single ? text.size() : text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        const std::u16string_view piece = text.substr(start, end - start);
        Line line;
        if (format & DT_NOPREFIX) {
            line.text = piece;
        } else {
            line = StripPrefixes(piece);
        }
        line.width = gdi::MeasureString(font, line.text).cx;
        lines.push_back(std::move(line));
        if (end == text.size()) break;
        start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }

    const RECT rc = *lprc;
    const int64_t room = int64_t(rc.right) - rc.left;
    int widest = 0;
    for (Line& line : lines) {
        if (format & DT_END_ELLIPSIS) EndEllipsis(line, font, Saturate(room));
        widest = std::max(widest, line.width);
    }
    const int64_t height = int64_t(lineHeight) * static_cast<int64_t>(lines.size());

    if (format & DT_CALCRECT) {
        lprc->right = Saturate(int64_t(rc.left) + widest);
        lprc->bottom = Saturate(int64_t(rc.top) + height);
        return Saturate(height);
    }

    int64_t top = rc.top;
    if (single && (format & DT_VCENTER)) top = (int64_t(rc.top) + rc.bottom - lineHeight) / 2;
    if (single && (format & DT_BOTTOM)) top = int64_t(rc.bottom) - lineHeight;

    std::optional<gdi::Rows> rows;
    if (!(format & DT_NOCLIP)) rows = gdi::Rows{rc.top, rc.bottom};
    auto target = G().DrawTarget(dc, "DrawTextW", rows);
    if (!target) return 0;
    gdi::Clip clip = target->clip;
    if (!(format & DT_NOCLIP)) clip = Intersect(clip, rc);
    gdi::TextDraw how = StyleOf(dc);

    int64_t y = top;
    for (const Line& line : lines) {
        int64_t x = rc.left;
        if (format & DT_CENTER) x = (int64_t(rc.left) + rc.right - line.width) / 2;
        if (format & DT_RIGHT) x = int64_t(rc.right) - line.width;
        how.underlineUnit = line.mnemonic;
        gdi::DrawString(target->pixels, clip, font, Saturate(x), Saturate(y), line.text, how);
        y += lineHeight;
    }
    return Saturate(y - rc.top);
}

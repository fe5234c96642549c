// The edit class: a single-line field that scrolls sideways, or a
// multi-line one that breaks its lines at words and scrolls by lines; typed
// into through key messages and placed by the pen.
#include <algorithm>
#include <vector>

#include "ctl/controls.h"
#include "wm/window_manager.h"

namespace sim::ctl {

namespace {

// The default limit of what a user may type, as on Windows.
constexpr size_t kDefaultLimit = 32767;
// EM_LIMITTEXT sets this limit when asked for zero and cuts larger requests down to it.
constexpr size_t kLargestLimit = 0x7FFFFFFE;

// What the field keeps per window besides its text, which lives in the window's title. Caret and
// anchor are indexes into that text, so code that replaces the text must also bring both back
// within 0..size.
struct EditData : ControlData {
    // Counted in UTF-16 units: position i lies before unit i, and position size() lies after the
    // last one.
    size_t caret = 0;
    size_t anchor = 0;  // the selection runs between anchor and caret
    int scroll = 0;     // pixels of text hidden at the left
    int firstLine = 0;  // multi-line: the line shown at the top
    // Replace applies it to typing and to EM_REPLACESEL alike. WM_SETTEXT bypasses it, so the text
    // may already be longer than the limit.
    size_t limit = kDefaultLimit;
    bool modified = false;
    // Painting reads this: the caret shows only with the focus, and the selection too unless
    // ES_NOHIDESEL is set.
    bool focused = false;
};

// Read from the window on each call, so a style changed later, as by EM_SETREADONLY, counts from
// the next message on.
DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// A reference to the window's own string, not a copy: Replace edits the field by assigning through
// it, and references held by its callers then see the new text.
std::u16string& TextOf(HWND hwnd) { return WM().Get(hwnd)->title; }

int Margin() { return Scaled(3); }

// Only the sides are pulled in. The full height stays, because Paint centres the single line in
// it.
RECT Inner(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    InflateRect(&r, -Margin(), 0);
    return r;
}

// The x of each caret position 0..n, in text pixels.
std::vector<int> Offsets(HWND hwnd, const std::u16string& text) {
    // One entry more than the text has units. out[0] stays 0 and an empty text gives {0}, so
    // callers may use back() and size() - 1 without a test.
    std::vector<int> out(text.size() + 1, 0);
    if (text.empty()) return out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    std::vector<int> dx(text.size());
    SIZE size{};
    int fit = 0;
    GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()), -1, &fit, dx.data(), &size);
    // The font must be out of the DC before the DC is deleted, so the old object goes back in
    // first.
    SelectObject(dc, old);
    DeleteDC(dc);
    // dx[i] is the width up to and including unit i, which is the x of the caret after it: widths
    // {6, 12, 15} become {0, 6, 12, 15}.
    for (size_t i = 0; i < text.size(); ++i) out[i + 1] = dx[i];
    return out;
}

// --- multi-line fields ---------------------------------------------------------
// Lines are kept apart by "\r\n" as on Windows; a line wider than the field
// breaks after its last space that fits (or inside a word with none).

bool Multi(HWND hwnd) { return (Style(hwnd) & ES_MULTILINE) != 0; }

// A half-open range of indexes into the whole text. After a wrap the next line starts at this end;
// after a line break it starts at end + 2.
struct Line {
    size_t start, end;  // end: before the line break, if any
};

int LineHeightOf(HWND hwnd) { return LineHeight(FontOf(hwnd)); }

// The scroll bar a multi-line field with WS_VSCROLL keeps at its right.
RECT ScrollBar(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    r.left = r.right - GetSystemMetrics(SM_CXVSCROLL);
    if (Style(hwnd) & WS_BORDER) InflateRect(&r, 0, -Scaled(1)), r.left -= Scaled(1), r.right -= Scaled(1);
    return r;
}

// Room for the bar is taken whenever WS_VSCROLL is set, even if all lines fit. The wrapping width
// therefore does not depend on the number of lines, which itself comes from the wrapping.
RECT MultiInner(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (Style(hwnd) & WS_VSCROLL) r.right = ScrollBar(hwnd).left;
    InflateRect(&r, -Margin(), -Scaled(2));
    return r;
}

// Counts whole rows only, and at least one, so that a page step moves even in a field lower than a
// line. The inner max keeps the division from a zero height.
int VisibleLines(HWND hwnd) {
    RECT r = MultiInner(hwnd);
    return std::max(1, static_cast<int>(r.bottom - r.top) / std::max(1, LineHeightOf(hwnd)));
}

// Appends the lines of one paragraph, text[start, end), which must hold no line break. An empty
// paragraph still adds one empty line, so blank lines take up a row.
void WrapInto(HWND hwnd, const std::u16string& text, size_t start, size_t end, int width, std::vector<Line>& lines) {
    // Measured once for the whole paragraph; the width of a piece is then the difference of two
    // entries.
    std::vector<int> x = Offsets(hwnd, text.substr(start, end - start));
    size_t n = end - start, from = 0;
    for (;;) {
        // Ends up at the first unit that no longer fits, counted from the paragraph's start like
        // from and cut.
        size_t to = from;
        while (to < n && x[to + 1] - x[from] <= width) ++to;
        if (to >= n) {
            lines.push_back({start + from, end});
            return;
        }
        // With 10 pixels a unit, "hello world" at width 50 stops at to = 5, the space, and cuts at
        // 6. At width 80 it stops inside "world", and the search back finds the same space, so it
        // cuts at 6 again. With no space to find, the cut stays at to, inside the word.
        size_t cut = to;
        if (text[start + to] == u' ') {
            cut = to + 1;  // the space that did not fit ends this line
        } else {
            for (size_t i = to; i > from; --i)
                if (text[start + i - 1] == u' ') {
                    cut = i;
                    break;
                }
        }
        // Without this step from would not advance and the loop would not end.
        if (cut == from) cut = from + 1;  // one character wider than the field
        lines.push_back({start + from, start + cut});
        from = cut;
    }
}

// Lays out the whole text afresh on each call; nothing is cached, so a result holds only until the
// text, font, style or size changes. There is at least one line, even for an empty text, which is
// why callers may index the line LineOf returns.
std::vector<Line> Lines(HWND hwnd, const std::u16string& text) {
    RECT inner = MultiInner(hwnd);
    // The last pixels are left free for the caret, which is Scaled(1) wide, when it stands at the
    // end of a full line.
    int width = std::max<int>(1, inner.right - inner.left - Scaled(1));
    std::vector<Line> lines;
    for (size_t start = 0;;) {
        size_t brk = text.find(u"\r\n", start);
        WrapInto(hwnd, text, start, brk == std::u16string::npos ? text.size() : brk, width, lines);
        if (brk == std::u16string::npos) return lines;
        // A break at the very end of the text gives one more, empty line: "ab\r\n" becomes {0, 2}
        // and {4, 4}, where the caret can stand.
        start = brk + 2;
    }
}

// The line a position is on: at a wrap, the start of the next line.
size_t LineOf(const std::vector<Line>& lines, size_t pos) {
    // Starts ascend, so the last one not beyond pos wins. Positions inside a line break count to
    // the line before it.
    size_t line = 0;
    for (size_t i = 0; i < lines.size() && lines[i].start <= pos; ++i) line = i;
    return line;
}

// The last caret position on a line. Where a line is broken at a word, its
// end is where the next line starts, and a caret there shows on the next
// line; the caret stays before the character the line was broken after.
size_t LastOnLine(const std::u16string& text, const Line& line) {
    // A line is wrapped when it ends neither at the end of the text nor at a line break. For
    // "hello world" cut into {0, 6} and {6, 11}, the first line's last position is 5, since 6
    // already belongs to the second.
    bool wrapped = line.end < text.size() && text.compare(line.end, 2, u"\r\n") != 0;
    return wrapped && line.end > line.start ? line.end - 1 : line.end;
}

// The position on a line nearest to x pixels from the line's start.
size_t NearestOnLine(HWND hwnd, const std::u16string& text, const Line& line, int x) {
    std::vector<int> xs = Offsets(hwnd, text.substr(line.start, line.end - line.start));
    // Keeps the search off the end of a wrapped line, where the caret would jump to the row below
    // the one asked for.
    size_t last = std::min(xs.size() - 1, LastOnLine(text, line) - line.start);
    size_t best = 0;
    // The strict comparison keeps the earlier of two equally near positions.
    for (size_t i = 0; i <= last; ++i)
        if (std::abs(xs[i] - x) < std::abs(xs[best] - x)) best = i;
    return line.start + best;
}

// pos must not lie before line.start, as the subtraction is unsigned. A pos beyond the line's end
// gives the x of its end.
int XOnLine(HWND hwnd, const std::u16string& text, const Line& line, size_t pos) {
    std::vector<int> xs = Offsets(hwnd, text.substr(line.start, line.end - line.start));
    return xs[std::min(pos - line.start, xs.size() - 1)];
}

// The top line may go only so far that the last page is still full: with 10 lines and 4 rows, 0 to
// 6. When everything fits, it is 0.
void ClampFirstLine(HWND hwnd, EditData& e) {
    int count = static_cast<int>(Lines(hwnd, TextOf(hwnd)).size());
    e.firstLine = std::clamp(e.firstLine, 0, std::max(0, count - VisibleLines(hwnd)));
}

// Moves the view and leaves the caret where it is, even out of sight. The field is redrawn only
// when the clamp left some movement.
void ScrollLines(HWND hwnd, int by) {
    EditData& e = Data<EditData>(hwnd);
    int before = e.firstLine;
    e.firstLine += by;
    ClampFirstLine(hwnd, e);
    if (e.firstLine != before) InvalidateRect(hwnd, nullptr, TRUE);
}

// Changes only the scroll state and asks for no redraw; callers invalidate the field themselves.
// The text must already be the new one, since it is measured here.
void ScrollToCaret(HWND hwnd, EditData& e) {
    if (Multi(hwnd)) {
        int line = static_cast<int>(LineOf(Lines(hwnd, TextOf(hwnd)), e.caret));
        int visible = VisibleLines(hwnd);
        if (line < e.firstLine) e.firstLine = line;
        if (line >= e.firstLine + visible) e.firstLine = line - visible + 1;
        ClampFirstLine(hwnd, e);
        return;
    }
    std::vector<int> x = Offsets(hwnd, TextOf(hwnd));
    RECT inner = Inner(hwnd);
    int width = std::max<int>(1, inner.right - inner.left - Scaled(1));
    int caretX = x[std::min(e.caret, x.size() - 1)];
    // With a width of 90 and the caret at 100, scroll becomes 40 and the caret shows at 60. If the
    // text ends at the caret, the clamp below takes most of that back, to 10 + Scaled(1), so no
    // needless gap stays at the right.
    if (caretX - e.scroll > width) e.scroll = caretX - width + width / 3;  // a third of the field ahead
    if (caretX < e.scroll) e.scroll = std::max(0, caretX - width / 3);
    e.scroll = std::clamp(e.scroll, 0, std::max(0, x.back() - width + Scaled(1)));
    if (caretX < e.scroll) e.scroll = caretX;
}

// Called last by Replace and WM_SETTEXT, when text, caret and scroll agree, so a program that
// reads the field on these notifications finds the finished state.
void Changed(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, EN_UPDATE);
    Notify(hwnd, EN_CHANGE);
}

// The caret may stand on either side of the anchor, because EM_SETSEL accepts a start beyond its
// end; code that needs the range in order uses these two.
size_t SelStart(const EditData& e) { return std::min(e.caret, e.anchor); }
size_t SelEnd(const EditData& e) { return std::max(e.caret, e.anchor); }

// Replaces the selection with what the user typed; false when refused.
bool Replace(HWND hwnd, std::u16string insert, bool byUser) {
    EditData& e = Data<EditData>(hwnd);
    std::u16string& text = TextOf(hwnd);
    size_t from = SelStart(e), to = SelEnd(e);
    // What the limit leaves once the selection is gone: limit 10, 8 units, 3 of them selected,
    // leaves 5. The comparison comes first because a text set by the program may exceed the limit,
    // and the unsigned difference would then wrap to a huge number.
    size_t room = e.limit > text.size() - (to - from) ? e.limit - (text.size() - (to - from)) : 0;
    bool cut = insert.size() > room;
    if (cut) insert.resize(room);
    // Built beside the stored text, so the tests below can measure the outcome and refuse it with
    // the text untouched.
    std::u16string result = text.substr(0, from) + insert + text.substr(to);
    if (Multi(hwnd)) {
        // Without ES_AUTOVSCROLL a field takes only the lines it shows.
        if (!(Style(hwnd) & ES_AUTOVSCROLL) && byUser &&
            static_cast<int>(Lines(hwnd, result).size()) > VisibleLines(hwnd)) {
            Notify(hwnd, EN_MAXTEXT);
            return false;
        }
    } else if (!(Style(hwnd) & ES_AUTOHSCROLL) && byUser) {
        // A field that does not scroll takes only what fits its width.
        RECT inner = Inner(hwnd);
        if (Offsets(hwnd, result).back() > inner.right - inner.left - Scaled(1)) {
            Notify(hwnd, EN_MAXTEXT);
            return false;
        }
    }
    // Sent only after the fit tests, which send the same notification when they refuse, so one
    // call sends it at most once.
    if (cut) Notify(hwnd, EN_MAXTEXT);
    // Nothing to insert or remove means no change and no notification of one. The result is false
    // only when the limit swallowed the input, which makes OnChar beep.
    if (insert.empty() && from == to) return !cut;
    text = std::move(result);
    // insert was copied into the result, not moved, so its size still counts here. The caret lands
    // behind the new text and the selection is gone; this must come before ScrollToCaret measures.
    e.caret = e.anchor = from + insert.size();
    e.modified = true;
    ScrollToCaret(hwnd, e);
    Changed(hwnd);
    return true;
}

// Drops the selection, and cuts the target to the text's length, so callers may pass one position
// too many.
void MoveCaret(HWND hwnd, size_t to) {
    EditData& e = Data<EditData>(hwnd);
    e.caret = e.anchor = std::min(to, TextOf(hwnd).size());
    ScrollToCaret(hwnd, e);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void OnChar(HWND hwnd, WPARAM ch) {
    DWORD style = Style(hwnd);
    if (style & ES_READONLY) return;
    EditData& e = Data<EditData>(hwnd);
    const std::u16string& text = TextOf(hwnd);
    if (ch == 0x08) {  // backspace: the selection, or the unit (or line break) before the caret
        // With no selection, the anchor is moved back to make one, so that Replace handles both
        // cases. After "ab\r\n" with the caret at 4, the anchor goes to 2 and both units of the
        // break are removed.
        if (SelStart(e) == SelEnd(e)) {
            if (e.caret == 0) return;
            e.anchor = e.caret >= 2 && text.compare(e.caret - 2, 2, u"\r\n") == 0 ? e.caret - 2 : e.caret - 1;
        }
        Replace(hwnd, u"", true);
        return;
    }
    if (ch == u'\r' && (style & ES_MULTILINE)) {
        if (!Replace(hwnd, u"\r\n", true)) MessageBeep(0);
        return;
    }
    // In a single-line field Return ends here too, along with tab and the other control
    // characters; they are dropped without a beep.
    if (ch < 0x20 || ch > 0xFFFF) return;
    char16_t c = static_cast<char16_t>(ch);
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return;
    }
    // Only the letters A to Z change case, by the distance of 32 between their codes; accented
    // letters stay as typed.
    if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (!Replace(hwnd, std::u16string(1, c), true)) MessageBeep(0);
}

// Up, down, page keys and the line's ends in a multi-line field; false for
// the keys it moves alike with a single line.
bool MultiLineKey(HWND hwnd, WPARAM key) {
    EditData& e = Data<EditData>(hwnd);
    const std::u16string& text = TextOf(hwnd);
    // Stays valid for the whole call, because scrolling and moving the caret do not alter the
    // text.
    std::vector<Line> lines = Lines(hwnd, text);
    size_t line = LineOf(lines, e.caret);
    // Measured from where the caret is now, not remembered between keys: after passing through a
    // short line, the next step keeps that line's x.
    int x = XOnLine(hwnd, text, lines[line], e.caret);
    int page = VisibleLines(hwnd);
    auto toLine = [&](int target) {
        // Up on the first line and down on the last therefore stay on that line.
        target = std::clamp(target, 0, static_cast<int>(lines.size()) - 1);
        MoveCaret(hwnd, NearestOnLine(hwnd, text, lines[static_cast<size_t>(target)], x));
    };
    switch (key) {
        case kVkUp:
            toLine(static_cast<int>(line) - 1);
            return true;
        case kVkDown:
            toLine(static_cast<int>(line) + 1);
            return true;
        case VK_PRIOR:
            ScrollLines(hwnd, -page);
            toLine(static_cast<int>(line) - page);
            return true;
        case VK_NEXT:
            ScrollLines(hwnd, page);
            toLine(static_cast<int>(line) + page);
            return true;
        case kVkHome:
            MoveCaret(hwnd, lines[line].start);
            return true;
        case kVkEnd:
            MoveCaret(hwnd, LastOnLine(text, lines[line]));
            return true;
        case kVkLeft:
            // A line break is stepped over as one, so the caret does not stop between its two
            // units. With a selection the key is left to OnKeyDown, which goes to the selection's
            // edge.
            if (SelStart(e) == SelEnd(e) && e.caret >= 2 && text.compare(e.caret - 2, 2, u"\r\n") == 0) {
                MoveCaret(hwnd, e.caret - 2);
                return true;
            }
            return false;
        case kVkRight:
            // compare throws for a start beyond the text, so this relies on the caret being at
            // most size(); at size() it compares an empty piece and finds no break.
            if (SelStart(e) == SelEnd(e) && text.compare(e.caret, 2, u"\r\n") == 0) {
                MoveCaret(hwnd, e.caret + 2);
                return true;
            }
            return false;
        case kVkDelete:
            // True marks the key as dealt with, so OnKeyDown does not go on with it.
            if (Style(hwnd) & ES_READONLY) return true;
            if (SelStart(e) == SelEnd(e) && text.compare(e.caret, 2, u"\r\n") == 0) {
                e.anchor = e.caret + 2;
                Replace(hwnd, u"", true);
                return true;
            }
            return false;
        default:
            return false;
    }
}

void OnKeyDown(HWND hwnd, WPARAM key) {
    if (Multi(hwnd) && MultiLineKey(hwnd, key)) return;
    EditData& e = Data<EditData>(hwnd);
    size_t n = TextOf(hwnd).size();
    switch (key) {
        case kVkLeft:
            // With a selection, left and right only drop it and put the caret at its near edge,
            // without a further step.
            MoveCaret(hwnd, SelStart(e) != SelEnd(e) ? SelStart(e) : (e.caret ? e.caret - 1 : 0));
            break;
        case kVkRight:
            MoveCaret(hwnd, SelStart(e) != SelEnd(e) ? SelEnd(e) : e.caret + 1);
            break;
        case kVkHome:
            MoveCaret(hwnd, 0);
            break;
        case kVkEnd:
            MoveCaret(hwnd, n);
            break;
        case kVkDelete:
            if (Style(hwnd) & ES_READONLY) return;
            if (SelStart(e) == SelEnd(e)) {
                // At the end of the text there is nothing to delete, and the anchor must not pass
                // the end.
                if (e.caret >= n) return;
                e.anchor = e.caret + 1;
            }
            Replace(hwnd, u"", true);
            break;
        default:
            break;
    }
}

void PaintMulti(HWND hwnd, HDC dc, const std::u16string& shown, bool enabled) {
    EditData& e = Data<EditData>(hwnd);
    std::vector<Line> lines = Lines(hwnd, shown);
    RECT inner = MultiInner(hwnd);
    HFONT font = FontOf(hwnd);
    int lineHeight = LineHeight(font);
    size_t from = SelStart(e), to = SelEnd(e);
    bool showSelection = from != to && (e.focused || (Style(hwnd) & ES_NOHIDESEL));
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    size_t caretLine = LineOf(lines, e.caret);
    int y = inner.top;
    // Runs on to a row that is only partly visible, which VisibleLines does not count; the clip to
    // inner cuts it off.
    for (size_t i = static_cast<size_t>(e.firstLine); i < lines.size() && y < inner.bottom; ++i, y += lineHeight) {
        const Line& l = lines[i];
        const char16_t* segment = shown.c_str() + l.start;
        UINT length = static_cast<UINT>(l.end - l.start);
        SetTextColor(dc, enabled ? kBlack : kGrey);
        ExtTextOutW(dc, inner.left, y, ETO_CLIPPED, &inner, segment, length, nullptr);
        // The part of the selection on this line: a selection of 3..9 on a line of 6..11 gives
        // 6..9. a and b index the whole text, so l.start comes off before they index x.
        size_t a = std::max(from, l.start), b = std::min(to, l.end);
        if (showSelection && a < b) {
            std::vector<int> x = Offsets(hwnd, shown.substr(l.start, l.end - l.start));
            RECT sel{inner.left + x[a - l.start], y, inner.left + x[b - l.start], std::min<LONG>(y + lineHeight, inner.bottom)};
            IntersectRect(&sel, &sel, &inner);
            // The line is already drawn in its plain colour; the selected part is covered and
            // drawn again in the highlight colours, clipped to its box.
            Fill(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            ExtTextOutW(dc, inner.left + x[a - l.start], y, ETO_CLIPPED, &sel, shown.c_str() + a,
                        static_cast<UINT>(b - a), nullptr);
        }
        // The caret is part of the painting, so moving it needs a redraw, which MoveCaret asks
        // for.
        if (i == caretLine && e.focused && enabled) {
            int cx = inner.left + XOnLine(hwnd, shown, l, e.caret);
            RECT caret{cx, y, cx + Scaled(1), std::min<LONG>(y + lineHeight, inner.bottom)};
            if (cx < inner.right) Fill(dc, caret, kBlack);
        }
    }
    SelectObject(dc, old);
    if (Style(hwnd) & WS_VSCROLL) {
        // The bar: an arrow box at each end, the thumb between them.
        RECT track = ScrollBar(hwnd);
        int w = track.right - track.left;
        Fill(dc, track, RGB(236, 236, 236));
        RECT up{track.left, track.top, track.right, track.top + w};
        RECT down{track.left, track.bottom - w, track.right, track.bottom};
        for (RECT* box : {&up, &down}) {
            Fill(dc, *box, kWhite);
            Frame(dc, *box, kGrey, Scaled(1));
        }
        int count = static_cast<int>(lines.size()), rows = VisibleLines(hwnd);
        Arrow(dc, up, false, enabled && e.firstLine > 0 ? kBlack : kGrey);
        Arrow(dc, down, true, enabled && e.firstLine + rows < count ? kBlack : kGrey);
        // Also keeps the division by count - rows below from zero.
        if (count > rows) {
            int room = down.top - up.bottom;
            // The thumb's share of the track is the share of lines shown: 100 pixels with 5 of 20
            // lines give 25. The top line, 0 to 15, maps to offsets 0 to 75, so on the last page
            // the thumb touches the lower arrow.
            int thumb = std::max(Scaled(8), room * rows / count);
            int top = up.bottom + (room - thumb) * e.firstLine / (count - rows);
            Fill(dc, {track.left + Scaled(1), top, track.right - Scaled(1), top + thumb}, kGrey);
        }
    }
}

// A tap on the scroll bar: a line at an arrow, a page above or below the thumb.
void ScrollBarPen(HWND hwnd, POINT pt) {
    // The arrow boxes are as high as the bar is wide, as PaintMulti draws them. Between them, the
    // upper half of the track pages back and the lower half pages forward.
    RECT track = ScrollBar(hwnd);
    int w = track.right - track.left, page = VisibleLines(hwnd);
    if (pt.y < track.top + w)
        ScrollLines(hwnd, -1);
    else if (pt.y >= track.bottom - w)
        ScrollLines(hwnd, 1);
    else
        ScrollLines(hwnd, pt.y < (track.top + track.bottom) / 2 ? -page : page);
}

void MultiLinePen(HWND hwnd, POINT pt) {
    if ((Style(hwnd) & WS_VSCROLL) && pt.x >= ScrollBar(hwnd).left) {
        ScrollBarPen(hwnd, pt);
        return;
    }
    EditData& e = Data<EditData>(hwnd);
    const std::u16string& text = TextOf(hwnd);
    std::vector<Line> lines = Lines(hwnd, text);
    RECT inner = MultiInner(hwnd);
    // A tap above the text counts as the top row shown, and the next line brings one below the
    // last line back to it.
    int row = e.firstLine + std::max(0, static_cast<int>(pt.y - inner.top)) / std::max(1, LineHeightOf(hwnd));
    row = std::min(row, static_cast<int>(lines.size()) - 1);
    MoveCaret(hwnd, NearestOnLine(hwnd, text, lines[static_cast<size_t>(row)], pt.x - inner.left));
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    EditData& e = Data<EditData>(hwnd);
    DWORD style = Style(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    Fill(dc, r, enabled && !(style & ES_READONLY) ? kWhite : RGB(236, 236, 236));
    if (style & WS_BORDER) Frame(dc, r, enabled ? kBlack : kLightGrey, Scaled(1));

    const std::u16string& text = TextOf(hwnd);
    if (style & ES_MULTILINE) {
        PaintMulti(hwnd, dc, text, enabled);
        // Each BeginPaint needs its EndPaint, on this early way out as well.
        EndPaint(hwnd, &ps);
        return;
    }
    // One star for each unit, so caret and selection indexes fit the shown string as they fit the
    // text.
    std::u16string shown = (style & ES_PASSWORD) ? std::u16string(text.size(), u'*') : text;
    std::vector<int> x = Offsets(hwnd, shown);
    RECT inner = Inner(hwnd);
    HFONT font = FontOf(hwnd);
    int line = LineHeight(font);
    int top = inner.top + (inner.bottom - inner.top - line) / 2;
    int left = inner.left - e.scroll;
    if (style & (ES_CENTER | ES_RIGHT)) {
        int room = inner.right - inner.left - x.back();
        // Alignment counts only while the text fits; a wider one is placed by its scroll offset.
        if (room > 0) left = inner.left + ((style & ES_RIGHT) ? room : room / 2);
    }
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? kBlack : kGrey);
    ExtTextOutW(dc, left, top, ETO_CLIPPED, &inner, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
    size_t from = SelStart(e), to = SelEnd(e);
    if (from != to && (e.focused || (style & ES_NOHIDESEL))) {
        RECT sel{std::max<LONG>(inner.left, left + x[from]), top, std::min<LONG>(inner.right, left + x[to]), top + line};
        Fill(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        ExtTextOutW(dc, left + x[from], top, ETO_CLIPPED, &sel, shown.c_str() + from, static_cast<UINT>(to - from),
                    nullptr);
    }
    SelectObject(dc, old);
    if (e.focused && enabled) {
        int cx = left + x[std::min(e.caret, x.size() - 1)];
        if (cx >= inner.left - 1 && cx < inner.right) Fill(dc, {cx, top, cx + Scaled(1), top + line}, kBlack);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
        case WM_CREATE: {
            Data<EditData>(hwnd);
            // A multi-line field breaks its lines to its width; one that
            // scrolls sideways instead is not built.
            if ((Style(hwnd) & ES_MULTILINE) && (Style(hwnd) & ES_AUTOHSCROLL))
                Unsupported("multi-line edit fields that scroll sideways");
            return 0;
        }
        case WM_DESTROY:
            Forget(hwnd);
            return 0;
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_SETTEXT: {
            // Text set by the program is not held to the typing limit; a
            // single-line field reports the change as typing does.
            DefWindowProcW(hwnd, msg, wp, lp);
            EditData& e = Data<EditData>(hwnd);
            // Positions in the old text may lie beyond the end of the new one, so they are reset
            // before Changed lets the program look.
            e.caret = e.anchor = 0;
            e.scroll = 0;
            e.firstLine = 0;
            e.modified = false;
            Changed(hwnd);
            return TRUE;
        }
        case WM_CHAR:
            OnChar(hwnd, wp);
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(hwnd, wp);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!IsWindowEnabled(hwnd)) return 0;
            SetFocus(hwnd);
            if (Multi(hwnd)) {
                MultiLinePen(hwnd, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
                return 0;
            }
            EditData& e = Data<EditData>(hwnd);
            std::vector<int> x = Offsets(hwnd, TextOf(hwnd));
            // From client pixels to text pixels: a tap at 40 with the text area starting at 3 and
            // 20 pixels scrolled away is at 57.
            int at = GET_X_LPARAM(lp) - Inner(hwnd).left + e.scroll;
            size_t best = 0;
            for (size_t i = 0; i < x.size(); ++i)
                if (std::abs(x[i] - at) < std::abs(x[best] - at)) best = i;
            MoveCaret(hwnd, best);
            return 0;
        }
        case WM_SETFOCUS:
            Data<EditData>(hwnd).focused = true;
            // The caret and the selection's highlight depend on the focus, so both focus messages
            // redraw the field.
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            Data<EditData>(hwnd).focused = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE: {
            // A multi-line field with ES_WANTRETURN takes Return for a new
            // line instead of leaving it to the dialog's default button.
            UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            if ((Style(hwnd) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN) && lp &&
                reinterpret_cast<MSG*>(lp)->message == WM_KEYDOWN && reinterpret_cast<MSG*>(lp)->wParam == kVkReturn)
                code |= DLGC_WANTMESSAGE;
            return code;
        }
        case EM_GETLINECOUNT:
            return Multi(hwnd) ? static_cast<LRESULT>(Lines(hwnd, TextOf(hwnd)).size()) : 1;
        case EM_LINEINDEX: {
            // The first character of a line (-1: the caret's), -1 past the last line.
            if (!Multi(hwnd)) return static_cast<INT_PTR>(wp) > 0 ? -1 : 0;
            std::vector<Line> lines = Lines(hwnd, TextOf(hwnd));
            auto line = static_cast<INT_PTR>(wp);
            if (line < 0) line = static_cast<INT_PTR>(LineOf(lines, Data<EditData>(hwnd).caret));
            return line < static_cast<INT_PTR>(lines.size()) ? static_cast<LRESULT>(lines[static_cast<size_t>(line)].start)
                                                             : -1;
        }
        case EM_LINEFROMCHAR:
        case EM_LINELENGTH: {
            // By a character's index (-1: the selection's start).
            if (!Multi(hwnd) && msg == EM_LINEFROMCHAR) return 0;
            EditData& e = Data<EditData>(hwnd);
            // A single-line field is treated as one line over the whole text, so the length lookup
            // below serves both kinds.
            std::vector<Line> lines = Multi(hwnd) ? Lines(hwnd, TextOf(hwnd)) : std::vector<Line>{{0, TextOf(hwnd).size()}};
            auto at = static_cast<INT_PTR>(wp);
            size_t pos = at < 0 ? SelStart(e) : std::min<size_t>(static_cast<size_t>(at), TextOf(hwnd).size());
            const size_t line = LineOf(lines, pos);
            // The length leaves out a line break but includes the space a line was wrapped after:
            // {0, 6} of "hello world" gives 6.
            return msg == EM_LINEFROMCHAR ? static_cast<LRESULT>(line)
                                          : static_cast<LRESULT>(lines[line].end - lines[line].start);
        }
        case EM_GETFIRSTVISIBLELINE: {
            if (Multi(hwnd)) return Data<EditData>(hwnd).firstLine;
            // A single line: the first character shown.
            std::vector<int> x = Offsets(hwnd, TextOf(hwnd));
            // Finds the first character that is not cut off at the left: with offsets {0, 6, 12,
            // 18} and 8 pixels hidden, it is character 2.
            size_t first = 0;
            while (first + 1 < x.size() && x[first] < Data<EditData>(hwnd).scroll) ++first;
            return static_cast<LRESULT>(first);
        }
        case EM_LINESCROLL:
            // Lines up or down (a wrapping field has nothing to scroll sideways).
            if (!Multi(hwnd)) return FALSE;
            ScrollLines(hwnd, static_cast<int>(lp));
            return TRUE;
        case WM_VSCROLL: {
            if (!Multi(hwnd)) return 0;
            int page = VisibleLines(hwnd);
            switch (LOWORD(wp)) {
                case SB_LINEUP:
                    ScrollLines(hwnd, -1);
                    break;
                case SB_LINEDOWN:
                    ScrollLines(hwnd, 1);
                    break;
                case SB_PAGEUP:
                    ScrollLines(hwnd, -page);
                    break;
                case SB_PAGEDOWN:
                    ScrollLines(hwnd, page);
                    break;
                case SB_TOP:
                    ScrollLines(hwnd, -Data<EditData>(hwnd).firstLine);
                    break;
                case SB_BOTTOM:
                    // Goes past the end on purpose; the clamp in ScrollLines brings it back to the
                    // last full page.
                    ScrollLines(hwnd, static_cast<int>(Lines(hwnd, TextOf(hwnd)).size()));
                    break;
                case SB_ENDSCROLL:
                    break;
                default:
                    Unsupported("WM_VSCROLL to an edit field with this request");
            }
            return 0;
        }
        case EM_GETSEL: {
            EditData& e = Data<EditData>(hwnd);
            DWORD from = static_cast<DWORD>(SelStart(e)), to = static_cast<DWORD>(SelEnd(e));
            if (wp) *reinterpret_cast<DWORD*>(wp) = from;
            if (lp) *reinterpret_cast<DWORD*>(lp) = to;
            // The result has 16 bits for each position, so larger ones give -1, while the pointers
            // above still receive the full values.
            return (from > 0xFFFF || to > 0xFFFF) ? -1 : MAKELRESULT(from, to);
        }
        case EM_SETSEL: {
            EditData& e = Data<EditData>(hwnd);
            size_t n = TextOf(hwnd).size();
            auto start = static_cast<INT_PTR>(wp), end = static_cast<INT_PTR>(lp);
            if (start < 0) {
                e.anchor = e.caret;  // no selection; the caret stays
            } else {
                size_t s = std::min<size_t>(static_cast<size_t>(start), n);
                // An end of -1 means the end of the text, so 0 and -1 select everything with the
                // caret behind it.
                size_t t = end < 0 ? n : std::min<size_t>(static_cast<size_t>(end), n);
                e.anchor = s;
                e.caret = t;
            }
            ScrollToCaret(hwnd, e);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case EM_REPLACESEL:
            // Text from the program is not held to the lines or width of a field that does not
            // scroll, but the limit still cuts it. ES_READONLY does not stop it either, as only
            // the key handlers test that style.
            Replace(hwnd, FromPtr(reinterpret_cast<LPCWSTR>(lp)), false);
            return 0;
        case EM_LIMITTEXT:
            // Text already longer is kept; the next Replace simply finds less room, or none.
            Data<EditData>(hwnd).limit = wp == 0 ? kLargestLimit : std::min<size_t>(wp, kLargestLimit);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(Data<EditData>(hwnd).limit);
        case EM_GETMODIFY:
            return Data<EditData>(hwnd).modified;
        case EM_SETMODIFY:
            Data<EditData>(hwnd).modified = wp != 0;
            return 0;
        case EM_SETREADONLY: {
            LONG style = GetWindowLongW(hwnd, GWL_STYLE);
            SetWindowLongW(hwnd, GWL_STYLE, wp ? (style | ES_READONLY) : (style & ~ES_READONLY));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_GETRECT:
            if (lp) *reinterpret_cast<RECT*>(lp) = Inner(hwnd);
            return 0;
        case EM_SCROLLCARET:
            ScrollToCaret(hwnd, Data<EditData>(hwnd));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        default:
            // Messages not handled above go to CommonMessage first; when it returns true, its
            // result is the answer and the default procedure is not called.
            if (CommonMessage(hwnd, msg, wp, lp, &result)) return result;
            RefuseControlMessage(msg);
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// EditProc is in the unnamed namespace and cannot be reached from other files; this function gives
// it a name they can link to.
LRESULT CALLBACK EditWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return EditProc(hwnd, msg, wp, lp); }

}  // namespace sim::ctl

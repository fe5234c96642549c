// The Win32 string helpers, over 16-bit text: copying, letter case, the
// word sort of lstrcmpW/lstrcmpiW and wsprintfW.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <utility>

#include "ppc/kernel.h"

namespace {

// --- letter case ----------------------------------------------------------------
//
// Basic Latin, Latin-1 Supplement, Latin Extended-A, Greek and Cyrillic have
// case here. Letters without a partner of the other case (ß, ĸ, ŉ, µ) stay.

// Latin Extended-A pairs a capital with the small letter after it, the
// capital on an even code point in these runs and on an odd one elsewhere.
bool CapitalIsEven(WCHAR c) { return (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177); }
bool CapitalIsOdd(WCHAR c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

WCHAR Upper(WCHAR c) {
    if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 32);
    if (c < 0xE0) return c;
    if (c <= 0xFE) return c == 0xF7 ? c : static_cast<WCHAR>(c - 32);  // U+00F7 is the division sign
    if (c == 0xFF) return 0x178;
    if (c == 0x131) return u'I';  // dotless i
    if (c == 0x130) return c;
    if (CapitalIsEven(c)) return (c & 1) ? static_cast<WCHAR>(c - 1) : c;
    if (CapitalIsOdd(c)) return (c & 1) ? c : static_cast<WCHAR>(c - 1);
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (c >= 0x3B1 && c <= 0x3CB) return static_cast<WCHAR>(c - 32);
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return static_cast<WCHAR>(c - 37);
    if (c == 0x3CC) return 0x38C;
    if (c >= 0x3CD && c <= 0x3CE) return static_cast<WCHAR>(c - 63);
    if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 32);
    if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 80);
    return c;
}

WCHAR Lower(WCHAR c) {
    if (c >= u'A' && c <= u'Z') return static_cast<WCHAR>(c + 32);
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : static_cast<WCHAR>(c + 32);  // U+00D7 is the multiplication sign
    if (c == 0x178) return 0xFF;
    if (c == 0x130) return u'i';  // capital I with dot above
    if (c == 0x131) return c;
    if (CapitalIsEven(c)) return (c & 1) ? c : static_cast<WCHAR>(c + 1);
    if (CapitalIsOdd(c)) return (c & 1) ? static_cast<WCHAR>(c + 1) : c;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return static_cast<WCHAR>(c + 32);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return static_cast<WCHAR>(c + 37);
    if (c == 0x38C) return 0x3CC;
    if (c >= 0x38E && c <= 0x38F) return static_cast<WCHAR>(c + 63);
    if (c >= 0x410 && c <= 0x42F) return static_cast<WCHAR>(c + 32);
    if (c >= 0x400 && c <= 0x40F) return static_cast<WCHAR>(c + 80);
    return c;
}

// --- the word sort ----------------------------------------------------------------
//
// lstrcmp and lstrcmpi compare with the user's locale, not by code unit, and
// use a word sort: hyphens and apostrophes weigh apart from the other symbols
// so that "coop" and "co-op" stay together in a sorted list (Win32 reference
// for lstrcmp and "Handling Sorting in Your Applications"). As there, strings
// are compared level by level, each level deciding only when all before it
// are equal:
//   1. the letters themselves: symbols, then digits, then letters, accented
//      letters counting as their base letter ("é" beside "e");
//   2. the accents (an unaccented letter first);
//   3. the case: lower case before upper case of the same letter (lstrcmpi
//      skips this level);
//   4. the hyphens and apostrophes: a string without them first.
// Control characters weigh nothing.

// Letters of U+00C0..U+017F, two characters each: the base letter (in the
// letter's own case; a blank for the symbols among them and for thorn) and
// its accent, one of kAccents. Made from the Unicode decompositions.
constexpr char kLatinLetters[] =
    "AgAaAcAtAdAoAlCzEgEaEcEdIgIaIcIdDsNtOgOaOcOtOd  OsUgUaUcUdYa  sl"   // U+00C0
    "agaaacatadaoalczegeaecedigiaiciddsntogoaocotod  osuguaucudya  yd"   // U+00E0
    "AmamAbabAkakCacaCcccCpcpCvcvDvdvDsdsEmemEbebEpepEkekEvevGcgcGbgb"   // U+0100
    "GpgpGzgzHchcHshsItitImimIbibIkikIpinIlilJcjcKzkzkxLalaLzlzLvlvLy"   // U+0120
    "lyLslsNanaNznzNvnvnxNxnxOmomObobOhohOlolRaraRzrzRvrvSasaScscSzsz"   // U+0140
    "SvsvTztzTvtvTstsUtutUmumUbubUouoUhuhUkukWcwcYcycYdZazaZpzpZvzvsx";  // U+0160

// Accents in the order they sort: none, acute, grave, breve, circumflex,
// caron, ring, diaeresis, double acute, tilde, dot above, cedilla, ogonek,
// macron, stroke, middle dot, no dot, other marks, and ligatures last.
constexpr char kAccents[] = ".agbcvodhtpzkmsynxl";

// Ligatures sort as their letters ("æ" as "ae", "ß" as "ss"), just after them.
struct Ligature {
    WCHAR c;
    char first, second;
};
constexpr Ligature kLigatures[] = {{0xC6, 'A', 'E'}, {0xE6, 'a', 'e'}, {0xDF, 's', 's'}, {0x152, 'O', 'E'},
                                   {0x153, 'o', 'e'}, {0x132, 'I', 'J'}, {0x133, 'i', 'j'}};

// Combining accents count as the accent of the letter before them.
struct CombiningAccent {
    WCHAR c;
    char accent;
};
constexpr CombiningAccent kCombining[] = {{0x300, 'g'}, {0x301, 'a'}, {0x302, 'c'}, {0x303, 't'}, {0x304, 'm'},
                                          {0x306, 'b'}, {0x307, 'p'}, {0x308, 'd'}, {0x30A, 'o'}, {0x30B, 'h'},
                                          {0x30C, 'v'}, {0x327, 'z'}, {0x328, 'k'}};

// Symbols in the order they sort, before the digits: white space, the
// punctuation, the signs of Latin-1, and the mathematical signs last.
constexpr char16_t kSymbols[] =
    u"\t\n\v\f\r \u00A0!\"#$%&()*,./:;?@[\\]^_`{|}~\u00A1\u00A6\u00A8\u00AF\u00B4\u00B8\u00BF"
    u"\u00A2\u00A3\u00A4\u00A5\u00A7\u00A9\u00AB\u00AC\u00AE\u00B0\u00B6\u00B7\u00BB\u00BC\u00BD\u00BE"
    u"+<=>\u00B1\u00D7\u00F7";

// Weighed apart (level 4), in this order.
constexpr char16_t kApart[] = u"-'\u00AD\u2010\u2011\u2019";

constexpr uint32_t kSymbolBase = 0x100;
constexpr uint32_t kDigitBase = 0x200;
constexpr uint32_t kLetterBase = 0x300;  // a..z two apart, thorn after z
constexpr uint32_t kOtherBase = 0x400;   // every other character, by its small letter
constexpr uint32_t kCapital = 1;         // level 3: the case
constexpr uint32_t kOtherForm = 2;       //   and superscripts (ª, ², ...)

struct Weight {
    uint32_t letter = 0;
    uint32_t accent = 0;
    uint32_t form = 0;
};

// What one character adds to a string's weights.
struct CharWeights {
    enum Kind { None, Apart, Combining, One, Two } kind = None;
    Weight first, second;  // One and Two
    uint32_t index = 0;    // Apart: which of kApart; Combining: the accent
};

size_t IndexOf(const char* set, char c) {
    for (size_t i = 0; set[i]; ++i)
        if (set[i] == c) return i;
    return 0;
}

Weight LatinLetter(char letter, char accent, uint32_t form = 0) {
    bool capital = letter >= 'A' && letter <= 'Z';
    char small = capital ? static_cast<char>(letter + 32) : letter;
    return {kLetterBase + 2u * static_cast<uint32_t>(small - 'a'), static_cast<uint32_t>(IndexOf(kAccents, accent)),
            form | (capital ? kCapital : 0u)};
}

CharWeights One(Weight w) {
    CharWeights r;
    r.kind = CharWeights::One;
    r.first = w;
    return r;
}

// The sets below are disjoint, so plain letters and digits, by far the most
// common, are weighed before the tables are searched.
CharWeights WeighChar(WCHAR c) {
    if (c >= u'a' && c <= u'z') return One({kLetterBase + 2u * (c - u'a'), 0, 0});
    if (c >= u'A' && c <= u'Z') return One({kLetterBase + 2u * (c - u'A'), 0, kCapital});
    if (c >= u'0' && c <= u'9') return One({kDigitBase + static_cast<uint32_t>(c - u'0'), 0, 0});
    CharWeights r;
    if (c < 0x20 && !(c >= u'\t' && c <= u'\r')) return r;
    if (c >= 0x7F && c < 0xA0) return r;
    for (size_t i = 0; kApart[i]; ++i)
        if (kApart[i] == c) {
            r.kind = CharWeights::Apart;
            r.index = static_cast<uint32_t>(i);
            return r;
        }
    for (const CombiningAccent& m : kCombining)
        if (m.c == c) {
            r.kind = CharWeights::Combining;
            r.index = static_cast<uint32_t>(IndexOf(kAccents, m.accent));
            return r;
        }
    for (size_t i = 0; kSymbols[i]; ++i)
        if (kSymbols[i] == c) return One({kSymbolBase + static_cast<uint32_t>(i), 0, 0});
    switch (c) {
        case 0xAA: return One(LatinLetter('a', '.', kOtherForm));  // ª
        case 0xBA: return One(LatinLetter('o', '.', kOtherForm));  // º
        case 0xB9: return One({kDigitBase + 1, 0, kOtherForm});    // ¹
        case 0xB2: return One({kDigitBase + 2, 0, kOtherForm});    // ²
        case 0xB3: return One({kDigitBase + 3, 0, kOtherForm});    // ³
        case 0xB5: return One({kOtherBase + 0x3BC, 0, kOtherForm});  // micro sign: a Greek mu
        case 0xDE: return One({kLetterBase + 52, 0, kCapital});     // thorn
        case 0xFE: return One({kLetterBase + 52, 0, 0});
        default: break;
    }
    for (const Ligature& l : kLigatures)
        if (l.c == c) {
            r.kind = CharWeights::Two;
            r.first = LatinLetter(l.first, 'l');
            r.second = LatinLetter(l.second, '.');
            return r;
        }
    if (c >= 0xC0 && c <= 0x17F) {
        const char* entry = kLatinLetters + 2 * (c - 0xC0);
        if (entry[0] != ' ') return One(LatinLetter(entry[0], entry[1]));
    }
    WCHAR small = Lower(c);
    return One({kOtherBase + small, 0, small != c ? kCapital : 0u});
}

// A string's weights (levels 1 to 3), one at a time, straight from the
// text: comparing allocates nothing and mostly stops at the first letter
// that differs. A combining accent adds to the weight before it, however
// many hyphens or control characters stand between them; one before any
// weight makes a weight of its own.
class Weights {
public:
    explicit Weights(LPCWSTR s) : p_(s ? s : u"") {}

    bool Next(Weight* w) {
        if (pending_) {
            pending_ = false;
            *w = second_;
            TakeAccents(w);
            return true;
        }
        for (; *p_; ++p_) {
            CharWeights c = WeighChar(*p_);
            switch (c.kind) {
                case CharWeights::None:
                case CharWeights::Apart: continue;
                case CharWeights::Combining: *w = {0, c.index, 0}; break;
                case CharWeights::One: *w = c.first; break;
                case CharWeights::Two:
                    // The accents that follow belong to the second letter.
                    ++p_;
                    *w = c.first;
                    second_ = c.second;
                    pending_ = true;
                    return true;
            }
            ++p_;
            TakeAccents(w);
            return true;
        }
        return false;
    }

private:
    void TakeAccents(Weight* w) {
        for (; *p_; ++p_) {
            CharWeights c = WeighChar(*p_);
            if (c.kind == CharWeights::Combining)
                w->accent = w->accent * 32 + c.index;
            else if (c.kind != CharWeights::None && c.kind != CharWeights::Apart)
                return;
        }
    }

    const WCHAR* p_;
    Weight second_;
    bool pending_ = false;
};

// The hyphens and apostrophes (level 4): each as (weights before it, which).
class ApartMarks {
public:
    explicit ApartMarks(LPCWSTR s) : p_(s ? s : u"") {}

    bool Next(std::pair<size_t, size_t>* mark) {
        for (; *p_; ++p_) {
            CharWeights c = WeighChar(*p_);
            switch (c.kind) {
                case CharWeights::None: break;
                case CharWeights::Apart:
                    *mark = {weights_, c.index};
                    ++p_;
                    return true;
                case CharWeights::Combining:
                    if (weights_ == 0) weights_ = 1;
                    break;
                case CharWeights::One: weights_ += 1; break;
                case CharWeights::Two: weights_ += 2; break;
            }
        }
        return false;
    }

private:
    const WCHAR* p_;
    size_t weights_ = 0;
};

// One level: the first difference decides, then the shorter comes first.
template <class Stream, class Item, class Level>
int CompareLevel(LPCWSTR a, LPCWSTR b, Level level) {
    Stream x(a), y(b);
    Item itemX{}, itemY{};
    for (;;) {
        bool hasX = x.Next(&itemX), hasY = y.Next(&itemY);
        if (!hasX || !hasY) return hasX == hasY ? 0 : hasX ? 1 : -1;
        auto levelX = level(itemX), levelY = level(itemY);
        if (levelX != levelY) return levelX < levelY ? -1 : 1;
    }
}

int WordSort(LPCWSTR a, LPCWSTR b, bool ignoreCase) {
    // The same text weighs the same on every level.
    if (a && b) {
        const WCHAR *x = a, *y = b;
        while (*x && *x == *y) ++x, ++y;
        if (!*x && !*y) return 0;
    }
    if (int r = CompareLevel<Weights, Weight>(a, b, [](const Weight& w) { return w.letter; })) return r;
    if (int r = CompareLevel<Weights, Weight>(a, b, [](const Weight& w) { return w.accent; })) return r;
    uint32_t caseMask = ignoreCase ? ~kCapital : ~0u;
    if (int r = CompareLevel<Weights, Weight>(a, b, [&](const Weight& w) { return w.form & caseMask; })) return r;
    using Mark = std::pair<size_t, size_t>;
    return CompareLevel<ApartMarks, Mark>(a, b, [](const Mark& m) { return m; });
}

// --- wsprintf ---------------------------------------------------------------------

// wsprintf writes at most this many characters, terminator included
// ("The maximum size of the buffer is 1024 characters", Windows CE reference).
constexpr int kWsprintfMax = 1024;

// Narrow text is in the device's code page, Windows-1252; its bytes
// 0x80..0x9F differ from Latin-1 (undefined ones stay as they are).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

WCHAR FromNarrow(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<WCHAR>(b);
}

class Output {
public:
    explicit Output(LPWSTR out) : out_(out) {}
    void Put(WCHAR c) {
        if (n_ < kWsprintfMax - 1) out_[n_++] = c;
    }
    void Repeat(WCHAR c, int count) {
        while (count-- > 0) Put(c);
    }
    int End() {
        out_[n_] = 0;
        return n_;
    }

private:
    LPWSTR out_;
    int n_ = 0;
};

struct Field {
    bool left = false, hexPrefix = false, zero = false;
    int width = 0;
    int precision = -1;  // none given
    enum class Size { Default, Short, Wide, Pointer, Int64 } size = Size::Default;
};

// Reads a count of the format, capped: nothing longer than the output fits anyway.
int ReadCount(const WCHAR*& p) {
    int value = 0;
    while (*p >= u'0' && *p <= u'9') value = std::min(value * 10 + (*p++ - u'0'), kWsprintfMax);
    return value;
}

// Pads `text` (narrow or wide) to the field's width.
template <class Char>
void PutText(Output& out, const Field& field, const Char* text, int length) {
    int pad = field.width - length;
    if (!field.left) out.Repeat(field.zero ? u'0' : u' ', pad);
    for (int i = 0; i < length; ++i) {
        if constexpr (sizeof(Char) == 1)
            out.Put(FromNarrow(text[i]));
        else
            out.Put(static_cast<WCHAR>(text[i]));
    }
    if (field.left) out.Repeat(u' ', pad);
}

template <class Char>
void PutString(Output& out, const Field& field, const Char* s) {
    static const Char kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!s) s = kNull;
    int length = 0;
    int limit = field.precision >= 0 ? field.precision : kWsprintfMax;
    while (length < limit && s[length]) ++length;
    PutText(out, field, s, length);
}

void PutNumber(Output& out, const Field& field, uint64_t magnitude, bool negative, WCHAR type) {
    unsigned base = (type == u'x' || type == u'X' || type == u'p') ? 16 : 10;
    const char* digits = (type == u'x') ? "0123456789abcdef" : "0123456789ABCDEF";
    WCHAR buf[24];
    int count = 0;
    do {
        buf[count++] = static_cast<WCHAR>(digits[magnitude % base]);
        magnitude /= base;
    } while (magnitude);
    // A precision of 0, or none, means at least one digit.
    int minDigits = std::max(field.precision, 1);
    if (type == u'p') minDigits = std::max(minDigits, 8);
    int zeros = std::max(minDigits - count, 0);
    const char16_t* prefix = u"";
    if (negative)
        prefix = u"-";
    else if (field.hexPrefix && base == 16 && type != u'p')
        prefix = type == u'x' ? u"0x" : u"0X";
    int prefixLength = negative ? 1 : (*prefix ? 2 : 0);
    int pad = field.width - (prefixLength + zeros + count);
    // Zeros fill the width between the sign or prefix and the digits, unless
    // a precision already says how many digits there are.
    bool zeroFill = field.zero && !field.left && field.precision < 0;
    if (zeroFill && pad > 0) {
        zeros += pad;
        pad = 0;
    }
    if (!field.left) out.Repeat(u' ', pad);
    for (int i = 0; i < prefixLength; ++i) out.Put(prefix[i]);
    out.Repeat(u'0', zeros);
    while (count) out.Put(buf[--count]);
    if (field.left) out.Repeat(u' ', pad);
}

}  // namespace

// --- copying ------------------------------------------------------------------------

int lstrlenW(LPCWSTR s) {
    if (!s) return 0;
    int n = 0;
    while (s[n]) ++n;
    return n;
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
    if (!dst || !src) return nullptr;
    LPWSTR d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
    if (!dst || !src || max <= 0) return dst;
    int i = 0;
    for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
    if (!dst || !src) return nullptr;
    lstrcpyW(dst + lstrlenW(dst), src);
    return dst;
}

// --- comparing ----------------------------------------------------------------------

int lstrcmpW(LPCWSTR a, LPCWSTR b) { return WordSort(a, b, false); }

int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return WordSort(a, b, true); }

// --- letter case --------------------------------------------------------------------

namespace {
// A pointer whose high word is zero carries a single character in its low
// word; the converted character comes back the same way (Windows CE
// reference for CharUpper). A null pointer is thus the character 0.
LPWSTR ConvertCase(LPWSTR lpsz, WCHAR (*convert)(WCHAR)) {
    uintptr_t value = reinterpret_cast<uintptr_t>(lpsz);
    if ((value >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(convert(static_cast<WCHAR>(value))));
    for (LPWSTR p = lpsz; *p; ++p) *p = convert(*p);
    return lpsz;
}

DWORD ConvertCase(LPWSTR lpsz, DWORD length, WCHAR (*convert)(WCHAR)) {
    if (!lpsz) return 0;
    for (DWORD i = 0; i < length; ++i) lpsz[i] = convert(lpsz[i]);
    return length;
}
}  // namespace

LPWSTR CharUpperW(LPWSTR lpsz) { return ConvertCase(lpsz, Upper); }
LPWSTR CharLowerW(LPWSTR lpsz) { return ConvertCase(lpsz, Lower); }

// The Buff forms convert exactly `length` characters, nulls included.
DWORD CharUpperBuffW(LPWSTR lpsz, DWORD length) { return ConvertCase(lpsz, length, Upper); }
DWORD CharLowerBuffW(LPWSTR lpsz, DWORD length) { return ConvertCase(lpsz, length, Lower); }

// --- formatting -----------------------------------------------------------------------

// The format is %[-][#][0][width][.precision][size]type, with the sizes h
// (short numbers, narrow text), l and w (long numbers, wide text), I
// (pointer-sized), I64 and I32, and the types c C d i u x X p s S (Win32
// reference for wsprintf). A character that is no type is written as it is.
int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list args) {
    if (!lpOut) return 0;
    Output out(lpOut);
    if (!lpFmt) return out.End();
    for (const WCHAR* p = lpFmt; *p; ++p) {
        if (*p != u'%') {
            out.Put(*p);
            continue;
        }
        ++p;
        Field field;
        for (;; ++p) {
            if (*p == u'-')
                field.left = true;
            else if (*p == u'#')
                field.hexPrefix = true;
            else if (*p == u'0')
                field.zero = true;
            else
                break;
        }
        field.width = ReadCount(p);
        if (*p == u'.') {
            ++p;
            field.precision = ReadCount(p);
        }
        if (*p == u'h') {
            field.size = Field::Size::Short;
            ++p;
        } else if (*p == u'l' || *p == u'w') {
            field.size = Field::Size::Wide;
            ++p;
        } else if (*p == u'I') {
            ++p;
            if (p[0] == u'6' && p[1] == u'4') {
                field.size = Field::Size::Int64;
                p += 2;
            } else if (p[0] == u'3' && p[1] == u'2') {
                p += 2;
            } else {
                field.size = Field::Size::Pointer;
            }
        }
        using Size = Field::Size;
        WCHAR type = *p;
        switch (type) {
            case 0:
                --p;  // a lone '%' at the end
                break;
            case u'c':
            case u'C': {
                bool narrow = type == u'C' ? field.size != Size::Wide : field.size == Size::Short;
                int value = va_arg(args, int);
                WCHAR c = narrow ? FromNarrow(static_cast<char>(value)) : static_cast<WCHAR>(value);
                // A character of value zero is left out.
                PutText(out, field, &c, c ? 1 : 0);
                break;
            }
            case u's':
            case u'S': {
                bool narrow = type == u'S' ? field.size != Size::Wide : field.size == Size::Short;
                if (narrow)
                    PutString(out, field, va_arg(args, const char*));
                else
                    PutString(out, field, va_arg(args, const WCHAR*));
                break;
            }
            case u'd':
            case u'i': {
                int64_t v;
                if (field.size == Size::Int64 || field.size == Size::Pointer)
                    v = va_arg(args, int64_t);
                else if (field.size == Size::Short)
                    v = static_cast<int16_t>(va_arg(args, int));
                else
                    v = va_arg(args, int32_t);
                uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                PutNumber(out, field, magnitude, v < 0, u'd');
                break;
            }
            case u'u':
            case u'x':
            case u'X': {
                uint64_t v;
                if (field.size == Size::Int64 || field.size == Size::Pointer)
                    v = va_arg(args, uint64_t);
                else if (field.size == Size::Short)
                    v = static_cast<uint16_t>(va_arg(args, unsigned));
                else
                    v = va_arg(args, uint32_t);
                PutNumber(out, field, v, false, type);
                break;
            }
            case u'p':
                PutNumber(out, field, reinterpret_cast<uintptr_t>(va_arg(args, void*)), false, u'p');
                break;
            default:
                out.Put(type);  // "%%" gives one percent sign
                break;
        }
    }
    return out.End();
}

int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    va_list args;
    va_start(args, lpFmt);
    int n = wvsprintfW(lpOut, lpFmt, args);
    va_end(args);
    return n;
}

// The string helpers as programs written for Windows CE rely on them:
// wsprintfW's whole format, the word sort of lstrcmpW/lstrcmpiW and the
// letter case of CharUpperW/CharLowerW.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "test_programs.h"

namespace sim::testing {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// --- wsprintfW ------------------------------------------------------------------------

struct FormatCase {
    const char16_t* expected;
    const char* call;
    std::function<int(LPWSTR)> format;
};

#define FORMAT(expected, ...) \
    FormatCase { expected, #__VA_ARGS__, [](LPWSTR out) { return wsprintfW(out, __VA_ARGS__); } }

// "née" in the device's code page
constexpr const char* kNarrow = "n\xE9"
                                "e";

TEST(WsprintfTest, TheWholeFormatOfThePlatform) {
    const FormatCase cases[] = {
        // precision: at most that many characters of a string
        FORMAT(u"ab", u"%.2s", u"abc"),
        FORMAT(u"[   ab]", u"[%5.2s]", u"abc"),
        FORMAT(u"[ab   ]", u"[%-5.2s]", u"abc"),
        FORMAT(u"[]", u"[%.0s]", u"abc"),
        FORMAT(u"abc", u"%.9s", u"abc"),
        FORMAT(u"00abc", u"%05s", u"abc"),
        FORMAT(u"(null)", u"%s", static_cast<LPCWSTR>(nullptr)),
        // precision: at least that many digits of a number; 0 or none means one
        FORMAT(u"007", u"%.3d", 7),
        FORMAT(u"-007", u"%.3d", -7),
        FORMAT(u"12345", u"%.3d", 12345),
        FORMAT(u"0", u"%.0d", 0),
        FORMAT(u"0", u"%.d", 0),
        FORMAT(u"[  007]", u"[%5.3d]", 7),
        FORMAT(u"[  007]", u"[%05.3d]", 7),  // a precision leaves the width to blanks
        FORMAT(u"[007  ]", u"[%-5.3d]", 7),
        FORMAT(u"00ff", u"%.4x", 255),
        // widths, zeros and the left flag
        FORMAT(u"-0042", u"%05d", -42),
        FORMAT(u"[-42  ]", u"[%-5d]", -42),
        FORMAT(u"[-42  ]", u"[%-05d]", -42),  // zeros never go to the right of a number
        FORMAT(u"123456", u"%3d", 123456),
        // the # flag: hexadecimal with its prefix
        FORMAT(u"0xff", u"%#x", 255),
        FORMAT(u"0XFF", u"%#X", 255),
        FORMAT(u"0x00ff", u"%#06x", 255),
        FORMAT(u"[  0xff]", u"[%#6x]", 255),
        FORMAT(u"255", u"%#d", 255),  // decimal has no prefix
        // size prefixes
        FORMAT(u"-1", u"%hd", 0xFFFF),
        FORMAT(u"65535", u"%hu", -1),
        FORMAT(u"ffff", u"%hx", 0x1FFFF),
        FORMAT(u"-5 4294967291", u"%ld %lu", LONG{-5}, static_cast<ULONG>(-5)),
        FORMAT(u"FFFFFFFF", u"%lX", 0xFFFFFFFFu),
        FORMAT(u"-2147483648", u"%i", INT32_MIN),
        FORMAT(u"12345678901", u"%I64d", int64_t{12345678901}),
        FORMAT(u"ffffffffffffffff", u"%I64x", ~uint64_t{0}),
        FORMAT(u"7", u"%I32u", 7u),
        // narrow and wide strings and characters
        FORMAT(u"née", u"%S", kNarrow),
        FORMAT(u"née", u"%hs", kNarrow),
        FORMAT(u"née", u"%hS", kNarrow),
        FORMAT(u"wide", u"%ls", u"wide"),
        FORMAT(u"wide", u"%lS", u"wide"),
        FORMAT(u"wide", u"%ws", u"wide"),
        FORMAT(u"[  n]", u"[%3.1S]", kNarrow),
        FORMAT(u"(null)", u"%S", static_cast<const char*>(nullptr)),
        FORMAT(u"\u20AC", u"%S", "\x80"),  // the euro sign of code page 1252
        FORMAT(u"x\u00E9", u"%c%c", u'x', 0xE9),
        FORMAT(u"\u0416", u"%c", 0x416),
        FORMAT(u"\u0416", u"%lc", 0x416),
        FORMAT(u"\u0416", u"%wc", 0x416),
        FORMAT(u"A\u00E9", u"%C%hc", 'A', 0xE9),
        FORMAT(u"\u0416", u"%lC", 0x416),
        FORMAT(u"ab", u"a%hcb", 0),  // a character of value zero is left out
        FORMAT(u"[  x]", u"[%3c]", u'x'),
        FORMAT(u"[x  ]", u"[%-3c]", u'x'),
        // pointers, percent signs and characters that are no type
        FORMAT(u"0000ABCD", u"%p", reinterpret_cast<void*>(0xABCD)),
        FORMAT(u"100%", u"100%%"),
        FORMAT(u"a", u"%a"),
        FORMAT(u"ab", u"ab%"),
        FORMAT(u"Icon3 of 5", u"%s%d of %u", u"Icon", 3, 5u),
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.call);
        std::vector<WCHAR> out(64, u'#');
        int n = c.format(out.data());
        EXPECT_EQ(std::u16string(out.data()), std::u16string(c.expected));
        EXPECT_EQ(n, lstrlenW(c.expected)) << "the count written, without the terminator";
    }
}

TEST(WsprintfTest, NeverWritesPastItsLimit) {
    // The output is at most 1024 characters, the terminator included, whatever
    // the widths, precisions and strings ask for.
    static const std::u16string wide(3000, u'w');
    static const std::string narrow(3000, 'n');
    const FormatCase cases[] = {
        FORMAT(u"", u"%s|", wide.c_str()),
        FORMAT(u"", u"%S|", narrow.c_str()),
        FORMAT(u"", u"%.5000s|", wide.c_str()),
        FORMAT(u"", u"%.5000d|", 1),
        FORMAT(u"", u"%#.5000x|", 1),
        FORMAT(u"", u"%-5000c|", u'c'),
        FORMAT(u"", u"%05000d|", -1),
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.call);
        std::vector<WCHAR> out(1200, u'#');
        int n = c.format(out.data());
        EXPECT_EQ(n, 1023);
        EXPECT_EQ(out[1023], 0);
        EXPECT_EQ(out[1024], u'#');
        EXPECT_EQ(lstrlenW(out.data()), 1023);
    }
}

// --- lstrcmpW and lstrcmpiW -------------------------------------------------------------

struct CompareCase {
    const char16_t* a;
    const char16_t* b;
    int exact;   // sign of lstrcmpW(a, b)
    int folded;  // sign of lstrcmpiW(a, b)
};

TEST(CompareTest, AWordSortByTheUsersLocale) {
    const CompareCase cases[] = {
        // letters before anything of code order: "a" comes before "B"
        {u"a", u"B", -1, -1},
        {u"apple", u"Banana", -1, -1},
        {u"Zebra", u"apple", 1, 1},
        // lower case before upper case of the same letter
        {u"a", u"A", -1, 0},
        {u"abc", u"ABC", -1, 0},
        {u"Trelo", u"TRELO", -1, 0},
        {u"aB", u"Ab", -1, 0},  // the first difference in case decides
        // but the letters themselves come first
        {u"ab", u"Aa", 1, 1},
        {u"A", u"ab", -1, -1},
        // accented letters beside their base letter, after it
        {u"\u00E9", u"e", 1, 1},
        {u"\u00E9", u"f", -1, -1},
        {u"r\u00E9sum\u00E9", u"resume", 1, 1},
        {u"r\u00E9sum\u00E9", u"resumes", -1, -1},
        {u"\u00C9", u"\u00E9", 1, 0},
        {u"\u00E9", u"E", 1, 1},  // the accent weighs more than the case
        {u"c\u00F4te", u"cote", 1, 1},
        {u"\u00C5ngstr\u00F6m", u"Angstrom", 1, 1},
        {u"\u0141\u00F3d\u017A", u"Lodz", 1, 1},
        {u"\u0141\u00F3d\u017A", u"Lodzia", -1, -1},
        {u"\u010Cesk\u00FD", u"Cesky", 1, 1},
        {u"\u010Cesk\u00FD", u"Cz", -1, -1},
        {u"\u00FC", u"v", -1, -1},
        {u"e\u0301", u"\u00E9", 0, 0},  // a combining accent is the same accent
        // ligatures as their letters, just after them
        {u"\u00E6", u"ae", 1, 1},
        {u"\u00E6", u"af", -1, -1},
        {u"stra\u00DFe", u"strasse", 1, 1},
        {u"stra\u00DFe", u"strasset", -1, -1},
        {u"\u0152uvre", u"oeuvre", 1, 1},
        // hyphens and apostrophes weigh apart: "coop" and "co-op" stay together
        {u"coop", u"co-op", -1, -1},
        {u"co-op", u"cop", -1, -1},
        {u"co-op", u"Coop", -1, 1},  // case counts before the hyphen, unless ignored
        {u"cant", u"can't", -1, -1},
        {u"can't", u"canto", -1, -1},
        {u"co-op", u"co'op", -1, -1},
        // other symbols before digits, digits before letters
        {u"!", u"0", -1, -1},
        {u"9", u"a", -1, -1},
        {u"10", u"9", -1, -1},
        {u"a b", u"ab", -1, -1},
        {u"_x", u"x", -1, -1},
        {u"x+", u"x~", 1, 1},
        // lengths and empty strings
        {u"", u"", 0, 0},
        {u"", u"a", -1, -1},
        {u"ab", u"abc", -1, -1},
        {u"a\u0001b", u"ab", 0, 0},  // control characters weigh nothing
        // case beyond ASCII
        {u"\u00C0", u"\u00E0", 1, 0},
        {u"\u0160koda", u"\u0161KODA", 1, 0},
        {u"\u0394\u03AD\u03BB\u03C4\u03B1", u"\u03B4\u03AD\u03BB\u03C4\u03B1", 1, 0},
        {u"\u041C\u043E\u0441\u043A\u0432\u0430", u"\u043C\u043E\u0441\u043A\u0432\u0430", 1, 0},
        {u"\u00FF", u"\u0178", -1, 0},
        // other scripts after Latin
        {u"z", u"\u03B1", -1, -1},
        {u"\u03B1", u"\u03B2", -1, -1},
        // the same text, and texts equal unit for unit up to a point
        {u"co-op", u"co-op", 0, 0},
        {u"Dialog", u"DIALOG", -1, 0},
        {u"Notes", u"notes", 1, 0},
        {u"Notes", u"Notes2", -1, -1},
        {u"dialog", u"dialogue", -1, -1},
        {u"Cafe", u"Caf\u00E9", -1, -1},
        {u"resume", u"R\u00E9sum\u00E9", -1, -1},
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", 1, 0},
        {u"ab\u0001", u"ab", 0, 0},
        {u"ab-", u"ab", 1, 1},
        {u"it's", u"its", 1, 1},
        {u"a-b", u"a\u2011b", -1, -1},
        // a combining accent belongs to the letter before it, across a hyphen,
        // to a ligature's second letter, or stands alone at the start
        {u"e-\u0301", u"\u00E9-", 0, 0},
        {u"ab", u"a\u0301b", -1, -1},
        {u"\u00E6\u0301", u"\u00E6", 1, 1},
        {u"\u0301a", u"a", -1, -1},
        {u"\u00E6", u"a", 1, 1},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(Text(c.a) + " vs " + Text(c.b));
        EXPECT_EQ(Sign(lstrcmpW(c.a, c.b)), c.exact);
        EXPECT_EQ(Sign(lstrcmpW(c.b, c.a)), -c.exact);
        EXPECT_EQ(Sign(lstrcmpiW(c.a, c.b)), c.folded);
        EXPECT_EQ(Sign(lstrcmpiW(c.b, c.a)), -c.folded);
    }
}

TEST(CompareTest, AListSortsAsAUserExpects) {
    std::vector<std::u16string> names = {u"Zoo",  u"co-op", u"apple", u"\u00C9clair", u"Apple", u"coop",
                                         u"eclair", u"10 items", u"2 items", u"\u00E9clair", u"_draft", u"Banana"};
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return lstrcmpW(a.c_str(), b.c_str()) < 0; });
    std::vector<std::u16string> expected = {u"_draft", u"10 items", u"2 items",     u"apple",       u"Apple",
                                            u"Banana", u"coop",     u"co-op",       u"eclair",      u"\u00E9clair",
                                            u"\u00C9clair", u"Zoo"};
    EXPECT_EQ(names, expected);
}

TEST(CompareTest, NullIsTheEmptyString) {
    EXPECT_EQ(lstrcmpW(nullptr, u""), 0);
    EXPECT_LT(lstrcmpW(nullptr, u"a"), 0);
    EXPECT_GT(lstrcmpiW(u"a", nullptr), 0);
}

// --- CharUpperW, CharLowerW and their Buff forms ------------------------------------------

TEST(CaseTest, StringsChangeCaseInPlace) {
    struct Case {
        const char16_t* text;
        const char16_t* upper;
        const char16_t* lower;
    } cases[] = {
        {u"Trelo 2.0!", u"TRELO 2.0!", u"trelo 2.0!"},
        {u"\u00E9t\u00E9 \u00C0 \u00FF", u"\u00C9T\u00C9 \u00C0 \u0178", u"\u00E9t\u00E9 \u00E0 \u00FF"},
        {u"\u00D7\u00F7\u00DF\u00B5", u"\u00D7\u00F7\u00DF\u00B5", u"\u00D7\u00F7\u00DF\u00B5"},  // no case
        {u"\u0141\u00F3d\u017A \u0160\u0107", u"\u0141\u00D3D\u0179 \u0160\u0106", u"\u0142\u00F3d\u017A \u0161\u0107"},
        {u"\u0131i\u0130", u"II\u0130", u"\u0131ii"},  // dotless i, dotted capital I
        {u"\u0394\u03AD\u03BB\u03C4\u03B1\u03C2", u"\u0394\u0388\u039B\u03A4\u0391\u03A3",
         u"\u03B4\u03AD\u03BB\u03C4\u03B1\u03C2"},
        {u"\u041C\u043E\u0441\u043A\u0432\u0430 \u0401\u0451", u"\u041C\u041E\u0421\u041A\u0412\u0410 \u0401\u0401",
         u"\u043C\u043E\u0441\u043A\u0432\u0430 \u0451\u0451"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.text));
        std::u16string up(c.text), down(c.text);
        EXPECT_EQ(CharUpperW(up.data()), up.data());
        EXPECT_EQ(CharLowerW(down.data()), down.data());
        EXPECT_EQ(up, c.upper);
        EXPECT_EQ(down, c.lower);

        std::u16string upBuff(c.text), downBuff(c.text);
        EXPECT_EQ(CharUpperBuffW(upBuff.data(), static_cast<DWORD>(upBuff.size())), upBuff.size());
        EXPECT_EQ(CharLowerBuffW(downBuff.data(), static_cast<DWORD>(downBuff.size())), downBuff.size());
        EXPECT_EQ(upBuff, c.upper);
        EXPECT_EQ(downBuff, c.lower);
    }
}

TEST(CaseTest, ASingleCharacterTravelsInThePointer) {
    // A pointer whose high word is zero is a character, not a string.
    struct Case {
        WCHAR c, upper, lower;
    } cases[] = {{u'a', u'A', u'a'}, {u'Q', u'Q', u'q'}, {u'5', u'5', u'5'},
                 {0xE9, 0xC9, 0xE9}, {0x17E, 0x17D, 0x17E}, {0x3C9, 0x3A9, 0x3C9}, {0x42F, 0x42F, 0x44F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        auto asPointer = [](WCHAR ch) { return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(ch)); };
        EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(asPointer(c.c))), c.upper);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(asPointer(c.lower))), c.upper);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(asPointer(c.c))), c.lower);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(asPointer(c.upper))), c.lower);
    }
}

TEST(CaseTest, TheBuffFormsConvertExactlyTheirLengthNullsIncluded) {
    WCHAR text[] = {u'a', 0, u'b', u'c', u'd', 0};
    EXPECT_EQ(CharUpperBuffW(text, 4), 4u);
    EXPECT_EQ(std::u16string(text, 5), (std::u16string{u'A', 0, u'B', u'C', u'd'}));
    EXPECT_EQ(CharLowerBuffW(text, 0), 0u);
    EXPECT_EQ(text[0], u'A');
    EXPECT_EQ(CharLowerBuffW(nullptr, 3), 0u);
}

}  // namespace
}  // namespace sim::testing

/*
 * Checks the comparison helpers. latCaseEqual, latCaseOrder, latCaseFind and latCaseEndsWith fold
 * only ASCII letters; they come in zero-terminated, counted, view and mixed wide-narrow forms.
 * locCompareCase folds case by the user locale. lexCompare and lexCompareDumb order by unsigned
 * unit value, and numCompare orders runs of digits by their numeric value. The cases probe the
 * ends: empty text, prefixes, NUL inside counted text, and units from 0x80 that a signed char
 * would place before ASCII.
 */
#include "common/str_compare.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(StrCompareLatEqual, ZeroTerminated) {
    EXPECT_TRUE(str::latCaseEqual("Hello", "hELLO"));
    // A text never equals a longer text that starts with it, whichever side it is on.
    EXPECT_FALSE(str::latCaseEqual("Hello", "Hell"));
    EXPECT_FALSE(str::latCaseEqual("Hell", "Hello"));
    EXPECT_TRUE(str::latCaseEqual("", ""));
    // Only ASCII letters fold: '@' (0x40) is not '`' (0x60), bytes of "é" and "É" differ.
    EXPECT_FALSE(str::latCaseEqual("@", "`"));
    EXPECT_FALSE(str::latCaseEqual("\xC3\xA9", "\xC3\x89"));
    // Identical non-ASCII bytes still compare equal; only the letter after them is folded.
    EXPECT_TRUE(str::latCaseEqual("\xC3\xA9x", "\xC3\xA9X"));

    EXPECT_TRUE(str::latCaseEqual(L"Hello", L"HELLO"));
    EXPECT_FALSE(str::latCaseEqual(L"\u00E9", L"\u00C9"));
    EXPECT_FALSE(str::latCaseEqual(L"abc", L"abcd"));
}

TEST(StrCompareLatEqual, WideAgainstNarrow) {
    // Each wide unit is matched against one narrow byte, so the two lengths must agree unit for
    // unit.
    EXPECT_TRUE(str::latCaseEqual(L"Hello", "hello"));
    EXPECT_FALSE(str::latCaseEqual(L"Hello", "hello!"));
    EXPECT_FALSE(str::latCaseEqual(L"Hello!", "hello"));
    // A narrow byte from 0x80 never matches, not even a wide unit of the same value.
    EXPECT_FALSE(str::latCaseEqual(L"caf\u00E9", "caf\xE9"));
    // U+00C3 U+00A9 against the bytes C3 A9 fails, so a narrow byte is not widened by value to
    // match.
    EXPECT_FALSE(str::latCaseEqual(L"\u00C3\u00A9", "\xC3\xA9"));
    // Nor a unit whose low byte would match.
    EXPECT_FALSE(str::latCaseEqual(L"\u0141", "A"));
}

TEST(StrCompareLatEqual, CountedComparesPastNul) {
    // Only the first n units are compared, so the differing tails are ignored, and n = 0 matches
    // even different texts.
    EXPECT_TRUE(str::latCaseEqual("abXYZ", "ABxyz", 2));
    EXPECT_FALSE(str::latCaseEqual("abX", "ABY", 3));
    EXPECT_TRUE(str::latCaseEqual("anything", "different", 0));
    // NUL does not end the comparison.
    EXPECT_FALSE(str::latCaseEqual("a\0b", "A\0c", 3));
    EXPECT_TRUE(str::latCaseEqual("a\0b", "A\0B", 3));
    EXPECT_FALSE(str::latCaseEqual(L"a\0b", L"A\0c", 3));
    EXPECT_TRUE(str::latCaseEqual(L"a\0b", L"A\0B", 3));
}

TEST(StrCompareLatEqual, Views) {
    EXPECT_TRUE(str::latCaseEqual(std::wstring_view(L"MiXeD"), std::wstring_view(L"mixed")));
    EXPECT_FALSE(str::latCaseEqual(std::wstring_view(L"mixed"), std::wstring_view(L"mixe")));
    EXPECT_TRUE(str::latCaseEqual(std::wstring_view(L"a\0b", 3), std::wstring_view(L"A\0B", 3)));
    EXPECT_FALSE(str::latCaseEqual(std::wstring_view(L"a\0b", 3), std::wstring_view(L"A")));
}

TEST(StrCompareLatOrder, IgnoresCaseThenBreaksTiesExactly) {
    // Case-blind order decides first; only between case-blind equals does exact order break the
    // tie, and 'A' (0x41) is below 'a' (0x61), so "ABC" comes first.
    EXPECT_TRUE(str::latCaseOrder(L"ABC", L"abc"));
    EXPECT_FALSE(str::latCaseOrder(L"abc", L"ABC"));
    // "abc" precedes "ABD" although 'D' (0x44) is below 'c' (0x63), because folding is applied
    // before the exact comparison.
    EXPECT_TRUE(str::latCaseOrder(L"abc", L"ABD"));
    EXPECT_FALSE(str::latCaseOrder(L"ABD", L"abc"));
    EXPECT_FALSE(str::latCaseOrder(L"abc", L"abc"));
    // A proper prefix sorts first, whatever its case.
    EXPECT_TRUE(str::latCaseOrder(L"ab", L"ABC"));
    EXPECT_FALSE(str::latCaseOrder(L"ABC", L"ab"));
    EXPECT_TRUE(str::latCaseOrder(L"", L"a"));
    EXPECT_FALSE(str::latCaseOrder(L"", L""));
    // Units above 0x7F compare by unsigned value.
    EXPECT_TRUE(str::latCaseOrder(L"z", L"\u00E9"));
    // A wchar_t of -1 counts as the largest unit, not the smallest.
    EXPECT_TRUE(str::latCaseOrder(L"a", std::wstring(1, static_cast<wchar_t>(-1)).c_str()));
}

TEST(StrCompareLatFind, AllForms) {
    // The result is the zero-based index of the first match, or -1 when there is none.
    EXPECT_EQ(str::latCaseFind(L"Hello World", L"WORLD"), 6);
    EXPECT_EQ(str::latCaseFind("Hello World", "WORLD"), 6);
    EXPECT_EQ(str::latCaseFind(std::wstring_view(L"Hello World"), std::wstring_view(L"o")), 4);
    EXPECT_EQ(str::latCaseFind(std::string_view("Hello World"), std::string_view("O W")), 4);
    EXPECT_EQ(str::latCaseFind(L"Hello", 5, L"LLO", 3), 2);
    EXPECT_EQ(str::latCaseFind("Hello", 5, "LLO", 3), 2);
    EXPECT_EQ(str::latCaseFind("Hello", 4, "LLO", 3), -1); // only "Hell" is searched

    // An empty needle is found at index 0, even in empty text.
    EXPECT_EQ(str::latCaseFind(L"Hello", L""), 0);
    EXPECT_EQ(str::latCaseFind("", ""), 0);
    EXPECT_EQ(str::latCaseFind(L"Hi", L"Hi!"), -1);
    EXPECT_EQ(str::latCaseFind("Hello", "xyz"), -1);
    // The attempt at 0 fails on the third unit, and the search then finds "bab" at 1. It therefore
    // restarts one unit further on, not after the stretch that failed.
    EXPECT_EQ(str::latCaseFind("abab", "BAB"), 1);
    // C3 A9 and C3 89 differ in a byte from 0x80, which is not folded, so there is no match.
    EXPECT_EQ(str::latCaseFind("caf\xC3\xA9", "\xC3\x89"), -1);
}

TEST(StrCompareLatEndsWith, Forms) {
    // The suffix must sit at the very end; one extra unit after it, as in ".pdfx", fails.
    EXPECT_TRUE(str::latCaseEndsWith(std::wstring_view(L"report.PDF"), L".pdf"));
    EXPECT_FALSE(str::latCaseEndsWith(std::wstring_view(L"report.pdfx"), L".pdf"));
    EXPECT_TRUE(str::latCaseEndsWith(std::wstring_view(L"x"), L""));
    EXPECT_TRUE(str::latCaseEndsWith(std::wstring_view(L""), L""));
    EXPECT_FALSE(str::latCaseEndsWith(std::wstring_view(L"df"), L".pdf"));
    // Counted form: only the first 4 units, "abcD", are the text, and "Cd" matches their last two
    // case-blind.
    EXPECT_TRUE(str::latCaseEndsWith(L"abcDEF", 4, L"Cd", 2));
}

TEST(StrCompareLoc, IgnoresCaseByUserLocale) {
    // The expected values are exactly -1, 0 and 1, not just a sign.
    EXPECT_EQ(str::locCompareCase(L"abc", L"ABC"), 0);
    EXPECT_EQ(str::locCompareCase(L"abc", L"ABD"), -1);
    EXPECT_EQ(str::locCompareCase(L"b", L"A"), 1);
    // Accented letters fold here, unlike in the lat functions.
    EXPECT_EQ(str::locCompareCase(L"\u00E9t\u00E9", L"\u00C9T\u00C9"), 0);
}

TEST(StrCompareLex, UnsignedUnitOrder) {
    EXPECT_EQ(str::lexCompare("abc", "abd"), -1);
    EXPECT_EQ(str::lexCompare("abd", "abc"), 1);
    EXPECT_EQ(str::lexCompare("abc", "abc"), 0);
    EXPECT_EQ(str::lexCompare("ab", "abc"), -1);
    EXPECT_EQ(str::lexCompare("abc", "ab"), 1);
    // Bytes from 0x80 sort after ASCII although char is signed.
    EXPECT_EQ(str::lexCompare("\xE9", "z"), 1);
    EXPECT_EQ(str::lexCompare(std::string_view("\xE9"), std::string_view("z")), 1);
    // U+00E9 sorts after 'z' in wide text as well.
    EXPECT_EQ(str::lexCompare(L"\u00E9", L"z"), 1);
    const std::wstring high(1, static_cast<wchar_t>(0x80000000u));
    // The test expects this unit, which has its top bit set, to sort after 'z' too.
    EXPECT_EQ(str::lexCompare(std::wstring_view(high), std::wstring_view(L"z")), 1);
    // Views and ranges are read by their size, NUL units included.
    EXPECT_EQ(str::lexCompare(std::string_view("a\0b", 3), std::string_view("a\0c", 3)), -1);
    // When one view is a prefix of the other, the shorter sorts first, even if the extra unit is
    // NUL.
    EXPECT_EQ(str::lexCompare(std::string_view("a", 1), std::string_view("a\0", 2)), -1);
    const wchar_t a[] = L"xyz";
    const wchar_t b[] = L"xy";
    // Range form: "xyz" against "xy" gives 1. Cutting the first range to two units makes them
    // equal.
    EXPECT_EQ(str::lexCompare(a, a + 3, b, b + 2), 1);
    EXPECT_EQ(str::lexCompare(a, a + 2, b, b + 2), 0);
    const char c[] = "q";
    // An empty range sorts before a non-empty one.
    EXPECT_EQ(str::lexCompare(c, c, c, c + 1), -1);
}

// lexCompareDumb pairs each narrow byte with one 16-bit unit by value. It compares at most n
// positions and stops where both sides hold NUL.
TEST(StrCompareLex, DumbComparesNarrowWithSixteenBitUnits) {
    const unsigned short abc[] = {'a', 'b', 'c', 0};
    const unsigned short abd[] = {'a', 'b', 'd', 0};
    const unsigned short e9[] = {0xE9, 0};
    const unsigned short ab[] = {'a', 'b', 0, 'x'};
    EXPECT_EQ(str::lexCompareDumb("abc", abc, 10), 0);
    EXPECT_EQ(str::lexCompareDumb("abc", abd, 10), -1);
    // With n = 2 only "ab" is compared, so the later 'c' against 'd' is never seen.
    EXPECT_EQ(str::lexCompareDumb("abc", abd, 2), 0);
    // The byte 0xE9 equals the unit 0xE9, so the byte is taken as unsigned.
    EXPECT_EQ(str::lexCompareDumb("\xE9", e9, 5), 0);
    // "ab" ends with NUL where the other side has 'c', and NUL is lower, giving -1.
    EXPECT_EQ(str::lexCompareDumb("ab", abc, 5), -1);
    // Stops after a position where both hold NUL: later units are not compared.
    EXPECT_EQ(str::lexCompareDumb("ab\0y", ab, 4), 0);
}

TEST(StrCompareNum, DigitRunsCompareByValue) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Digit runs compare by value, so "file9" precedes "file10". Between equal values the run with
    // more leading zeros sorts later ("a01" after "a1", "a00" after "a0"). Outside digits, units
    // compare one by one, and a text that is a prefix of the other sorts first.
    for (const Case& c : {
             Case{"file9", "file10", -1},
             Case{"file10", "file9", 1},
             Case{"a01", "a1", 1},
             Case{"a1", "a01", -1},
             Case{"a0", "a00", -1},
             Case{"abc", "abd", -1},
             Case{"ab", "abc", -1},
             Case{"abc", "ab", 1},
             Case{"", "", 0},
             Case{"x2y10", "x2y9", 1},
             Case{"x007", "x7", 1},
             Case{"x12a", "x12b", -1},
             Case{"123", "124", -1},
             Case{"v1.10", "v1.9", 1},
             Case{"a100", "a100", 0},
             Case{"a1b", "a1", 1},
             Case{"1", "a", -1},
             Case{"\xE9", "z", 1},
         }) {
        EXPECT_EQ(str::numCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(str::numCompare(std::string_view(c.a), std::string_view(c.b)), c.expected);
        const std::wstring wa(c.a, c.a + std::char_traits<char>::length(c.a));
        const std::wstring wb(c.b, c.b + std::char_traits<char>::length(c.b));
        // The widened copy of "\xE9" is skipped: where char is signed, copying it into wchar_t
        // gives a negative unit, not U+00E9. The view form below covers that case.
        if (std::string_view(c.a).find('\xE9') == std::string_view::npos) {
            EXPECT_EQ(str::numCompare(wa.c_str(), wb.c_str()), c.expected) << c.a;
        }
    }
    const wchar_t text[] = L"n10n2";
    // The first 3 units, "n10", against all 5, "n10n2": the shorter one is a prefix, so the result
    // is -1.
    EXPECT_EQ(str::numCompare(text, text + 3, text, text + 5), -1);
    EXPECT_EQ(str::numCompare(std::wstring_view(L"\u00E9"), std::wstring_view(L"z")), 1);
}

TEST(StrComparePrefix, StartsAndEndsWith) {
    EXPECT_TRUE(str::startsWith(std::string_view("abc"), "ab"));
    EXPECT_TRUE(str::startsWith(std::string_view("abc"), ""));
    EXPECT_TRUE(str::startsWith(std::string_view(""), ""));
    EXPECT_FALSE(str::startsWith(std::string_view("ab"), "abc"));
    EXPECT_TRUE(str::startsWith(std::wstring_view(L"abc"), L"ab"));
    EXPECT_FALSE(str::startsWith(std::wstring_view(L"abc"), L"b"));
    // The single-unit overloads need a non-empty text: empty text starts with nothing, not even
    // NUL.
    EXPECT_TRUE(str::startsWith(std::wstring_view(L"abc"), L'a'));
    EXPECT_FALSE(str::startsWith(std::wstring_view(L""), L'a'));
    EXPECT_FALSE(str::startsWith(std::wstring_view(L""), L'\0'));

    EXPECT_TRUE(str::endsWith(std::string_view("abc"), "bc"));
    EXPECT_TRUE(str::endsWith(std::string_view("abc"), ""));
    EXPECT_FALSE(str::endsWith(std::string_view("bc"), "abc"));
    // A string suffix and the single-unit form below agree on a trailing backslash.
    EXPECT_TRUE(str::endsWith(std::wstring_view(L"C:\\dir\\"), L"\\"));
    EXPECT_TRUE(str::endsWith(std::string_view("abc"), 'c'));
    EXPECT_FALSE(str::endsWith(std::string_view(""), 'c'));
    EXPECT_FALSE(str::endsWith(std::string_view(""), '\0'));
    EXPECT_TRUE(str::endsWith(std::wstring_view(L"C:\\dir\\"), L'\\'));
    EXPECT_FALSE(str::endsWith(std::wstring_view(L""), L'\\'));
}

} // namespace

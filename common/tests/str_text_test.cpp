/*
 * Tests the text helpers in str_text.h: constants, padded integer and float formatting, an
 * hours-minutes-seconds form, trimming, splitting at the last separator, pattern and unit
 * replacement, end-of-line normalization for std and Qt strings, shortening with an ellipsis,
 * hotkey removal, quoting, word-end checks, import cleanup and multi-part append. Most tests feed
 * the same input to the narrow and wide forms and expect the same result. Several tests pin down
 * behaviour that is easy to break while editing: an input that views an output, buffer reuse for
 * rvalues, the exact capacity after append, and float text that ignores the C numeric locale.
 */
#include "common/str_text.h"

#include <clocale>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(StrTextConstants, Values) {
    EXPECT_TRUE(str::empty.empty());
    EXPECT_TRUE(str::wempty.empty());
    EXPECT_TRUE(str::qempty.isEmpty());
    EXPECT_EQ(str::eol, "\r\n");
    EXPECT_EQ(str::eolw, L"\r\n");
    EXPECT_EQ(str::getFirstIntersiteOrderSource(), L"\u2606\u2606\u2606\u2606");
    // Equal addresses show that every call returns the same object, so a caller may keep the
    // reference.
    EXPECT_EQ(&str::getFirstIntersiteOrderSource(), &str::getFirstIntersiteOrderSource());
}

TEST(StrTextValues, PaddedIntegers) {
    // Padding goes in front of the whole text, sign included, so -5 at width 4 becomes "00-5" and
    // not "-005"; a text already at or over the width is left as it is.
    EXPECT_EQ(str::i2aPad(-5, 4, '0'), "00-5");
    EXPECT_EQ(str::i2aPad(123, 2, '0'), "123");
    EXPECT_EQ(str::i2aPad(7, 3, ' '), "  7");
    EXPECT_EQ(str::i2aPad(7, 0, '0'), "7");
    // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int literal; the
    // full digits show that the negative value is not overflowed.
    EXPECT_EQ(str::i2aPad(-2147483647 - 1, 1, '0'), "-2147483648");
    EXPECT_EQ(str::i2wPad(9, 2, L'0'), L"09");
    EXPECT_EQ(str::i2wPad(-12, 5, L'*'), L"**-12");
    EXPECT_EQ(str::padLeft(std::string("ab"), 4, '.'), "..ab");
    EXPECT_EQ(str::padLeft(std::wstring(L"abcd"), 4, L'.'), L"abcd");
    EXPECT_EQ(str::padLeft(std::wstring(), 2, L'x'), L"xx");
}

TEST(StrTextValues, HoursMinutesSeconds) {
    EXPECT_EQ(str::timeHMS2w(0), L"0:00:00");
    EXPECT_EQ(str::timeHMS2w(59), L"0:00:59");
    EXPECT_EQ(str::timeHMS2w(3725), L"1:02:05");
    // 90000 s is 25 hours, so hours are not reduced modulo 24; next, 4294967296*60+61 s is
    // 4294967297 min and 1 s, and 4294967297 min is 71582788 h and 17 min.
    EXPECT_EQ(str::timeHMS2w(90000), L"25:00:00");
    // Hours past 32 bits of minutes do not wrap.
    EXPECT_EQ(str::timeHMS2w(4294967296ull * 60 + 61), L"71582788:17:01");
}

// Without a precision the text follows printf's "%g" (six significant digits, exponent form for
// 1234567); with one it follows fixed notation with that many decimals.
TEST(StrTextValues, Floats) {
    EXPECT_EQ(str::f2a(0.5), "0.5");
    EXPECT_EQ(str::f2a(1234567.0), "1.23457e+06");
    EXPECT_EQ(str::f2a(100000.0), "100000");
    EXPECT_EQ(str::f2a(-0.0001), "-0.0001");
    EXPECT_EQ(str::f2w(2.25), L"2.25");
    EXPECT_EQ(str::f2a(3.14159, 2), "3.14");
    // 2.5 with no decimals gives "2", so a tie rounds to even here, as printf does.
    EXPECT_EQ(str::f2a(2.5, 0), "2");
    EXPECT_EQ(str::f2a(-1.0, 3), "-1.000");
    EXPECT_EQ(str::f2w(1.005, 1), L"1.0");
}

// The fixed text of 1e300 runs to more than 300 digits, and the result is kept at its first 63
// characters.
TEST(StrTextValues, LongFloatTextIsCutAt63) {
    const std::string first63 = "100000000000000005250476025520442024870446858110815915491585411";
    ASSERT_EQ(first63.size(), 63u);
    EXPECT_EQ(str::f2a(1e300, 2), first63);
    EXPECT_EQ(str::f2w(1e300, 2), std::wstring(first63.begin(), first63.end()));
    EXPECT_EQ(str::f2a(-1e300).size(), 7u); // "%g" stays short: "-1e+300"
}

// The test looks for any installed locale whose decimal point is a comma and skips itself when
// none is found.
TEST(StrTextValues, FloatsIgnoreTheCLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* commaLocale = nullptr;
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
            commaLocale = name;
            break;
        }
    }
    // The saved locale is put back before skipping, so later tests do not run with the changed
    // locale.
    if (!commaLocale) {
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    const std::string f = str::f2a(0.5);
    const std::string fixed = str::f2a(1.25, 2);
    const std::wstring wide = str::f2w(2.5, 1);
    // The results are taken first and the locale is restored before any check, so a failed
    // expectation cannot leave the comma locale in place.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(f, "0.5") << commaLocale;
    EXPECT_EQ(fixed, "1.25") << commaLocale;
    EXPECT_EQ(wide, L"2.5") << commaLocale;
}

// Every unit up to and including the space (0x20) is cut from both ends, control characters and
// NUL among them, while units above it are kept.
TEST(StrTextTrim, CutsUnitsUpToSpace) {
    EXPECT_EQ(str::trim(std::string_view(" \t\r\n abc \x01\x1F ")), "abc");
    // The explicit length 5 keeps the NULs inside the view, so they are cut as blanks rather than
    // ending the text.
    EXPECT_EQ(str::trim(std::string_view("\0abc\0", 5)), "abc");
    EXPECT_EQ(str::trim(std::string_view("   ")), "");
    EXPECT_EQ(str::trim(std::string_view("")), "");
    EXPECT_EQ(str::trim("  a b  "), "a b");
    EXPECT_EQ(str::trim(L"\t a b \n"), L"a b");
    // U+00A0 lies above 0x20, so this no-break space is kept.
    EXPECT_EQ(str::trim(std::wstring_view(L"\u00A0x\u00A0")), L"\u00A0x\u00A0");
    // Bytes from 0x80 are not blank: a signed char must not be taken as a small value.
    EXPECT_EQ(str::trim(std::string_view("\xA0"
                                         "abc\xA0")),
              "\xA0"
              "abc\xA0");
    EXPECT_EQ(str::trim(" \xE9 "), "\xE9");
    // A wide unit with the top bit set is not blank either.
    const std::wstring high(1, static_cast<wchar_t>(0x80000020u));
    EXPECT_EQ(str::trim(std::wstring_view(high)), high);
}

// When nothing needs cutting, the rvalue overload hands back the moved-in string, so its heap
// buffer (100 units, beyond any short-string buffer) stays the same.
TEST(StrTextTrim, RvalueKeepsBufferWhenNothingToCut) {
    std::wstring text(100, L'x');
    const wchar_t* const buffer = text.data();
    const std::wstring result = str::trim(std::move(text));
    EXPECT_EQ(result.data(), buffer);
    EXPECT_EQ(str::trim(std::wstring(L"  padded ")), L"padded");
    EXPECT_EQ(str::trim(std::wstring()), L"");
    EXPECT_EQ(str::trim(std::wstring(L" ")), L"");
}

TEST(StrTextTrim, NonNumeric) {
    // Units are cut from both ends until an ASCII digit is reached, and the non-digits between the
    // outer digits stay.
    EXPECT_EQ(str::trimNonNumeric(std::string("ab12cd34ef")), "12cd34");
    EXPECT_EQ(str::trimNonNumeric(std::string("abc")), "");
    EXPECT_EQ(str::trimNonNumeric(std::string("7")), "7");
    // U+0661 is an Arabic-Indic digit but not an ASCII one, so it is cut along with the x.
    EXPECT_EQ(str::trimNonNumeric(std::wstring(L"\u0661x5y")), L"5");
    EXPECT_EQ(str::trimNonNumeric(std::wstring(L"--0.50 $")), L"0.50");
}

// Both outputs are overwritten, so their old contents never leak through; with no separator the
// whole text goes to before and after becomes empty.
TEST(StrTextSplit, ByLastOccurrence) {
    std::string before = "old", after = "old";
    str::splitByLast("a.b.c", '.', before, after);
    EXPECT_EQ(before, "a.b");
    EXPECT_EQ(after, "c");
    str::splitByLast("abc", '.', before, after);
    EXPECT_EQ(before, "abc");
    EXPECT_EQ(after, "");
    str::splitByLast("", '.', before, after);
    EXPECT_EQ(before, "");
    EXPECT_EQ(after, "");
    // A trailing separator leaves after empty and before without it.
    str::splitByLast("abc.", '.', before, after);
    EXPECT_EQ(before, "abc");
    EXPECT_EQ(after, "");

    std::wstring wbefore, wafter;
    str::splitByLast(L"C:\\logs\\proxy.log", L'\\', wbefore, wafter);
    EXPECT_EQ(wbefore, L"C:\\logs");
    EXPECT_EQ(wafter, L"proxy.log");
}

// Here text is both the input and an output, and the result must come out as if the input were
// read before either output is assigned.
TEST(StrTextSplit, TextMayViewAnOutput) {
    std::string text = "dir/sub/file";
    std::string after;
    str::splitByLast(text, '/', text, after);
    EXPECT_EQ(text, "dir/sub");
    EXPECT_EQ(after, "file");

    std::wstring wtext = L"name.ext";
    std::wstring before;
    str::splitByLast(wtext, L'.', before, wtext);
    EXPECT_EQ(before, L"name");
    EXPECT_EQ(wtext, L"ext");
}

TEST(StrTextReplace, Patterns) {
    struct Case {
        std::string text;
        std::string what;
        std::string with;
        std::string expected;
        std::size_t count;
    };
    // A match is replaced and the scan carries on after the inserted text, so matches never
    // overlap ("aaa" gives 1) and a replacement that holds the pattern is not searched again
    // ("aXa" with "aa" stops at 2).
    for (const Case& c : {
             Case{"aaa", "aa", "b", "ba", 1},
             Case{"abab", "ab", "abab", "abababab", 2},
             Case{"abc", "x", "y", "abc", 0},
             Case{"abc", "abc", "", "", 1},
             Case{"a,b,,c", ",", ";;", "a;;b;;;;c", 3},
             Case{"ab", "abc", "x", "ab", 0},
             Case{"", "a", "b", "", 0},
             Case{"xaxab", "ab", "-", "xax-", 1},
             Case{"aXa", "a", "aa", "aaXaa", 2},
         }) {
        std::string text = c.text;
        EXPECT_EQ(str::replace(text, c.what, c.with), c.count) << c.text << " / " << c.what;
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.what;

        std::wstring wtext(c.text.begin(), c.text.end());
        const std::wstring wwhat(c.what.begin(), c.what.end());
        const std::wstring wwith(c.with.begin(), c.with.end());
        EXPECT_EQ(str::replace(wtext, wwhat, wwith), c.count);
        EXPECT_EQ(wtext, std::wstring(c.expected.begin(), c.expected.end()));
    }
}

// An empty pattern would match at every position, so it counts 0 and leaves the text untouched.
TEST(StrTextReplace, EmptyPatternReplacesNothing) {
    std::string text = "abc";
    EXPECT_EQ(str::replace(text, "", "x"), 0u);
    EXPECT_EQ(text, "abc");
    std::wstring wtext;
    EXPECT_EQ(str::replace(wtext, L"", L"x"), 0u);
    EXPECT_EQ(wtext, L"");
}

TEST(StrTextReplace, PatternMayViewTheText) {
    std::string text = "ab-ab-ab";
    const std::string_view what(text.data(), 2);
    // Both the pattern and the replacement view the text being changed; all three "ab" become "-",
    // which only works if both are read before the text is edited.
    EXPECT_EQ(str::replace(text, what, std::string_view(text.data() + 2, 1)), 3u);
    EXPECT_EQ(text, "-----");
}

TEST(StrTextReplace, Units) {
    std::string text = "a.b.c";
    EXPECT_EQ(str::replace(text, '.', '/'), 2u);
    EXPECT_EQ(text, "a/b/c");
    std::wstring wtext = L"C:/dir/file";
    EXPECT_EQ(str::replace(wtext, L'/', L'\\'), 2u);
    EXPECT_EQ(wtext, L"C:\\dir\\file");

    text = "a&b&c";
    // The pointer-and-length form inserts 5 units for each '&'.
    EXPECT_EQ(str::replace(text, '&', "&amp;", 5), 2u);
    EXPECT_EQ(text, "a&amp;b&amp;c");
    text = "x-y-z";
    // An empty replacement view deletes each matching unit.
    EXPECT_EQ(str::replace(text, '-', std::string_view()), 2u);
    EXPECT_EQ(text, "xyz");
    text = "\xE9!";
    // The byte 0xE9 above 0x7F is matched like any other unit.
    EXPECT_EQ(str::replace(text, '\xE9', std::string_view("e")), 1u);
    EXPECT_EQ(text, "e!");
    wtext = L"a\"b";
    EXPECT_EQ(str::replace(wtext, L'"', std::wstring_view(L"\"\"")), 1u);
    EXPECT_EQ(wtext, L"a\"\"b");
    wtext = L"abc";
    EXPECT_EQ(str::replace(wtext, L'x', std::wstring_view(L"y")), 0u);
    EXPECT_EQ(wtext, L"abc");
}

// Each "\r\n", lone "\r" and lone "\n" becomes one copy of the given end of line; "\n\r" counts as
// two breaks, so "a\r\r\nb\n\rc" gives two newlines in each gap.
TEST(StrTextEol, Normalize) {
    EXPECT_EQ(str::normalizeEol(std::string("a\r\nb\rc\nd"), std::string_view("\r\n")),
              "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(str::normalizeEol(std::string("a\r\r\nb\n\rc"), '\n'), "a\n\nb\n\nc");
    // An empty end of line removes the breaks.
    EXPECT_EQ(str::normalizeEol(std::string("\r\n"), std::string_view()), "");
    EXPECT_EQ(str::normalizeEol(std::wstring(L"a\r\nb\rc\nd"), std::wstring_view(L"<br>")),
              L"a<br>b<br>c<br>d");
    EXPECT_EQ(str::normalizeEol(std::wstring(L"x\r"), L'\n'), L"x\n");
    EXPECT_EQ(str::normalizeEol(QString("a\r\nb\rc\nd"), QChar('\n')), QString("a\nb\nc\nd"));
    EXPECT_EQ(str::normalizeEol(QString::fromWCharArray(L"\u00E9\r\n"), QChar(' ')),
              QString::fromWCharArray(L"\u00E9 "));
}

// The result is max units long: the ellipsis in the middle, and the units left over split with the
// extra one in front; 7 - 3 = 4 gives 2 + 2, 8 - 3 = 5 gives 3 + 2, and 4 - 3 = 1 gives 1 + 0.
TEST(StrTextShorten, Cuts) {
    EXPECT_EQ(str::shorten(L"abcdefghij", 7, L"..."), L"ab...ij");
    EXPECT_EQ(str::shorten(L"abcdefghij", 8, L"..."), L"abc...ij");
    EXPECT_EQ(str::shorten(L"abcdefg", 7, L"..."), L"abcdefg");
    EXPECT_EQ(str::shorten(L"abcdefghij", 4, L"..."), L"a...");
    EXPECT_EQ(str::shorten(L"abcdefghij", 5, L"\u2026"), L"ab\u2026ij");
    EXPECT_EQ(str::shorten(L"", 1, L""), L"");
}

// It throws whenever the ellipsis is at least max units long, even when the text itself already
// fits ("a" with max 3).
TEST(StrTextShorten, EllipsisTooLongThrows) {
    EXPECT_THROW(str::shorten(L"abcdefghij", 7, L"......."), std::invalid_argument);
    EXPECT_THROW(str::shorten(L"a", 3, L"..."), std::invalid_argument);
    EXPECT_THROW(str::shorten(L"a", 0, L""), std::invalid_argument);
    try {
        str::shorten(L"abc", 2, L"..");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "[str::shorten] Too long ellipsis");
    }
}

// A single '&' is dropped and "&&" becomes '&'; a lone '&' at the end stays, so "&&&x" reads as
// "&&" then "&x" and gives "&x".
TEST(StrTextEdit, RemoveHotkeys) {
    EXPECT_EQ(str::w32RemoveHotkeys(L"&File"), L"File");
    EXPECT_EQ(str::w32RemoveHotkeys(L"Save && Exit"), L"Save & Exit");
    EXPECT_EQ(str::w32RemoveHotkeys(L"Tom&"), L"Tom&");
    EXPECT_EQ(str::w32RemoveHotkeys(L"&&&x"), L"&x");
    EXPECT_EQ(str::w32RemoveHotkeys(L"plain"), L"plain");
    EXPECT_EQ(str::w32RemoveHotkeys(L"&"), L"&");
    EXPECT_EQ(str::w32RemoveHotkeys(L""), L"");
}

// Quotes are added when the text holds a space or '&'; plain and empty text are returned as they
// are.
TEST(StrTextEdit, EnquoteParam) {
    EXPECT_EQ(str::EnquoteParam("a b"), "\"a b\"");
    EXPECT_EQ(str::EnquoteParam("a&b"), "\"a&b\"");
    EXPECT_EQ(str::EnquoteParam("ab"), "ab");
    EXPECT_EQ(str::EnquoteParam(""), "");
    EXPECT_EQ(str::EnquoteParam("say \"hi\""), "\"say \"hi\"\"");
}

// The text must end with the word and either equal it or have a space or tab just before it; a
// newline before it does not count.
TEST(StrTextEdit, DoesEndWithWord) {
    EXPECT_TRUE(str::DoesEndWithWord("foo bar", "bar"));
    EXPECT_TRUE(str::DoesEndWithWord("foo\tbar", "bar"));
    EXPECT_TRUE(str::DoesEndWithWord("bar", "bar"));
    EXPECT_FALSE(str::DoesEndWithWord("foobar", "bar"));
    EXPECT_FALSE(str::DoesEndWithWord("bar foo", "bar"));
    EXPECT_FALSE(str::DoesEndWithWord("ar", "bar"));
    EXPECT_FALSE(str::DoesEndWithWord("foo\nbar", "bar"));
}

// The ends are trimmed, each "\r\n", "\r" or "\n" becomes one space, and other control units below
// 0x20 are dropped except tab, so two CRLFs in a row leave two spaces.
TEST(StrTextEdit, FixupImportString) {
    EXPECT_EQ(str::fixupImportString(L"  line1\r\nline2\u0001  "), L"line1 line2");
    EXPECT_EQ(str::fixupImportString(L"a\rb\nc\r\n\r\nd"), L"a b c  d");
    EXPECT_EQ(str::fixupImportString(L"a\u0001\u001Fb\tc"), L"ab\tc");
    EXPECT_EQ(str::fixupImportString(L" \r\n "), L"");
    EXPECT_EQ(str::fixupImportString(L"Caf\u00E9"), L"Caf\u00E9");

    std::wstring text = L"\tname\r\nsecond ";
    str::fixupImportStringRef(text);
    EXPECT_EQ(text, L"name second");
}

// Only ASCII letters and digits are kept, in lower case; é, '_' and Ж are dropped.
TEST(StrTextEdit, ToLowerAlphanumeric) {
    EXPECT_EQ(str::toLowerAlphanumeric(L"Hello, World-42!"), L"helloworld42");
    EXPECT_EQ(str::toLowerAlphanumeric(L"Caf\u00E9_\u0416"), L"caf");
    EXPECT_EQ(str::toLowerAlphanumeric(L""), L"");
}

// The parts are added in order, and a string, a view or a literal may each be a part.
TEST(StrTextAppend, PartsInOrderWithOneAllocation) {
    std::string out = "x";
    const std::string middle = "middle";
    str::append(out, "[", middle, "]");
    EXPECT_EQ(out, "x[middle]");

    out.clear();
    out.shrink_to_fit();
    const std::string long1(100, 'a');
    const std::string long2(200, 'b');
    str::append(out, long1, "--", long2);
    // 100 + 2 + 200 = 302, and a capacity of exactly 302 shows a single reservation for the summed
    // size of all parts.
    EXPECT_EQ(out, long1 + "--" + long2);
    // Reserved once for all parts: growing part by part would have doubled past 302.
    EXPECT_EQ(out.capacity(), 302u);

    // With no parts, append changes nothing.
    str::append(out);
    EXPECT_EQ(out.size(), 302u);
}

TEST(StrTextAppend, LiteralCountsWithoutTerminator) {
    std::string out;
    // A literal's length leaves out its terminating NUL, so "" adds no unit.
    str::append(out, "ab", "");
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(out.size(), 2u);
}

TEST(StrTextAppend, PartMayBeTheOutputItself) {
    std::string out(40, 'z');
    // The second and last parts must read the 40 original units of out, not the grown text, even
    // though out is extended and may be moved to a new buffer during the call.
    str::append(out, out, "!", out);
    EXPECT_EQ(out, std::string(80, 'z') + "!" + std::string(40, 'z'));
}

} // namespace

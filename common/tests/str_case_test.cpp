/*
 * Checks the character case and classification helpers. The lat functions change only the ASCII
 * letters A-Z and a-z. They leave bytes from 0x80 alone, and wide units beyond ASCII too, even
 * where the low byte alone would be a letter. locUpper and locUpperSv upper-case by the user
 * locale, and locUpperSv writes into a caller-owned StringCache whose buffer only grows. The
 * classifiers are probed at the edges of each ASCII range and with values beyond it, negative ones
 * included.
 */
#include "common/str_case.h"

#include <gtest/gtest.h>

namespace {

TEST(StrCaseLat, ChangesOnlyAsciiLetters) {
    // The test text holds the neighbours of both letter ranges ('@', '[', '`' and '{'), so an
    // off-by-one bound would change one of them.
    EXPECT_EQ(str::latUpper(std::string("abz AZ 09 _@[`{")), "ABZ AZ 09 _@[`{");
    EXPECT_EQ(str::latLower(std::string("ABZ az 09 _@[`{")), "abz az 09 _@[`{");
    // UTF-8 bytes of "é" (C3 A9) and "É" (C3 89) stay untouched.
    EXPECT_EQ(str::latUpper(std::string("caf\xC3\xA9")), "CAF\xC3\xA9");
    EXPECT_EQ(str::latLower(std::string("CAF\xC3\x89")), "caf\xC3\x89");
    EXPECT_EQ(str::latUpper(std::wstring(L"caf\u00E9 \u0436")), L"CAF\u00E9 \u0436");
    EXPECT_EQ(str::latLower(std::wstring(L"CAF\u00C9 \u0416")), L"caf\u00C9 \u0416");
}

TEST(StrCaseLat, SingleUnits) {
    EXPECT_EQ(str::latUpper('q'), 'Q');
    EXPECT_EQ(str::latLower('Q'), 'q');
    EXPECT_EQ(str::latUpper('\xE9'), '\xE9');
    EXPECT_EQ(str::latLower('\xC9'), '\xC9');
    EXPECT_EQ(str::latUpper(L'q'), L'Q');
    EXPECT_EQ(str::latLower(L'Q'), L'q');
    EXPECT_EQ(str::latUpper(L'\u00E9'), L'\u00E9');
    // A value that would be a letter if truncated to 8 bits.
    EXPECT_EQ(str::latUpper(L'\u0161'), L'\u0161');
    EXPECT_EQ(str::latLower(L'\u0141'), L'\u0141');
}

TEST(StrCaseLat, LowerInPlaceTouchesOnlyTheRange) {
    std::wstring text = L"ABCDEF";
    // Lower-cases the half-open range [1, 4): units 1, 2 and 3 change, and units 0, 4 and 5 keep
    // their case.
    str::latLowerIp(text.data() + 1, text.data() + 4);
    EXPECT_EQ(text, L"AbcdEF");
}

TEST(StrCaseLoc, UpperByUserLocale) {
    EXPECT_EQ(str::locUpper(L""), L"");
    // Unlike latUpper, locUpper also maps é and ж to their capitals.
    EXPECT_EQ(str::locUpper(L"abc \u00E9\u0436"), L"ABC \u00C9\u0416");
}

TEST(StrCaseLoc, CacheGrowsAndNeverShrinks) {
    str::StringCache cache;
    // Empty input gives an empty view and leaves the cache unallocated.
    EXPECT_TRUE(str::locUpperSv(L"", cache).empty());
    EXPECT_TRUE(cache.buffer.empty());

    const std::wstring_view first = str::locUpperSv(L"abc", cache);
    EXPECT_EQ(first, L"ABC");
    // The result is a view into cache.buffer, so a later call with the same cache rewrites the
    // text it shows; copy it first if it must outlive that call.
    EXPECT_EQ(first.data(), cache.buffer.data());
    EXPECT_EQ(cache.buffer.size(), 32u);

    // 40 units exceed the 32 already held, so the buffer grows to the needed length plus half of
    // it plus one.
    const std::wstring longText(40, L'x');
    EXPECT_EQ(str::locUpperSv(longText, cache), std::wstring(40, L'X'));
    EXPECT_EQ(cache.buffer.size(), 61u); // 40 + 20 + 1

    EXPECT_EQ(str::locUpperSv(L"\u00E9", cache), L"\u00C9");
    // A shorter text reuses the larger buffer; its size does not drop back.
    EXPECT_EQ(cache.buffer.size(), 61u);
}

TEST(StrCaseClassify, AlnumAndIdentifierCharacters) {
    for (const int c : {'a', 'z', 'A', 'Z', '0', '9'}) {
        EXPECT_TRUE(str::latIsAlnum(c)) << c;
        EXPECT_TRUE(str::isIdChar(c)) << c;
    }
    // The underscore separates the two classifiers: it is an identifier character but not
    // alphanumeric.
    EXPECT_FALSE(str::latIsAlnum('_'));
    EXPECT_TRUE(str::isIdChar('_'));
    // The list includes 0, -1, a negative value, 0xE9 and 0x130, whose low byte is '0'. Both
    // classifiers must therefore reject anything outside 0-127 rather than judge its low byte.
    for (const int c : {int('-'), int(' '), int('@'), int('['), int('`'), int('{'), int('/'),
                        int(':'), 0, -1, 0xE9, 0x130, -0x17}) {
        EXPECT_FALSE(str::latIsAlnum(c)) << c;
        EXPECT_FALSE(str::isIdChar(c)) << c;
    }
}

TEST(StrCaseClassify, HexDigitValues) {
    const std::string_view digits = "0123456789abcdef";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(str::hexDigitValue(digits[i]), static_cast<int>(i)) << digits[i];
        // Passing the upper-cased digit must give the same value, so A-F are covered as well as
        // a-f.
        EXPECT_EQ(str::hexDigitValue(str::latUpper(digits[i])), static_cast<int>(i)) << digits[i];
    }
    // The neighbours of each range, and units beyond ASCII as signed and unsigned bytes.
    for (const int c : {int('/'), int(':'), int('@'), int('G'), int('`'), int('g'), int(' '), 0, -1,
                        0xE0, static_cast<int>(static_cast<char>(0xE0)), 0x130}) {
        EXPECT_EQ(str::hexDigitValue(c), -1) << c;
    }
    // hexDigitValue has to be usable in a constant expression.
    static_assert(str::hexDigitValue('F') == 15);
}

TEST(StrCaseClassify, Identifiers) {
    struct Case {
        const wchar_t* text;
        bool expected;
    };
    // A digit may follow but not lead. Empty text, a space or a unit beyond ASCII makes the text
    // fail.
    for (const Case& c :
         {Case{L"_x1", true}, Case{L"x", true}, Case{L"-", true}, Case{L"1x", false},
          Case{L"a-b", false}, Case{L"", false}, Case{L"a b", false}, Case{L"a\u00E9", false}}) {
        EXPECT_EQ(str::isId(c.text), c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(StrCaseClassify, Ascii) {
    EXPECT_TRUE(str::isAscii(L'\x7F'));
    EXPECT_FALSE(str::isAscii(L'\x80'));
    // -1 cast to wchar_t is outside 0-0x7F, whether wchar_t is signed or not.
    EXPECT_FALSE(str::isAscii(static_cast<wchar_t>(-1)));
    // An empty view counts as ASCII.
    EXPECT_TRUE(str::isAscii(std::wstring_view()));
    EXPECT_TRUE(str::isAscii(L"plain text\t~"));
    EXPECT_FALSE(str::isAscii(L"caf\u00E9"));
}

TEST(StrCaseClassify, BlankEnds) {
    EXPECT_FALSE(str::doesStartWithBlank(std::string_view()));
    EXPECT_FALSE(str::doesEndWithBlank(std::wstring_view()));
    // Control bytes such as 0x01, and NUL, count as blank, while an empty view has no blank end at
    // all.
    EXPECT_TRUE(str::doesStartWithBlank(std::string_view("\x01x")));
    EXPECT_TRUE(str::doesStartWithBlank(std::string_view("\0x", 2)));
    EXPECT_TRUE(str::doesEndWithBlank(std::string_view("x ")));
    EXPECT_TRUE(str::doesStartWithBlank(std::wstring_view(L"\tx")));
    EXPECT_TRUE(str::doesEndWithBlank(std::wstring_view(L"x\n")));
    EXPECT_FALSE(str::doesStartWithBlank(std::wstring_view(L"x ")));
    EXPECT_FALSE(str::doesEndWithBlank(std::wstring_view(L" x")));
    // Bytes from 0x80 are not blank, however char is signed.
    EXPECT_FALSE(str::doesStartWithBlank(std::string_view("\xA0x")));
    EXPECT_FALSE(str::doesEndWithBlank(std::string_view("x\xFF")));
    EXPECT_FALSE(str::doesEndWithBlank(std::wstring_view(L"x\u00A0")));
}

TEST(StrCaseClassify, SpecialCharacters) {
    // Any unit below 0x20, NUL included, is special; printable ASCII, bytes from 0x80 and wide
    // units such as é are not.
    EXPECT_TRUE(str::hasSpecialChar(std::string_view("a\tb")));
    EXPECT_TRUE(str::hasSpecialChar(std::wstring_view(L"a\x1F")));
    EXPECT_TRUE(str::hasSpecialChar(std::string_view("a\0", 2)));
    EXPECT_FALSE(str::hasSpecialChar(std::string_view("printable and spaces ~")));
    EXPECT_FALSE(str::hasSpecialChar(std::wstring_view(L"printable \u00E9 spaces")));
    EXPECT_FALSE(str::hasSpecialChar(std::string_view("\x80\xFF")));
}

TEST(StrCaseClassify, Email) {
    struct Case {
        const wchar_t* text;
        bool expected;
    };
    // isEmail trims surrounding blanks, then needs exactly one '@' and only printable ASCII with
    // no space. DEL (0x7F) and é fail, and "a@b" passes, so no dot is required.
    for (const Case& c : {Case{L"user@example.com", true}, Case{L"  \tuser@host\r\n", true},
                          Case{L"a@b", true}, Case{L"user@@example.com", false},
                          Case{L"a@b@c", false}, Case{L"us er@example.com", false},
                          Case{L"", false}, Case{L"   ", false}, Case{L"userexample.com", false},
                          Case{L"us\u00E9r@example.com", false}, Case{L"a@b\x7F", false}}) {
        EXPECT_EQ(str::isEmail(c.text), c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

} // namespace

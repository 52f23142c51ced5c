/*
 * Checks how text is read as a boolean. parseBool accepts exactly 1, 0, true, True, false and
 * False, and for any other text gives an empty result or the given fallback. The narrow and wide
 * overloads must agree, so each case runs through both. isTrue and isTrueUpTrim return false only
 * for a small set of negative words and true for all other text, including empty text and null.
 */
#include "common/str_bool.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

// One input and the parse it must give; an empty optional means parseBool has to reject the text.
struct BoolCase {
    std::string_view text;
    std::optional<bool> expected;
};

class StrBoolParse : public testing::TestWithParam<BoolCase> {};

TEST_P(StrBoolParse, NarrowAndWideAgree) {
    const BoolCase& c = GetParam();
    // Widens by copying each byte into one wchar_t, which keeps the text unchanged because every
    // case is ASCII (NUL included).
    const std::wstring wide(c.text.begin(), c.text.end());
    EXPECT_EQ(str::parseBool(c.text), c.expected);
    EXPECT_EQ(str::parseBool(std::wstring_view(wide)), c.expected);
}

TEST_P(StrBoolParse, FallbackOnlyWithoutAValue) {
    const BoolCase& c = GetParam();
    const std::wstring wide(c.text.begin(), c.text.end());
    for (const bool fallback : {false, true}) {
        // The fallback only shows when the text does not parse, so a case such as "yes" runs
        // twice: once expecting false and once expecting true.
        const bool expected = c.expected.value_or(fallback);
        EXPECT_EQ(str::parseBool(c.text, fallback), expected);
        EXPECT_EQ(str::parseBool(std::wstring_view(wide), fallback), expected);
    }
}

// Only the exact spellings pass. Upper-case words, blanks at either end, prefixes, extensions and
// leading zeros are rejected. "1" followed by an embedded NUL is rejected too, so the whole length
// must match, not just a prefix.
INSTANTIATE_TEST_SUITE_P(
    StrBool, StrBoolParse,
    testing::Values(BoolCase{"1", true}, BoolCase{"true", true}, BoolCase{"True", true},
                    BoolCase{"0", false}, BoolCase{"false", false}, BoolCase{"False", false},
                    BoolCase{"TRUE", std::nullopt}, BoolCase{"FALSE", std::nullopt},
                    BoolCase{" true", std::nullopt}, BoolCase{"true ", std::nullopt},
                    BoolCase{"yes", std::nullopt}, BoolCase{"no", std::nullopt},
                    BoolCase{"", std::nullopt}, BoolCase{"01", std::nullopt},
                    BoolCase{"tru", std::nullopt}, BoolCase{"truex", std::nullopt},
                    BoolCase{std::string_view("1\0", 2), std::nullopt}));

TEST(StrBool, WideUnitsBeyondAsciiDoNotAliasTheWords) {
    // U+0131 and U+0174 have 0x31 ('1') and 0x74 ('t') as their low bytes.
    EXPECT_EQ(str::parseBool(std::wstring_view(L"\u0131")), std::nullopt);
    EXPECT_EQ(str::parseBool(std::wstring_view(L"\u0174rue")), std::nullopt);
}

struct IsTrueCase {
    const wchar_t* text;
    bool expected;
};

class StrBoolIsTrue : public testing::TestWithParam<IsTrueCase> {};

// isTrue trims blanks and ignores case, then returns false only for 0, f, false, n and no; "00",
// "non" and "n o" are not those words and count as true.
TEST_P(StrBoolIsTrue, TrimsAndIgnoresCase) {
    EXPECT_EQ(str::isTrue(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(StrBool, StrBoolIsTrue,
                         testing::Values(IsTrueCase{L" no ", false}, IsTrueCase{L"false", false},
                                         IsTrueCase{L"0", false}, IsTrueCase{L"f", false},
                                         IsTrueCase{L"F", false}, IsTrueCase{L"FaLsE", false},
                                         IsTrueCase{L"n", false}, IsTrueCase{L"\tNo\r\n", false},
                                         IsTrueCase{L"yes", true}, IsTrueCase{L"maybe", true},
                                         IsTrueCase{L"", true}, IsTrueCase{L"   ", true},
                                         IsTrueCase{L"1", true}, IsTrueCase{L"00", true},
                                         IsTrueCase{L"non", true}, IsTrueCase{L"n o", true},
                                         IsTrueCase{nullptr, true}));

// This variant expects the words already upper-cased and trimmed, so only the exact forms 0, F,
// FALSE, N and NO give false.
TEST(StrBool, IsTrueUpTrimTakesTheTextAsItIs) {
    for (const wchar_t* word : {L"0", L"F", L"FALSE", L"N", L"NO"}) {
        EXPECT_FALSE(str::isTrueUpTrim(word)) << word;
    }
    // Neither trimmed nor upper-cased here.
    for (const wchar_t* word : {L"no", L" NO", L"false", L"", L"YES"}) {
        EXPECT_TRUE(str::isTrueUpTrim(word)) << word;
    }
    // A null pointer counts as true, as it does for isTrue.
    EXPECT_TRUE(str::isTrueUpTrim(nullptr));
}

} // namespace

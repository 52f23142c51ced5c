/*
 * Checks the text conversions between UTF-8, UTF-16, UTF-32, wide text and single-byte code pages.
 * getCp and getCpT read one code point and move the position past it; they return cpInvalid for a
 * bad sequence and cpEnd at the end. putCpNe and appendCp write one code point. The transcoding
 * templates first count the output length and then write into a string sized to it. Lenient
 * conversions drop invalid input, while strict ones report it and leave their output untouched.
 * The code-page tests expect the default mapping before they switch it, and random round trips
 * check that all paths agree.
 */
#include "common/str_encoding.h"
#include "platform/win/code_page.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using str::Cp2wMode;
using str::cpEnd;
using str::cpInvalid;

// Builds bytes from unsigned values, so bytes from 0x80 can be listed without escapes or concern
// for the sign of char.
std::string bytes(std::initializer_list<unsigned> values) {
    std::string text;
    for (const unsigned value : values) {
        text.push_back(static_cast<char>(value));
    }
    return text;
}

// Casts each value to Unit, so one list of numbers can fill char16_t, unsigned short, wchar_t or
// char32_t inputs.
template <typename Unit>
std::vector<Unit> units(std::initializer_list<std::uint32_t> values) {
    std::vector<Unit> text;
    for (const std::uint32_t value : values) {
        text.push_back(static_cast<Unit>(value));
    }
    return text;
}

// Converts with the unit-size templates, as the string forms do: count, size once, write.
template <typename Out, typename In>
std::basic_string<Out> convert(const In* first, const In* last) {
    // The length pass sizes the string exactly. If the count and the writer disagree, transcode's
    // end differs from the string end and the check below fails.
    std::basic_string<Out> out(str::detail::transcodedLength<Out>(first, last), Out{});
    Out* const end = str::detail::transcode(out.data(), first, last);
    EXPECT_EQ(end, out.data() + out.size());
    return out;
}

template <typename Out, typename Text>
std::basic_string<Out> convert(const Text& text) {
    // std::data and std::size let the same helper take strings, vectors and string literals.
    return convert<Out>(std::data(text), std::data(text) + std::size(text));
}

// The same text in every encoding, written by the compiler.
struct Texts {
    std::wstring wide;
    std::u16string utf16;
    std::u32string utf32;
};
// Pastes the L, u and U prefixes onto one literal and drops its terminator by size, not by
// searching for NUL. ALL_FORMS("\0") therefore keeps its single NUL unit.
#define ALL_FORMS(literal)                                                                         \
    Texts {                                                                                        \
        std::wstring(L##literal, std::size(L##literal) - 1),                                       \
            std::u16string(u##literal, std::size(u##literal) - 1),                                 \
            std::u32string(U##literal, std::size(U##literal) - 1)                                  \
    }

// Single code points ---------------------------------------------------------------------------

struct DecodeStep {
    // The value that read must return: a code point, cpInvalid or cpEnd.
    std::uint32_t result;
    // Offset from the start of the input that the position must hold after that read.
    std::size_t posAfter;
};

struct Utf8DecodeCase {
    std::string input;
    std::vector<DecodeStep> steps; // the reads up to and including the end
};

TEST(Utf8Decode, ResultsAndPositions) {
    // At the end a read returns cpEnd and leaves the position alone. A byte that cannot lead
    // consumes one byte. A sequence broken by a byte that is not a continuation consumes up to
    // that byte. A complete sequence that is overlong, a surrogate or above U+10FFFF consumes all
    // its bytes.
    const std::vector<Utf8DecodeCase> cases = {
        {"A", {{0x41, 1}, {cpEnd, 1}}},
        {bytes({0xC2, 0x80}), {{0x80, 2}, {cpEnd, 2}}},
        {bytes({0xC3, 0xA9}), {{0xE9, 2}}},
        {bytes({0xDF, 0xBF}), {{0x7FF, 2}}},
        {bytes({0xE0, 0xA0, 0x80}), {{0x800, 3}}},
        {bytes({0xE2, 0x82, 0xAC}), {{0x20AC, 3}}},
        {bytes({0xED, 0x9F, 0xBF}), {{0xD7FF, 3}}},
        {bytes({0xEE, 0x80, 0x80}), {{0xE000, 3}}},
        {bytes({0xEF, 0xBF, 0xBF}), {{0xFFFF, 3}}},
        {bytes({0xF0, 0x90, 0x80, 0x80}), {{0x10000, 4}}},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), {{0x1F600, 4}}},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), {{0x10FFFF, 4}}},
        // C0 80 is the one overlong form accepted: U+0000.
        {bytes({0xC0, 0x80}), {{0, 2}, {cpEnd, 2}}},
        {bytes({0xC0, 0x81}), {{cpInvalid, 2}, {cpEnd, 2}}},
        {bytes({0xC1, 0xBF}), {{cpInvalid, 2}}},
        // Continuation bytes and F8-FF cannot lead.
        {bytes({0x80}), {{cpInvalid, 1}, {cpEnd, 1}}},
        {bytes({0xBF, 0x41}), {{cpInvalid, 1}, {0x41, 2}}},
        {bytes({0xF8, 0x80}), {{cpInvalid, 1}, {cpInvalid, 2}}},
        {bytes({0xFF}), {{cpInvalid, 1}}},
        // The byte that breaks a sequence starts the next read.
        {bytes({0xE2, 0x41}), {{cpInvalid, 1}, {0x41, 2}, {cpEnd, 2}}},
        {bytes({0xF0, 0x9F, 0x41}), {{cpInvalid, 2}, {0x41, 3}}},
        {bytes({0xC3, 0xC3, 0xA9}), {{cpInvalid, 1}, {0xE9, 3}}},
        // Cut short.
        {bytes({0xE2, 0x82}), {{cpInvalid, 2}, {cpEnd, 2}}},
        {bytes({0xF0, 0x9F, 0x98}), {{cpInvalid, 3}, {cpEnd, 3}}},
        // Complete but invalid sequences are consumed whole.
        {bytes({0xED, 0xA0, 0x80}), {{cpInvalid, 3}, {cpEnd, 3}}},
        {bytes({0xED, 0xBF, 0xBF}), {{cpInvalid, 3}}},
        {bytes({0xE0, 0x80, 0xAF}), {{cpInvalid, 3}}},
        {bytes({0xF0, 0x8F, 0xBF, 0xBF}), {{cpInvalid, 4}}},
        {bytes({0xF4, 0x90, 0x80, 0x80}), {{cpInvalid, 4}, {cpEnd, 4}}},
        {bytes({0xF7, 0xBF, 0xBF, 0xBF}), {{cpInvalid, 4}}},
        {"", {{cpEnd, 0}}},
    };
    // For C3 A9, the lead's low five bits 00011 and the continuation's low six bits 101001 join
    // into 0xE9, and the position moves by 2.
    for (const auto& c : cases) {
        const char* const first = c.input.data();
        const char* pos = first;
        // Each case calls getCp again on the same pos, so every step checks both the value and how
        // far that one read advanced.
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message()
                         << "input " << testing::PrintToString(c.input) << ", read " << i);
            EXPECT_EQ(str::getCp(pos, first + c.input.size()), c.steps[i].result);
            EXPECT_EQ(pos - first, static_cast<std::ptrdiff_t>(c.steps[i].posAfter));
        }
    }
}

TEST(Utf8Encode, WritesShortestFormAtEveryBoundary) {
    // The cases sit at every length boundary: 0x7F/0x80 splits one and two bytes, 0x7FF/0x800 two
    // and three, 0xFFFF/0x10000 three and four, and 0xD7FF and 0xE000 frame the surrogate gap.
    const std::vector<std::pair<unsigned long, std::string>> cases = {
        {0x00, bytes({0x00})},
        {0x41, "A"},
        {0x7F, bytes({0x7F})},
        {0x80, bytes({0xC2, 0x80})},
        {0x7FF, bytes({0xDF, 0xBF})},
        {0x800, bytes({0xE0, 0xA0, 0x80})},
        {0xD7FF, bytes({0xED, 0x9F, 0xBF})},
        {0xE000, bytes({0xEE, 0x80, 0x80})},
        {0xFFFF, bytes({0xEF, 0xBF, 0xBF})},
        {0x10000, bytes({0xF0, 0x90, 0x80, 0x80})},
        {0x1F600, bytes({0xF0, 0x9F, 0x98, 0x80})},
        {0x10FFFF, bytes({0xF4, 0x8F, 0xBF, 0xBF})},
    };
    for (const auto& [cp, expected] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << cp);
        // Five filler bytes, one more than the longest encoding, so a write past the encoded
        // length shows up as a changed '#'.
        char buffer[5] = {'#', '#', '#', '#', '#'};
        char* out = buffer;
        str::putCpNe(out, cp);
        EXPECT_EQ(std::string(buffer, out), expected);
        EXPECT_EQ(buffer[expected.size()], '#');
        // cpLenU must give the byte count that putCpNe actually wrote.
        EXPECT_EQ(str::cpLenU(cp), expected.size());

        std::string appended = "x";
        str::appendCp(appended, cp);
        // appendCp adds to the end of what the string already holds instead of replacing it.
        EXPECT_EQ(appended, "x" + expected);

        const char* pos = expected.data();
        // Decoding the bytes just written gives back the same code point.
        EXPECT_EQ(str::getCp(pos, expected.data() + expected.size()), cp);
    }
}

TEST(Utf8Encode, LengthOfCodePointsWithoutUtf8Form) {
    // Surrogates and values above 0x10FFFF have no UTF-8 form: their length is 0 and isCpGood
    // rejects them.
    for (const unsigned long cp :
         {0xD800ul, 0xDBFFul, 0xDC00ul, 0xDFFFul, 0x110000ul, 0xFFFFFFFFul}) {
        EXPECT_EQ(str::cpLenU(cp), 0u) << std::hex << cp;
        EXPECT_FALSE(str::isCpGood(cp)) << std::hex << cp;
    }
}

TEST(UtfCodePoints, WideLengthsByUnitSize) {
    struct Case {
        unsigned long cp;
        unsigned utf16;
        unsigned utf32;
    };
    // From 0x10000 a code point needs a pair in UTF-16 but one unit in UTF-32; surrogates and
    // values beyond 0x10FFFF get 0 in both.
    const Case cases[] = {
        {0x0, 1, 1},    {0xD7FF, 1, 1},  {0xD800, 0, 0},   {0xDFFF, 0, 0},   {0xE000, 1, 1},
        {0xFFFF, 1, 1}, {0x10000, 2, 1}, {0x10FFFF, 2, 1}, {0x110000, 0, 0}, {0x7FFFFFFF, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str::cpLenWT<2>(c.cp), c.utf16) << std::hex << c.cp;
        EXPECT_EQ(str::cpLenWT<4>(c.cp), c.utf32) << std::hex << c.cp;
        // isCpGood holds exactly where the UTF-32 length is 1.
        EXPECT_EQ(str::isCpGood(c.cp), c.utf32 == 1) << std::hex << c.cp;
    }
}

// UTF-16 decoding and encoding, for every unit type that can hold UTF-16 units.
template <typename Unit>
class Utf16Units : public testing::Test {};
using Utf16UnitTypes = testing::Types<char16_t, unsigned short, wchar_t, char32_t>;
// char32_t and wchar_t carry UTF-16 values in wider units; the template argument 2 selects UTF-16
// reading, not the size of the unit type.
TYPED_TEST_SUITE(Utf16Units, Utf16UnitTypes);

TYPED_TEST(Utf16Units, DecodesPairsAndRejectsUnpairedSurrogates) {
    struct Case {
        std::vector<TypeParam> input;
        std::vector<DecodeStep> steps;
    };
    // A valid pair joins as 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00). For 0xD83D 0xDE00
    // that is 0x10000 + 0xF400 + 0x200 = 0x1F600.
    const std::vector<Case> cases = {
        {units<TypeParam>({0x41}), {{0x41, 1}, {cpEnd, 1}}},
        {units<TypeParam>({0xD7FF, 0xE000, 0xFFFF}), {{0xD7FF, 1}, {0xE000, 2}, {0xFFFF, 3}}},
        {units<TypeParam>({0xD83D, 0xDE00}), {{0x1F600, 2}, {cpEnd, 2}}},
        {units<TypeParam>({0xD800, 0xDC00}), {{0x10000, 2}}},
        {units<TypeParam>({0xDBFF, 0xDFFF}), {{0x10FFFF, 2}}},
        // Only the unpaired unit is consumed.
        {units<TypeParam>({0xD83D}), {{cpInvalid, 1}, {cpEnd, 1}}},
        {units<TypeParam>({0xD83D, 0x41}), {{cpInvalid, 1}, {0x41, 2}}},
        {units<TypeParam>({0xDE00, 0x41}), {{cpInvalid, 1}, {0x41, 2}}},
        {units<TypeParam>({0xD83D, 0xD83D, 0xDE00}), {{cpInvalid, 1}, {0x1F600, 3}}},
        {units<TypeParam>({0xDE00, 0xD83D}), {{cpInvalid, 1}, {cpInvalid, 2}, {cpEnd, 2}}},
    };
    for (const auto& c : cases) {
        const TypeParam* const first = c.input.data();
        const TypeParam* pos = first;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message()
                         << "input " << testing::PrintToString(c.input) << ", read " << i);
            // getCpT<2> reads every unit type the same way, as UTF-16.
            EXPECT_EQ(str::getCpT<2>(pos, first + c.input.size()), c.steps[i].result);
            EXPECT_EQ(pos - first, static_cast<std::ptrdiff_t>(c.steps[i].posAfter));
        }
    }
}

TYPED_TEST(Utf16Units, EncodesOneUnitOrAPairAndNothingAboveTheRange) {
    // Encoding reverses the pair formula: 0x1F600 - 0x10000 = 0xF600, whose top ten bits, 0x3D,
    // and low ten bits, 0x200, are added to 0xD800 and 0xDC00.
    const std::vector<std::pair<unsigned long, std::vector<TypeParam>>> cases = {
        {0x41, units<TypeParam>({0x41})},
        {0xFFFF, units<TypeParam>({0xFFFF})},
        {0x10000, units<TypeParam>({0xD800, 0xDC00})},
        {0x1F600, units<TypeParam>({0xD83D, 0xDE00})},
        {0x10FFFF, units<TypeParam>({0xDBFF, 0xDFFF})},
        // No validation below 0x10000: a surrogate value is written as it is.
        {0xD800, units<TypeParam>({0xD800})},
        {0x110000, {}},
        {0xFFFFFFFF, {}},
    };
    for (const auto& [cp, expected] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << cp);
        // Three sentinel units: a write beyond the one or two expected units shows up as a changed
        // sentinel.
        TypeParam buffer[3] = {0x7777, 0x7777, 0x7777};
        TypeParam* out = buffer;
        // putCpNeT returns false and writes nothing for values above 0x10FFFF.
        EXPECT_EQ(str::putCpNeT<2>(out, cp), !expected.empty());
        EXPECT_EQ(std::vector<TypeParam>(buffer, out), expected);
        EXPECT_EQ(buffer[expected.size()], TypeParam(0x7777));
    }
}

TEST(Utf16Units, UnitsAboveTheUtf16RangeAreInvalid) {
    // A 4-byte unit read as UTF-16 may hold a value no UTF-16 unit has.
    const std::u32string input = {0x1F600, 0x41};
    const char32_t* pos = input.data();
    EXPECT_EQ(str::getCpT<2>(pos, input.data() + input.size()), cpInvalid);
    // Only the out-of-range unit is consumed, so the next read returns 'A'.
    EXPECT_EQ(str::getCpT<2>(pos, input.data() + input.size()), 0x41u);
}

TEST(Utf16Units, UnsignedShortOverloads) {
    const auto input = units<unsigned short>({0xD83D, 0xDE00, 0xDE00});
    const unsigned short* pos = input.data();
    EXPECT_EQ(str::getCp(pos, input.data() + input.size()), 0x1F600u);
    // The second 0xDE00 has no high half before it, so it reads as cpInvalid, and the read after
    // it meets the end.
    EXPECT_EQ(str::getCp(pos, input.data() + input.size()), cpInvalid);
    EXPECT_EQ(str::getCp(pos, input.data() + input.size()), cpEnd);

    unsigned short buffer[2] = {};
    unsigned short* out = buffer;
    EXPECT_TRUE(str::putCpNe(out, 0x1F600));
    EXPECT_EQ(out, buffer + 2);
    EXPECT_EQ(buffer[0], 0xD83D);
    EXPECT_EQ(buffer[1], 0xDE00);
    // A failed write leaves out where it was.
    EXPECT_FALSE(str::putCpNe(out, 0x110000));
    EXPECT_EQ(out, buffer + 2);
}

TEST(Utf32Units, OneUnitIsOneCodePoint) {
    // unsigned int units are read as UTF-32. Each valid unit is one code point, while surrogates
    // and values above 0x10FFFF give cpInvalid, one unit per read, until cpEnd.
    const auto input = units<unsigned int>({0x41, 0x1F600, 0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF});
    const std::vector<std::uint32_t> expected = {0x41,      0x1F600,   cpInvalid, cpInvalid,
                                                 cpInvalid, cpInvalid, cpEnd};
    const unsigned int* pos = input.data();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(str::getCp(pos, input.data() + input.size()), expected[i]) << "read " << i;
        // After the last unit the position stays at the end, hence the min.
        EXPECT_EQ(pos, input.data() + std::min(i + 1, input.size()));
    }

    // wchar_t is signed here: a negative unit must not pass as a code point.
    const std::wstring wide = {static_cast<wchar_t>(-1), static_cast<wchar_t>(0x10FFFF)};
    const wchar_t* widePos = wide.data();
    // The negative unit is consumed alone and the following U+10FFFF still decodes.
    EXPECT_EQ(str::getCpT<4>(widePos, wide.data() + wide.size()), cpInvalid);
    EXPECT_EQ(str::getCpT<4>(widePos, wide.data() + wide.size()), 0x10FFFFu);
}

TEST(Utf32Units, EncodesOneUnitAndNothingAboveTheRange) {
    char32_t buffer[2] = {U'#', U'#'};
    char32_t* out = buffer;
    EXPECT_TRUE(str::putCpNeT<4>(out, 0x1F600));
    EXPECT_EQ(out, buffer + 1);
    EXPECT_EQ(buffer[0], U'\U0001F600');
    EXPECT_FALSE(str::putCpNeT<4>(out, 0x110000));
    EXPECT_EQ(out, buffer + 1);
    EXPECT_EQ(buffer[1], U'#');
}

TEST(Utf8Encode, AppendCpToWideText) {
    std::wstring text = L"a";
    // appendCp on a wstring writes a pair or a single unit, depending on the size of wchar_t, and
    // adds nothing for 0x110000.
    str::appendCp(text, 0x1F600);
    str::appendCp(text, 0xE9);
    str::appendCp(text, 0x110000);
    EXPECT_EQ(text, L"a\U0001F600\u00E9");
}

// UTF-8 to wide ---------------------------------------------------------------------------------

struct ToWideCase {
    std::string input;
    Texts expected;
    // Whether the strict forms must accept the input; expected is what the lenient forms produce
    // either way.
    bool valid;
};

const std::vector<ToWideCase>& toWideCases() {
    // Lenient output drops invalid sequences with no replacement character. 61 FF 62 gives "ab",
    // and E2 41 keeps the 'A' that broke the sequence. The last case is a whole emoji followed by
    // a stray continuation byte.
    static const std::vector<ToWideCase> cases = {
        {"", ALL_FORMS(""), true},
        {"plain", ALL_FORMS("plain"), true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!", ALL_FORMS("caf\u00E9 \u20AC \U0001F600!"),
         true},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), ALL_FORMS("\U0010FFFF"), true},
        {bytes({0xC0, 0x80}), ALL_FORMS("\0"), true},
        {bytes({0x61, 0xFF, 0x62}), ALL_FORMS("ab"), false},
        {bytes({0xE2, 0x82}), ALL_FORMS(""), false},
        {bytes({0x61, 0xED, 0xA0, 0x80, 0x62}), ALL_FORMS("ab"), false},
        {bytes({0x61, 0xE0, 0x80, 0xAF, 0x62}), ALL_FORMS("ab"), false},
        {bytes({0x61, 0xF4, 0x90, 0x80, 0x80, 0x62}), ALL_FORMS("ab"), false},
        {bytes({0xE2, 0x41}), ALL_FORMS("A"), false},
        {bytes({0xF0, 0x9F, 0x98, 0x80, 0x80}), ALL_FORMS("\U0001F600"), false},
    };
    return cases;
}

TEST(Utf8ToWide, EveryFormGivesTheSameText) {
    for (const auto& c : toWideCases()) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        const std::wstring& expected = c.expected.wide;
        const char* const first = c.input.data();
        const char* const last = first + c.input.size();

        EXPECT_EQ(str::u2w(std::string_view(c.input)), expected);
        EXPECT_EQ(str::u2w(first, last), expected);
        EXPECT_EQ(str::u2wLen(first, last), expected.size());
        EXPECT_EQ(str::u2wLen(std::string_view(c.input)), expected.size());

        // The string forms replace whatever the output held, longer or shorter.
        for (const std::wstring& previous : {std::wstring(), std::wstring(40, L'#')}) {
            std::wstring out = previous;
            // This form returns a reference to the string it was given, so calls can be chained.
            EXPECT_EQ(&str::u2w(out, first, last), &out);
            EXPECT_EQ(out, expected);
            out = previous;
            EXPECT_EQ(str::u2w(out, std::string_view(c.input)), expected);
        }

        // The buffer form terminates only when asked.
        for (const bool terminate : {false, true}) {
            // Two spare units: one for the optional terminator, and one to show that nothing is
            // written past it.
            std::vector<wchar_t> buffer(expected.size() + 2, L'#');
            wchar_t* const end = str::u2w(buffer.data(), first, last, terminate);
            // ASSERT ends the test on a wrong end pointer, before *end and end[1] could be read
            // outside the buffer.
            ASSERT_EQ(end, buffer.data() + expected.size());
            EXPECT_EQ(std::wstring(buffer.data(), end), expected);
            EXPECT_EQ(*end, terminate ? L'\0' : L'#');
            EXPECT_EQ(end[1], L'#');
        }
    }
}

TEST(Utf8ToWide, ZeroTerminatedForms) {
    const char* text = "caf\xC3\xA9 \xF0\x9F\x98\x80";
    EXPECT_EQ(str::u2w(text), L"caf\u00E9 \U0001F600");
    EXPECT_EQ(str::u2wLen(text), std::wstring(L"caf\u00E9 \U0001F600").size());
    std::wstring out = L"old";
    EXPECT_EQ(str::u2w(out, text), L"caf\u00E9 \U0001F600");
    EXPECT_EQ(str::u2w(""), L"");
}

TEST(Utf8ToWide, Utf16AndUtf32InstancesMatchTheCompiler) {
    for (const auto& c : toWideCases()) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        // The char16_t and char32_t instances must match what the compiler wrote for the same
        // literal. countCpsT counts code points, which equals the UTF-32 length.
        EXPECT_EQ(convert<char16_t>(c.input), c.expected.utf16);
        EXPECT_EQ(convert<char32_t>(c.input), c.expected.utf32);
        EXPECT_EQ(str::detail::countCpsT(c.input.data(), c.input.data() + c.input.size()),
                  c.expected.utf32.size());
    }
}

TEST(Utf8ToWide, StrictFormReportsInvalidInputAndLeavesOutputAlone) {
    for (const auto& c : toWideCases()) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        const char* const first = c.input.data();
        const char* const last = first + c.input.size();
        std::wstring out = L"untouched";
        // u2wStrict returns whether the input is valid, and on invalid input it leaves out exactly
        // as it was.
        EXPECT_EQ(str::u2wStrict(out, first, last), c.valid);
        EXPECT_EQ(out, c.valid ? c.expected.wide : L"untouched");

        // len starts non-zero, so a form that does not set it for valid input fails the check.
        unsigned long long len = 12345;
        const char* const bad = str::u2wLenStrict(first, last, len);
        EXPECT_EQ(bad == nullptr, c.valid);
        if (c.valid) {
            EXPECT_EQ(len, c.expected.wide.size());
            // The char16_t instance gives the UTF-16 length. It differs from the wide length only
            // where wchar_t is 32-bit and the text has code points above 0xFFFF.
            EXPECT_EQ(str::detail::u2wLenStrictT<char16_t>(first, last, len), nullptr);
            EXPECT_EQ(len, c.expected.utf16.size());
        }
    }
}

TEST(Utf8ToWide, StrictLengthPointsAtTheFirstInvalidSequence) {
    struct Case {
        std::string input;
        std::ptrdiff_t position;
        unsigned long long consumed;
    };
    // The returned pointer marks the first byte of the first invalid sequence, and len holds how
    // many bytes that sequence spans, as getCp would consume it. In 61 E2 82 41 the sequence
    // starts at offset 1 and covers E2 82, so len is 2.
    const Case cases[] = {
        {bytes({0x61, 0xE2, 0x82, 0x41}), 1, 2},
        {bytes({0x80, 0x41}), 0, 1},
        {bytes({0x61, 0xF4, 0x90, 0x80, 0x80}), 1, 4},
        {bytes({0xC3, 0xA9, 0xED, 0xA0, 0x80, 0xFF}), 2, 3},
        {bytes({0x61, 0x62, 0xF0, 0x9F, 0x98}), 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        unsigned long long len = 0;
        const char* const bad =
            str::u2wLenStrict(c.input.data(), c.input.data() + c.input.size(), len);
        ASSERT_NE(bad, nullptr);
        // The offset shows the scan stops at the first bad sequence; a later one, such as the
        // trailing FF in the fourth case, does not move it.
        EXPECT_EQ(bad - c.input.data(), c.position);
        EXPECT_EQ(len, c.consumed);
    }
}

// UTF-16 units to wide text -------------------------------------------------------------------

TEST(Utf16ToWide, DropsUnpairedSurrogates) {
    // A valid pair, a lone low half, a lone high half before 'c' and one at the end, then a 0 that
    // last leaves out and the zero-terminated forms stop at.
    const auto input =
        units<unsigned short>({0x61, 0xD83D, 0xDE00, 0xDE00, 0x62, 0xD83D, 0x63, 0xD800, 0});
    const unsigned short* const first = input.data();
    const unsigned short* const last = first + input.size() - 1;
    const std::wstring expected = L"a\U0001F600bc";

    // str::end finds the terminating 0 of unsigned short text.
    EXPECT_EQ(str::end(first), last);
    EXPECT_EQ(str::u2w(first, last), expected);
    EXPECT_EQ(str::u2w(first), expected);
    EXPECT_EQ(str::u2wLen(first, last), expected.size());
    EXPECT_EQ(str::u2wLen(first), expected.size());

    for (const bool terminate : {false, true}) {
        std::vector<wchar_t> buffer(expected.size() + 2, L'#');
        wchar_t* const end = str::u2w(buffer.data(), first, last, terminate);
        ASSERT_EQ(end, buffer.data() + expected.size());
        EXPECT_EQ(std::wstring(buffer.data(), end), expected);
        EXPECT_EQ(*end, terminate ? L'\0' : L'#');
    }

    const unsigned short empty[] = {0};
    EXPECT_EQ(str::u2w(empty), L"");
    EXPECT_EQ(str::u2wLen(empty), 0u);
}

// Wide to UTF-8 ---------------------------------------------------------------------------------

TEST(WideToUtf8, Utf16InstanceDropsUnpairedSurrogates) {
    struct Case {
        std::u16string input;
        std::string expected;
        std::size_t codePoints;
    };
    // Each case gives the UTF-8 that remains after unpaired halves are dropped, and how many code
    // points survive.
    const Case cases[] = {
        {{0xD83D, 0xDE00}, bytes({0xF0, 0x9F, 0x98, 0x80}), 1},
        {{0xD83D, 0x41}, "A", 1},
        {{0xDE00}, "", 0},
        {{0x41, 0xD800}, "A", 1},
        {{0xDE00, 0xD83D, 0xD83D, 0xDE00}, bytes({0xF0, 0x9F, 0x98, 0x80}), 1},
        {{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF},
         bytes({0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}),
         5},
        {{}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        EXPECT_EQ(convert<char>(c.input), c.expected);
        const char16_t* const first = c.input.data();
        const char16_t* const last = first + c.input.size();
        EXPECT_EQ(str::detail::transcodedLength<char>(first, last), c.expected.size());
        EXPECT_EQ(str::detail::countCpsT(first, last), c.codePoints);
    }
}

TEST(WideToUtf8, Utf32InstanceDropsUnitsThatAreNotCodePoints) {
    // Only 0x1F600, 0x41 and 0xE9 are code points; the surrogate and the two values above 0x10FFFF
    // are dropped, leaving 3.
    const std::u32string input = {0x1F600, 0xD800, 0x41, 0x110000, 0xFFFFFFFF, 0xE9};
    EXPECT_EQ(convert<char>(input), bytes({0xF0, 0x9F, 0x98, 0x80, 0x41, 0xC3, 0xA9}));
    EXPECT_EQ(str::detail::countCpsT(input.data(), input.data() + input.size()), 3u);
}

TEST(WideToUtf8, EveryFormGivesTheSameText) {
    const std::wstring text = L"caf\u00E9 \u20AC \U0001F600!";
    const std::string expected = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!";
    const wchar_t* const first = text.data();
    const wchar_t* const last = first + text.size();

    EXPECT_EQ(str::w2u(std::wstring_view(text)), expected);
    EXPECT_EQ(str::w2u(text.c_str()), expected);
    EXPECT_EQ(str::w2u(first, last), expected);
    EXPECT_EQ(str::u8len(first, last), expected.size());
    EXPECT_EQ(str::u8len(text.c_str()), expected.size());
    EXPECT_EQ(str::u8len(text), expected.size());
    // The nine code points are c, a, f, é, space, €, space, the emoji and '!'. A UTF-16 wchar_t
    // needs ten units for them, but the count is still 9.
    EXPECT_EQ(str::countCps(text), 9u);
    EXPECT_EQ(str::countCps(first, last), 9u);

    for (const std::string& previous : {std::string(), std::string(60, '#')}) {
        std::string out = previous;
        EXPECT_EQ(&str::w2u(out, first, last), &out);
        EXPECT_EQ(out, expected);
        out = previous;
        EXPECT_EQ(str::w2u(out, std::wstring_view(text)), expected);
        out = previous;
        EXPECT_EQ(str::w2u(out, text.c_str()), expected);
    }
    EXPECT_EQ(str::w2u(L""), "");
}

TEST(WideToUtf8, LoneSurrogateUnitsVanish) {
    // A lone surrogate is invalid whatever the unit size.
    const std::wstring text = {L'a', static_cast<wchar_t>(0xD800), L'b',
                               static_cast<wchar_t>(0xDC00)};
    // Both lone units are dropped from the output, its length and the code point count alike.
    EXPECT_EQ(str::w2u(text), "ab");
    EXPECT_EQ(str::u8len(text), 2u);
    EXPECT_EQ(str::countCps(text), 2u);
}

TEST(WideToUtf8, LimitedStopsBeforeTheFirstCodePointThatDoesNotFit) {
    // UTF-8 lengths 1, 2, 3, 4 and 1.
    const std::wstring wide = L"a\u00E9\u20AC\U0001F600b";
    const std::u16string utf16 = u"a\u00E9\u20AC\U0001F600b";
    struct Case {
        std::size_t room;
        std::wstring_view widePrefix;
        std::u16string_view utf16Prefix;
        std::string_view written;
    };
    // room is in bytes, and a code point is written only if all its bytes fit. With room 2 only
    // "a" is written, because é needs bytes 2 and 3. Room 9 stops before the emoji, which would
    // end at byte 10.
    const Case cases[] = {
        {0, L"", u"", ""},
        {1, L"a", u"a", "a"},
        {2, L"a", u"a", "a"},
        {3, L"a\u00E9", u"a\u00E9", "a\xC3\xA9"},
        {5, L"a\u00E9", u"a\u00E9", "a\xC3\xA9"},
        {6, L"a\u00E9\u20AC", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
        {9, L"a\u00E9\u20AC", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
        {10, L"a\u00E9\u20AC\U0001F600", u"a\u00E9\u20AC\U0001F600",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {11, wide, utf16,
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
         "b"},
        {20, wide, utf16,
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
         "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room);
        // One byte past room holds '#', checked below to prove nothing is written at outEnd.
        std::string buffer(c.room + 1, '#');
        char* const outEnd = buffer.data() + c.room;

        const auto [out, in] =
            str::w2uLimited(buffer.data(), outEnd, wide.data(), wide.data() + wide.size());
        EXPECT_EQ(std::string_view(buffer.data(), out), c.written);
        // in points just past the last code point converted, so a caller can resume there; for
        // UTF-16 the emoji's two units advance together.
        EXPECT_EQ(in, wide.data() + c.widePrefix.size());
        EXPECT_EQ(*outEnd, '#');

        const auto [out16, in16] = str::detail::w2uLimitedT(buffer.data(), outEnd, utf16.data(),
                                                            utf16.data() + utf16.size());
        EXPECT_EQ(std::string_view(buffer.data(), out16), c.written);
        EXPECT_EQ(in16, utf16.data() + c.utf16Prefix.size());
    }
}

TEST(WideToUtf8, LimitedConsumesUnpairedSurrogates) {
    // Both unpaired halves are consumed without output, so one byte of room holds 'A' and the
    // whole input is used up.
    const std::u16string input = {0xD83D, 0x41, 0xDE00};
    char buffer[1];
    const auto [out, in] =
        str::detail::w2uLimitedT(buffer, buffer + 1, input.data(), input.data() + input.size());
    EXPECT_EQ(out, buffer + 1);
    EXPECT_EQ(buffer[0], 'A');
    EXPECT_EQ(in, input.data() + input.size());
}

// Lengths and trimming ----------------------------------------------------------------------------

TEST(UtfLengths, Utf16LengthOfEitherUnitSize) {
    // u16lenT<4> counts the UTF-16 units that UTF-32 input would need: 1 + 2 + 1 = 4.
    EXPECT_EQ((str::u16lenT<4, char32_t>(U"a\U0001F600\u00E9")), 4u);
    // 0x41 adds 1, the surrogate and 0x110000 add nothing, and the emoji adds 2, for 3.
    EXPECT_EQ((str::u16lenT<4, char32_t>(std::u32string{0x41, 0xD800, 0x110000, 0x1F600})), 3u);
    EXPECT_EQ((str::u16lenT<2, char16_t>(u"a\U0001F600\u00E9")), 4u);
    // Read as UTF-16, a lone 0xD800 adds nothing.
    EXPECT_EQ((str::u16lenT<2, char16_t>(std::u16string{0x41, 0xD800})), 1u);
    // The wchar_t instance of the platform's own unit size.
    EXPECT_EQ(str::u16lenT<sizeof(wchar_t)>(std::wstring(L"a\U0001F600")), 3u);
}

template <typename Unit>
class UtfLimitedLength : public testing::Test {};
using Utf16CapableTypes = testing::Types<char16_t, wchar_t>;
TYPED_TEST_SUITE(UtfLimitedLength, Utf16CapableTypes);

TYPED_TEST(UtfLimitedLength, Utf16NeverSplitsAPair) {
    const auto text = units<TypeParam>({0x61, 0x62, 0xD83D, 0xDE00});
    // The limit is in UTF-16 units, and a pair counts only if both halves fit, so a limit of 3
    // gives 2.
    const std::pair<unsigned long long, unsigned long long> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4},
    };
    for (const auto& [limit, expected] : cases) {
        EXPECT_EQ(str::u16lenLimitedT<2>(text.data(), limit, text.size()), expected)
            << "limit " << limit;
    }
}

TEST(UtfLimitedLength, Utf32StopsAtTheFirstCodePointThatDoesNotFit) {
    const std::u32string text = {0x61, 0x1F600, 0x62};
    // UTF-32 input counted in UTF-16 units: 'a' is 1, the emoji 2 and 'b' 1. With limit 2 the
    // emoji does not fit and the count stays at 1.
    const std::pair<unsigned long long, unsigned long long> cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {10, 4},
    };
    for (const auto& [limit, expected] : cases) {
        EXPECT_EQ(str::u16lenLimitedT<4>(text.data(), limit, text.size()), expected)
            << "limit " << limit;
    }
    // No skipping ahead to a later unit that would still fit.
    const std::u32string astralFirst = {0x1F600, 0x61};
    EXPECT_EQ(str::u16lenLimitedT<4>(astralFirst.data(), 1, astralFirst.size()), 0u);
    // Units that are not code points add nothing.
    const std::u32string invalid = {0x61, 0xD800, 0x110000, 0x62};
    EXPECT_EQ(str::u16lenLimitedT<4>(invalid.data(), 2, invalid.size()), 2u);
    // The third argument is the input length: only 'a' and 0xD800 are read, and the count is 1.
    EXPECT_EQ(str::u16lenLimitedT<4>(invalid.data(), 10, 2), 1u);
}

TEST(UtfTrim, Utf16ViewNeverEndsInsideAPair) {
    // The end moves back past trailing units that do not complete a code point: a lone high half,
    // or low halves with no high half before them. A whole pair at the end stays.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {{0x61, 0xD83D}, {0x61}},
        {{0x61, 0xD83D, 0xDE00, 0xDE00}, {0x61, 0xD83D, 0xDE00}},
        {{0xDE00, 0xDE00}, {}},
        {{0xD83D}, {}},
        {{}, {}},
        {{0x61, 0xDE00}, {0x61}},
        {{0x61, 0xD83D, 0xDE00}, {0x61, 0xD83D, 0xDE00}},
        {{0x61, 0x62}, {0x61, 0x62}},
    };
    for (const auto& [input, expected] : cases) {
        const char16_t* const first = input.data();
        const char16_t* const end = str::detail::trimByCpT(first, first + input.size());
        EXPECT_EQ(std::u16string(first, end), expected) << testing::PrintToString(input);
    }
}

TEST(UtfTrim, Utf32ViewIsAlwaysWhole) {
    const std::u32string input = {0x61, 0xD83D};
    // Each UTF-32 unit stands alone, so the end does not move even after a lone 0xD83D.
    EXPECT_EQ(str::detail::trimByCpT(input.data(), input.data() + input.size()),
              input.data() + input.size());
}

TEST(UtfTrim, WideViewCutAfterTheLastWholeCodePoint) {
    const std::wstring text = L"a\U0001F600";
    std::wstring_view whole = text;
    str::trimByCp(whole);
    EXPECT_EQ(whole, text);

    // Cutting the last unit splits the pair where wchar_t is UTF-16 and removes the whole
    // code point where it is UTF-32; either way only "a" remains.
    std::wstring_view cut(text.data(), text.size() - 1);
    str::trimByCp(cut);
    EXPECT_EQ(cut, L"a");

    std::wstring_view empty;
    str::trimByCp(empty);
    EXPECT_TRUE(empty.empty());
}

// Random round trips ------------------------------------------------------------------------------

class UtfRoundTripProperty : public testing::Test {
protected:
    // A fixed seed makes every run draw the same inputs, so a failing round repeats.
    std::mt19937 rng{20240611};

    std::uint32_t randomCodePoint() {
        // The first five ranges cover each UTF-8 length and skip the surrogates. The last three
        // repeat the edges beside the surrogate gap and the top of the range, so those values come
        // up often.
        static constexpr std::pair<std::uint32_t, std::uint32_t> ranges[] = {
            {0x00, 0x7F},        {0x80, 0x7FF},    {0x800, 0xD7FF},  {0xE000, 0xFFFF},
            {0x10000, 0x10FFFF}, {0xD7F0, 0xD7FF}, {0xE000, 0xE010}, {0x10FFF0, 0x10FFFF},
        };
        // A range is picked uniformly first, so narrow ranges are drawn as often as wide ones.
        const auto& [low, high] = ranges[pick(std::size(ranges))];
        return std::uniform_int_distribution<std::uint32_t>(low, high)(rng);
    }

    std::vector<std::uint32_t> randomCodePoints() {
        // Between 0 and 39 code points, so empty input also occurs.
        std::vector<std::uint32_t> cps(pick(40));
        for (auto& cp : cps) {
            cp = randomCodePoint();
        }
        return cps;
    }

    // Mostly bytes that start or continue sequences, so that near-valid input is common.
    std::string randomBytes() {
        std::string text(pick(32), '\0');
        for (char& byte : text) {
            // About one byte in four is ASCII; the rest fall in 0x80-0xFF.
            byte = static_cast<char>(pick(4) == 0 ? pick(0x80) : 0x80 + pick(0x80));
        }
        return text;
    }

    // Uniform over 0 to count - 1, so count must be at least 1.
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng);
    }

    static constexpr int rounds = 2000;
};

TEST_F(UtfRoundTripProperty, CodePointsThroughUtf8AndWideAndBack) {
    for (int round = 0; round < rounds; ++round) {
        const auto cps = randomCodePoints();
        std::string utf8;
        for (const auto cp : cps) {
            str::appendCp(utf8, cp);
        }
        const std::wstring wide = str::u2w(utf8);
        ASSERT_EQ(str::u2wLen(utf8), wide.size());

        std::vector<std::uint32_t> decoded;
        const wchar_t* pos = wide.data();
        // getCpT with the size of wchar_t reads the wide text back, one code point per call, until
        // cpEnd.
        for (std::uint32_t cp;
             (cp = str::getCpT<sizeof(wchar_t)>(pos, wide.data() + wide.size())) != cpEnd;) {
            decoded.push_back(cp);
        }
        ASSERT_EQ(decoded, cps);
        ASSERT_EQ(str::countCps(wide), cps.size());
        ASSERT_EQ(str::u8len(wide), utf8.size());
        ASSERT_EQ(str::w2u(wide), utf8);
    }
}

TEST_F(UtfRoundTripProperty, CodePointsThroughUtf16Units) {
    for (int round = 0; round < rounds; ++round) {
        const auto cps = randomCodePoints();
        // Two units per code point plus one is always enough, since no code point needs more than
        // a pair.
        std::vector<unsigned short> utf16(cps.size() * 2 + 1);
        unsigned short* out = utf16.data();
        std::string utf8;
        for (const auto cp : cps) {
            ASSERT_TRUE(str::putCpNe(out, cp));
            str::appendCp(utf8, cp);
        }
        const unsigned short* const first = utf16.data();
        const unsigned short* const last = out;

        std::vector<std::uint32_t> decoded;
        for (const unsigned short* pos = first; pos != last;) {
            decoded.push_back(str::getCp(pos, last));
        }
        ASSERT_EQ(decoded, cps);
        ASSERT_EQ(convert<char16_t>(utf8), std::u16string(first, last));
        ASSERT_EQ(convert<char>(first, last), utf8);
        ASSERT_EQ(str::u2w(first, last), str::u2w(utf8));
        // Counting the UTF-16 units for the UTF-32 form must give the number of units putCpNe
        // wrote.
        ASSERT_EQ((str::u16lenT<4, char32_t>(convert<char32_t>(utf8))),
                  static_cast<std::size_t>(last - first));
    }
}

TEST_F(UtfRoundTripProperty, RandomBytesConvertToValidText) {
    for (int round = 0; round < rounds; ++round) {
        const std::string input = randomBytes();
        SCOPED_TRACE(testing::PrintToString(input));
        const char* const first = input.data();
        const char* const last = first + input.size();

        const std::wstring wide = str::u2w(input);
        ASSERT_EQ(str::u2wLen(input), wide.size());
        const std::u16string utf16 = convert<char16_t>(input);

        // What comes out is valid and converts back unchanged.
        const std::string utf8 = str::w2u(wide);
        unsigned long long len = 0;
        ASSERT_EQ(str::u2wLenStrict(utf8.data(), utf8.data() + utf8.size(), len), nullptr);
        ASSERT_EQ(len, wide.size());
        ASSERT_EQ(str::u2w(utf8), wide);
        ASSERT_EQ(convert<char>(utf16), utf8);

        // The strict forms agree with each other and with the lenient one on valid input.
        std::wstring strict = L"untouched";
        // Validity is decided once by the strict length form, and u2wStrict must agree with it.
        const bool valid = str::u2wLenStrict(first, last, len) == nullptr;
        ASSERT_EQ(str::u2wStrict(strict, first, last), valid);
        ASSERT_EQ(strict, valid ? wide : L"untouched");
        if (valid) {
            // Valid input comes back byte for byte, except C0 80, which returns as 00.
            std::string expected = input;
            // Each C0 80 pair shrinks to one NUL byte before the comparison.
            for (std::size_t at; (at = expected.find(bytes({0xC0, 0x80}))) != std::string::npos;) {
                expected.replace(at, 2, 1, '\0');
            }
            ASSERT_EQ(utf8, expected);
        }
    }
}

TEST_F(UtfRoundTripProperty, RandomWideUnitsConvertToValidUtf8) {
    for (int round = 0; round < rounds; ++round) {
        std::wstring wide(pick(24), L'\0');
        std::u16string utf16(wide.size(), u'\0');
        for (std::size_t i = 0; i < wide.size(); ++i) {
            // Surrogates often, now and then a value no code point has.
            const std::uint32_t value = pick(3) == 0
                                            ? 0xD800 + static_cast<std::uint32_t>(pick(0x800))
                                        : pick(8) == 0 ? static_cast<std::uint32_t>(rng())
                                                       : randomCodePoint();
            // The same value is cast to wchar_t and to char16_t. Where wchar_t is 16-bit both
            // copies hold the same units; a 32-bit wchar_t keeps values that the char16_t copy
            // cuts to 16 bits.
            wide[i] = static_cast<wchar_t>(value);
            utf16[i] = static_cast<char16_t>(value);
        }
        const std::string utf8 = str::w2u(wide);
        ASSERT_EQ(str::u8len(wide), utf8.size());
        unsigned long long len = 0;
        // Whatever units go in, w2u output must pass the strict UTF-8 check.
        ASSERT_EQ(str::u2wLenStrict(utf8.data(), utf8.data() + utf8.size(), len), nullptr);

        const std::string fromUtf16 = convert<char>(utf16);
        ASSERT_EQ(str::u2wLenStrict(fromUtf16.data(), fromUtf16.data() + fromUtf16.size(), len),
                  nullptr);
        // Converting UTF-16 to UTF-8 keeps every code point the UTF-16 count finds.
        ASSERT_EQ(str::detail::countCpsT(utf16.data(), utf16.data() + utf16.size()),
                  str::detail::countCpsT(fromUtf16.data(), fromUtf16.data() + fromUtf16.size()));
    }
}

// Single-byte code pages --------------------------------------------------------------------------

TEST(CodePageTables, Iso1TableIsWindows1252WithUndefinedBytesAsNoBreakSpace) {
    // iso1Table must match Windows-1252, except that the five bytes that code page leaves
    // undefined map to U+00A0.
    const auto& published = win::codePageTable(win::CodePage::Windows1252);
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool undefined =
            byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        EXPECT_EQ(static_cast<char32_t>(str::iso1Table[byte]),
                  undefined ? U'\u00A0' : published[byte])
            << std::hex << byte;
    }
}

TEST(CodePageTables, Cp866HasGlyphsForControlBytes) {
    const auto& published = win::codePageTable(win::CodePage::Dos866);
    // From 0x20 up, apart from 0x7F, CP_866 matches the published table. Below 0x20 and at 0x7F it
    // holds graphic symbols instead of control codes, while 0 stays 0.
    for (unsigned byte = 0x20; byte < 256; ++byte) {
        if (byte != 0x7F) {
            EXPECT_EQ(static_cast<char32_t>(str::CP_866[byte]), published[byte])
                << std::hex << byte;
        }
    }
    EXPECT_EQ(str::CP_866[0x00], L'\0');
    EXPECT_EQ(str::CP_866[0x01], L'\u263A');
    EXPECT_EQ(str::CP_866[0x07], L'\u2022');
    EXPECT_EQ(str::CP_866[0x0A], L'\u25D9');
    EXPECT_EQ(str::CP_866[0x10], L'\u25BA');
    EXPECT_EQ(str::CP_866[0x14], L'\u00B6');
    EXPECT_EQ(str::CP_866[0x1B], L'\u2190');
    EXPECT_EQ(str::CP_866[0x1F], L'\u25BC');
    EXPECT_EQ(str::CP_866[0x7F], L'\u2302');
}

TEST(CodePageConversion, Iso12wMapsEveryByteThroughTheTable) {
    // 0x81 is one of the undefined bytes and becomes U+00A0; 0x00 stays a NUL unit in the output.
    const std::string input = bytes({0x80, 0x81, 0xE9, 0x41, 0x00, 0x9F});
    const std::wstring expected = {L'\u20AC', L'\u00A0', L'\u00E9', L'A', L'\0', L'\u0178'};
    EXPECT_EQ(str::iso12w(std::string_view(input)), expected);
    // The output starts longer than the result, which shows it is replaced rather than written
    // over in place.
    std::wstring out(20, L'#');
    EXPECT_EQ(&str::iso12w(out, input.data(), input.data() + input.size()), &out);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(str::iso12w(out, std::string_view(input)), expected);
    EXPECT_EQ(str::iso12w("caf\xE9"), L"caf\u00E9");
    EXPECT_EQ(str::iso12w(out, "\x80"), L"\u20AC");

    for (const bool terminate : {false, true}) {
        std::vector<wchar_t> buffer(input.size() + 1, L'#');
        str::iso12w(buffer.data(), input.data(), input.data() + input.size(), terminate);
        EXPECT_EQ(std::wstring(buffer.data(), input.size()), expected);
        EXPECT_EQ(buffer.back(), terminate ? L'\0' : L'#');
    }
}

TEST(CodePageConversion, Cp2wKeepsOrConvertsControlBytes) {
    const std::string input = bytes({0x01, 0x80, 0x1F, 0x7F, 0x20, 0x00});
    // KeepControls leaves bytes below 0x20 as they are and maps the rest through the table;
    // ConvertAll maps every byte. 0x7F goes through the table in both modes.
    EXPECT_EQ(str::cp2w(input, str::CP_866, Cp2wMode::KeepControls),
              (std::wstring{L'\x01', L'\u0410', L'\x1F', L'\u2302', L' ', L'\0'}));
    EXPECT_EQ(
        str::cp2w(input.data(), input.data() + input.size(), str::CP_866, Cp2wMode::ConvertAll),
        (std::wstring{L'\u263A', L'\u0410', L'\u25BC', L'\u2302', L' ', L'\0'}));
    EXPECT_EQ(str::cp2w(std::string(), str::iso1Table, Cp2wMode::KeepControls), L"");
}

TEST(CodePageConversion, FixupPutsBackControlBytesOnly) {
    const std::string source = bytes({0x01, 0x41, 0x1F, 0x80});
    const std::wstring converted = L"\u263AA\u25BC\u0410";

    std::wstring text = converted;
    // fixupCp2w walks the source bytes alongside the converted text. In KeepControls mode it
    // writes each byte below 0x20 back as its own value; ConvertAll leaves the text unchanged.
    str::fixupCp2w(source.data(), text, Cp2wMode::KeepControls);
    EXPECT_EQ(text, (std::wstring{L'\x01', L'A', L'\x1F', L'\u0410'}));

    text = converted;
    str::fixupCp2w(source.data(), text, Cp2wMode::ConvertAll);
    EXPECT_EQ(text, converted);
}

TEST(CodePageConversion, AnsiToWideFollowsTheSystemCodePage) {
    const std::string input = bytes({0x63, 0x80, 0xE9});
    // Before any switch, the ANSI code page maps bytes as Windows-1252.
    EXPECT_EQ(str::a2w(input), L"c\u20AC\u00E9");

    // From here on the same bytes map through code page 866.
    win::setAnsiCodePage(win::CodePage::Dos866);
    std::wstring out = L"previous content";
    // This form replaces the output and returns the number of wide units written.
    EXPECT_EQ(str::a2w(out, input), 3u);
    EXPECT_EQ(out, L"c\u0410\u0449");
    EXPECT_EQ(str::a2w(out, input.data(), input.data() + 2), 2u);
    EXPECT_EQ(out, L"c\u0410");

    std::vector<wchar_t> buffer(input.size() + 2, L'#');
    // The buffer form writes a terminator after the 3 units and nothing beyond it.
    EXPECT_EQ(str::a2w(buffer.data(), input), 3u);
    EXPECT_EQ(std::wstring(buffer.data(), 3), L"c\u0410\u0449");
    EXPECT_EQ(buffer[3], L'\0');
    EXPECT_EQ(buffer[4], L'#');
    // An empty range writes only the terminator and returns 0.
    EXPECT_EQ(str::a2w(buffer.data(), input.data(), input.data()), 0u);
    EXPECT_EQ(buffer[0], L'\0');

    EXPECT_EQ(str::a2w(std::string()), L"");
}

TEST(CodePageConversion, WideToAnsiWritesTheDefaultCharacterForWhatItCannotHold) {
    const std::wstring text = L"caf\u00E9 \u0416\U0001F600";
    // é fits Windows-1252, while Ж and the emoji become '?', one per wide unit. A UTF-16 wchar_t
    // therefore gives a '?' for each half of the pair.
    EXPECT_EQ(str::w2a(text), "caf\xE9 ??" + std::string(sizeof(wchar_t) == 2 ? "?" : ""));

    win::setAnsiCodePage(win::CodePage::Dos866);
    // Under 866 the roles swap: é becomes '?' and Ж maps to a byte.
    EXPECT_EQ(str::w2a(std::wstring_view(L"caf\u00E9 \u0416")), "caf? \x86");
    EXPECT_EQ(str::w2a(L"\u0416\u0436"), "\x86\xA6");

    std::string out = "previous content";
    EXPECT_EQ(str::w2a(out, L"\u0416x"), 2u);
    EXPECT_EQ(out, "\x86x");
    EXPECT_EQ(str::w2a(out, std::wstring(L"\u0410")), 1u);
    EXPECT_EQ(out, "\x80");
    // The counted form converts only the first 2 units.
    EXPECT_EQ(str::w2a(out, L"abc", 2), 2u);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(str::w2a(out, L""), 0u);
    EXPECT_EQ(out, "");
}

TEST(CodePageConversion, OemConversionsFollowTheSystemOemCodePage) {
    const std::string input = bytes({0x01, 0x80, 0x41});
    // Under the default OEM code page 0x80 maps to U+00C7, and KeepControls leaves 0x01 alone.
    EXPECT_EQ(str::o2w(input, Cp2wMode::KeepControls), (std::wstring{L'\x01', L'\u00C7', L'A'}));
    EXPECT_EQ(str::w2o(L"\u00C7A\u20AC"), "\x80"
                                          "A?");

    win::setOemCodePage(win::CodePage::Dos866);
    EXPECT_EQ(str::o2w(input.data(), input.data() + input.size(), Cp2wMode::ConvertAll),
              (std::wstring{L'\x01', L'\u0410', L'A'}));
    EXPECT_EQ(str::w2o(L"\u0410"), "\x80");
}

TEST(CodePageConversion, Utf8OrAnsiFallsBackOnlyForInvalidUtf8) {
    const std::string utf8 = bytes({0x63, 0x61, 0x66, 0xC3, 0xA9});
    const std::string ansi = bytes({0x63, 0x61, 0x66, 0xE9});
    // au2w decodes valid UTF-8 as UTF-8 and falls back to the ANSI code page only for bytes that
    // are not valid UTF-8, such as a lone 0xE9.
    EXPECT_EQ(str::au2w(std::string_view(utf8)), L"caf\u00E9");
    EXPECT_EQ(str::au2w(std::string_view(ansi)), L"caf\u00E9");

    win::setAnsiCodePage(win::CodePage::Dos866);
    // Valid UTF-8 gives the same text after the code page switch.
    EXPECT_EQ(str::au2w(std::string_view(utf8)), L"caf\u00E9");
    EXPECT_EQ(str::au2w(ansi.c_str()), L"caf\u0449");
    std::wstring out = L"previous content";
    EXPECT_EQ(&str::au2w(out, ansi.data(), ansi.data() + ansi.size()), &out);
    EXPECT_EQ(out, L"caf\u0449");
    EXPECT_EQ(str::au2w(out, std::string_view(utf8)), L"caf\u00E9");
    EXPECT_EQ(str::au2w(out, ansi.c_str()), L"caf\u0449");
}

TEST(CodePageConversion, Utf8OrWindows1252IgnoresTheSystemCodePage) {
    win::setAnsiCodePage(win::CodePage::Dos866);
    const std::string utf8 = bytes({0x63, 0x61, 0x66, 0xC3, 0xA9});
    const std::string latin = bytes({0x80, 0x20, 0x81, 0xE9});
    // The fallback here is iso1Table, so after switching to 866, 0x80 still becomes € and 0x81
    // U+00A0.
    EXPECT_EQ(str::iso1u2w(std::string_view(utf8)), L"caf\u00E9");
    EXPECT_EQ(str::iso1u2w(latin.c_str()), L"\u20AC \u00A0\u00E9");
    std::wstring out = L"previous content";
    EXPECT_EQ(&str::iso1u2w(out, latin.data(), latin.data() + latin.size()), &out);
    EXPECT_EQ(out, L"\u20AC \u00A0\u00E9");
    EXPECT_EQ(str::iso1u2w(out, std::string_view(utf8)), L"caf\u00E9");
    EXPECT_EQ(str::iso1u2w(out, latin.c_str()), L"\u20AC \u00A0\u00E9");
}

TEST(Utf8Encoding, ByteOrderMark) {
    EXPECT_EQ(str::bomUtf8, bytes({0xEF, 0xBB, 0xBF}));
    // The byte order mark decodes to the single unit U+FEFF, not to empty text.
    EXPECT_EQ(str::u2w(str::bomUtf8), L"\uFEFF");
}

} // namespace

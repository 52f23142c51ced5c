/*
 * Covers placeholder filling in Wprintf and Printf: argument order, letter placeholders, the
 * lifecycle calls clear, init, takeText and copying, integer, floating, pointer and kind
 * conversions, character and text fills with their narrow and wide conversions, the narrow-only
 * byte and stream output, and the plural rule each formatter uses. Each fill call takes the next
 * argument number, and a placeholder no fill reaches stays as its text. Tests that change the
 * default rule use the fixture that restores English afterwards.
 */
#include "common/u_Printf.h"
#include "plural_test_support.h"
#include "printf_test_support.h"

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace printf_test;

class PrintfFill : public testing::TestWithParam<Case> {};

// As with the option suites, the wide and narrow formatters must both give the expected text for
// every case below.
TEST_P(PrintfFill, WideAndNarrowGiveTheText) {
    const Case& c = GetParam();
    EXPECT_EQ(wideRun(c), widen(c.expected));
    EXPECT_EQ(narrowRun(c), c.expected);
}

// Fills beyond the highest placeholder number leave the text unchanged, as the three-fill "{2}"
// case shows.
INSTANTIATE_TEST_SUITE_P(
    Printf, PrintfFill,
    testing::Values(
        // Arguments are filled in number order, every placeholder of each.
        Case{"Total: {1} of {2}", {N(3), N(7)}, "Total: 3 of 7"},
        Case{"Total: {1} of {2}", {N(3)}, "Total: 3 of {2}"},
        Case{"{2}-{1}-{2}", {S("a"), S("b")}, "b-a-b"}, Case{"{1}{1}{1}", {S("ab")}, "ababab"},
        Case{"{2}", {S("x")}, "{2}"}, Case{"{2}", {S("x"), S("y")}, "y"},
        Case{"{2}", {S("x"), S("y"), S("z")}, "y"},
        Case{"no placeholders", {S("x")}, "no placeholders"},
        // Replacements shorter and longer than the placeholder keep later ones in place.
        Case{"x{1}y{2}z{1}", {S(""), S("a long text")}, "xya long textz"},
        Case{"<{3}|{1}|{2}|{3}>", {S("one"), S(""), S("three!")}, "<three!|one||three!>"},
        // Inserted text is not parsed again.
        Case{"{1} {2}", {S("{2}"), S("b")}, "{2} b"}, Case{"{1} {2}", {S("{{"), S("b")}, "{{ b"},
        // Braces that open no placeholder.
        Case{"{{1}", {S("x")}, "{1}"}, Case{"{{{1}", {S("x")}, "{x"}, Case{"a{{b{{", {}, "a{b{"},
        Case{"{}", {S("x")}, "{}"}, Case{"{a}", {S("x")}, "{a}"}, Case{"{0}", {S("x")}, "{0}"},
        Case{"{1", {S("x")}, "{1"}, Case{"end {", {S("x")}, "end {"},
        Case{"{1{}", {S("x")}, "{1{}"}, Case{"{{}{1}", {S("x")}, "{}x"},
        // A body without options, and one too short for any.
        Case{"[{1 anything}]", {S("v")}, "[v]"}, Case{"[{1|x}]", {S("v")}, "[v]"}));

// Arguments 10 to 35 are written "A" to "Z".
TEST(PrintfArguments, LettersStandForTenToThirtyFive) {
    Wprintf p{std::wstring(L"{A}/{Z}/{9}")};
    // Each n call fills the next number, so 35 calls reach "Z" (35) and pass "A" (10) and "9" on
    // the way.
    for (int i = 1; i <= 35; ++i) {
        p.n(i);
    }
    EXPECT_EQ(p.text(), L"10/35/9");

    Printf narrow;
    narrow.init("{Z}");
    // 34 fills stop short of "Z", so the text is still the format until the 35th fill.
    for (int i = 1; i < 35; ++i) {
        narrow.s("skipped");
    }
    EXPECT_EQ(narrow.text(), "{Z}");
    narrow.s("last");
    EXPECT_EQ(narrow.text(), "last");
}

TEST(PrintfLifecycle, ClearLeavesUnfilledPlaceholdersAsText) {
    Wprintf p{std::wstring(L"{1} {2}")};
    p.s(L"x");
    // After clear, the filled "x" stays but "{2}" becomes plain text that the later fills of "y"
    // and "z" no longer reach.
    p.clear();
    EXPECT_EQ(p.text(), L"x {2}");
    p.s(L"y").s(L"z");
    EXPECT_EQ(p.text(), L"x {2}");
}

TEST(PrintfLifecycle, InitStartsOver) {
    Wprintf p{std::wstring(L"{1}")};
    p.s(L"a");
    // init drops the earlier fill and restarts numbering at 1, so "b" fills both placeholders of
    // the new format.
    p.init(std::wstring(L"{1}+{1}")).s(L"b");
    EXPECT_EQ(p.text(), L"b+b");
    const std::wstring format = L"<{1}>";
    p.init(format).n(5);
    EXPECT_EQ(p.text(), L"<5>");
    // Initialising from an lvalue format leaves the caller's string unchanged.
    EXPECT_EQ(format, L"<{1}>");
}

TEST(PrintfLifecycle, TakeTextLeavesAnEmptyFormatter) {
    Wprintf p{std::wstring(L"{1} and {2}")};
    p.s(L"a");
    EXPECT_EQ(p.takeText(), L"a and {2}");
    // After takeText the formatter holds no format, so this fill produces nothing.
    p.s(L"b");
    EXPECT_EQ(p.text(), L"");
}

TEST(PrintfLifecycle, CopiesFillIndependently) {
    Wprintf a{std::wstring(L"{1}-{2}-{1}")};
    a.s(L"x");
    // The copy carries the filled "x" and the next argument number, so each copy then fills its
    // own "{2}".
    Wprintf b = a;
    a.s(L"from a");
    b.s(L"from b");
    EXPECT_EQ(a.text(), L"x-from a-x");
    EXPECT_EQ(b.text(), L"x-from b-x");
}

TEST(PrintfLifecycle, FillingWithItsOwnTextIsSafe) {
    Wprintf p{std::wstring(L"{1}:{2}:{2}")};
    p.s(L"abc");
    // The argument is taken as the text stood before the fill, "abc:{2}:{2}", and its "{2}" is not
    // parsed again.
    p.s(p.text());
    EXPECT_EQ(p.text(), L"abc:abc:{2}:{2}:abc:{2}:{2}");
}

TEST(PrintfLifecycle, DefaultConstructedIsEmpty) {
    // Default-constructed formatters have no format, so fills are accepted but the text stays
    // empty.
    Wprintf w;
    w.s(L"x");
    EXPECT_EQ(w.text(), L"");
    Printf p;
    p.n(1);
    EXPECT_EQ(p.text(), "");
}

// ---- numbers

template <typename Fn>
std::wstring run(Fn fn) {
    // Runs one fill against a bare "{1}" and returns the result.
    Wprintf p{std::wstring(L"{1}")};
    fn(p);
    return p.text();
}

TEST(PrintfNumbers, IntegerConversions) {
    EXPECT_EQ(run([](Wprintf& p) { p.n(INT_MIN); }), L"-2147483648");
    EXPECT_EQ(run([](Wprintf& p) { p.n(UINT_MAX); }), L"4294967295");
    EXPECT_EQ(run([](Wprintf& p) { p.n(LONG_MIN); }), std::to_wstring(LONG_MIN));
    EXPECT_EQ(run([](Wprintf& p) { p.n(ULONG_MAX); }), std::to_wstring(ULONG_MAX));
    EXPECT_EQ(run([](Wprintf& p) { p.n(LLONG_MIN); }), L"-9223372036854775808");
    EXPECT_EQ(run([](Wprintf& p) { p.n(ULLONG_MAX); }), L"18446744073709551615");
    // n0 pads with zeros to the given width with the sign counted in it: -7 at width 3 gives
    // "-07". A number wider than the width is kept whole.
    EXPECT_EQ(run([](Wprintf& p) { p.n0(7, 3); }), L"007");
    EXPECT_EQ(run([](Wprintf& p) { p.n0(-7, 3); }), L"-07");
    EXPECT_EQ(run([](Wprintf& p) { p.n0(1234LL, 2); }), L"1234");
    EXPECT_EQ(run([](Wprintf& p) { p.n0(5UL, 4); }), L"0005");
    EXPECT_EQ(run([](Wprintf& p) { p.HEX(255u, 4); }), L"00FF");
    // hex writes lowercase and HEX uppercase digits, and width 0 means no padding. ULLONG_MAX has
    // 16 hex digits, so width 20 adds four zeros.
    EXPECT_EQ(run([](Wprintf& p) { p.hex(255u, 0); }), L"ff");
    EXPECT_EQ(run([](Wprintf& p) { p.HEX(0xABCUL, 0); }), L"ABC");
    EXPECT_EQ(run([](Wprintf& p) { p.hex(ULLONG_MAX, 20); }), L"0000ffffffffffffffff");
}

TEST(PrintfNumbers, FloatingConversions) {
    EXPECT_EQ(run([](Wprintf& p) { p.f(1.5); }), L"1.5");
    EXPECT_EQ(run([](Wprintf& p) { p.f(1e20); }), L"1e+20");
    // For f the second argument counts significant digits (3 gives "3.14"), while fix counts
    // decimals (1 gives "-0.1").
    EXPECT_EQ(run([](Wprintf& p) { p.f(3.14159265, 3); }), L"3.14");
    EXPECT_EQ(run([](Wprintf& p) { p.fix(2.0, 2); }), L"2.00");
    EXPECT_EQ(run([](Wprintf& p) { p.fix(-0.125, 1); }), L"-0.1");
}

// The number buffer holds 63 characters; longer numbers are written whole.
TEST(PrintfNumbers, LongNumbersAreNotCut) {
    // Width 100 yields 99 zeros before the digit.
    const std::wstring zeros = run([](Wprintf& p) { p.n0(1, 100); });
    EXPECT_EQ(zeros, std::wstring(99, L'0') + L"1");

    char expected[400];
    // 1e300 printed with two decimals runs over 300 characters, which the assertion checks before
    // the comparison.
    const int len = std::snprintf(expected, sizeof expected, "%.2f", 1e300);
    ASSERT_GT(len, 300);
    EXPECT_EQ(run([](Wprintf& p) { p.fix(1e300, 2); }), widen(expected));
    Printf narrow;
    narrow.init("{1}");
    narrow.fix(1e300, 2);
    EXPECT_EQ(narrow.text(), expected);
}

TEST(PrintfNumbers, PointerIsThePercentPForm) {
    int object = 0;
    char expected[64];
    // The expected text is whatever snprintf's "%p" prints here, and both formatters must
    // reproduce it exactly.
    std::snprintf(expected, sizeof expected, "%p", static_cast<const void*>(&object));
    Printf narrow;
    narrow.init("at {1}");
    narrow.ptr(&object);
    EXPECT_EQ(narrow.text(), std::string("at ") + expected);
    EXPECT_EQ(run([&](Wprintf& p) { p.ptr(&object); }), widen(expected));
}

TEST(PrintfNumbers, KindOfNumbers) {
    // Negative covers LLONG_MIN and minus infinity, -0.0 counts as Zero, NaN has its own kind, and
    // every positive value other than one, including 0.5 and ULLONG_MAX, is Other.
    EXPECT_EQ(printfNumType(-1), PrintfNumType::Negative);
    EXPECT_EQ(printfNumType(0u), PrintfNumType::Zero);
    EXPECT_EQ(printfNumType(1L), PrintfNumType::One);
    EXPECT_EQ(printfNumType(2UL), PrintfNumType::Other);
    EXPECT_EQ(printfNumType(LLONG_MIN), PrintfNumType::Negative);
    EXPECT_EQ(printfNumType(ULLONG_MAX), PrintfNumType::Other);
    EXPECT_EQ(printfNumType(-0.0), PrintfNumType::Zero);
    EXPECT_EQ(printfNumType(1.0), PrintfNumType::One);
    EXPECT_EQ(printfNumType(0.5), PrintfNumType::Other);
    EXPECT_EQ(printfNumType(-std::numeric_limits<double>::infinity()), PrintfNumType::Negative);
    EXPECT_EQ(printfNumType(std::numeric_limits<double>::quiet_NaN()), PrintfNumType::NaN);
}

// ---- characters and texts

TEST(PrintfCharacters, CharacterFills) {
    // A NUL character is inserted as one character, not treated as empty text.
    const std::wstring nul = run([](Wprintf& p) { p.c(L'\0'); });
    EXPECT_EQ(nul, std::wstring(1, L'\0'));
    EXPECT_EQ(run([](Wprintf& p) { p.cz(L'x', L"none"); }), L"x");
    // cz substitutes its text for a NUL character. czf formats any other character through its
    // format, and otherwise falls back to its last argument.
    EXPECT_EQ(run([](Wprintf& p) { p.cz(L'\0', L"none"); }), L"none");
    EXPECT_EQ(run([](Wprintf& p) { p.czf(L'x', L"[{1}]", L"-"); }), L"[x]");
    EXPECT_EQ(run([](Wprintf& p) { p.czf(L'\0', L"[{1}]", L"-"); }), L"-");

    Wprintf zero{std::wstring(L"{1|0=(empty)}")};
    // A NUL character with an empty fallback counts as empty, so the "0" option takes effect.
    zero.cz(L'\0', L"");
    EXPECT_EQ(zero.text(), L"(empty)");
}

TEST(PrintfTexts, TextForms) {
    const wchar_t chars[] = {L'a', L'b', L'c'};
    EXPECT_EQ(run([&](Wprintf& p) { p.s(chars, 2); }), L"ab");
    EXPECT_EQ(run([](Wprintf& p) { p.s(nullptr, 0); }), L"");
    EXPECT_EQ(run([](Wprintf& p) { p.s(std::wstring_view(L"view")); }), L"view");
    // A null text gives empty output without formatting. A value fills "{1}" of the second text,
    // and as a text it takes the plural alternative "b".
    EXPECT_EQ(run([](Wprintf& p) { p.sif(static_cast<const wchar_t*>(nullptr), L"<{1}>"); }), L"");
    EXPECT_EQ(run([](Wprintf& p) { p.sif(L"v", L"<{1}>"); }), L"<v>");
    EXPECT_EQ(run([](Wprintf& p) { p.sif(std::wstring(L"v"), L"{1|q=a,b}"); }), L"v b");
}

TEST(PrintfTexts, WideTakesNarrowTextInTheAnsiCodePage) {
    EXPECT_EQ(run([](Wprintf& p) { p.z("caf\xE9"); }), L"caf\u00E9");
    EXPECT_EQ(run([](Wprintf& p) { p.z(std::string("\x80 5")); }), L"\u20AC 5");
    Wprintf empty{std::wstring(L"{1|0=nothing}")};
    // An empty narrow text counts as empty for the "0" option.
    empty.z("");
    EXPECT_EQ(empty.text(), L"nothing");
}

TEST(PrintfTexts, QstrHoldsUtf16) {
    Wprintf p{std::wstring(L"{1}!")};
    p.s(L"\U0001F600");
    const QString q = p.qstr();
    // The character outside the Basic Multilingual Plane takes two UTF-16 units, so with "!" the
    // size is 3.
    EXPECT_EQ(q.size(), 3);
    EXPECT_EQ(q, QString::fromUtf8("\xF0\x9F\x98\x80!"));
}

// ---- the narrow formatter's own fills

TEST(PrintfNarrow, WideTextBecomesUtf8) {
    Printf p;
    p.init("{1}/{2}");
    // Both the pointer and the std::wstring overloads of z convert to UTF-8.
    p.z(L"caf\u00E9").z(std::wstring(L"\u20AC"));
    EXPECT_EQ(p.text(), "caf\xC3\xA9/\xE2\x82\xAC");
}

TEST(PrintfNarrow, BytesInHex) {
    const unsigned char bytes[] = {0x00, 0x1F, 0xA0, 0xFF};
    Printf p;
    p.init("[{1}] [{2}] [{3|0=none}]");
    // BIN writes each byte as two uppercase hex digits separated by spaces, and BIN_R writes them
    // in reverse order. A null buffer of length 0 counts as empty, which triggers "0=none".
    p.BIN(bytes, 4).BIN_R(bytes, 4).BIN(nullptr, 0);
    EXPECT_EQ(p.text(), "[00 1F A0 FF] [FF A0 1F 00] [none]");
}

TEST(PrintfNarrow, StreamsItsText) {
    Printf p;
    p.init("{1} = {2}");
    p.s("x").hex(48879u, 0);
    std::ostringstream out;
    // Streaming writes the same text that text() returns; 48879 gives "beef".
    out << p;
    EXPECT_EQ(out.str(), "x = beef");
}

// ---- the rule a formatter works under

using PrintfRule = DefaultPluralRuleTest;

TEST_F(PrintfRule, FormatterKeepsTheRuleItWasCreatedWith) {
    // Built before the rule change, this formatter keeps English, under which 5 takes alternative
    // 1, "b".
    Wprintf english{std::wstring(L"{1|Q=a,b,c}")};
    auto rule = std::make_shared<ThreeFormRule>();
    setDefaultPluralRule(rule);
    Wprintf three{std::wstring(L"{1|Q=a,b,c}")};
    // rule() returns the rule captured at construction, where ThreeFormRule maps 5 to form 2, "c".
    EXPECT_EQ(three.rule(), rule.get());
    english.n(5);
    three.n(5);
    EXPECT_EQ(english.text(), L"b");
    EXPECT_EQ(three.text(), L"c");
}

TEST_F(PrintfRule, NarrowFormatterTakesTheDefaultRule) {
    auto rule = std::make_shared<ThreeFormRule>();
    setDefaultPluralRule(rule);
    // Constructed and initialised after the change, it uses the three-form rule: 3 is form 1,
    // which takes ending 0 "s" because there are fewer endings than forms, and "_" is that rule's
    // separator.
    Printf p;
    p.init("{1|q=file:s,z}");
    p.n(3);
    EXPECT_EQ(p.text(), "3_files");
}

// sif formats under the formatter's own rule; the wide czf under the default rule, the narrow
// one under its own.
TEST_F(PrintfRule, NestedFormattersTakeTheirRules) {
    auto rule = std::make_shared<ThreeFormRule>();
    setDefaultPluralRule(rule);
    Wprintf wide{std::wstring(L"{1} {2}")};
    Printf narrow;
    narrow.init("{1} {2}");
    // Both formatters were created under the three-form rule, and English is back by the time they
    // are filled.
    restoreEnglish();

    // sif gives "c" because a text takes form 2 under the formatter's three-form rule. The wide
    // czf gives "b", English's plural alternative.
    wide.sif(L"v", L"{1|Q=a,b,c}").czf(L'x', L"{1|Q=a,b,c}", L"");
    EXPECT_EQ(wide.text(), L"c b");
    narrow.sif("v", "{1|Q=a,b,c}").czf('x', "{1|Q=a,b,c}", "");
    EXPECT_EQ(narrow.text(), "c c");
}

} // namespace

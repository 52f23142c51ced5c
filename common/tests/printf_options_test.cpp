/*
 * Checks the options a placeholder can carry: the kind options "-", "0" and "1", the quantity
 * option "q", the alternatives "Q" and "M", escapes, booleans and enumeration values. Each table
 * case runs through both the wide and the narrow formatter against one expected text. Further
 * tests call the static pointer-range helpers of PrintfCore<wchar_t> directly, and the
 * offset-based option lookup of a Wprintf. The last test installs the three-form rule through the
 * fixture that restores English, so that endings and alternatives chosen by form can be told
 * apart.
 */
#include "common/u_Printf.h"
#include "plural_test_support.h"
#include "printf_test_support.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace printf_test;

// Used by the "Q" case, whose expected "nan things" shows that a NaN prints as "nan" and takes the
// second, plural alternative.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// All four suites below instantiate this one fixture, so each Case runs through the single test
// that follows.
class PrintfOptions : public testing::TestWithParam<Case> {};

TEST_P(PrintfOptions, WideAndNarrowGiveTheText) {
    // Both runs must match the same expected text, so any difference between wide and narrow
    // option parsing fails the case.
    const Case& c = GetParam();
    EXPECT_EQ(wideRun(c), widen(c.expected));
    EXPECT_EQ(narrowRun(c), c.expected);
}

// Kind options: "-" for negative, "0" for zero or empty, "1" for exactly one.
INSTANTIATE_TEST_SUITE_P(
    PrintfKind, PrintfOptions,
    testing::Values(
        Case{"{1|-=minus|0=zero}", {N(-4)}, "minus"}, Case{"{1|-=minus|0=zero}", {N(0)}, "zero"},
        Case{"{1|-=minus|0=zero}", {N(9)}, "9"}, Case{"{1|-=minus|0=zero}", {F(-0.5)}, "minus"},
        Case{"{1|-=minus|0=zero}", {F(-0.0)}, "zero"}, Case{"{1|0=(none)}", {S("")}, "(none)"},
        Case{"{1|0=(none)}", {S("x")}, "x"}, Case{"{1|0=(none)}", {SIF("", "<{1}>")}, "(none)"},
        Case{"{1|0=(none)}", {SIF("v", "{1|0=}")}, "v"},
        Case{"{1|0=(none)}", {SIF("v", "{2}")}, "{2}"},
        // The last option needs a value of at least one character.
        Case{"{1|0=}", {N(0)}, "0"}, Case{"[{1|0=|-=minus}]", {N(0)}, "[]"},
        Case{"{1|1=one|q=file:s}", {N(1)}, "one"}, Case{"{1|1=one|q=file:s}", {F(1.0)}, "one"},
        Case{"{1|1=one|q=file:s}", {N(2)}, "2 files"},
        // Options of other letters are ignored; the first of a letter wins.
        Case{"{1|x=y|0=zero|0=other}", {N(0)}, "zero"},
        Case{"{1|0=none} {2|0=zero}", {N(0), N(5)}, "none 5"},
        // Text before the first bar is ignored.
        Case{"{1 comment|0=none}", {N(0)}, "none"}));

// Option "q": the number, the unit separator and a unit word.
INSTANTIATE_TEST_SUITE_P(
    PrintfQuantity, PrintfOptions,
    testing::Values(
        Case{"{1|0=no files|q=file:s}", {N(0)}, "no files"},
        Case{"{1|0=no files|q=file:s}", {N(1)}, "1 file"},
        Case{"{1|0=no files|q=file:s}", {N(5)}, "5 files"},
        Case{"{1|q=file:s}", {N(-1)}, "-1 file"}, Case{"{1|q=file:s}", {F(1.5)}, "1.5 files"},
        Case{"{1|q=file:s}", {F(1.0)}, "1 file"}, Case{"{1|q=file:s}", {F(1e20)}, "1e+20 files"},
        Case{"{1|q=child:,ren}", {N(1)}, "1 child"}, Case{"{1|q=child:,ren}", {N(3)}, "3 children"},
        Case{"{1|q=mouse,mice}", {N(1)}, "1 mouse"}, Case{"{1|q=mouse,mice}", {N(2)}, "2 mice"},
        Case{"{1|q=sheep}", {N(2)}, "2 sheep"}, Case{"{1|q=what?}", {N(2)}, "2 what?"},
        Case{"{1|q=a{:b:c,d}", {N(2)}, "2 a:bd"}, Case{"{1|q=item:s}", {S("some")}, "some items"}));

// Options "Q" (alternative by plural form) and "M" (one or many).
INSTANTIATE_TEST_SUITE_P(
    PrintfAlternatives, PrintfOptions,
    testing::Values(Case{"{1|Q=one file,? files}", {N(1)}, "one file"},
                    Case{"{1|Q=one file,? files}", {N(4)}, "4 files"},
                    Case{"{1|Q=one file,? files}", {F(1.5)}, "1.5 files"},
                    Case{"{1|Q=one file,? files}", {S("x")}, "x files"},
                    Case{"{1|Q=?,? things}", {F(nan)}, "nan things"},
                    Case{"{1|Q=x{,y,z}", {N(1)}, "x,y"}, Case{"{1|Q=x{,y,z}", {N(2)}, "z"},
                    Case{"{1|Q=only ?}", {N(2)}, "only 2"},
                    Case{"{1|Q=? of ?{?,many}", {N(1)}, "1 of 1?"},
                    Case{"{1|M=a single item,? items}", {N(1)}, "a single item"},
                    Case{"{1|M=a single item,? items}", {F(1.0)}, "a single item"},
                    Case{"{1|M=a single item,? items}", {N(2)}, "2 items"},
                    Case{"{1|M=a single item,? items}", {N(0)}, "0 items"},
                    Case{"{1|M=? item(s)}", {N(1)}, "1 item(s)"},
                    Case{"{1|M=? item(s)}", {N(7)}, "7 item(s)"},
                    // "q" comes before "Q" and "M".
                    Case{"{1|Q=x,y|q=a,b}", {N(1)}, "1 a"}));

// Escapes inside options, and booleans and enumeration values.
INSTANTIATE_TEST_SUITE_P(
    PrintfValues, PrintfOptions,
    testing::Values(
        Case{"{1|0=a{|b}", {N(0)}, "a|b"}, Case{"{1|0={{}", {N(0)}, "{"},
        Case{"{1|0=a{}b}", {N(0)}, "a}b"}, Case{"[{1|0=x{|1=y}]", {B(true)}, "[true]"},
        Case{"{1|1=yes|0=no}", {B(true)}, "yes"}, Case{"{1|1=yes|0=no}", {B(false)}, "no"},
        Case{"{1}", {B(true)}, "true"}, Case{"{1|1=yes}", {B(false)}, "false"},
        Case{"{1|0=red|1=green}", {E(1)}, "green"}, Case{"{1|0=red|1=green}", {E(0)}, "red"},
        Case{"{1|0=red|1=green}", {E(2)}, "!2!"}, Case{"{1|0=red|1=green}", {E(12)}, "!12!"},
        Case{"{1|0=red|1=green}", {E(-1)}, "!-1!"}, Case{"{1}", {E(0)}, "!0!"},
        Case{"{1|9=last}", {E(9)}, "last"},
        Case{"{1|0=a{|b} {2|1=x{,y}", {E(0), B(true)}, "a|b x,y"}));

// ---- the text helpers

using WP = PrintfCore<wchar_t>;

// The helpers take [first, last) pointer ranges, so the text is owned here and the Range must stay
// alive as a named local while its pointers are in use.
struct Range {
    std::wstring text;
    const wchar_t* first() const { return text.data(); }
    const wchar_t* last() const { return text.data() + text.size(); }
};

// Copies the view into an owned string so the pointers handed to appendIthComma stay valid, then
// returns only what the helper appended for index i.
std::wstring ithComma(std::wstring_view list, long long i) {
    const Range r{std::wstring(list)};
    std::wstring out;
    WP::appendIthComma(out, r.first(), r.last(), i);
    return out;
}

// "{," is an escaped comma, so "a,b{,c,d" has three parts and part 1 comes out unescaped as "b,c".
// Index -1 clamps to the first part and 9 to the last. A trailing comma yields an empty last part,
// and an empty range still counts as one part.
TEST(PrintfHelpers, CommaPartsAreClamped) {
    const Range r{L"a,b{,c,d"};
    EXPECT_EQ(WP::getNParts(r.first(), r.last()), 3u);
    EXPECT_EQ(ithComma(L"a,b{,c,d", 1), L"b,c");
    EXPECT_EQ(ithComma(L"a,b{,c,d", -1), L"a");
    EXPECT_EQ(ithComma(L"a,b{,c,d", 9), L"d");
    EXPECT_EQ(ithComma(L"", 0), L"");
    EXPECT_EQ(ithComma(L"a,", 1), L"");
    EXPECT_EQ(WP::getNParts(r.first(), r.first()), 1u);
}

// "a{|{{b{" unescapes to five characters, "a|{b{": "{|" and "{{" each give one character, and the
// final lone "{" is kept as it is. appendUnescaped adds after the existing ">" rather than
// replacing it.
TEST(PrintfHelpers, Unescaping) {
    const Range r{L"a{|{{b{"};
    EXPECT_EQ(WP::unescapedSize(r.first(), r.last()), 5u);
    std::wstring out = L">";
    WP::appendUnescaped(out, r.first(), r.last());
    EXPECT_EQ(out, L">a|{b{");
    const Range esc{L"x{"};
    // The trailing "{" acts as an escape prefix with nothing after it, so it is not found as
    // itself and the search returns last.
    EXPECT_EQ(WP::findNonEscaped(esc.first(), esc.last(), L'{'), esc.last());
    const Range bar{L"{|a|b"};
    // The first bar is escaped by the brace before it, so the first unescaped bar is the one at
    // offset 3.
    EXPECT_EQ(WP::findNonEscaped(bar.first(), bar.last(), L'|') - bar.first(), 3);
}

TEST(PrintfHelpers, QuestionMarksTakeTheArgument) {
    // Each unescaped "?" takes the argument text, while "{?" stays a literal question mark, giving
    // "42 of 42? 42".
    const Range r{L"? of ?{? ?"};
    std::wstring out;
    WP::appendQuestioned(out, r.first(), r.last(), L"42", 2);
    EXPECT_EQ(out, L"42 of 42? 42");
}

TEST(PrintfHelpers, OptionLookupInTheText) {
    Wprintf p{std::wstring(L"ab{1|0=|x=yz}cd")};
    std::size_t vb = 0;
    std::size_t ve = 0;
    // The "0" option has an empty value, so its begin and end offsets are equal.
    ASSERT_TRUE(p.memProp(L'0', 2, 11, vb, ve));
    EXPECT_EQ(vb, ve);
    ASSERT_TRUE(p.memProp(L'x', 2, 11, vb, ve));
    EXPECT_EQ(p.text().substr(vb, ve - vb), L"yz");
    // Asking for a letter that has no option fails. Ending the range at 5 leaves the "x" option
    // outside it, so that lookup fails too.
    EXPECT_FALSE(p.memProp(L'q', 2, 11, vb, ve));
    EXPECT_FALSE(p.memProp(L'x', 2, 5, vb, ve));
    // The bar that follows "1" sits at offset 4. Offset 14 lies past the closing brace, where no
    // bar remains, so npos is returned.
    EXPECT_EQ(p.findNonEscaped(3, L'|'), 4u);
    EXPECT_EQ(p.findNonEscaped(14, L'|'), WP::npos);
}

// ---- options under a rule with three forms

using PrintfThreeForms = DefaultPluralRuleTest;

TEST_F(PrintfThreeForms, EndingsAndWordsFollowTheForm) {
    // Under ThreeFormRule the unit separator becomes U+00A0, and decide maps 1 to form 0, 3 to
    // form 1 and 5 to form 2.
    setDefaultPluralRule(std::make_shared<ThreeFormRule>());
    const auto fmt = [](std::wstring format, long long n) {
        Wprintf p{std::move(format)};
        p.n(n);
        return p.text();
    };
    // Fewer endings than forms: form 0 takes none, form k ending k - 1.
    EXPECT_EQ(fmt(L"{1|q=plik:i,ów}", 1), L"1\u00A0plik");
    // n = 3 gives form 1, which takes ending 0, "i". n = 5 gives form 2, which takes ending 1,
    // "ów".
    EXPECT_EQ(fmt(L"{1|q=plik:i,ów}", 3), L"3\u00A0pliki");
    EXPECT_EQ(fmt(L"{1|q=plik:i,ów}", 5), L"5\u00A0plików");
    // As many endings as forms: ending number `form`.
    EXPECT_EQ(fmt(L"{1|q=kot:,y,ów}", 1), L"1\u00A0kot");
    EXPECT_EQ(fmt(L"{1|q=kot:,y,ów}", 5), L"5\u00A0kotów");
    // n = 2 is form 1, so the second alternative "b" is chosen.
    EXPECT_EQ(fmt(L"{1|Q=a,b,c}", 2), L"b");
    // n = 7 is form 2, but only two alternatives exist, so the last one, "b", is used.
    EXPECT_EQ(fmt(L"{1|Q=a,b}", 7), L"b");

    Wprintf frac{std::wstring(L"{1|Q=whole,frac,many} {2|Q=exp,frac,many}")};
    // 2.5 goes through decideFrac (form 1, "frac"), while 1e30 goes through decideExp (form 0,
    // "exp").
    frac.f(2.5).f(1e30);
    EXPECT_EQ(frac.text(), L"frac exp");
}

} // namespace

/*
 * Tests the plural rules: the EnglishPlural singleton, the PluralRule base logic that turns a
 * signed value or a written number into one of the virtual decisions, and the process-wide default
 * rule. SpyRule answers each decision with a distinct code matching the Decision enum and records
 * the value it was given. That lets a test see which path decideFracC chose and with what number.
 * The written-number cases run as both narrow and wide text, and PluralLocalePoint puts LC_NUMERIC
 * back to "C" after each test. The default-rule tests count owners and destructions to check
 * shared ownership.
 */
#include "common/plural_rules.h"
#include "plural_test_support.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr unsigned long long maxU64 = std::numeric_limits<unsigned long long>::max();
constexpr long long minI64 = std::numeric_limits<long long>::min();

// English treats only the whole number 1 as singular. A fraction, even 1.0, an integer of unknown
// value and an exponent form all take the plural, decision 1.
TEST(PluralEnglish, DecidesSingularOnlyForOne) {
    const EnglishPlural& en = EnglishPlural::instance;
    EXPECT_EQ(en.nDecisions(), 2);
    EXPECT_EQ(en.decide(1ULL), 0);
    for (unsigned long long n : {0ULL, 2ULL, 3ULL, 11ULL, 21ULL, maxU64}) {
        EXPECT_EQ(en.decide(n), 1) << n;
    }
    EXPECT_EQ(en.decideFrac(1.0), 1);
    EXPECT_EQ(en.decideUnknownInt(), 1);
    EXPECT_EQ(en.decideExp(), 1);
    EXPECT_EQ(std::string_view(en.unitChar()), " ");
    EXPECT_EQ(std::wstring_view(en.unitWchar()), L" ");
}

TEST(PluralEnglish, SignedValuesDecideByMagnitude) {
    const EnglishPlural& en = EnglishPlural::instance;
    EXPECT_EQ(en.decide(-1LL), 0);
    EXPECT_EQ(en.decide(1LL), 0);
    EXPECT_EQ(en.decide(0LL), 1);
    // The most negative value has magnitude 2^63, which is not 1, so it is plural.
    EXPECT_EQ(en.decide(minI64), 1);
}

// Records what it was asked, so the value reaching each decision can be checked.
class SpyRule : public PluralRule {
public:
    using PluralRule::decide;
    int nDecisions() const override { return 4; }
    // Overriding decide hides every base overload of that name; the using-declaration keeps the
    // signed overloads reachable, and the tests call them.
    int decide(unsigned long long n) const override {
        lastN = n;
        return 0;
    }
    int decideFrac(double x) const override {
        lastX = x;
        return 1;
    }
    int decideUnknownInt() const override { return 2; }
    int decideExp() const override { return 3; }

    // These are mutable because the decision methods are const, and each call overwrites the last
    // recorded value.
    mutable unsigned long long lastN = 0;
    mutable double lastX = 0;
};

enum Decision { Whole = 0, Frac = 1, Unknown = 2, Exp = 3 };

// -minI64 can't be formed in long long, yet the base still passes its magnitude on as the unsigned
// 2^63.
TEST(PluralRuleBase, MostNegativeValueHasMagnitudeTwoToThe63) {
    SpyRule spy;
    spy.decide(minI64);
    EXPECT_EQ(spy.lastN, 9223372036854775808ULL);
    spy.decide(-42LL);
    EXPECT_EQ(spy.lastN, 42ULL);
}

TEST(PluralRuleBase, MapRareFormAndUnitDefaults) {
    SpyRule spy;
    // By default mapRareForm returns its argument unchanged, and both unit strings are a single
    // space.
    EXPECT_EQ(spy.mapRareForm(3), 3);
    EXPECT_EQ(std::string_view(spy.unitChar()), " ");
    EXPECT_EQ(std::wstring_view(spy.unitWchar()), L" ");
}

// text is what was written, x is the value it stands for, and decision is the path expected.
struct WrittenCase {
    std::string_view text;
    double x;
    Decision decision;
};

class PluralWrittenNumber : public testing::TestWithParam<WrittenCase> {};

TEST_P(PluralWrittenNumber, NarrowAndWideAgree) {
    const WrittenCase& c = GetParam();
    // Widening char by char keeps each ASCII code unchanged.
    const std::wstring wide(c.text.begin(), c.text.end());
    SpyRule spy;
    EXPECT_EQ(spy.decideFracC(c.text.data(), c.text.size(), c.x), c.decision);
    EXPECT_EQ(spy.decideFracC(wide.data(), wide.size(), c.x), c.decision);
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A decimal point gives Frac, and an exponent alone gives Exp; a point wins over an exponent, as
// "2.5e+10" shows. Text with neither, even empty text, counts as whole. A non-finite x overrides
// the text and gives Unknown.
INSTANTIATE_TEST_SUITE_P(
    Plural, PluralWrittenNumber,
    testing::Values(WrittenCase{"1.0", 1.0, Frac}, WrittenCase{"1e+06", 1e6, Exp},
                    WrittenCase{"1E+06", 1e6, Exp}, WrittenCase{"-1", -1.0, Whole},
                    WrittenCase{"", 0.6, Whole}, WrittenCase{"2.5e+10", 2.5e10, Frac},
                    WrittenCase{"3e-05", 3e-5, Exp}, WrittenCase{"inf", inf, Unknown},
                    WrittenCase{"1.5", inf, Unknown}, WrittenCase{"nan", nan, Unknown},
                    WrittenCase{"1", -inf, Unknown}));

// Whole text sends the rounded magnitude of x to decide, not x itself: 0.6 gives 1, -2.5 gives 3
// and 0.49 gives 0.
TEST(PluralRuleBase, WholeTextRoundsHalfAwayFromZero) {
    SpyRule spy;
    spy.decideFracC("", 0, 0.6);
    EXPECT_EQ(spy.lastN, 1ULL);
    spy.decideFracC("-2", 2, -2.5);
    EXPECT_EQ(spy.lastN, 3ULL);
    spy.decideFracC("0", 1, 0.49);
    EXPECT_EQ(spy.lastN, 0ULL);
    // Beyond the 64-bit range the magnitude saturates instead of overflowing.
    spy.decideFracC("1", 1, 1e300);
    EXPECT_EQ(spy.lastN, maxU64);
    spy.decideFracC("1", 1, -1e300);
    EXPECT_EQ(spy.lastN, maxU64);
}

TEST(PluralRuleBase, FractionGetsTheMagnitude) {
    SpyRule spy;
    // The fraction path also drops the sign, passing 2.5.
    EXPECT_EQ(spy.decideFracC("-2.5", 4, -2.5), Frac);
    EXPECT_EQ(spy.lastX, 2.5);
}

TEST(PluralRuleBase, OnlyTheGivenLengthIsRead) {
    SpyRule spy;
    // With a length of 2, only "12" is read, so the point and the exponent after it are never
    // seen.
    EXPECT_EQ(spy.decideFracC("12.5", 2, 12.0), Whole);
    EXPECT_EQ(spy.decideFracC(L"12e5", 2, 12.0), Whole);
}

// A wide unit whose low byte is the decimal point is not one.
TEST(PluralRuleBase, WideDecimalPointMustBeAscii) {
    SpyRule spy;
    const std::wstring text = L"1\u012E5";
    EXPECT_EQ(spy.decideFracC(text.data(), text.size(), 1.5), Whole);
}

// The decimal point is the C locale's; the test main sets "C", so switch for the test only.
class PluralLocalePoint : public testing::Test {
protected:
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

TEST_F(PluralLocalePoint, CommaLocaleMakesTheCommaThePoint) {
    // Locale names differ between systems, so several are tried, and the test is skipped when none
    // gives a comma point.
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    bool switched = false;
    for (const char* name : locales) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr &&
            *std::localeconv()->decimal_point == ',') {
            switched = true;
            break;
        }
    }
    if (!switched) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    SpyRule spy;
    EXPECT_EQ(spy.decideFracC("1,5", 3, 1.5), Frac);
    EXPECT_EQ(spy.decideFracC(L"1,5", 3, 1.5), Frac);
    // Under such a locale, "1.5" no longer holds a point, so it counts as whole.
    EXPECT_EQ(spy.decideFracC("1.5", 3, 1.5), Whole);
}

using PluralDefaultRule = DefaultPluralRuleTest;

TEST_F(PluralDefaultRule, StartsAsUnownedEnglish) {
    // The default starts as the English singleton, and its shared_ptr owns nothing (use_count 0),
    // so the static instance is never deleted through it.
    EXPECT_EQ(defaultPluralRule(), &EnglishPlural::instance);
    const std::shared_ptr<PluralRule const> ptr = defaultPluralRulePtr();
    EXPECT_EQ(ptr.get(), &EnglishPlural::instance);
    EXPECT_EQ(ptr.use_count(), 0);
}

TEST_F(PluralDefaultRule, ReplacementIsSharedAndReturned) {
    auto rule = std::make_shared<ThreeFormRule>();
    setDefaultPluralRule(rule);
    EXPECT_EQ(defaultPluralRule(), rule.get());
    EXPECT_EQ(defaultPluralRule()->nDecisions(), 3);
    const std::shared_ptr<PluralRule const> copy = defaultPluralRulePtr();
    EXPECT_EQ(copy.get(), rule.get());
    EXPECT_EQ(rule.use_count(), 3); // ours, the default and the copy
}

class CountedRule : public ThreeFormRule {
public:
    // Counts its destructions through a reference, so the counter must outlive every CountedRule;
    // in this test each one is released before the local counter ends.
    explicit CountedRule(int& destroyed) : destroyed_(destroyed) {}
    ~CountedRule() override { ++destroyed_; }

private:
    int& destroyed_;
};

// The first rule's only owner is the default, so replacing it destroys that rule. restoreEnglish
// drops the default's share of kept, which survives until the test's own pointer is reset.
TEST_F(PluralDefaultRule, ReplacingReleasesTheLastOwner) {
    int destroyed = 0;
    setDefaultPluralRule(std::make_shared<CountedRule>(destroyed));
    EXPECT_EQ(destroyed, 0);
    auto kept = std::make_shared<CountedRule>(destroyed);
    setDefaultPluralRule(kept);
    EXPECT_EQ(destroyed, 1);
    restoreEnglish();
    EXPECT_EQ(destroyed, 1); // still held here
    kept.reset();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(defaultPluralRule(), &EnglishPlural::instance);
}

} // namespace

#pragma once
// Plural rules: which grammatical form a counted word takes for a number, and the process-wide
// default rule that formatters take when they are created.
//
// The default starts as English and may be replaced; set it before other threads format, since
// nothing guards it against concurrent reads.

#include <cstddef>
#include <memory>

class PluralRule {
public:
    constexpr PluralRule() = default;
    PluralRule(const PluralRule&) = delete;
    PluralRule& operator=(const PluralRule&) = delete;
    virtual ~PluralRule() = default;

    // Number of forms; form indexes run from 0 to nDecisions() - 1.
    virtual int nDecisions() const = 0;
    // Form for a whole number; callers pass the magnitude of signed values.
    virtual int decide(unsigned long long n) const = 0;
    // Form for a number written with a fractional part; x is not negative.
    virtual int decideFrac(double x) const = 0;
    // Form when the quantity is no known number: a text, a character, a pointer, inf or NaN.
    virtual int decideUnknownInt() const = 0;
    // Form for a number written in exponent notation.
    virtual int decideExp() const = 0;
    // The form to use in place of a rarely used one.
    virtual int mapRareForm(int form) { return form; }
    // Placed between a number and its unit word.
    virtual const char* unitChar() const { return " "; }
    virtual const wchar_t* unitWchar() const { return L" "; }

    // Form for the magnitude of n. Derived rules bring it back with `using PluralRule::decide`.
    int decide(long long n) const;
    // Form of x as written in the len characters at text: a decimal point of the C locale gives
    // decideFrac, an exponent decideExp, neither the form of x rounded to a whole number.
    int decideFracC(const char* text, std::size_t len, double x) const;
    int decideFracC(const wchar_t* text, std::size_t len, double x) const;
};

class EnglishPlural : public PluralRule {
public:
    constexpr EnglishPlural() = default;

    using PluralRule::decide;
    int nDecisions() const override { return 2; }
    // 0 (singular) for one, 1 (plural) for everything else.
    int decide(unsigned long long n) const override { return n == 1 ? 0 : 1; }
    int decideFrac(double) const override { return 1; }
    int decideUnknownInt() const override { return 1; }
    int decideExp() const override { return 1; }

    static const EnglishPlural instance;
};

// A copy of the default rule; it shares ownership when the default owns its rule.
std::shared_ptr<PluralRule const> defaultPluralRulePtr();
// The default rule, not owned: valid while that rule lives (the initial English rule always).
const PluralRule* defaultPluralRule();
// Replaces the default and releases the previous one. Formatters created earlier keep the
// pointer they took, so keep a replaced rule alive until they are gone.
void setDefaultPluralRule(std::shared_ptr<PluralRule const> rule);

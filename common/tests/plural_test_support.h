#pragma once
// Plural rules for tests, and a fixture that puts the English default rule back.

#include "common/plural_rules.h"

#include <gtest/gtest.h>
#include <memory>

// Three forms: 0 for one, 1 for two to four, 2 for the rest; texts and unknown quantities
// take form 2, fractions 1 and exponents 0, so that every decision is told apart.
class ThreeFormRule : public PluralRule {
public:
    using PluralRule::decide;
    int nDecisions() const override { return 3; }
    int decide(unsigned long long n) const override {
        if (n == 1) {
            return 0;
        }
        return n >= 2 && n <= 4 ? 1 : 2;
    }
    int decideFrac(double) const override { return 1; }
    int decideUnknownInt() const override { return 2; }
    int decideExp() const override { return 0; }
    const char* unitChar() const override { return "_"; }
    const wchar_t* unitWchar() const override { return L"\u00A0"; }
};

// Restores the initial default (English, not owned) after each test.
class DefaultPluralRuleTest : public testing::Test {
protected:
    static void restoreEnglish() {
        setDefaultPluralRule(std::shared_ptr<PluralRule const>(std::shared_ptr<PluralRule const>(),
                                                               &EnglishPlural::instance));
    }
    void TearDown() override { restoreEnglish(); }
};

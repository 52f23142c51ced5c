#pragma once
// A fixture for the number tests: every test starts in a locale with "." as decimal point and
// "," as thousands separator, and the locale sign caches are emptied afterwards so that they
// follow the next test's locale.

#include "common/u_Strtod.h"
#include "platform/win/user_locale.h"

#include <gtest/gtest.h>

class LocaleSignsTest : public testing::Test {
protected:
    void SetUp() override { useLocale(L'.', L','); }
    void TearDown() override { resetLocaleSigns(); }

    // Sets the user locale's signs and empties the caches so that they are read again.
    static void useLocale(wchar_t point, wchar_t thousands) {
        win::UserLocale locale = win::userLocale();
        locale.decimalPoint = point;
        locale.thousandsSeparator = thousands;
        win::setUserLocale(locale);
        resetLocaleSigns();
    }
};

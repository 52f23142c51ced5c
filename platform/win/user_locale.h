#pragma once
// The user's locale settings that the text, number and date code depends on. One process-wide
// object, initialised from the system locale on first use; tests replace and reset it.

#include <string>
#include <string_view>

class QLocale;

namespace win {

struct UserLocale {
    // BCP 47 name ("en-US", "de-DE"); selects the rules of linguistic comparison.
    std::string name = "en-US";
    wchar_t decimalPoint = L'.';
    wchar_t thousandsSeparator = L',';
    // 0 = Monday ... 6 = Sunday, as the Windows locale reports it.
    int firstDayOfWeek = 6;
    // Two-digit years up to this year's last two digits fall into its century, the rest into
    // the century before (2049: "49" is 2049, "50" is 1950).
    int twoDigitYearMax = 2049;
};

// The settings of a Qt locale; the C locale stands for "en-US".
UserLocale userLocaleFrom(const QLocale& locale);
// The locale read from the system (QLocale::system()).
UserLocale systemUserLocale();

const UserLocale& userLocale();
void setUserLocale(UserLocale locale);
// Back to systemUserLocale().
void resetUserLocale();

// Linguistic comparison ignoring case, by the user locale's rules: -1, 0 or 1.
int compareIgnoreCase(std::wstring_view a, std::wstring_view b);

// Upper-cases character by character; the result has the length of the input.
std::wstring toUpper(std::wstring_view text);

} // namespace win

#pragma once
// Dates as the SDK passes them: OLE automation dates, days since 30 December 1899 (a fraction is
// the time of day), written "YYYY-MM-DD" in company files and in GetAsString.

#include <optional>
#include <string>
#include <string_view>

namespace qbfc {

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Whole days; the fraction of day is cut off towards zero. nullopt when the year would not fit
// in an int.
std::optional<CivilDate> civilFromOle(double days);
double oleFromCivil(const CivilDate& date);

// A day count that has no civil date (see civilFromOle) is written as the number.
std::wstring formatOleDate(double days);
// "YYYY-MM-DD" with a real day of the month; nullopt for anything else.
std::optional<double> parseOleDate(std::string_view text);

} // namespace qbfc

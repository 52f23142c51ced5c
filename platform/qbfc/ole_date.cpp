/*
 * Converts between OLE automation dates and year-month-day dates, and formats or parses them as
 * YYYY-MM-DD text. Both directions go through days since 1 January 1970 with era-based arithmetic
 * in 400-year cycles. Only the whole-day part of an OLE date is used.
 */
#include "platform/qbfc/ole_date.h"

#include "platform/qbfc/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qbfc {

namespace {

// Days from 1 January 1970 in the proleptic Gregorian calendar, and back.
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Shifts the year to start in March so the leap day falls last. 1970-01-01 gives 0, and
    // 1899-12-30 gives -25569, the oleEpoch below.
    y -= m <= 2;
    // Floors the division for negative years, so yoe always lands in 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

CivilDate civilFromDays(long long z) {
    // The inverse of daysFromCivil: rebase to 1 March of year 0, split into 400-year eras, then
    // recover year of era, day of year and a March-based month.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Years are counted from March here, so January and February belong to the next civil year.
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Day 0 of OLE dates, 30 December 1899, counted from 1 January 1970.
constexpr long long oleEpoch = -25569;

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The whole OLE days whose year a CivilDate holds.
constexpr double firstOleDay =
    static_cast<double>(daysFromCivil(std::numeric_limits<int>::min(), 1, 1) - oleEpoch);
// A whole day outside these bounds would give a year that does not fit CivilDate's int.
constexpr double lastOleDay =
    static_cast<double>(daysFromCivil(std::numeric_limits<int>::max(), 12, 31) - oleEpoch);

} // namespace

std::optional<CivilDate> civilFromOle(double days) {
    const double whole = std::trunc(days);
    // trunc goes toward zero, so -1.5 is read as day -1, 29 December 1899. The negated range test
    // also refuses NaN, which fails every comparison.
    if (!(whole >= firstOleDay && whole <= lastOleDay)) {
        return std::nullopt;
    }
    return civilFromDays(static_cast<long long>(whole) + oleEpoch);
}

double oleFromCivil(const CivilDate& date) {
    return static_cast<double>(daysFromCivil(date.year, static_cast<unsigned>(date.month),
                                             static_cast<unsigned>(date.day)) -
                               oleEpoch);
}

std::wstring formatOleDate(double days) {
    const auto date = civilFromOle(days);
    if (!date) {
        // Days outside the representable years are shown as a plain number text.
        return numberText(days);
    }
    char buffer[32];
    // %04d only pads to four digits, so years past 9999 or below 0 give longer text, which still
    // fits the 32-byte buffer.
    const int n =
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date->year, date->month, date->day);
    return std::wstring(buffer, buffer + n);
}

std::optional<double> parseOleDate(std::string_view text) {
    // Only the exact form YYYY-MM-DD is accepted.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    auto field = [&](std::size_t pos, std::size_t len) -> int {
        int value = -1;
        const auto* first = text.data() + pos;
        // A field that is not all digits gives -1. A leading minus is read by from_chars, so
        // "-001" gives -1, which the range checks then refuse.
        const auto result = std::from_chars(first, first + len, value);
        return result.ec == std::errc() && result.ptr == first + len ? value : -1;
    };
    const CivilDate date{field(0, 4), field(5, 2), field(8, 2)};
    // Year 0 and below are refused even though civilFromOle can produce them. Days are checked
    // against the month, with 29 February only in Gregorian leap years: 1900-02-29 fails and
    // 2000-02-29 passes.
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > daysInMonth(date.year, date.month)) {
        return std::nullopt;
    }
    return oleFromCivil(date);
}

} // namespace qbfc

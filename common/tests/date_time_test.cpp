/*
 * Tests the calendar types Date, Time and Stamp against fixed expectations: day serial numbers,
 * leap-year and range rules, day and second arithmetic with carries, text output, hashing,
 * conversion from Windows and Qt structures, and the two-digit-year window. Clock and zone tests
 * wrap their checks in dt_test::ScopedTz and dt_test::FixedClock, whose destructors put the
 * environment back, so these objects must be declared before the calls they affect. The century
 * tests share a window that is cached per process and read from the user locale. Their fixture
 * clears that cache before and after each test, so a window set in one test cannot leak into the
 * next.
 */
#include "common/tests/date_test_support.h"
#include "common/u_DateTime.h"
#include "platform/win/user_locale.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unordered_set>

namespace {

using dt::Date;
using dt::Stamp;
using dt::Time;
using dt::TimePrecision;
using dt::ymd;

// --- Serial numbers ---------------------------------------------------------------------------

struct SerialCase {
    Date date;
    int serial;
};

class DateTimeSerial : public testing::TestWithParam<SerialCase> {};

TEST_P(DateTimeSerial, MatchesJulianDayNumberBothWays) {
    const SerialCase& c = GetParam();
    EXPECT_EQ(c.date.toInt(), c.serial);
    Date back;
    // The value returned by intToDate is compared here, not the out-parameter back; the walk test
    // below checks the out-parameter instead.
    EXPECT_EQ(dt::intToDate(c.serial, back), c.date);
}

// From 1582-01-01 (2298874) to 1582-10-15 (2299161) is 287 days, the plain day count, so no
// calendar switch is made. The cases reach 2200-01-01 and years 1 and 0, so serial conversion must
// also work outside the range that isValid accepts.
INSTANTIATE_TEST_SUITE_P(
    DateTimeKnownValues, DateTimeSerial,
    testing::Values(SerialCase{ymd(2000, 1, 1), 2451545}, SerialCase{ymd(1970, 1, 1), 2440588},
                    SerialCase{ymd(1899, 12, 30), 2415019}, SerialCase{ymd(1582, 1, 1), 2298874},
                    SerialCase{ymd(1582, 10, 15), 2299161}, SerialCase{ymd(1600, 2, 29), 2305507},
                    SerialCase{ymd(1900, 2, 28), 2415079}, SerialCase{ymd(1900, 3, 1), 2415080},
                    SerialCase{ymd(2024, 2, 29), 2460370}, SerialCase{ymd(2199, 12, 31), 2524593},
                    SerialCase{ymd(2200, 1, 1), 2524594}, SerialCase{ymd(1, 1, 1), 1721426},
                    SerialCase{ymd(0, 3, 1), 1721120}));

TEST(DateTimeSerialWalk, DayStepsAndSerialNumbersAgreeOverTheWholeRange) {
    // Every day from 1581 to 2201: ++ must reach the date that the serial number names.
    Date date = ymd(1581, 1, 1);
    // The walk starts one year before and ends two years past the valid years 1582 to 2199, so
    // conversion and stepping are checked where isValid fails.
    const int first = date.toInt();
    const int last = ymd(2201, 12, 31).toInt();
    // ASSERT stops the walk at the first mismatch, and the streamed serial names the failing day.
    for (int serial = first; serial <= last; ++serial) {
        Date fromSerial;
        dt::intToDate(serial, fromSerial);
        ASSERT_EQ(fromSerial, date) << serial;
        ASSERT_EQ(date.toInt(), serial);
        // For every day, stepping to tomorrow and back with yesterday must return to the same
        // date.
        Date back = date.tomorrow();
        ASSERT_EQ(back.yesterday(), date);
        ++date;
    }
}

TEST(DateTimeSerialWalk, WeekdayIsSerialModuloSeven) {
    // 2451545 % 7 is 5. Qt's dayOfWeek is 1 for Monday, so after subtracting 1, serial % 7 counts
    // Monday as 0, and 5 is Saturday.
    EXPECT_EQ(ymd(2000, 1, 1).toInt() % 7, 5); // Saturday
    for (int day = 1; day <= 31; ++day) {
        // A whole month compared with Qt covers every weekday at least four times.
        const QDate q(2025, 7, day);
        EXPECT_EQ(ymd(2025, 7, day).toInt() % 7, q.dayOfWeek() - 1) << day;
    }
}

// --- Calendar rules ---------------------------------------------------------------------------

TEST(DateTimeCalendar, LeapYears) {
    // 1600, 2000 and 2400 are multiples of 400 and so are leap years; 1700, 1800, 1900 and 2100
    // below are century years that are not.
    for (const int year : {1600, 2000, 2024, 1996, 2400}) {
        EXPECT_TRUE(dt::isLeapYear(year)) << year;
        EXPECT_EQ(dt::daysInYear(year), 366) << year;
        EXPECT_EQ(dt::daysInMonth(2, year), 29) << year;
    }
    for (const int year : {1700, 1800, 1900, 2100, 2023, 2025}) {
        EXPECT_FALSE(dt::isLeapYear(year)) << year;
        EXPECT_EQ(dt::daysInYear(year), 365) << year;
        EXPECT_EQ(dt::daysInMonth(2, year), 28) << year;
    }
}

TEST(DateTimeCalendar, MonthLengthsAndRanges) {
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(dt::daysInMonth(month, 2023), lengths[month - 1]) << month;
        // maxDaysInMonth ignores the year and gives February its leap-year length, 29.
        EXPECT_EQ(dt::maxDaysInMonth(month), month == 2 ? 29 : lengths[month - 1]) << month;
    }
    // Months outside 1 to 12 give 0 days instead of an error.
    for (const int month : {0, 13, -1}) {
        EXPECT_EQ(dt::daysInMonth(month, 2024), 0);
        EXPECT_EQ(dt::maxDaysInMonth(month), 0);
        EXPECT_FALSE(dt::isDayMonthValid(1, month));
    }
    EXPECT_TRUE(dt::isDayMonthValid(29, 2));
    EXPECT_FALSE(dt::isDayMonthValid(30, 2));
    EXPECT_FALSE(dt::isDayMonthValid(0, 1));
    // 1582 and 2199 are the first and last valid years; one year beyond either end fails.
    EXPECT_TRUE(dt::isYearValid(1582));
    EXPECT_TRUE(dt::isYearValid(2199));
    EXPECT_FALSE(dt::isYearValid(1581));
    EXPECT_FALSE(dt::isYearValid(2200));
    // isMonthYearValid needs both the month and the year to be in range.
    EXPECT_TRUE(dt::isMonthYearValid(12, 2199));
    EXPECT_FALSE(dt::isMonthYearValid(13, 2000));
    EXPECT_FALSE(dt::isMonthYearValid(1, 2200));
}

struct ValidityCase {
    Date date;
    bool valid;
};

class DateTimeValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(DateTimeValidity, IsValid) {
    EXPECT_EQ(GetParam().date.isValid(), GetParam().valid);
}

// ZERO, BIG and SMALL all fail isValid, while UNIX1970 passes. 1900-02-29 fails because 1900 is a
// century year that is not a multiple of 400.
INSTANTIATE_TEST_SUITE_P(
    DateTimeCases, DateTimeValidity,
    testing::Values(ValidityCase{ymd(1900, 2, 29), false}, ValidityCase{ymd(2000, 2, 29), true},
                    ValidityCase{ymd(2199, 12, 31), true}, ValidityCase{ymd(1582, 1, 1), true},
                    ValidityCase{ymd(2200, 1, 1), false}, ValidityCase{ymd(1581, 12, 31), false},
                    ValidityCase{ymd(2025, 4, 31), false}, ValidityCase{ymd(2025, 13, 1), false},
                    ValidityCase{ymd(2025, 0, 1), false}, ValidityCase{ymd(2025, 1, 0), false},
                    ValidityCase{Date::ZERO, false}, ValidityCase{Date::BIG, false},
                    ValidityCase{Date::SMALL, false}, ValidityCase{Date::UNIX1970, true}));

TEST(DateTimeCalendar, BigAndSmallBracketEveryValidDate) {
    for (const Date valid : {ymd(1582, 1, 1), ymd(2000, 6, 15), ymd(2199, 12, 31)}) {
        // SMALL sorts before and BIG after every valid date checked, so the two can bound a range
        // of dates.
        EXPECT_TRUE(Date::SMALL < valid);
        EXPECT_TRUE(valid < Date::BIG);
        EXPECT_FALSE(Date::BIG <= valid);
    }
    // BIG is 2200-12-31, which lies beyond the last valid date, 2199-12-31.
    EXPECT_EQ(Date::BIG, ymd(2200, 12, 31));
}

TEST(DateTimeCalendar, OrderIsYearThenMonthThenDay) {
    EXPECT_TRUE(ymd(2024, 12, 31) < ymd(2025, 1, 1));
    EXPECT_TRUE(ymd(2025, 1, 31) < ymd(2025, 2, 1));
    EXPECT_TRUE(ymd(2025, 2, 1) < ymd(2025, 2, 2));
    EXPECT_FALSE(ymd(2025, 2, 2) < ymd(2025, 2, 2));
    EXPECT_TRUE(ymd(2025, 2, 2) <= ymd(2025, 2, 2));
    // dmy takes its fields as day, month, year.
    EXPECT_EQ(dt::dmy(6, 7, 2025), ymd(2025, 7, 6));
}

TEST(DateTimeCalendar, TruePrecision) {
    // truePrecision gives the coarsest unit at whose start the date falls: January 1 gives Year,
    // the first of another month gives Month. July 1 is reported as Month, not as a quarter start.
    EXPECT_EQ(ymd(2025, 1, 1).truePrecision(), TimePrecision::Year);
    EXPECT_EQ(ymd(2025, 7, 1).truePrecision(), TimePrecision::Month);
    EXPECT_EQ(ymd(2025, 1, 2).truePrecision(), TimePrecision::Day);
}

// --- Day steps --------------------------------------------------------------------------------

struct StepCase {
    Date from;
    int days;
    Date to;
};

class DateTimeDaySteps : public testing::TestWithParam<StepCase> {};

TEST_P(DateTimeDaySteps, AllStepOperatorsAgree) {
    const StepCase& c = GetParam();
    // days may be negative, so adding it can step backwards.
    EXPECT_EQ(c.from + c.days, c.to);
    EXPECT_EQ(c.to - c.days, c.from);
    Date forward = c.from;
    EXPECT_EQ(forward += c.days, c.to);
    Date backward = c.to;
    EXPECT_EQ(backward -= c.days, c.from);
    // Date minus Date is signed, with to - from equal to days. daysBetweenTwoDates gives the
    // absolute distance whichever order its arguments come in.
    EXPECT_EQ(c.to - c.from, c.days);
    EXPECT_EQ(dt::daysBetweenTwoDates(c.from, c.to), c.days < 0 ? -c.days : c.days);
    EXPECT_EQ(dt::daysBetweenTwoDates(c.to, c.from), c.days < 0 ? -c.days : c.days);
}

// 2199-12-31 + 1 lands on 2200-01-01, outside the valid range, so arithmetic does not stop there.
// 2440588 - 25569 = 2415019, the serial of 1899-12-30.
INSTANTIATE_TEST_SUITE_P(DateTimeCases, DateTimeDaySteps,
                         testing::Values(StepCase{ymd(2023, 12, 31), 1, ymd(2024, 1, 1)},
                                         StepCase{ymd(2024, 3, 1), -1, ymd(2024, 2, 29)},
                                         StepCase{ymd(2023, 3, 1), -1, ymd(2023, 2, 28)},
                                         StepCase{ymd(2024, 1, 15), 10, ymd(2024, 1, 25)},
                                         StepCase{ymd(2024, 1, 31), 366, ymd(2025, 1, 31)},
                                         StepCase{ymd(2024, 3, 10), -40, ymd(2024, 1, 30)},
                                         StepCase{ymd(2024, 2, 28), 1, ymd(2024, 2, 29)},
                                         StepCase{ymd(2199, 12, 31), 1, ymd(2200, 1, 1)},
                                         StepCase{ymd(2025, 7, 6), 0, ymd(2025, 7, 6)},
                                         StepCase{ymd(1970, 1, 1), -25569, ymd(1899, 12, 30)}));

TEST(DateTimeDaySteps, IncrementAndDecrementInPlace) {
    Date date = ymd(2024, 12, 31);
    // Postfix ++ and -- return the old date, and the prefix forms return the new one.
    EXPECT_EQ(date++, ymd(2024, 12, 31));
    EXPECT_EQ(date, ymd(2025, 1, 1));
    EXPECT_EQ(--date, ymd(2024, 12, 31));
    EXPECT_EQ(date--, ymd(2024, 12, 31));
    EXPECT_EQ(date, ymd(2024, 12, 30));
    EXPECT_EQ(++date, ymd(2024, 12, 31));
    EXPECT_EQ(ymd(2024, 1, 1).yesterday(), ymd(2023, 12, 31));
    EXPECT_EQ(ymd(2024, 2, 28).tomorrow(), ymd(2024, 2, 29));
    // The step itself succeeds, but the resulting 2200-01-01 fails isValid.
    EXPECT_FALSE(ymd(2199, 12, 31).tomorrow().isValid());
}

TEST(DateTimeDaySteps, HugeStepsDoNotOverflow) {
    // Steps beyond any calendar must not be undefined behaviour (the build runs UBSan).
    Date back = ymd(2025, 7, 6);
    // Subtracting INT_MIN must land on the same date as adding INT_MAX, so the subtraction cannot
    // simply negate INT_MIN as an int, which would overflow.
    back -= INT_MIN;
    EXPECT_EQ(back, ymd(2025, 7, 6) + INT_MAX);
    EXPECT_EQ(ymd(2025, 7, 6) - INT_MIN, back);
}

// --- Text and hash ----------------------------------------------------------------------------

TEST(DateTimeText, SprintfIsBoundedAndTerminated) {
    char narrow[32];
    // Like snprintf, sprintf returns the length of the full text, not the number of characters
    // written.
    EXPECT_EQ(ymd(2025, 7, 6).sprintf(narrow, sizeof narrow), 10);
    EXPECT_STREQ(narrow, "2025-07-06");
    char small[5];
    // In 5 bytes only four characters fit before the terminator, yet the full length 10 is still
    // returned.
    EXPECT_EQ(ymd(2025, 7, 6).sprintf(small, sizeof small), 10);
    EXPECT_STREQ(small, "2025");

    wchar_t wide[32];
    // Years below 1000 are zero-padded to four digits.
    EXPECT_EQ(ymd(987, 1, 2).sprintf(wide, 32), 10);
    EXPECT_STREQ(wide, L"0987-01-02");

    const Stamp stamp(ymd(2025, 7, 6), Time(4, 5, 9));
    // The third argument is put between date and time; hours, minutes and seconds are zero-padded
    // to two digits.
    EXPECT_EQ(stamp.sprintf(narrow, sizeof narrow, 'T'), 19);
    EXPECT_STREQ(narrow, "2025-07-06T04:05:09");
    EXPECT_EQ(stamp.sprintf(wide, 32, L' '), 19);
    EXPECT_STREQ(wide, L"2025-07-06 04:05:09");
}

TEST(DateTimeText, HashXorsTheFieldsSignExtended) {
    const dt::DateHash hash;
    // 2025 ^ 7 ^ 6 is computed the same way as the hash, so the expected value needs no table.
    EXPECT_EQ(hash(ymd(2025, 7, 6)), static_cast<std::size_t>(2025 ^ 7 ^ 6));
    // 16-bit -1 widens to all ones.
    EXPECT_EQ(hash(ymd(-1, 0, 0)), static_cast<std::size_t>(-1));
    // The two equal dates collapse into one entry, so equal dates give equal hashes and compare
    // equal.
    std::unordered_set<Date, dt::DateHash> dates{ymd(2025, 7, 6), ymd(2025, 7, 6), ymd(2025, 7, 7)};
    EXPECT_EQ(dates.size(), 2u);
}

TEST(DateTimeText, PrecisionNames) {
    EXPECT_EQ(enumName(TimePrecision::Week), "Week");
    // Names can also be looked up by index. 6 is the last index, so 7 lies outside the table and
    // gives an empty name.
    EXPECT_EQ(enumName<TimePrecision>(6ull), "Second");
    EXPECT_EQ(enumName<TimePrecision>(7ull), "");
    EXPECT_EQ(parseEnum<TimePrecision>("Quarter"), TimePrecision::Quarter);
    // Parsing is case-sensitive.
    EXPECT_EQ(parseEnum<TimePrecision>("quarter"), std::nullopt);
    EXPECT_EQ(parseEnum<TimePrecision>("bogus", TimePrecision::Day), TimePrecision::Day);
    TimePrecision out = TimePrecision::Second;
    // A failed parseEnumOk overwrites out with value 0, which is Year here, instead of leaving
    // Second in place.
    EXPECT_FALSE(parseEnumOk<TimePrecision>("Days", out));
    EXPECT_EQ(out, TimePrecision::Year);
    EXPECT_EQ(dt::timePrecisionLongNames[TimePrecision::Minute], "Minute");
}

// --- Times ------------------------------------------------------------------------------------

TEST(DateTimeTime, ValidityAllowsExactlyTwentyFourHundred) {
    EXPECT_TRUE(Time(0, 0, 0).isValid_2400());
    EXPECT_TRUE(Time(23, 59, 59).isValid_2400());
    EXPECT_TRUE(Time(24, 0, 0).isValid_2400());
    // With hour 24, only 24:00:00 passes; one second later fails.
    EXPECT_FALSE(Time(24, 0, 1).isValid_2400());
    EXPECT_FALSE(Time(23, 60, 0).isValid_2400());
    EXPECT_FALSE(Time(23, 0, 60).isValid_2400());
    EXPECT_FALSE(Time(-1, 0, 0).isValid_2400()); // compared unsigned
    EXPECT_FALSE(Time::INVALID.isValid_2400());
    EXPECT_EQ(Time::MIDNIGHT, Time(0, 0, 0));
}

TEST(DateTimeTime, SecondsRoundTrip) {
    // 14 * 3600 + 5 * 60 + 9 = 50709.
    EXPECT_EQ(Time(14, 5, 9).toSecs(), 50709);
    EXPECT_EQ(Time::fromSecs(50709), Time(14, 5, 9));
    // fromSecs keeps hours past 23 instead of wrapping, so 90000 s gives 25:00:00.
    // Stamp::normalizeTime carries such hours into the date.
    EXPECT_EQ(Time::fromSecs(90000), Time(25, 0, 0)); // no wrap
}

struct AddSecsCase {
    Time from;
    int seconds;
    Time to;
    int days;
};

class DateTimeAddSecs : public testing::TestWithParam<AddSecsCase> {};

TEST_P(DateTimeAddSecs, CarriesWholeDays) {
    const AddSecsCase& c = GetParam();
    Time time = c.from;
    // addSecs changes the time in place, wraps it within 00:00:00 to 23:59:59, and returns the
    // number of whole days carried, which is negative when going back.
    EXPECT_EQ(time.addSecs(c.seconds), c.days);
    EXPECT_EQ(time, c.to);
}

// INT_MIN seconds floors to -24856 days: -24856 * 86400 = -2147558400, and INT_MIN minus that
// leaves 74752 s, which is 20:45:52.
INSTANTIATE_TEST_SUITE_P(
    DateTimeCases, DateTimeAddSecs,
    testing::Values(AddSecsCase{Time(0, 0, 0), -1, Time(23, 59, 59), -1},
                    AddSecsCase{Time(23, 59, 59), 1, Time(0, 0, 0), 1},
                    AddSecsCase{Time(12, 0, 0), 2 * 86400 + 5, Time(12, 0, 5), 2},
                    AddSecsCase{Time(12, 0, 0), -86400 - 1, Time(11, 59, 59), -1},
                    AddSecsCase{Time(1, 2, 3), 0, Time(1, 2, 3), 0},
                    AddSecsCase{Time(0, 0, 0), INT_MIN, Time(20, 45, 52), -24856}));

// --- Stamps -----------------------------------------------------------------------------------

TEST(DateTimeStamp, NormalizeCarriesTwentyFourHours) {
    // 24:00:00 becomes midnight of the next day, and here that carry crosses the year end.
    Stamp stamp(ymd(2024, 12, 31), Time(24, 0, 0));
    stamp.normalizeTime();
    EXPECT_EQ(stamp, Stamp(ymd(2025, 1, 1), Time(0, 0, 0)));
    // 49:30:15 is two days plus 1:30:15. Two days from 2024-02-28 pass 02-29 of the leap year and
    // land on 03-01.
    Stamp late(ymd(2024, 2, 28), Time(49, 30, 15));
    late.normalizeTime();
    EXPECT_EQ(late, Stamp(ymd(2024, 3, 1), Time(1, 30, 15)));
}

TEST(DateTimeStamp, AddSecsCarriesIntoTheDate) {
    Stamp stamp(ymd(2025, 1, 1), Time(0, 0, 0));
    // One second back from midnight borrows a day from the date.
    stamp.addSecs(-1);
    EXPECT_EQ(stamp, Stamp(ymd(2024, 12, 31), Time(23, 59, 59)));
    stamp.addSecs(86400);
    EXPECT_EQ(stamp, Stamp(ymd(2025, 1, 1), Time(23, 59, 59)));
    // The return value gives access to date, so a step and a check can be chained in one
    // expression.
    EXPECT_EQ(stamp.addSecs(1).date, ymd(2025, 1, 2));
}

TEST(DateTimeStamp, SecondCounts) {
    const Stamp a(ymd(2025, 7, 6), Time(14, 5, 9));
    const Stamp b(ymd(2025, 7, 7), Time(14, 5, 9));
    EXPECT_EQ(dt::diffSecs(a, a), 0);
    // diffSecs(later, earlier) is positive, and swapping the arguments flips the sign.
    EXPECT_EQ(dt::diffSecs(b, a), 86400);
    EXPECT_EQ(dt::diffSecs(a, b), -86400);
    // stampToSecs counts seconds from serial 0, and 2460863 is the serial of 2025-07-06.
    EXPECT_EQ(dt::stampToSecs(a), 2460863LL * 86400 + 50709);
    // (2460863 - 2440588) * 86400 + 50709 = 20275 * 86400 + 50709 = 1751810709.
    EXPECT_EQ(a.toUnixTime(), 1751810709);
    EXPECT_EQ(Stamp::fromUnixTime(1751810709), a);
    EXPECT_EQ(Stamp(Date::UNIX1970, Time()).toUnixTime(), 0);
    // Negative Unix times floor into the previous day instead of truncating toward zero.
    EXPECT_EQ(Stamp::fromUnixTime(-1), Stamp(ymd(1969, 12, 31), Time(23, 59, 59)));
    EXPECT_EQ(Stamp::fromUnixTime(-86400), Stamp(ymd(1969, 12, 31), Time(0, 0, 0)));
    const int epoch = ymd(1899, 12, 30).toInt();
    // toSecs counts from the serial passed in as the epoch, here that of 1899-12-30; fromSecs must
    // invert it, including -1 giving the evening before.
    EXPECT_EQ(a.toSecs(epoch), (a.date.toInt() - epoch) * 86400LL + 50709);
    EXPECT_EQ(Stamp::fromSecs(a.toSecs(epoch), epoch), a);
    EXPECT_EQ(Stamp::fromSecs(-1, epoch), Stamp(ymd(1899, 12, 29), Time(23, 59, 59)));
}

TEST(DateTimeStamp, ChronologicalOrder) {
    const Stamp base(ymd(2025, 7, 6), Time(14, 5, 9));
    // Comparison takes the date first, then hour, minute and second.
    EXPECT_TRUE(base < Stamp(ymd(2025, 7, 6), Time(14, 5, 10)));
    EXPECT_TRUE(base < Stamp(ymd(2025, 7, 6), Time(14, 6, 0)));
    EXPECT_TRUE(base < Stamp(ymd(2025, 7, 6), Time(15, 0, 0)));
    EXPECT_TRUE(Stamp(ymd(2025, 7, 5), Time(23, 59, 59)) < base);
    EXPECT_FALSE(base < base);
}

TEST(DateTimeStamp, TruePrecision) {
    EXPECT_EQ(Stamp(ymd(2025, 7, 6), Time(0, 0, 1)).truePrecision(), TimePrecision::Second);
    // A whole hour is reported as Minute, with no Hour level in between; at midnight the precision
    // falls back to the date's own.
    EXPECT_EQ(Stamp(ymd(2025, 7, 6), Time(1, 0, 0)).truePrecision(), TimePrecision::Minute);
    EXPECT_EQ(Stamp(ymd(2025, 7, 6), Time(0, 1, 0)).truePrecision(), TimePrecision::Minute);
    EXPECT_EQ(Stamp(ymd(2025, 7, 1), Time()).truePrecision(), TimePrecision::Month);
    EXPECT_EQ(Stamp(ymd(2025, 1, 1), Time()).truePrecision(), TimePrecision::Year);
}

// --- Platform structures ----------------------------------------------------------------------

TEST(DateTimePlatform, SystemTimeFields) {
    win::SYSTEMTIME fields;
    fields.wYear = 2025;
    fields.wMonth = 7;
    fields.wDay = 6;
    fields.wHour = 14;
    fields.wMinute = 5;
    fields.wSecond = 9;
    fields.wMilliseconds = 999;
    // wMilliseconds 999 is dropped, not rounded up into the next second.
    EXPECT_EQ(Date(fields), ymd(2025, 7, 6));
    EXPECT_EQ(Time(fields), Time(14, 5, 9));
    EXPECT_EQ(Stamp(fields), Stamp(ymd(2025, 7, 6), Time(14, 5, 9)));
    Date date;
    date = fields;
    EXPECT_EQ(date, ymd(2025, 7, 6));
    Time time;
    time = fields;
    EXPECT_EQ(time, Time(14, 5, 9));
}

TEST(DateTimePlatform, FileTimeBecomesCalendarFieldsWithoutZone) {
    // The zone is far from UTC, so any local conversion would move the fields; the expected fields
    // are the UTC ones.
    const dt_test::ScopedTz zone("Asia/Kolkata");
    // 2025-07-06 14:05:09 UTC in 100 ns ticks since 1601.
    win::FILETIME fileTime{4219148416u, 31190654u};
    Stamp stamp;
    stamp = fileTime;
    EXPECT_EQ(stamp, Stamp(ymd(2025, 7, 6), Time(14, 5, 9)));
    stamp = win::FILETIME{0, 0};
    // A tick count of zero is midnight on 1601-01-01.
    EXPECT_EQ(stamp, Stamp(ymd(1601, 1, 1), Time(0, 0, 0)));
    // Windows refuses counts with the top bit set.
    stamp = win::FILETIME{0, 0x80000000u};
    EXPECT_EQ(stamp, Stamp::ZERO);
}

TEST(DateTimePlatform, QDateTimeFieldsAreTakenAsTheyAre) {
    const QDateTime offsetTime(QDate(2025, 7, 6), QTime(14, 5, 9, 500), Qt::OffsetFromUTC, 3600);
    // Both the +3600 s offset and the 500 ms are ignored; the fields come over exactly as written.
    EXPECT_EQ(Stamp(offsetTime), Stamp(ymd(2025, 7, 6), Time(14, 5, 9)));
    Stamp stamp;
    stamp = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC);
    EXPECT_EQ(stamp, Stamp(ymd(1999, 12, 31), Time(23, 59, 58)));
}

TEST(DateTimeClock, UtcAndLocalNowFromTheSystemClock) {
    const dt_test::ScopedTz zone("Asia/Kolkata"); // UTC+5:30, no daylight saving
    // The clock is fixed 999 ms past 23:30:00 UTC, and the expected results show the milliseconds
    // dropped, not rounded.
    const dt_test::FixedClock clock(dt_test::utcInstant(Stamp(ymd(2025, 7, 6), Time(23, 30, 0)),
                                                        std::chrono::milliseconds(999)));
    Stamp now;
    EXPECT_EQ(dt::utcNow(now), Stamp(ymd(2025, 7, 6), Time(23, 30, 0)));
    // 23:30 UTC plus 5:30 is 05:00 on the next day, so the local date differs from the UTC date.
    EXPECT_EQ(dt::localNow(now), Stamp(ymd(2025, 7, 7), Time(5, 0, 0)));
    Date today;
    EXPECT_EQ(dt::utcToday(today), ymd(2025, 7, 6));
    EXPECT_EQ(dt::localToday(), ymd(2025, 7, 7));
}

TEST(DateTimeClock, LocalTimeFollowsDaylightSaving) {
    const dt_test::ScopedTz zone("America/New_York");
    {
        // Each FixedClock sits in its own block, so the clock is reset before the next one is set.
        const dt_test::FixedClock clock(
            dt_test::utcInstant(Stamp(ymd(2025, 1, 15), Time(12, 0, 0))));
        Stamp now;
        // In January the zone is on standard time, UTC-5, so 12:00 UTC is 07:00.
        EXPECT_EQ(dt::localNow(now), Stamp(ymd(2025, 1, 15), Time(7, 0, 0)));
    }
    {
        const dt_test::FixedClock clock(
            dt_test::utcInstant(Stamp(ymd(2025, 7, 15), Time(2, 0, 0))));
        Stamp now;
        // In July it is on daylight time, UTC-4, so 02:00 UTC is 22:00 on the previous day.
        EXPECT_EQ(dt::localNow(now), Stamp(ymd(2025, 7, 14), Time(22, 0, 0)));
    }
}

TEST(DateTimeClock, RealClockIsBackAfterReset) {
    {
        const dt_test::FixedClock clock(dt_test::utcInstant(Stamp(ymd(2001, 1, 1), Time())));
        Date today;
        EXPECT_EQ(dt::utcToday(today), ymd(2001, 1, 1));
    }
    Date today;
    dt::utcToday(today);
    const QDate real = QDateTime::currentDateTimeUtc().date();
    // One day of slack allows for UTC midnight passing between the two reads.
    EXPECT_LE(std::abs(today.toInt() - ymd(real.year(), real.month(), real.day()).toInt()), 1);
}

// --- Two-digit years --------------------------------------------------------------------------

class DateTimeCentury : public testing::Test {
protected:
    // The window is cached per process; clearing the cache on both sides keeps each test's
    // setWindow from carrying over.
    void SetUp() override { dt::resetCenturyCache(); }
    void TearDown() override { dt::resetCenturyCache(); }

    // Only twoDigitYearMax changes; the rest of the user locale is kept.
    static void setWindow(int twoDigitYearMax) {
        win::UserLocale locale = win::userLocale();
        locale.twoDigitYearMax = twoDigitYearMax;
        win::setUserLocale(locale);
    }
};

TEST_F(DateTimeCentury, WindowFromTheUserLocale) {
    setWindow(2029);
    dt::YearFormat format = dt::YearFormat::AsLayout;
    // With a maximum of 2029, years up to 29 go to the 2000s and 30 to 99 go to the 1900s. A
    // two-digit input also sets format to TwoDigits.
    EXPECT_EQ(dt::guessCentury(29, format), 2029);
    EXPECT_EQ(format, dt::YearFormat::TwoDigits);
    EXPECT_EQ(dt::guessCentury(30, format), 1930);
    EXPECT_EQ(dt::guessCentury(0, format), 2000);
    EXPECT_EQ(dt::guessCentury(99, format), 1999);
}

TEST_F(DateTimeCentury, WindowsDefault) {
    setWindow(2049);
    dt::YearFormat format = dt::YearFormat::AsLayout;
    EXPECT_EQ(dt::guessCentury(49, format), 2049);
    EXPECT_EQ(dt::guessCentury(50, format), 1950);
}

TEST_F(DateTimeCentury, UnusableSettingKeepsTheInitialWindow) {
    setWindow(0);
    dt::YearFormat format = dt::YearFormat::AsLayout;
    // A setting of 0 leaves the fallback window in place, in which 60 still maps to 2060 and 61 to
    // 1961.
    EXPECT_EQ(dt::guessCentury(60, format), 2060);
    EXPECT_EQ(dt::guessCentury(61, format), 1961);
}

TEST_F(DateTimeCentury, SettingIsReadOncePerProcess) {
    setWindow(2029);
    dt::YearFormat format = dt::YearFormat::AsLayout;
    // The first call reads 2029 and caches it; changing the locale has no effect until
    // resetCenturyCache.
    EXPECT_EQ(dt::guessCentury(40, format), 1940);
    setWindow(2049);
    EXPECT_EQ(dt::guessCentury(40, format), 1940);
    dt::resetCenturyCache();
    EXPECT_EQ(dt::guessCentury(40, format), 2040);
}

TEST_F(DateTimeCentury, FourDigitYearsAndDigitCounts) {
    setWindow(2049);
    dt::YearFormat format = dt::YearFormat::AsLayout;
    // A value of 100 or more is already a full year, so it is returned as is and format becomes
    // FourDigits.
    EXPECT_EQ(dt::guessCentury(100, format), 100);
    EXPECT_EQ(format, dt::YearFormat::FourDigits);

    format = dt::YearFormat::AsLayout;
    // With a one-digit count the result is 0, and format stays AsLayout.
    EXPECT_EQ(dt::guessCentury(dt::NumInfo{5, 1}, format), 0);
    EXPECT_EQ(format, dt::YearFormat::AsLayout);
    // The second field of NumInfo is the number of digits written, so 25 written with two digits
    // goes through the window.
    EXPECT_EQ(dt::guessCentury(dt::NumInfo{25, 2}, format), 2025);
    EXPECT_EQ(format, dt::YearFormat::TwoDigits);
    // "0025" keeps its value as written with four digits.
    EXPECT_EQ(dt::guessCentury(dt::NumInfo{25, 4}, format), 25);
    EXPECT_EQ(format, dt::YearFormat::FourDigits);
}

} // namespace

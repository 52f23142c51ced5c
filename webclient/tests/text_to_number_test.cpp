/*
 * Table-driven tests of the json::detail text-to-number readers. check runs one reader over each
 * case and expects either a value, std::invalid_argument or std::out_of_range. The cases show that
 * leading whitespace and one sign are skipped, that reading stops at the first character it cannot
 * use, that text without digits is invalid, and that a value past the type's range is out of
 * range.
 */
#include "webclient/text_to_number.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

enum class Outcome { Value, Invalid, OutOfRange };

// value is compared only when outcome is Value; the throwing cases give 0 as filler.
template <typename T>
struct Case {
    const char* text;
    Outcome outcome;
    T value;
};

template <typename T, typename F>
void check(const std::vector<Case<T>>& cases, F read) {
    for (const Case<T>& c : cases) {
        // Puts the input text into any failure message, so a failing row is named.
        SCOPED_TRACE(c.text);
        switch (c.outcome) {
        case Outcome::Value:
            EXPECT_EQ(read(c.text), c.value);
            break;
        case Outcome::Invalid:
            EXPECT_THROW(read(c.text), std::invalid_argument);
            break;
        case Outcome::OutOfRange:
            EXPECT_THROW(read(c.text), std::out_of_range);
            break;
        }
    }
}

TEST(TextToNumberTest, Int32) {
    // -2147483648 is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int. "\xA0" and "1" are separate literals because a hex escape would otherwise take in the
    // 1. That row shows a leading non-ASCII byte is not skipped as whitespace.
    check<std::int32_t>({{"42", Outcome::Value, 42},
                         {" \t\n+7", Outcome::Value, 7},
                         {"-12abc", Outcome::Value, -12},
                         {"2147483647", Outcome::Value, 2147483647},
                         {"-2147483648", Outcome::Value, -2147483647 - 1},
                         {"007", Outcome::Value, 7},
                         {"2147483648", Outcome::OutOfRange, 0},
                         {"-2147483649", Outcome::OutOfRange, 0},
                         {"99999999999999999999999", Outcome::OutOfRange, 0},
                         {"", Outcome::Invalid, 0},
                         {"abc", Outcome::Invalid, 0},
                         {"-", Outcome::Invalid, 0},
                         {"+-1", Outcome::Invalid, 0},
                         {"\xA0"
                          "1",
                          Outcome::Invalid, 0}},
                        json::detail::toInt32);
}

// A minus sign is taken and the magnitude wraps: "-1" gives 2^32 - 1 = 4294967295, "-4294967295"
// gives 1. A magnitude of 4294967296 is out of range with either sign.
TEST(TextToNumberTest, UnsignedWrapANegatedMagnitude) {
    check<std::uint32_t>({{"4294967295", Outcome::Value, 4294967295u},
                          {"-1", Outcome::Value, 4294967295u},
                          {"-4294967295", Outcome::Value, 1u},
                          {"4294967296", Outcome::OutOfRange, 0},
                          {"-4294967296", Outcome::OutOfRange, 0},
                          {"x", Outcome::Invalid, 0}},
                         json::detail::toUInt32);
    // " 12 34" stops at the inner space and reads 12.
    check<std::uint64_t>({{"18446744073709551615", Outcome::Value, 18446744073709551615u},
                          {"-1", Outcome::Value, 18446744073709551615u},
                          {" 12 34", Outcome::Value, 12u},
                          {"18446744073709551616", Outcome::OutOfRange, 0},
                          {"", Outcome::Invalid, 0}},
                         json::detail::toUInt64);
}

// "1e999" overflows a double and counts as out of range; "e5" has no digits.
TEST(TextToNumberTest, Double) {
    check<double>({{"2.5", Outcome::Value, 2.5},
                   {" -1e3x", Outcome::Value, -1000},
                   {"+.5", Outcome::Value, 0.5},
                   {"7.", Outcome::Value, 7},
                   {"1e999", Outcome::OutOfRange, 0},
                   {"", Outcome::Invalid, 0},
                   {"e5", Outcome::Invalid, 0},
                   {"--1", Outcome::Invalid, 0}},
                  json::detail::toDouble);
    // inf and nan are checked apart from the table, since NaN never compares equal in EXPECT_EQ.
    EXPECT_TRUE(std::isinf(json::detail::toDouble("-inf")));
    EXPECT_TRUE(std::isnan(json::detail::toDouble("nan")));
}

} // namespace

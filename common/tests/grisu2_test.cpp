#include "common/grisu2.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// A random finite, non-zero, positive double, evenly over the bit patterns (so over the
// binary exponents as well).
double randomDouble(std::mt19937_64& rng) {
    for (;;) {
        const double v = std::fabs(std::bit_cast<double>(rng()));
        if (std::isfinite(v) && v != 0)
            return v;
    }
}

// "ddd" "e" exponent of the last digit: text that std::from_chars reads back.
std::string scientific(const grisu2::Digits& d) {
    return std::string(d.view()) + "e" + std::to_string(d.exponent - d.count);
}

double readBack(const std::string& text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ec, std::errc{}) << text;
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return value;
}

// The shortest round-trip digits by the standard library, for comparison.
int shortestLength(double v) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr;
    int digits = 0;
    for (const char* p = text; p != end && *p != 'e'; ++p)
        digits += *p >= '0' && *p <= '9';
    return digits;
}

struct KnownDigits {
    double value;
    const char* digits;
    int exponent;
};

TEST(Grisu2, KnownDigits) {
    const KnownDigits cases[] = {
        {1.0, "1", 1},
        {0.1, "1", 0},
        {0.3, "3", 0},
        {1.0 / 3, "3333333333333333", 0},
        {2.675, "2675", 1},
        {1e22, "1", 23},
        {123456789012.0, "123456789012", 12},
        {5e-324, "5", -323},                                // smallest subnormal
        {2.225073858507201e-308, "2225073858507201", -307}, // largest subnormal
        {DBL_MIN, "22250738585072014", -307},
        {DBL_MAX, "17976931348623157", 309},
        {9007199254740993.0, "9007199254740992", 16}, // the literal rounds to 2^53
        {9007199254740994.0, "9007199254740994", 16},
        // The interval of 1e23 has "1e23" on its boundary; Grisu2 keeps strictly inside it
        // and so gives 16 digits that still read back.
        {1e23, "9999999999999999", 23},
        // .375 lies halfway between .37 and .38; scaled to 64 bits it comes out nearer .37.
        {77607746128337.38, "7760774612833737", 14},
    };
    for (const KnownDigits& c : cases) {
        const grisu2::Digits d = grisu2::shortestDigits(c.value);
        EXPECT_EQ(d.view(), c.digits) << c.value;
        EXPECT_EQ(d.exponent, c.exponent) << c.value;
        EXPECT_EQ(readBack(scientific(d)), c.value) << c.value;
    }
}

TEST(Grisu2, SignIsIgnored) {
    const grisu2::Digits d = grisu2::shortestDigits(-2.5);
    EXPECT_EQ(d.view(), "25");
    EXPECT_EQ(d.exponent, 1);
}

TEST(Grisu2, RandomDoublesReadBackAndAreAlmostAlwaysShortest) {
    std::mt19937_64 rng(20240611);
    constexpr int samples = 200000;
    int longerThanShortest = 0;
    for (int i = 0; i < samples; ++i) {
        const double v = randomDouble(rng);
        const grisu2::Digits d = grisu2::shortestDigits(v);
        ASSERT_GE(d.count, 1);
        ASSERT_LE(d.count, 17) << v;
        ASSERT_NE(d.digits[0], '0') << v;
        ASSERT_EQ(readBack(scientific(d)), v) << scientific(d);
        const int shortest = shortestLength(v);
        ASSERT_GE(d.count, shortest) << v;
        longerThanShortest += d.count > shortest;
    }
    // Grisu2 misses the shortest digits for about one double in a thousand.
    EXPECT_LT(longerThanShortest, samples / 200);
}

TEST(Grisu2, BudgetCutsDigitsWithoutRounding) {
    struct Case {
        double value;
        int budget;
        const char* digits;
        int exponent;
    };
    const Case cases[] = {
        {123456789012.0, 0, "1", 12},
        {123456789012.0, 3, "1234", 12},
        {2.0 / 3, 3, "6666", 0},
        {7755.4010454708732, 2, "775", 4},
        {DBL_MAX, 15, "1797693134862315", 309},
        // Within budget: the shortest digits, the budget is not filled up.
        {2.675, 3, "2675", 1},
        {2.675, 10, "2675", 1},
        {0.1, 0, "1", 0},
    };
    for (const Case& c : cases) {
        const grisu2::Digits d = grisu2::shortestDigits(c.value, c.budget);
        EXPECT_EQ(d.view(), c.digits) << c.value << " budget " << c.budget;
        EXPECT_EQ(d.exponent, c.exponent) << c.value << " budget " << c.budget;
    }
}

TEST(Grisu2, BudgetedDigitsAreWithinOneUnitOfTheValue) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 100000; ++i) {
        const double v = randomDouble(rng);
        const int budget = static_cast<int>(rng() % 17);
        const grisu2::Digits full = grisu2::shortestDigits(v);
        const grisu2::Digits cut = grisu2::shortestDigits(v, budget);
        if (full.count <= budget) {
            ASSERT_EQ(cut.view(), full.view()) << v;
            ASSERT_EQ(cut.exponent, full.exponent) << v;
            continue;
        }
        ASSERT_EQ(cut.count, budget + 1) << v;
        ASSERT_NE(cut.digits[0], '0') << v;
        // Long double holds 18 digits exactly enough to compare at the last digit's unit.
        const std::string text = scientific(cut);
        long double digits = 0;
        std::from_chars(text.data(), text.data() + text.size(), digits);
        const std::string unitText = "1e" + std::to_string(cut.exponent - cut.count);
        long double unit = 0;
        std::from_chars(unitText.data(), unitText.data() + unitText.size(), unit);
        ASSERT_LT(std::fabs(digits - static_cast<long double>(v)), unit) << v << " " << text;
    }
}

TEST(Grisu2, CachedPowerBringsEveryExponentIntoRange) {
    // Binary exponents of the normalized upper bound, from the smallest subnormal to DBL_MAX.
    for (int e = -1137; e <= 960; ++e) {
        int tenExponent = 0;
        const grisu2::DiyFp c = grisu2::GetCachedPower(e, tenExponent);
        const int productExponent = e + c.e + 64;
        ASSERT_GE(productExponent, -60) << e;
        ASSERT_LE(productExponent, -32) << e;
        ASSERT_EQ(std::countl_zero(c.f), 0) << e;
        // c.f × 2^c.e ≈ 10^tenExponent
        const double log2OfC = std::log2(static_cast<double>(c.f)) + c.e;
        ASSERT_NEAR(log2OfC, tenExponent * std::log2(10.0), 1e-9) << e;
    }
}

TEST(Grisu2, CachedPowersAreRoundedToNearest) {
    if (LDBL_MANT_DIG != 64)
        GTEST_SKIP() << "needs a 64-bit long double significand";
    // Where 10^p is exact in long double, the long double quotient is the significand rounded
    // to nearest.
    int checked = 0;
    for (int e = -1137; e <= 960; ++e) {
        int p = 0;
        const grisu2::DiyFp c = grisu2::GetCachedPower(e, p);
        if (p < -27 || p > 27)
            continue;
        long double power = 1;
        for (int i = 0; i < std::abs(p); ++i)
            power *= 10;
        const long double expected =
            p >= 0 ? std::ldexp(power, -c.e) : std::ldexp(1.0L, -c.e) / power;
        ASSERT_EQ(c.f, static_cast<std::uint64_t>(expected)) << p;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace

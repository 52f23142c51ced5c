/*
 * Tests the integer helpers (floored division and remainders, the distance to the next multiple,
 * rounding up to a congruence, gcd, saturating unsigned arithmetic) and the floating helpers
 * (rounding to int, percent changes, sign and near-equality checks, decomposing and stepping IEEE
 * values, the inverse normal distribution, and a base-10 log-normal distribution). Most tests fix
 * exact results at the edges of the integer and floating ranges, where built-in division truncates
 * toward zero or overflows. Several tests also sweep small ranges against a reference computed
 * with floor in double arithmetic.
 */
#include "common/u_Math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

using namespace math;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();
constexpr float fmaxv = std::numeric_limits<float>::max();
// The smallest positive subnormal float, one representable step above zero.
constexpr float fdenorm = std::numeric_limits<float>::denorm_min();

// ---- Integer division --------------------------------------------------------------------------

TEST(MathDivision, Examples) {
    // ceilMod(a, b) is what must be added to a to reach a multiple of b: 7 needs 2 to reach 9, and
    // -7 needs 1 to reach -6.
    EXPECT_EQ(ceilMod(7, 3), 2);
    EXPECT_EQ(ceilMod(6, 3), 0);
    EXPECT_EQ(ceilMod(-7, 3), 1);
    EXPECT_EQ(ceilMod(7u, 3u), 2u);
    EXPECT_EQ(ceilMod(6ULL, 3ULL), 0ULL);
    // floorMod takes the sign of the divisor: -7 = 3 × (-3) + 2 gives 2, where the built-in %
    // gives -1. floorDiv(-7, 2) floors -3.5 to -4 instead of truncating it to -3.
    EXPECT_EQ(floorMod(-7, 3), 2);
    EXPECT_EQ(floorMod(-6, 3), 0);
    EXPECT_EQ(floorDiv(-7, 2), -4);
    EXPECT_EQ(floorDiv(7, 2), 3);
    EXPECT_EQ(floorDiv(-1, 5), -1);
    EXPECT_EQ(floorDiv(-7L, 2L), -4L);
    EXPECT_EQ(floorDiv(-7LL, 2LL), -4LL);
}

// Every width and every variant throws std::logic_error with the message "Division by zero"
// instead of dividing.
TEST(MathDivision, ZeroDivisorThrows) {
    try {
        floorDiv(5, 0);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_THROW(floorDiv(5LL, 0LL), std::logic_error);
    EXPECT_THROW(floorMod(5, 0), std::logic_error);
    EXPECT_THROW(ceilMod(5u, 0u), std::logic_error);
}

TEST(MathDivision, NoOverflowAtTheEdges) {
    EXPECT_EQ(floorDiv(-2000000000, 2000000000), -1);
    // -2147483648 / 2147483647 lies just below -1, so the floor is -2. The matching floorMod is
    // INT_MIN + 2 × INT_MAX = INT_MAX - 1, which still fits in int.
    EXPECT_EQ(floorDiv(INT_MIN, INT_MAX), -2);
    EXPECT_EQ(floorDiv(INT_MIN, 2), INT_MIN / 2);
    EXPECT_EQ(floorDiv(-1, INT_MIN), 0);
    EXPECT_EQ(floorDiv(LLONG_MIN + 1, LLONG_MAX), -1LL);
    EXPECT_EQ(floorMod(INT_MIN, INT_MAX), INT_MAX - 1);
    EXPECT_EQ(floorMod(INT_MIN, -1), 0);
    // Outside the range, but no trap: the quotient wraps.
    EXPECT_EQ(floorDiv(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(floorDiv(LLONG_MIN, -1LL), LLONG_MIN);
    EXPECT_EQ(ceilMod(INT_MIN, -1), 0);
    // 1 + INT_MAX equals 2^31, the magnitude of INT_MIN, so ceilMod(1, INT_MIN) is INT_MAX, and
    // ceilMod(INT_MAX, INT_MIN) is 1 for the same reason.
    EXPECT_EQ(ceilMod(INT_MAX, INT_MIN), 1);
    EXPECT_EQ(ceilMod(INT_MIN, INT_MAX), 1);
    EXPECT_EQ(ceilMod(1, INT_MIN), INT_MAX);
    // UINT_MAX is odd, so adding 1 reaches 2^32, a multiple of 2.
    EXPECT_EQ(ceilMod(UINT_MAX, 2u), 1u);
}

// floorDiv and floorMod against floor() in wider arithmetic, for both signs of the divisor;
// ceilMod is the distance up to the next multiple of the divisor.
TEST(MathDivision, MatchesFloorOfTheRealQuotient) {
    for (int a = -25; a <= 25; ++a) {
        for (int b = -7; b <= 7; ++b) {
            if (b == 0)
                continue;
            SCOPED_TRACE(testing::Message() << a << " / " << b);
            // Quotients of ints this small are exact enough in double for floor to give the true
            // floored quotient.
            const auto q = static_cast<int>(std::floor(static_cast<double>(a) / b));
            EXPECT_EQ(floorDiv(a, b), q);
            EXPECT_EQ(floorMod(a, b), a - q * b);
            EXPECT_EQ(floorDiv(static_cast<long long>(a), static_cast<long long>(b)), q);
            // ceilMod must stay within [0, |b|) and bring a onto a multiple of b for either sign
            // of b.
            const int up = ceilMod(a, b);
            EXPECT_GE(up, 0);
            EXPECT_LT(up, std::abs(b));
            EXPECT_EQ((a + up) % b, 0);
        }
    }
}

TEST(MathDivision, IncreaseToMod) {
    // increaseToMod(a, b, m) rounds a up to the nearest value congruent to b modulo m: 6 with b =
    // 0 and m = 4 becomes 8, and -4 with b = 1 and m = 3 becomes -2, because -2 - 1 = -3.
    EXPECT_EQ(increaseToMod(6, 0, 4), 8);
    // The smallest value from 5 up that is a multiple of 4.
    EXPECT_EQ(increaseToMod(5, 0, 4), 8);
    EXPECT_EQ(increaseToMod(8, 0, 4), 8);
    EXPECT_EQ(increaseToMod(9, 3, 1), 9);
    EXPECT_EQ(increaseToMod(9, 3, -4), 9);
    EXPECT_EQ(increaseToMod(-4, 1, 3), -2);
    EXPECT_EQ(increaseToMod(-5, 1, 3), -5);
    // The difference INT_MIN + 3 - INT_MAX does not fit in int, yet the result is exact.
    EXPECT_EQ(increaseToMod(INT_MIN, INT_MAX, 7), INT_MIN + 3);
    EXPECT_EQ(increaseToMod(100L, 3L, 10L), 103L);
    EXPECT_EQ(increaseToMod(LLONG_MAX - 1, LLONG_MIN + 1, 2LL), LLONG_MAX);

    // For moduli from 2 to 6 the sweep checks the defining properties: the result is not below a,
    // is less than one modulus above a, and is congruent to b.
    for (int a = -20; a <= 20; ++a)
        for (int b = -9; b <= 9; ++b)
            for (int m = 2; m <= 6; ++m) {
                const int r = increaseToMod(a, b, m);
                EXPECT_GE(r, a);
                EXPECT_LT(r - a, m);
                EXPECT_EQ((r - b) % m, 0) << a << " " << b << " " << m;
            }
}

TEST(MathDivision, Gcd) {
    // gcd returns an unsigned value so that the magnitude of INT_MIN, 2^31, fits. Signs are
    // ignored, and gcd(0, 0) gives 1.
    EXPECT_EQ(gcd(0, 0), 1u);
    EXPECT_EQ(gcd(0, -5), 5u);
    EXPECT_EQ(gcd(-12, 18), 6u);
    EXPECT_EQ(gcd(17, 5), 1u);
    EXPECT_EQ(gcd(INT_MIN, 0), 2147483648u);
    EXPECT_EQ(gcd(INT_MIN, INT_MIN), 2147483648u);
    EXPECT_EQ(gcd(LLONG_MIN, 6LL), 2ULL);
    EXPECT_EQ(gcd(48ULL, 180ULL), 12ULL);
    EXPECT_EQ(gcd(35L, -49L), 7UL);
}

// ---- Saturating arithmetic
// -----------------------------------------------------------------------

TEST(MathSaturating, ClampsAtBothEnds) {
    // cus_plus adds a signed amount to an unsigned value and clamps at 0 below and at UINT_MAX
    // above. cus_minus subtracts a signed amount in unsigned long long the same way: 3 - 5 gives
    // 0, and 0 - LLONG_MIN gives 2^63.
    EXPECT_EQ(cus_plus(5, -7), 0u);
    EXPECT_EQ(cus_plus(5, -5), 0u);
    EXPECT_EQ(cus_plus(5, 7), 12u);
    EXPECT_EQ(cus_plus(4294967290u, 10), 4294967295u);
    EXPECT_EQ(cus_plus(0, INT_MIN), 0u);
    EXPECT_EQ(cus_plus(UINT_MAX, INT_MIN), UINT_MAX - 2147483648u);
    EXPECT_EQ(cus_minus(3, 5), 0ULL);
    EXPECT_EQ(cus_minus(5, 3), 2ULL);
    EXPECT_EQ(cus_minus(18446744073709551615ULL, -1), 18446744073709551615ULL);
    EXPECT_EQ(cus_minus(0, LLONG_MIN), 9223372036854775808ULL);
    EXPECT_EQ(cus_minus(ULLONG_MAX, LLONG_MAX), ULLONG_MAX - LLONG_MAX);
}

// ---- Rounding --------------------------------------------------------------------------------

TEST(MathRounding, IroundDouble) {
    // For double, halves round away from zero (2.5 to 3, -2.5 to -3). Results beyond int saturate
    // at INT_MAX or INT_MIN, and NaN gives 0.
    EXPECT_EQ(iround(2.5), 3);
    EXPECT_EQ(iround(-2.5), -3);
    EXPECT_EQ(iround(2.4999), 2);
    // Adding 0.5 would round this up to 1.0 first.
    EXPECT_EQ(iround(0.49999999999999994), 0);
    EXPECT_EQ(iround(-0.49999999999999994), 0);
    EXPECT_EQ(iround(2147483647.4), INT_MAX);
    EXPECT_EQ(iround(-2147483648.4), INT_MIN);
    EXPECT_EQ(iround(1e10), INT_MAX);
    EXPECT_EQ(iround(-1e10), INT_MIN);
    EXPECT_EQ(iround(nan), 0);
}

TEST(MathRounding, IroundFloat) {
    // For float, halves round toward positive infinity: 2.5f gives 3, -2.5f gives -2 and -0.5f
    // gives 0. uiround sends negatives and NaN to 0 and saturates at UINT_MAX. 3e9f fits in
    // unsigned even though it is beyond int.
    EXPECT_EQ(iround(2.5f), 3);
    EXPECT_EQ(iround(-2.5f), -2);
    EXPECT_EQ(iround(-0.5f), 0);
    EXPECT_EQ(iround(0.49999997f), 0);
    // 2^23 + 1: in float arithmetic x + 0.5f rounds to 2^23 + 2.
    EXPECT_EQ(iround(8388609.0f), 8388609);
    EXPECT_EQ(iround(-8388609.0f), -8388609);
    EXPECT_EQ(iround(3e9f), INT_MAX);
    EXPECT_EQ(uiround(-1.0f), 0u);
    EXPECT_EQ(uiround(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(uiround(2.5f), 3u);
    EXPECT_EQ(uiround(0.49999997f), 0u);
    EXPECT_EQ(uiround(8388609.0f), 8388609u);
    EXPECT_EQ(uiround(3e9f), 3000000000u);
    EXPECT_EQ(uiround(1e10f), UINT_MAX);
}

TEST(MathRounding, IsInt) {
    // isInt accepts values close to an integer: 2.9995 counts as 3 but 2.998 does not, so the
    // tolerance lies between 0.0005 and 0.002. On false, out keeps its previous value. INT_MIN and
    // INT_MAX themselves are accepted.
    int out = -1;
    EXPECT_TRUE(isInt(2.9995, out));
    EXPECT_EQ(out, 3);
    EXPECT_FALSE(isInt(2.998, out));
    EXPECT_EQ(out, 3);
    EXPECT_TRUE(isInt(-4.0, out));
    EXPECT_EQ(out, -4);
    out = 7;
    EXPECT_FALSE(isInt(3.0e9, out));
    EXPECT_EQ(out, 7);
    EXPECT_FALSE(isInt(-3.0e9, out));
    EXPECT_FALSE(isInt(nan, out));
    EXPECT_EQ(out, 7);
    EXPECT_TRUE(isInt(-2147483648.0, out));
    EXPECT_EQ(out, INT_MIN);
    EXPECT_TRUE(isInt(2147483647.0, out));
    EXPECT_EQ(out, INT_MAX);
}

// ---- Percentages and classification -------------------------------------------------------------

TEST(MathPercent, Examples) {
    // quo2pc turns a ratio into a percent change, so 1.25 gives 25. growthPercent(4, 5) is +25 and
    // growthPercent(4, 3) is -25; it gives 0 when the base is not positive or the target is
    // infinite. safePercent(a, b) is a / b in percent and gives 0 for b = 0.
    EXPECT_DOUBLE_EQ(quo2pc(1.25), 25);
    EXPECT_EQ(quo2pc(inf), inf);
    EXPECT_TRUE(std::isnan(quo2pc(nan)));
    EXPECT_EQ(growthPercent(0, 5), 0.0);
    EXPECT_EQ(growthPercent(-2, 5), 0.0);
    EXPECT_EQ(growthPercent(4, inf), 0.0);
    EXPECT_DOUBLE_EQ(growthPercent(4, 5), 25);
    EXPECT_DOUBLE_EQ(growthPercent(4, 3), -25);
    EXPECT_EQ(safePercent(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(safePercent(1, 3), 100.0 / 3);
    EXPECT_DOUBLE_EQ(safePercent(ULLONG_MAX, ULLONG_MAX), 100);
}

TEST(MathClassify, SignsAndIdentity) {
    // isPos holds only for finite values above zero. isPlus and isMinus go by the sign, so -0.0
    // counts as minus and this NaN counts as plus. areSame tells 0.0 from -0.0 and treats NaN as
    // equal to NaN. areLessEqual and areGreaterEqual allow the given slack: 2.05 <= 2.0 within 0.1
    // holds, 2.2 does not.
    EXPECT_FALSE(isPos(+0.0));
    EXPECT_TRUE(isPos(std::numeric_limits<double>::denorm_min()));
    EXPECT_FALSE(isPos(inf));
    EXPECT_FALSE(isPos(nan));
    EXPECT_FALSE(isPlus(-0.0));
    EXPECT_TRUE(isMinus(-0.0));
    EXPECT_TRUE(isPlus(nan));
    EXPECT_TRUE(isMinus(toMinus(0.0)));
    EXPECT_EQ(toPlus(-3.5), 3.5);
    EXPECT_EQ(toMinus(3.5), -3.5);
    EXPECT_FALSE(areSame(0.0, -0.0));
    EXPECT_TRUE(areSame(nan, nan));
    EXPECT_FALSE(areSame(0.0f, -0.0f));
    EXPECT_TRUE(areLessEqual(1.0, 2.0, 0.1));
    EXPECT_TRUE(areLessEqual(2.05, 2.0, 0.1));
    EXPECT_FALSE(areLessEqual(2.2, 2.0, 0.1));
    EXPECT_TRUE(areGreaterEqual(1.95, 2.0, 0.1));
    EXPECT_FALSE(areGreaterEqual(1.8, 2.0, 0.1));
}

TEST(MathClassify, EssentiallyEqual) {
    // For floats the relative tolerance lies between 1e-5 and 2e-5: 1.000009 passes and 1.00002
    // fails. Zero matches only zero, opposite signs never match, and infinities and 1e300 are
    // refused even when equal. With an unsigned first argument, 2.5 counts as equal to 3, while
    // negative, out-of-range and NaN values match nothing.
    EXPECT_TRUE(areEssentiallyEqual(1.0f, 1.000009f));
    EXPECT_FALSE(areEssentiallyEqual(1.0f, 1.00002f));
    EXPECT_FALSE(areEssentiallyEqual(0.0f, 1e-30f));
    EXPECT_TRUE(areEssentiallyEqual(0.0f, -0.0f));
    EXPECT_FALSE(areEssentiallyEqual(-1.0f, 1.0f));
    EXPECT_TRUE(areEssentiallyEqual(-1.0f, -1.000009f));
    EXPECT_FALSE(areEssentiallyEqual(finf, finf));
    EXPECT_FALSE(areEssentiallyEqual(1e300, 1e300));
    EXPECT_TRUE(areEssentiallyEqual(1e30, 1.000001e30));
    EXPECT_TRUE(areEssentiallyEqual(1.0f, 1.000001));
    EXPECT_FALSE(areEssentiallyEqual(1.0f, nan));
    EXPECT_TRUE(areEssentiallyEqual(3u, 2.5));
    EXPECT_FALSE(areEssentiallyEqual(0u, -0.1));
    EXPECT_TRUE(areEssentiallyEqual(4294967295u, 4294967295.0));
    EXPECT_FALSE(areEssentiallyEqual(0u, 4294967296.0));
    EXPECT_FALSE(areEssentiallyEqual(0u, nan));
}

// ---- Parts of floating-point numbers
// -------------------------------------------------------------

TEST(MathParts, ExponentAndMantissaRebuildTheValue) {
    // The exponent is unbiased, and the double mantissa carries the implicit bit at bit 52, so 1.0
    // gives 0 and 2^52. Zero reports -1023, infinity reports 1024 with mantissa 0, and NaN has
    // mantissa 0. For the float subnormal, exponent -126 with mantissa 1 means no implicit bit was
    // added.
    EXPECT_EQ(doubleExponent(1.0), 0);
    EXPECT_EQ(doubleMantissa(1.0), 1ULL << 52);
    EXPECT_EQ(doubleExponent(0.0), -1023);
    EXPECT_EQ(doubleExponent(inf), 1024);
    EXPECT_EQ(doubleMantissa(inf), 0u);
    EXPECT_EQ(doubleMantissa(nan), 0u);
    EXPECT_EQ(floatExponent(fdenorm), -126);
    EXPECT_EQ(floatMantissa(fdenorm), 1u);
    EXPECT_EQ(floatExponent(1.0f), 0);
    EXPECT_EQ(floatMantissa(1.0f), 1u << 23);
    EXPECT_EQ(floatMantissa(finf), 0u);

    // mantissa × 2^(exponent - 52) must rebuild |x| exactly for zeros, subnormals, the smallest
    // normal and the largest value. The float loop checks the same with 23.
    for (double x : {1.0, -3.75, 0.0, -0.0, 1e-310, std::numeric_limits<double>::denorm_min(),
                     std::numeric_limits<double>::min(), std::numeric_limits<double>::max()}) {
        EXPECT_EQ(std::fabs(x),
                  std::ldexp(static_cast<double>(doubleMantissa(x)), doubleExponent(x) - 52))
            << x;
    }
    for (float x :
         {1.0f, -3.75f, 0.0f, 1e-40f, fdenorm, std::numeric_limits<float>::min(), fmaxv}) {
        EXPECT_EQ(std::fabs(x),
                  std::ldexp(static_cast<float>(floatMantissa(x)), floatExponent(x) - 23))
            << x;
    }
}

// 4503599627370497.0 is 2^52 + 1, in the range where every double is whole, while
// 4503599627370495.5 lies just below 2^52 with a half. Subnormals, infinity and NaN are refused.
// 8388608.0f is 2^23.
TEST(MathParts, PreciseInteger) {
    for (double x : {3.0, -0.0, 0.0, 1e300, 4503599627370497.0, -1024.0})
        EXPECT_TRUE(isPreciseInteger(x)) << x;
    for (double x : {3.5, 0.1, 4503599627370495.5, 1e-310, inf, nan})
        EXPECT_FALSE(isPreciseInteger(x)) << x;
    for (float x : {3.0f, -0.0f, 8388608.0f, 1e30f, fmaxv})
        EXPECT_TRUE(isPreciseInteger(x)) << x;
    for (float x : {3.5f, 8388607.5f, fdenorm, finf})
        EXPECT_FALSE(isPreciseInteger(x)) << x;
}

TEST(MathParts, TrailingZeros) {
    // Zero counts all its bits: 32 for unsigned int and 64 for unsigned long long.
    EXPECT_EQ(numberOfTrailingZeros(0u), 32);
    EXPECT_EQ(numberOfTrailingZeros(0ULL), 64);
    EXPECT_EQ(numberOfTrailingZeros(8u), 3);
    EXPECT_EQ(numberOfTrailingZeros(1ULL << 63), 63);
}

TEST(MathParts, StepFloats) {
    // increaseFloatToInfBy moves a float by a number of representable steps, with negative counts
    // moving down. Either zero steps to plus or minus denorm_min, and a count that would pass the
    // largest finite float ends at infinity of that sign.
    EXPECT_EQ(increaseFloatToInfBy(1.0f, 1), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(increaseFloatToInfBy(1.0f, -1), std::nextafter(1.0f, 0.0f));
    EXPECT_EQ(increaseFloatToInfBy(-1.0f, 1), std::nextafter(-1.0f, 0.0f));
    EXPECT_EQ(increaseFloatToInfBy(-0.0f, 1), fdenorm);
    EXPECT_EQ(increaseFloatToInfBy(+0.0f, 1), fdenorm);
    EXPECT_EQ(increaseFloatToInfBy(+0.0f, -1), -fdenorm);
    // -0 and +0 count once: two steps from the smallest negative subnormal reach the positive one.
    EXPECT_EQ(increaseFloatToInfBy(-fdenorm, 2), fdenorm);
    EXPECT_EQ(increaseFloatToInfBy(-2 * fdenorm, 3), fdenorm);
    EXPECT_EQ(increaseFloatToInfBy(fmaxv, 1), finf);
    EXPECT_EQ(increaseFloatToInfBy(fmaxv, 1 << 28), finf);
    EXPECT_EQ(increaseFloatToInfBy(-fmaxv, -(1 << 28)), -finf);
    EXPECT_EQ(increaseFloatToInfBy(2.0f, 0), 2.0f);

    // Six single steps from -3 denorm_min go -2, -1, 0, +1, +2, +3, matching one jump of six and
    // confirming that zero is passed only once.
    float walked = -3 * fdenorm;
    for (int i = 0; i < 6; ++i)
        walked = increaseFloatToInfBy(walked, 1);
    EXPECT_EQ(walked, 3 * fdenorm);
    EXPECT_EQ(increaseFloatToInfBy(-3 * fdenorm, 6), 3 * fdenorm);
}

TEST(MathParts, FloatInt) {
    // ulp gives 2^-23 at 1.0 and at -1.0, denorm_min at either zero, and infinity with its own
    // sign. mantissa() includes the implicit bit (0xC00000 for 1.5f) and is 0 for infinity.
    // unsafeMantissa returns 0x800000 for infinity, and unsafeMantissa2 sets the implicit bit even
    // on a subnormal.
    EXPECT_EQ(FloatInt(1.0f).ulp(), std::ldexp(1.0f, -23));
    EXPECT_EQ(FloatInt(0.0f).ulp(), fdenorm);
    EXPECT_EQ(FloatInt(-0.0f).ulp(), fdenorm);
    EXPECT_EQ(FloatInt(-1.0f).ulp(), std::ldexp(1.0f, -23));
    EXPECT_EQ(FloatInt(finf).ulp(), finf);
    EXPECT_EQ(FloatInt(-finf).ulp(), -finf);
    EXPECT_EQ(FloatInt(1.5f).biasedExponent(), 127u);
    EXPECT_EQ(FloatInt(1.5f).mantissa(), 0xC00000u);
    EXPECT_EQ(FloatInt(fdenorm).unsafeMantissa(), 1u);
    EXPECT_EQ(FloatInt(fdenorm).unsafeMantissa2(), 0x800001u);
    EXPECT_EQ(FloatInt(finf).unsafeMantissa(), 0x800000u);
    EXPECT_EQ(FloatInt(finf).mantissa(), 0u);
    EXPECT_TRUE(FloatInt(1e30f).isPreciseInteger());

    // For biased exponent e, sureDecimalLookup holds ceil(log10(2^(max(e, 1) - 150))), the decimal
    // exponent of one unit in the last place at that exponent. e = 0 and e = 1 share -44 because
    // subnormals use the exponent of 1, and e = 150 is 2^0, giving 0. The 1e-12 keeps a log10
    // result that lands a hair above a whole number from being rounded up.
    const auto& table = FloatInt::sureDecimalLookup;
    EXPECT_EQ(table[0], -44);
    EXPECT_EQ(table[1], -44);
    EXPECT_EQ(table[150], 0);
    EXPECT_EQ(table[255], 32);
    for (int e = 0; e < 256; ++e)
        EXPECT_EQ(table[e], std::ceil(std::log10(std::ldexp(1.0, std::max(e, 1) - 150)) - 1e-12))
            << e;
}

// ---- Distributions
// -------------------------------------------------------------------------------

TEST(MathDistributions, InvNormDist) {
    // invNormDist is the standard normal quantile: 0.5 gives 0 and 0.975 gives about 1.96. p at or
    // below 0 gives -infinity, 1 gives +infinity, and NaN gives +infinity.
    EXPECT_EQ(invNormDist(0.5), 0.0);
    EXPECT_EQ(invNormDist(0.0), -inf);
    EXPECT_EQ(invNormDist(-1.0), -inf);
    EXPECT_EQ(invNormDist(1.0), inf);
    EXPECT_EQ(invNormDist(nan), inf);
    EXPECT_NEAR(invNormDist(0.975), 1.959963985, 1e-8);
    EXPECT_NEAR(invNormDist(0.01), -2.326347874, 1e-8);
    EXPECT_NEAR(invNormDist(0.99), 2.326347874, 1e-8);
    EXPECT_NEAR(invNormDist(1e-10), -6.361340902, 1e-7);
    // Symmetry: the quantile of p is minus the quantile of 1 - p.
    for (double p : {0.001, 0.02, 0.3, 0.6, 0.9, 0.9999})
        EXPECT_NEAR(invNormDist(p), -invNormDist(1 - p), 1e-8) << p;

    // The float overload has the same edge values and agrees with the double one within 1e-4.
    EXPECT_EQ(invNormDist(0.5f), 0.0f);
    EXPECT_EQ(invNormDist(0.0f), -finf);
    EXPECT_EQ(invNormDist(1.0f), finf);
    for (float p : {0.001f, 0.02f, 0.3f, 0.975f, 0.999f})
        EXPECT_NEAR(invNormDist(p), invNormDist(static_cast<double>(p)), 1e-4) << p;
}

TEST(MathDistributions, Logn10Dist) {
    // With zero variance every quantity collapses to 10^logMean, so fromLogMean(2, 0) has mean and
    // median 100.
    const auto flat = Logn10Dist<double>::fromLogMean(2, 0);
    EXPECT_NEAR(flat.mean(), 100, 1e-12);
    EXPECT_EQ(flat.var(), 0);
    EXPECT_NEAR(flat.quantile(0.5), 100, 1e-12);

    // fromLogMean(m, s2) sets mu = m - s2 / 2 (1.5 - 0.1 = 1.4) so that log10 of the mean is m.
    // The variance is then 10^(2m) × (10^s2 - 1), the median is 10^mu, and the quantile at p is
    // 10^(mu + sqrt(s2) × z(p)).
    const auto d = Logn10Dist<double>::fromLogMean(1.5, 0.2);
    EXPECT_DOUBLE_EQ(d.mu, 1.4);
    EXPECT_DOUBLE_EQ(d.logMean(), 1.5);
    EXPECT_NEAR(d.mean(), std::pow(10.0, 1.5), 1e-12);
    EXPECT_NEAR(d.var(), std::pow(10.0, 3.0) * (std::pow(10.0, 0.2) - 1), 1e-9);
    EXPECT_NEAR(d.logVar(), std::log10(d.var()), 1e-12);
    EXPECT_NEAR(d.quantile(0.5), std::pow(10.0, 1.4), 1e-12);
    EXPECT_NEAR(d.quantile(0.975), std::pow(10.0, 1.4 + std::sqrt(0.2) * 1.959963985), 1e-6);
    EXPECT_NEAR(Logn10Dist<double>::quantileStraight(1, 0.5, 0.5), 10, 1e-12);

    // approxKSum(k) approximates the sum of k copies with k times the mean and k times the
    // variance, so k = 1 gives back the same mu and sigma2. approxKSumEx adds an extra variance,
    // 250 here, on top.
    const auto same = d.approxKSum(1);
    EXPECT_NEAR(same.mu, d.mu, 1e-12);
    EXPECT_NEAR(same.sigma2, d.sigma2, 1e-12);

    const auto sum = d.approxKSum(7);
    EXPECT_NEAR(sum.mean() / (7 * d.mean()), 1, 1e-12);
    EXPECT_NEAR(sum.var() / (7 * d.var()), 1, 1e-12);

    const auto withExtra = d.approxKSumEx(7, 250);
    EXPECT_NEAR(withExtra.mean() / (7 * d.mean()), 1, 1e-12);
    EXPECT_NEAR(withExtra.var() / (7 * d.var() + 250), 1, 1e-12);

    // The float version follows the same formulas within looser tolerances.
    const auto f = Logn10Dist<float>::fromLogMean(1.5f, 0.2f);
    EXPECT_NEAR(f.mean(), std::pow(10.0, 1.5), 1e-3);
    const auto fsum = f.approxKSum(7.0f);
    EXPECT_NEAR(fsum.mean() / (7 * f.mean()), 1, 1e-5);
    EXPECT_NEAR(fsum.var() / (7 * f.var()), 1, 1e-4);
    EXPECT_NEAR(f.quantile(0.975f), d.quantile(0.975), 1e-3);
}

} // namespace

#pragma once
// Small numeric helpers: floating-point classification and parts, tolerant comparison, integer
// division with floor and ceiling semantics, saturating arithmetic, rounding, percentages,
// stepping floats, and two statistical tools.

#include <array>
#include <bit>
#include <cstdint>

namespace math {

// ---- Sign, classification, identity ----------------------------------------------------------

// The sign bit is clear (true for +0, +infinity and NaNs without the sign bit).
bool isPlus(double x);
// The sign bit is set (true for -0).
bool isMinus(double x);
double toPlus(double x);
double toMinus(double x);
// Finite and above zero (subnormals included).
bool isPos(double x);
// Identical bit patterns: +0 and -0 differ, a NaN equals the same NaN.
bool areSame(double a, double b);
bool areSame(float a, float b);

// ---- Tolerant comparison ---------------------------------------------------------------------

// a < b, or |a - b| < eps.
bool areLessEqual(double a, double b, double eps);
// b < a, or |a - b| < eps.
bool areGreaterEqual(double a, double b, double eps);
// x in 0 ... 4294967295 rounds (halves away from zero) to n.
bool areEssentiallyEqual(unsigned n, double x);
// Equal up to a relative difference of 1e-5, in single precision: infinities, NaNs and doubles
// beyond the float range are never equal; zero equals only zero; opposite signs never match.
bool areEssentiallyEqual(float a, float b);
bool areEssentiallyEqual(float a, double b);
bool areEssentiallyEqual(double a, double b);

// ---- Integer division --------------------------------------------------------------------------
// A zero divisor throws std::logic_error("Division by zero"). The most negative value divided
// by -1 does not trap: floorDiv wraps to that value.

// What must be added to a to reach the next multiple of b (0 for a multiple), for either sign of
// b; the result lies in 0 ... |b| - 1.
int ceilMod(int a, int b);
unsigned ceilMod(unsigned a, unsigned b);
long ceilMod(long a, long b);
unsigned long ceilMod(unsigned long a, unsigned long b);
long long ceilMod(long long a, long long b);
unsigned long long ceilMod(unsigned long long a, unsigned long long b);

// The largest integer not above a / b.
int floorDiv(int a, int b);
long floorDiv(long a, long b);
long long floorDiv(long long a, long long b);

// a - b * floorDiv(a, b): 0 ... b - 1 for b > 0, b + 1 ... 0 for b < 0.
int floorMod(int a, int b);
long floorMod(long a, long b);
long long floorMod(long long a, long long b);

// The smallest value not below a that is congruent to b modulo m; a itself when m < 2.
int increaseToMod(int a, int b, int m);
long increaseToMod(long a, long b, long m);
long long increaseToMod(long long a, long long b, long long m);

// Greatest common divisor of the magnitudes; 1 when both are 0.
unsigned gcd(int a, int b);
unsigned gcd(unsigned a, unsigned b);
unsigned long gcd(long a, long b);
unsigned long gcd(unsigned long a, unsigned long b);
unsigned long long gcd(long long a, long long b);
unsigned long long gcd(unsigned long long a, unsigned long long b);

// ---- Saturating arithmetic
// -----------------------------------------------------------------------

// a + b clamped to the range of unsigned.
unsigned cus_plus(unsigned a, int b);
// a - b clamped to the range of unsigned long long.
unsigned long long cus_minus(unsigned long long a, long long b);

// ---- Rounding --------------------------------------------------------------------------------
// Values whose rounded result lies outside the result type saturate; a NaN gives 0.

// Nearest integer, halves away from zero (-2.5 gives -3).
int iround(double x);
// Nearest integer, halves upward (-2.5 gives -2).
int iround(float x);
// 0 for x <= 0 and NaN; otherwise the nearest integer, halves upward.
std::uint32_t uiround(float x);
// Whether x lies within 0.001 of an int. When x is within the int range (and not NaN), out
// receives x rounded as by iround(double); otherwise out is left alone.
bool isInt(double x, int& out);

// ---- Percentages -------------------------------------------------------------------------------

// (q - 1) x 100; an infinite or NaN q is returned unchanged.
double quo2pc(double q);
// The growth from `from` to `to` in percent; 0 unless both are finite and above 0.
double growthPercent(double from, double to);
// part x 100 / whole; 0 when whole is 0.
double safePercent(unsigned long long part, unsigned long long whole);

// ---- Parts of floating-point numbers
// ------------------------------------------------------------- For finite x: |x| = mantissa(x) x
// 2^(exponent(x) - 52), or - 23 for float.

// Biased exponent minus 1023: -1023 for zeros and subnormals, 1024 for infinities and NaN.
int doubleExponent(double x);
// 0 for infinities and NaN.
std::uint64_t doubleMantissa(double x);
// -126 for zeros and subnormals, otherwise the biased exponent minus 127.
int floatExponent(float x);
// 0 for infinities and NaN.
std::uint32_t floatMantissa(float x);
// Finite with no fractional part (both zeros included).
bool isPreciseInteger(double x);
bool isPreciseInteger(float x);
// 32, or 64, for 0.
int numberOfTrailingZeros(unsigned x);
int numberOfTrailingZeros(unsigned long long x);
// The float n representable values above x (below for negative n), counting -0 and +0 as one
// value. Meant for finite x.
float increaseFloatToInfBy(float x, int n);

// A float seen as its bit pattern: sign in bit 31, biased exponent in bits 30-23, fraction in
// bits 22-0.
struct FloatInt {
    std::uint32_t bits = 0;

    FloatInt() = default;
    explicit FloatInt(float x) : bits(std::bit_cast<std::uint32_t>(x)) {}

    // Entry e: the decimal exponent, rounded up, of the spacing of floats whose biased exponent
    // is e: ceil((max(e, 1) - 150) x log10(2)).
    static const std::array<std::int8_t, 256> sureDecimalLookup;

    std::uint32_t biasedExponent() const { return (bits >> 23) & 0xFF; }
    int exponent() const;
    std::uint32_t mantissa() const;
    // fraction + 2^23 unless the biased exponent is 0; infinities and NaN not tested.
    std::uint32_t unsafeMantissa() const;
    // fraction + 2^23, always.
    std::uint32_t unsafeMantissa2() const;
    bool isPreciseInteger() const;
    // The spacing of floats at the value, always positive; an infinity or NaN comes back as is.
    float ulp() const;
};

// ---- Distributions
// -------------------------------------------------------------------------------

// Inverse of the standard normal cumulative distribution function (Acklam's rational
// approximation, relative error below 1.2e-9): -infinity at 0 and below, +infinity at 1 and
// above and for NaN.
double invNormDist(double p);
float invNormDist(float p);

// A log10-normal distribution: log10 of the variable is normal with location mu; sqrt(sigma2) is
// its standard deviation in quantile().
template <typename T>
struct Logn10Dist {
    T mu{};
    T sigma2{};

    static Logn10Dist fromLogMean(T logMean, T sigma2);
    T logMean() const;
    T mean() const;
    T var() const;
    T logVar() const;
    T quantile(T p) const;
    static T quantileStraight(T mu, T sigma, T p);
    // The sum of k independent copies, approximated by matching mean and variance.
    Logn10Dist approxKSum(T k) const;
    // The same with the variance raised by extraVar.
    Logn10Dist approxKSumEx(T k, T extraVar) const;
};

extern template struct Logn10Dist<float>;
extern template struct Logn10Dist<double>;

} // namespace math

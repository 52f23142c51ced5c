/*
 * Implements the numeric helpers declared in the header. Each public integer overload forwards to
 * a template in the anonymous namespace, and `if constexpr` picks that template's signed or
 * unsigned path. The templates share `magnitude` and `requireDivisor`, and the rounding functions
 * share `saturate`. The float and double helpers take values apart through their bit patterns,
 * either directly or through `FloatInt`. `Logn10Dist` reaches 10 to a power through `pow10` and
 * its quantiles through the double `invNormDist`.
 */
#include "common/u_Math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace math {

namespace {

// Every division and modulo template calls this before any `/` or `%`, so a zero divisor throws
// instead of reaching undefined behaviour; `gcdImpl` does not call it.
template <typename T>
void requireDivisor(T b) {
    if (b == 0)
        throw std::logic_error("Division by zero");
}

// The absolute value in the unsigned type: for a negative v, 0 - U(v) wraps to the exact
// magnitude, so int -2147483648 gives 2147483648u, which int itself cannot hold.
template <typename T>
std::make_unsigned_t<T> magnitude(T v) {
    using U = std::make_unsigned_t<T>;
    if constexpr (std::is_signed_v<T>)
        return v < 0 ? U(0) - static_cast<U>(v) : static_cast<U>(v);
    else
        return v;
}

// Computed in the unsigned type so that no operand in range overflows (|INT_MIN| included).
template <typename T>
T ceilModImpl(T a, T b) {
    requireDivisor(b);
    using U = std::make_unsigned_t<T>;
    // Only the size of b matters, so b = 3 and b = -3 give the same result.
    const U divisor = magnitude(b);
    if constexpr (std::is_signed_v<T>) {
        // For a negative a, the distance up to the next multiple is |a| mod |b|: a = -7, b = 3
        // gives 7 % 3 = 1, and -7 + 1 = -6.
        if (a < 0)
            return static_cast<T>(magnitude(a) % divisor);
    }
    // For a non-negative a the distance is |b| - r: a = 7, b = 3 gives r = 1 and a result of 2,
    // reaching 9.
    const U r = static_cast<U>(a) % divisor;
    // r == 0 maps to 0 rather than |b|, keeping the result below |b|.
    return static_cast<T>(r == 0 ? 0 : divisor - r);
}

template <typename T>
T floorDivImpl(T a, T b) {
    requireDivisor(b);
    if (b == -1) // the most negative value wraps instead of trapping
        return static_cast<T>(std::make_unsigned_t<T>(0) - static_cast<std::make_unsigned_t<T>>(a));
    // Built-in division truncates toward zero, so the quotient is lowered by one when the
    // remainder is nonzero and its sign differs from the divisor's: a = -7, b = 2 gives q = -3, r
    // = -1, result -4; a = 7, b = -2 gives q = -3, r = 1, result -4.
    const T q = a / b;
    const T r = a % b;
    return r != 0 && (r < 0) != (b < 0) ? q - 1 : q;
}

template <typename T>
T floorModImpl(T a, T b) {
    requireDivisor(b);
    // Every a is a multiple of -1, and returning early avoids a % -1, which is undefined for the
    // most negative a.
    if (b == -1)
        return 0;
    const T r = a % b;
    // The same sign correction as floorDiv: a = -7, b = 3 gives r = -1 and a result of 2; a = 7, b
    // = -3 gives r = 1 and a result of -2.
    return r != 0 && (r < 0) != (b < 0) ? r + b : r;
}

template <typename T>
T increaseToModImpl(T a, T b, T m) {
    // With m = 1 every value is congruent to b, so a is already the answer; m of 0 or below is
    // handled the same way.
    if (m < 2)
        return a;
    // (b - a) mod m without forming b - a, which may overflow.
    T step = floorModImpl(b, m) - floorModImpl(a, m);
    // Both floorMod results lie in 0 ... m - 1, so the difference lies in -(m - 1) ... m - 1 and
    // adding m once brings it into range: a = 10, b = 1, m = 4 gives 1 - 2 = -1, then 3, and a
    // result of 13.
    if (step < 0)
        step += m;
    return a + step;
}

template <typename T>
std::make_unsigned_t<T> gcdImpl(T a, T b) {
    // Magnitudes make the signs irrelevant and cover the most negative value.
    auto x = magnitude(a);
    auto y = magnitude(b);
    if (x < y)
        std::swap(x, y);
    // If one value is zero the other is the divisor, and two zeros give 1, never 0.
    if (y == 0)
        return x == 0 ? 1 : x;
    // Euclid's algorithm: gcd(12, 18) runs (18, 12), then (12, 6), then (6, 0), and returns 6.
    while (y != 0) {
        const auto r = x % y;
        x = y;
        y = r;
    }
    return x;
}

// x already rounded to an integral value (or NaN); clamps to the range of T.
template <typename T>
T saturate(double x) {
    // NaN fails every comparison below, so it is caught here first.
    if (std::isnan(x))
        return 0;
    // For int and uint32_t, the two types this file uses here, both limits convert to double
    // exactly, so everything between them converts without overflow.
    if (x <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (x >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(x);
}

// Exact for every float: a float has 24 significant bits, so x + 0.5 fits a double exactly.
double floorHalfUp(float x) {
    // Halves go upward for both signs: 2.5 gives 3, and -2.5 gives floor(-2.0) = -2.
    return std::floor(static_cast<double>(x) + 0.5);
}

// Masks for the low 23 and 52 fraction bits; each implicit bit is the bit just above them, added
// back for normal numbers.
constexpr std::uint32_t floatFraction = 0x7FFFFF;
constexpr std::uint32_t floatImplicitBit = 0x800000;
constexpr std::uint64_t doubleFraction = 0xFFFFFFFFFFFFFULL;
constexpr std::uint64_t doubleImplicitBit = 0x10000000000000ULL;

// Converts to float; a double beyond the float range becomes an infinity.
float toFloat(double x) {
    // A static_cast of a finite double beyond the float range is undefined in C++, so those values
    // are mapped here; infinities and NaN convert directly.
    if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max())
        return x < 0 ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

int signClass(float x) {
    // NaN gives 0 here; the caller screens non-finite values out first.
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

// Entry e gives the decimal exponent of the spacing for biased exponent e; the binary exponent is
// max(e, 1) - 150 because subnormals share the spacing of the smallest normals.
constexpr std::array<std::int8_t, 256> makeSureDecimalLookup() {
    constexpr double log10Of2 = 0.30102999566398120;
    std::array<std::int8_t, 256> table{};
    for (int e = 0; e < 256; ++e) {
        const double v = (std::max(e, 1) - 150) * log10Of2;
        int up = static_cast<int>(v); // truncation: already the ceiling for negative v
        // A positive non-integral v needs the bump: e = 200 gives v = 15.05, truncated to 15 and
        // raised to 16, while e = 127 gives -6.92, and truncation to -6 is already the ceiling.
        if (v > up)
            ++up;
        table[e] = static_cast<std::int8_t>(up);
    }
    return table;
}

} // namespace

// ---- Sign, classification, identity ----------------------------------------------------------

bool isPlus(double x) {
    return !std::signbit(x);
}

bool isMinus(double x) {
    return std::signbit(x);
}

double toPlus(double x) {
    // copysign also sets the sign of zeros and NaNs, so toMinus(0.0) gives -0.0.
    return std::copysign(x, 1.0);
}

double toMinus(double x) {
    return std::copysign(x, -1.0);
}

bool isPos(double x) {
    return std::isfinite(x) && x > 0;
}

bool areSame(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool areSame(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// ---- Tolerant comparison ---------------------------------------------------------------------

bool areLessEqual(double a, double b, double eps) {
    // The tolerance works in both directions: a may exceed b by less than eps and still count, so
    // 1.0000001 <= 1 holds with eps = 1e-6. A NaN in a or b gives false.
    return a < b || std::fabs(a - b) < eps;
}

bool areGreaterEqual(double a, double b, double eps) {
    return b < a || std::fabs(a - b) < eps;
}

bool areEssentiallyEqual(unsigned n, double x) {
    // The negated test also rejects NaN, and it keeps llround's argument inside the unsigned
    // range; llround rounds halves away from zero, so 2.5 matches n = 3.
    if (!(x >= 0 && x <= 4294967295.0))
        return false;
    return std::llround(x) == static_cast<long long>(n);
}

bool areEssentiallyEqual(float a, float b) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    const int ca = signClass(a);
    const int cb = signClass(b);
    // Different sign classes, including zero against nonzero, never match.
    if (ca != cb)
        return false;
    // Both values are zero here, +0 and -0 included.
    if (ca == 0)
        return true;
    const float lo = std::min(std::fabs(a), std::fabs(b));
    const float hi = std::max(std::fabs(a), std::fabs(b));
    const float diff = hi - lo;
    // The gap is measured against the smaller magnitude: 100000 and 100001 give 1 < 1.0, which is
    // false, while 100000 and 100000.5 give 0.5 < 1.0, which is true.
    return static_cast<double>(diff) < static_cast<double>(lo) * 1e-5;
}

bool areEssentiallyEqual(float a, double b) {
    // A double beyond the float range becomes an infinity here, which then fails the finite check.
    return areEssentiallyEqual(a, toFloat(b));
}

bool areEssentiallyEqual(double a, double b) {
    // Both values are narrowed first, so doubles that differ only below float precision compare
    // equal.
    return areEssentiallyEqual(toFloat(a), toFloat(b));
}

// ---- Integer division --------------------------------------------------------------------------

int ceilMod(int a, int b) {
    // The public overloads only fix the types; each one's behaviour lives in the matching template
    // above.
    return ceilModImpl(a, b);
}
unsigned ceilMod(unsigned a, unsigned b) {
    return ceilModImpl(a, b);
}
long ceilMod(long a, long b) {
    return ceilModImpl(a, b);
}
unsigned long ceilMod(unsigned long a, unsigned long b) {
    return ceilModImpl(a, b);
}
long long ceilMod(long long a, long long b) {
    return ceilModImpl(a, b);
}
unsigned long long ceilMod(unsigned long long a, unsigned long long b) {
    return ceilModImpl(a, b);
}

int floorDiv(int a, int b) {
    return floorDivImpl(a, b);
}
long floorDiv(long a, long b) {
    return floorDivImpl(a, b);
}
long long floorDiv(long long a, long long b) {
    return floorDivImpl(a, b);
}

int floorMod(int a, int b) {
    return floorModImpl(a, b);
}
long floorMod(long a, long b) {
    return floorModImpl(a, b);
}
long long floorMod(long long a, long long b) {
    return floorModImpl(a, b);
}

int increaseToMod(int a, int b, int m) {
    return increaseToModImpl(a, b, m);
}
long increaseToMod(long a, long b, long m) {
    return increaseToModImpl(a, b, m);
}
long long increaseToMod(long long a, long long b, long long m) {
    return increaseToModImpl(a, b, m);
}

// Each result is the unsigned type of the same width, because the gcd of the most negative value
// and 0 is that value's magnitude, which the signed type cannot hold.
unsigned gcd(int a, int b) {
    return gcdImpl(a, b);
}
unsigned gcd(unsigned a, unsigned b) {
    return gcdImpl(a, b);
}
unsigned long gcd(long a, long b) {
    return gcdImpl(a, b);
}
unsigned long gcd(unsigned long a, unsigned long b) {
    return gcdImpl(a, b);
}
unsigned long long gcd(long long a, long long b) {
    return gcdImpl(a, b);
}
unsigned long long gcd(unsigned long long a, unsigned long long b) {
    return gcdImpl(a, b);
}

// ---- Saturating arithmetic
// -----------------------------------------------------------------------

unsigned cus_plus(unsigned a, int b) {
    // Widening to long long exposes a result below 0 or above the unsigned maximum before
    // clamping: a = 5, b = -7 gives -2 and a result of 0.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<unsigned>(
        std::clamp<long long>(sum, 0, std::numeric_limits<unsigned>::max()));
}

unsigned long long cus_minus(unsigned long long a, long long b) {
    // Taken as an unsigned magnitude so that b = LLONG_MIN works.
    const unsigned long long amount = magnitude(b);
    if (b >= 0)
        return a > amount ? a - amount : 0;
    const unsigned long long max = std::numeric_limits<unsigned long long>::max();
    // Subtracting a negative b adds |b|, and the test a > max - amount catches the wrap before it
    // happens: a = max - 1, b = -5 gives max.
    return a > max - amount ? max : a + amount;
}

// ---- Rounding --------------------------------------------------------------------------------

// std::round rather than x + 0.5: the sum rounds 0.49999999999999994 up to 1.
int iround(double x) {
    return saturate<int>(std::round(x));
}

int iround(float x) {
    return saturate<int>(floorHalfUp(x));
}

std::uint32_t uiround(float x) {
    // The negated test sends NaN, both zeros and negatives to 0.
    if (!(x > 0))
        return 0;
    return saturate<std::uint32_t>(floorHalfUp(x));
}

bool isInt(double x, int& out) {
    // The range check keeps iround from saturating, so out receives the exact rounding.
    if (std::isnan(x) || x < -2147483648.0 || x > 2147483647.0)
        return false;
    out = iround(x);
    // Out is written even when the result is false: 3.4 sets out to 3 and returns false, while
    // 3.0004 returns true.
    return std::fabs(x - out) < 0.001;
}

// ---- Percentages -------------------------------------------------------------------------------

double quo2pc(double q) {
    // q = 1.25 gives 25.
    return std::isfinite(q) ? (q - 1) * 100 : q;
}

double growthPercent(double from, double to) {
    if (!isPos(from) || !isPos(to))
        return 0.0;
    // from = 50, to = 75 gives (100 / 50) x 25 = 50.
    return (100 / from) * (to - from);
}

double safePercent(unsigned long long part, unsigned long long whole) {
    if (whole == 0)
        return 0.0;
    return static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}

// ---- Parts of floating-point numbers
// -------------------------------------------------------------

int doubleExponent(double x) {
    return static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7FF) - 1023;
}

std::uint64_t doubleMantissa(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t biased = (bits >> 52) & 0x7FF;
    const std::uint64_t fraction = bits & doubleFraction;
    if (biased == 0x7FF)
        return 0;
    // Normal values get the implicit bit back; a subnormal's fraction is doubled so that, with
    // exponent -1023, mantissa x 2^(-1023 - 52) equals fraction x 2^-1074.
    return biased != 0 ? fraction + doubleImplicitBit : fraction * 2;
}

int floatExponent(float x) {
    return FloatInt(x).exponent();
}

std::uint32_t floatMantissa(float x) {
    return FloatInt(x).mantissa();
}

bool isPreciseInteger(double x) {
    if (!std::isfinite(x))
        return false;
    if (x == 0)
        return true;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int unbiased = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    const std::uint64_t significand = (bits & doubleFraction) + doubleImplicitBit;
    // The lowest set significand bit has weight 2^(unbiased - 52 + trailing zeros), so the value
    // is integral when that weight is at least 1: 1.5 has unbiased 0 and 51 trailing zeros, so 1
    // <= 0 fails; 6 has unbiased 2, so 1 <= 2 holds. Subnormals have unbiased -1023 and always
    // fail.
    return 52 - std::countr_zero(significand) <= unbiased;
}

bool isPreciseInteger(float x) {
    return FloatInt(x).isPreciseInteger();
}

int numberOfTrailingZeros(unsigned x) {
    return std::countr_zero(x);
}

int numberOfTrailingZeros(unsigned long long x) {
    return std::countr_zero(x);
}

float increaseFloatToInfBy(float x, int n) {
    constexpr std::uint32_t signBit = 0x80000000U;
    constexpr std::uint32_t valueBits = 0x7FFFFFFFU;
    const std::uint32_t k = std::bit_cast<std::uint32_t>(x);
    // A negative n wraps to a large unsigned step, so the addition below acts as a subtraction
    // modulo 2^32.
    const auto step = static_cast<std::uint32_t>(n);
    // Patterns grow away from zero on both sides, so a negative x steps the other way.
    const std::uint32_t k2 = (k & signBit) == 0 ? k + step : k - step;
    // Same sign: the pattern is simply the neighbour n places away.
    if ((k & signBit) == (k2 & signBit))
        return std::bit_cast<float>(k2);
    // Crossed zero (or ran off an end): mirror into the other sign so -0 and +0 count once.
    const bool nowPlus = (k2 & signBit) == 0;
    // A flip to plus while stepping down only happens when the pattern wrapped past the negative
    // end, so the result is clamped; the next test mirrors this for stepping up.
    if (nowPlus && n < 0)
        return -std::numeric_limits<float>::infinity();
    if (!nowPlus && n > 0)
        return std::numeric_limits<float>::infinity();
    // Reflects the overshoot past zero: k = 1 (the smallest positive subnormal) with n = -3 gives
    // k2 = 0xFFFFFFFE and a result of 0x80000002, two subnormal steps below -0.
    return std::bit_cast<float>((k2 ^ valueBits) + 1);
}

// ---- FloatInt ----------------------------------------------------------------------------------

const std::array<std::int8_t, 256> FloatInt::sureDecimalLookup = makeSureDecimalLookup();

int FloatInt::exponent() const {
    const auto e = static_cast<int>(biasedExponent());
    // Subnormals report -126, not -127, so that together with a mantissa that lacks the implicit
    // bit they keep the scale mantissa x 2^-149.
    return e == 0 ? -126 : e - 127;
}

std::uint32_t FloatInt::mantissa() const {
    return biasedExponent() == 0xFF ? 0 : unsafeMantissa();
}

std::uint32_t FloatInt::unsafeMantissa() const {
    // For subnormals the fraction alone, with no implicit bit, pairs with exponent() returning
    // -126.
    return biasedExponent() != 0 ? unsafeMantissa2() : bits & floatFraction;
}

std::uint32_t FloatInt::unsafeMantissa2() const {
    return (bits & floatFraction) + floatImplicitBit;
}

bool FloatInt::isPreciseInteger() const {
    const std::uint32_t e = biasedExponent();
    if (e == 0xFF)
        return false;
    if ((bits & 0x7FFFFFFFU) == 0) // either zero
        return true;
    // The same test as the double version with 23 fraction bits; subnormals give e - 127 = -127
    // and are never integral.
    return 23 - std::countr_zero(unsafeMantissa2()) <= static_cast<int>(e) - 127;
}

float FloatInt::ulp() const {
    const auto e = static_cast<int>(biasedExponent());
    if (e == 0xFF)
        return std::bit_cast<float>(bits);
    // 2^(max(e, 1) - 150): e = 127 (values in [1, 2)) gives 2^-23, and e = 0 shares the 2^-149
    // spacing of e = 1.
    return std::ldexp(1.0f, std::max(e, 1) - 150);
}

// ---- Distributions
// -------------------------------------------------------------------------------

namespace {

// Acklam's coefficients.
template <typename T>
struct Acklam {
    static constexpr T a[] = {T(-3.969683028665376e+01), T(2.209460984245205e+02),
                              T(-2.759285104469687e+02), T(1.383577518672690e+02),
                              T(-3.066479806614716e+01), T(2.506628277459239e+00)};
    static constexpr T b[] = {T(-5.447609879822406e+01), T(1.615858368580409e+02),
                              T(-1.556989798598866e+02), T(6.680131188771972e+01),
                              T(-1.328068155288572e+01)};
    static constexpr T c[] = {T(-7.784894002430293e-03), T(-3.223964580411365e-01),
                              T(-2.400758277161838e+00), T(-2.549732539343734e+00),
                              T(4.374664141464968e+00),  T(2.938163982698783e+00)};
    static constexpr T d[] = {T(7.784695709041462e-03), T(3.224671290700398e-01),
                              T(2.445134137142996e+00), T(3.754408661907416e+00)};
    // Below low the lower-tail formula is used, above high its mirror, and the central formula in
    // between.
    static constexpr T low = T(0.02425);
    static constexpr T high = T(0.97575);
};

// Takes q = sqrt(-2 ln p) and evaluates the rational function in Horner form.
template <typename T>
T lowerTail(T q) {
    using K = Acklam<T>;
    return (((((K::c[0] * q + K::c[1]) * q + K::c[2]) * q + K::c[3]) * q + K::c[4]) * q + K::c[5]) /
           ((((K::d[0] * q + K::d[1]) * q + K::d[2]) * q + K::d[3]) * q + 1);
}

template <typename T>
T invNormDistImpl(T p) {
    using K = Acklam<T>;
    if (p <= 0)
        return -std::numeric_limits<T>::infinity();
    if (p < K::low)
        return lowerTail(std::sqrt(T(-2) * std::log(p)));
    if (p <= K::high) {
        // The central formula is odd around p = 0.5, so p = 0.5 gives 0.
        const T q = p - T(0.5);
        const T r = q * q;
        return (((((K::a[0] * r + K::a[1]) * r + K::a[2]) * r + K::a[3]) * r + K::a[4]) * r +
                K::a[5]) *
               q /
               (((((K::b[0] * r + K::b[1]) * r + K::b[2]) * r + K::b[3]) * r + K::b[4]) * r + 1);
    }
    if (p < 1)
        return -lowerTail(std::sqrt(T(-2) * std::log(1 - p)));
    // NaN fails every comparison above and lands here.
    return std::numeric_limits<T>::infinity(); // p >= 1 and NaN
}

constexpr double ln10 = 2.302585092994046;

// 10^y, the power always taken in double precision.
template <typename T>
T pow10(T y) {
    // Computed as exp(y x ln 10) in double, then narrowed to T.
    return static_cast<T>(std::exp(static_cast<double>(y) * ln10));
}

template <typename T>
T log10Of(T x) {
    if constexpr (std::is_same_v<T, float>)
        return log10f(x);
    else
        return std::log10(x);
}

} // namespace

double invNormDist(double p) {
    return invNormDistImpl(p);
}

float invNormDist(float p) {
    return invNormDistImpl(p);
}

template <typename T>
Logn10Dist<T> Logn10Dist<T>::fromLogMean(T logMean, T sigma2) {
    return {logMean - sigma2 / 2, sigma2};
}

template <typename T>
T Logn10Dist<T>::logMean() const {
    return mu + sigma2 / 2;
}

template <typename T>
T Logn10Dist<T>::mean() const {
    return pow10(mu + sigma2 / 2);
}

template <typename T>
T Logn10Dist<T>::var() const {
    // Computed as 10^(2mu + sigma2) x (10^sigma2 - 1).
    return pow10(2 * mu + sigma2) * (pow10(sigma2) - 1);
}

template <typename T>
T Logn10Dist<T>::logVar() const {
    // The log10 of var() as a sum, without forming the product.
    return log10Of(pow10(sigma2) - 1) + 2 * mu + sigma2;
}

template <typename T>
T Logn10Dist<T>::quantile(T p) const {
    return quantileStraight(mu, std::sqrt(sigma2), p);
}

template <typename T>
T Logn10Dist<T>::quantileStraight(T mu, T sigma, T p) {
    // Always evaluated in double through the double invNormDist: 10^(mu + sigma x z), so p = 0.5
    // gives about 10^mu.
    const double exponent =
        static_cast<double>(mu) + static_cast<double>(sigma) * invNormDist(static_cast<double>(p));
    return static_cast<T>(std::exp(exponent * ln10));
}

template <typename T>
Logn10Dist<T> Logn10Dist<T>::approxKSum(T k) const {
    const T l = log10Of(k);
    // m is log10(k) plus logMean(), the log of k times mean().
    const T m = sigma2 / 2 + mu + l;
    // d = log10(k x var / (k x mean)^2 + 1), and the result has logMean() = m; k = 1 gives d =
    // sigma2 and returns the same distribution.
    const T d = log10Of(pow10(log10Of(pow10(sigma2) - 1) + 2 * mu + sigma2 + l - 2 * m) + 1);
    return {m - d / 2, d};
}

template <typename T>
Logn10Dist<T> Logn10Dist<T>::approxKSumEx(T k, T extraVar) const {
    const T l = log10Of(k);
    const T e = l + sigma2 / 2 + mu;
    // As in approxKSum, with extraVar added to k x var before dividing by (k x mean)^2; extraVar =
    // 0 gives the same formula.
    const T h =
        log10Of(pow10(-2 * e) * (pow10(2 * mu + sigma2) * (pow10(sigma2) - 1) * k + extraVar) + 1);
    return {e - h / 2, h};
}

// The header declares these extern, so other translation units link against these two
// instantiations.
template struct Logn10Dist<float>;
template struct Logn10Dist<double>;

} // namespace math

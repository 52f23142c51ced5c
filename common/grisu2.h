#pragma once
// Shortest decimal digits of a double by Grisu2, with an optional digit budget: a formatter that
// keeps only a few significant digits need not generate all of them.

#include <climits>
#include <cstdint>
#include <string_view>

namespace grisu2 {

// A value f × 2^e with a 64-bit significand.
struct DiyFp {
    std::uint64_t f = 0;
    int e = 0;
};

// The cached power of ten c ≈ 10^tenExponent that brings a normalized value of binary exponent
// `e` into the range where its integral part fits 32 bits: the product's exponent lies in
// [-60, -32].
DiyFp GetCachedPower(int e, int& tenExponent);

// Generates the digits of the scaled upper bound `wPlus` into `buffer`, from the most
// significant one, until the rest lies within `delta` (the width of the scaled rounding
// interval), the last digit then lowered towards `w` while that stays within the interval; or
// until more than `budget` digits are written.
// Returns the number of digits; the last digit's unit is 10^kappa in the scaled space.
int DigitGen(DiyFp w, DiyFp wPlus, std::uint64_t delta, int budget, char* buffer, int& kappa);

// Room for the digits: the generation needs at most 17; a budget is capped to fit.
inline constexpr int maxDigits = 20;
inline constexpr int noBudget = INT_MAX;

struct Digits {
    char digits[maxDigits] = {}; // ASCII, the first one not '0'; not terminated
    int count = 0;
    int exponent = 0; // value = 0.d1d2...dcount × 10^exponent

    std::string_view view() const { return {digits, static_cast<std::size_t>(count)}; }
};

// The digits of |v| for a finite, non-zero v: the shortest that read back as v (Grisu2 finds them
// for all but about one double in a thousand, and otherwise gives a few more that still read back).
// When more than `budget` digits would be needed, the first budget + 1 digits, cut off rather than
// rounded, for the caller to round.
Digits shortestDigits(double v, int budget = noBudget);

} // namespace grisu2

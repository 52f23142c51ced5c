#pragma once
// Writing numbers as display text: doubles under a FloatFormat, integers with thousands
// separators, and rounding to a number of decimals. Locale signs come from the caches of
// common/u_Strtod.h.

// One thousand-power suffix: the power of ten it stands for and its text.
struct KmgSuffix {
    int power;
    const wchar_t* suffix;
};

// Chooses the suffix (k, M, G, T) for a number with a given count of integer digits.
class KmgSource {
public:
    // The smallest count of integer digits that a round number is abbreviated from.
    virtual int minMultiple() const = 0;
    // The suffix for that many integer digits; power 0 and "" for none.
    virtual const KmgSuffix* suffixOf(int digits) const = 0;
    virtual ~KmgSource() = default;
};

// Suffixes from 4 integer digits on: 1200 is "1.2k".
class Kmg4 : public KmgSource {
public:
    static const KmgSuffix SUFFIXES[5];
    static const Kmg4 INST;

    int minMultiple() const override { return 4; }
    const KmgSuffix* suffixOf(int digits) const override;
};

// Suffixes from 5 integer digits on: 1234 stays whole, 12345 is "12.3k".
class Kmg5 : public KmgSource {
public:
    static const Kmg5 INST;

    int minMultiple() const override { return 5; }
    const KmgSuffix* suffixOf(int digits) const override;
};

// How myFtos writes a double.
struct FloatFormat {
    enum Flag : int {
        MaxDecimals = 1,   // at most `decimals` decimals; small numbers never in exponent form
        FixedDecimals = 2, // exactly `decimals` decimals, whole numbers too
        MoneyDecimals = 4, // exactly `decimals` decimals when there is a fraction, or below 1
        KmgWhenRound = 8,  // a suffix only for numbers that it makes shorter without loss
    };

    int significant; // significant digits normally kept, at least 1
    int maxDigits;   // with `significant`, the most integer digits written without an exponent
    int decimals;
    int flags;
    wchar_t point;     // 0 or 1: the locale decimal point
    wchar_t plus;      // written before a number that is not negative; 0 or 1: none
    wchar_t thousands; // 0: none; 1: the locale thousands separator
    const KmgSource* kmg;

    // The same with ".", no plus sign, no thousands separator and no suffixes: for text that
    // must not depend on the locale.
    FloatFormat sysNeutral() const;

    static const FloatFormat NICE;
    static const FloatFormat NICE_C;
    static const FloatFormat MONEY;
    static const FloatFormat MONEY_0;
    static const FloatFormat PERCENT_1;
    static const FloatFormat PERCENT_2;
    static const FloatFormat PERCENT_2_C;
    static const FloatFormat PERCENT_3;
    static const FloatFormat PERCENT_4;
    static const FloatFormat PRECISE_C;
};

// Writes x under the format, zero-terminated, and returns the position of the terminator.
// 100 characters hold every output of formats whose significant, maxDigits and decimals are at
// most 20.
wchar_t* myFtos(double x, wchar_t* out, const FloatFormat& format);

// Decimal digits with `thousands` between groups of three (0: none; 1: the locale separator),
// "-" before a negative value; zero-terminated, returns the position of the terminator. 27
// characters hold every output.
wchar_t* myItos(int v, wchar_t* out, wchar_t thousands);
wchar_t* myItos(unsigned int v, wchar_t* out, wchar_t thousands);
wchar_t* myItos(long long v, wchar_t* out, wchar_t thousands);
wchar_t* myItos(unsigned long long v, wchar_t* out, wchar_t thousands);

// x rounded to n decimals, halves away from zero. A value too large to scale by 10^n (so without
// digits that far down), an infinity or NaN comes back unchanged.
double roundWithPrecision(double x, unsigned long long n);

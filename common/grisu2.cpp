#include "common/grisu2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace grisu2 {
namespace {

constexpr std::uint64_t hiddenBit = std::uint64_t{1} << 52;
constexpr std::uint64_t fractionMask = hiddenBit - 1;
constexpr int exponentBias = 1075; // 1023 plus the 52 fraction bits

// 10^-348, 10^-340, ..., 10^340: significands rounded to nearest, with their binary exponents.
constexpr int firstCachedPower = -348;
constexpr int cachedPowerStep = 8;
constexpr DiyFp cachedPowers[] = {
    {0xFA8FD5A0081C0288, -1220}, // 1e-348
    {0xBAAEE17FA23EBF76, -1193}, // 1e-340
    {0x8B16FB203055AC76, -1166}, // 1e-332
    {0xCF42894A5DCE35EA, -1140}, // 1e-324
    {0x9A6BB0AA55653B2D, -1113}, // 1e-316
    {0xE61ACF033D1A45DF, -1087}, // 1e-308
    {0xAB70FE17C79AC6CA, -1060}, // 1e-300
    {0xFF77B1FCBEBCDC4F, -1034}, // 1e-292
    {0xBE5691EF416BD60C, -1007}, // 1e-284
    {0x8DD01FAD907FFC3C, -980},  // 1e-276
    {0xD3515C2831559A83, -954},  // 1e-268
    {0x9D71AC8FADA6C9B5, -927},  // 1e-260
    {0xEA9C227723EE8BCB, -901},  // 1e-252
    {0xAECC49914078536D, -874},  // 1e-244
    {0x823C12795DB6CE57, -847},  // 1e-236
    {0xC21094364DFB5637, -821},  // 1e-228
    {0x9096EA6F3848984F, -794},  // 1e-220
    {0xD77485CB25823AC7, -768},  // 1e-212
    {0xA086CFCD97BF97F4, -741},  // 1e-204
    {0xEF340A98172AACE5, -715},  // 1e-196
    {0xB23867FB2A35B28E, -688},  // 1e-188
    {0x84C8D4DFD2C63F3B, -661},  // 1e-180
    {0xC5DD44271AD3CDBA, -635},  // 1e-172
    {0x936B9FCEBB25C996, -608},  // 1e-164
    {0xDBAC6C247D62A584, -582},  // 1e-156
    {0xA3AB66580D5FDAF6, -555},  // 1e-148
    {0xF3E2F893DEC3F126, -529},  // 1e-140
    {0xB5B5ADA8AAFF80B8, -502},  // 1e-132
    {0x87625F056C7C4A8B, -475},  // 1e-124
    {0xC9BCFF6034C13053, -449},  // 1e-116
    {0x964E858C91BA2655, -422},  // 1e-108
    {0xDFF9772470297EBD, -396},  // 1e-100
    {0xA6DFBD9FB8E5B88F, -369},  // 1e-92
    {0xF8A95FCF88747D94, -343},  // 1e-84
    {0xB94470938FA89BCF, -316},  // 1e-76
    {0x8A08F0F8BF0F156B, -289},  // 1e-68
    {0xCDB02555653131B6, -263},  // 1e-60
    {0x993FE2C6D07B7FAC, -236},  // 1e-52
    {0xE45C10C42A2B3B06, -210},  // 1e-44
    {0xAA242499697392D3, -183},  // 1e-36
    {0xFD87B5F28300CA0E, -157},  // 1e-28
    {0xBCE5086492111AEB, -130},  // 1e-20
    {0x8CBCCC096F5088CC, -103},  // 1e-12
    {0xD1B71758E219652C, -77},   // 1e-4
    {0x9C40000000000000, -50},   // 1e4
    {0xE8D4A51000000000, -24},   // 1e12
    {0xAD78EBC5AC620000, 3},     // 1e20
    {0x813F3978F8940984, 30},    // 1e28
    {0xC097CE7BC90715B3, 56},    // 1e36
    {0x8F7E32CE7BEA5C70, 83},    // 1e44
    {0xD5D238A4ABE98068, 109},   // 1e52
    {0x9F4F2726179A2245, 136},   // 1e60
    {0xED63A231D4C4FB27, 162},   // 1e68
    {0xB0DE65388CC8ADA8, 189},   // 1e76
    {0x83C7088E1AAB65DB, 216},   // 1e84
    {0xC45D1DF942711D9A, 242},   // 1e92
    {0x924D692CA61BE758, 269},   // 1e100
    {0xDA01EE641A708DEA, 295},   // 1e108
    {0xA26DA3999AEF774A, 322},   // 1e116
    {0xF209787BB47D6B85, 348},   // 1e124
    {0xB454E4A179DD1877, 375},   // 1e132
    {0x865B86925B9BC5C2, 402},   // 1e140
    {0xC83553C5C8965D3D, 428},   // 1e148
    {0x952AB45CFA97A0B3, 455},   // 1e156
    {0xDE469FBD99A05FE3, 481},   // 1e164
    {0xA59BC234DB398C25, 508},   // 1e172
    {0xF6C69A72A3989F5C, 534},   // 1e180
    {0xB7DCBF5354E9BECE, 561},   // 1e188
    {0x88FCF317F22241E2, 588},   // 1e196
    {0xCC20CE9BD35C78A5, 614},   // 1e204
    {0x98165AF37B2153DF, 641},   // 1e212
    {0xE2A0B5DC971F303A, 667},   // 1e220
    {0xA8D9D1535CE3B396, 694},   // 1e228
    {0xFB9B7CD9A4A7443C, 720},   // 1e236
    {0xBB764C4CA7A44410, 747},   // 1e244
    {0x8BAB8EEFB6409C1A, 774},   // 1e252
    {0xD01FEF10A657842C, 800},   // 1e260
    {0x9B10A4E5E9913129, 827},   // 1e268
    {0xE7109BFBA19C0C9D, 853},   // 1e276
    {0xAC2820D9623BF429, 880},   // 1e284
    {0x80444B5E7AA7CF85, 907},   // 1e292
    {0xBF21E44003ACDD2D, 933},   // 1e300
    {0x8E679C2F5E44FF8F, 960},   // 1e308
    {0xD433179D9C8CB841, 986},   // 1e316
    {0x9E19DB92B4E31BA9, 1013},  // 1e324
    {0xEB96BF6EBADF77D9, 1039},  // 1e332
    {0xAF87023B9BF0EE6B, 1066},  // 1e340
};
static_assert(std::size(cachedPowers) == 87);

constexpr std::uint32_t powersOf10[] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};

DiyFp normalize(DiyFp x) {
    const int shift = std::countl_zero(x.f);
    return {x.f << shift, x.e - shift};
}

// The upper 64 bits of the product, rounded on the dropped half.
DiyFp multiply(DiyFp a, DiyFp b) {
    __extension__ using Uint128 = unsigned __int128;
    const Uint128 product = static_cast<Uint128>(a.f) * b.f;
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const auto low = static_cast<std::uint64_t>(product);
    return {high + (low >> 63), a.e + b.e + 64};
}

struct Boundaries {
    DiyFp w;     // the value, normalized
    DiyFp minus; // midpoint to the next lower double, at the exponent of `plus`
    DiyFp plus;  // midpoint to the next higher double, normalized
};

Boundaries boundariesOf(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t fraction = bits & fractionMask;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const DiyFp x = biased == 0 ? DiyFp{fraction, 1 - exponentBias}
                                : DiyFp{fraction | hiddenBit, biased - exponentBias};

    // At a power of two the next lower double is half as far away as the next higher one.
    const bool closerBelow = fraction == 0 && biased > 1;
    const DiyFp plus = normalize({(x.f << 1) + 1, x.e - 1});
    DiyFp minus = closerBelow ? DiyFp{(x.f << 2) - 1, x.e - 2} : DiyFp{(x.f << 1) - 1, x.e - 1};
    minus.f <<= minus.e - plus.e;
    minus.e = plus.e;
    return {normalize(x), minus, plus};
}

int decimalLength(std::uint32_t n) {
    int length = 1;
    while (length < 10 && n >= powersOf10[length])
        ++length;
    return length;
}

// Moves the last digit down while the digits stay within the interval and come closer to w.
// `rest` is what the digits lack of the upper bound, `wPlusMinusW` the distance from w to the
// upper bound, `tenKappa` the unit of the last digit. Digits cut short by a budget lack more than
// delta, so more than the distance to w, and stay as they are: the caller rounds them.
void weed(char* buffer, int length, std::uint64_t delta, std::uint64_t rest, std::uint64_t tenKappa,
          std::uint64_t wPlusMinusW) {
    while (rest < wPlusMinusW && delta - rest >= tenKappa &&
           (rest + tenKappa < wPlusMinusW || wPlusMinusW - rest > rest + tenKappa - wPlusMinusW)) {
        --buffer[length - 1];
        rest += tenKappa;
    }
}

} // namespace

DiyFp GetCachedPower(int e, int& tenExponent) {
    const double wanted = (-61 - e) * 0.30102999566398114 - firstCachedPower - 1;
    const int k = static_cast<int>(std::ceil(wanted));
    const int index = k / cachedPowerStep + 1;
    tenExponent = firstCachedPower + index * cachedPowerStep;
    return cachedPowers[index];
}

int DigitGen(DiyFp w, DiyFp wPlus, std::uint64_t delta, int budget, char* buffer, int& kappa) {
    budget = std::clamp(budget, 0, maxDigits - 1);
    const int shift = -wPlus.e;
    const std::uint64_t one = std::uint64_t{1} << shift;
    const std::uint64_t wPlusMinusW = wPlus.f - w.f;
    auto integral = static_cast<std::uint32_t>(wPlus.f >> shift);
    std::uint64_t fraction = wPlus.f & (one - 1);

    // The integral part has no leading zeros: with shift at most 60 it is at least 8.
    int length = 0;
    kappa = decimalLength(integral);
    while (kappa > 0) {
        const std::uint32_t unit = powersOf10[--kappa];
        buffer[length++] = static_cast<char>('0' + integral / unit);
        integral %= unit;
        const std::uint64_t rest = (std::uint64_t{integral} << shift) + fraction;
        if (rest <= delta || length > budget) {
            weed(buffer, length, delta, rest, std::uint64_t{unit} << shift, wPlusMinusW);
            return length;
        }
    }

    std::uint64_t scale = 1;
    for (;;) {
        fraction *= 10;
        delta *= 10;
        scale *= 10;
        --kappa;
        buffer[length++] = static_cast<char>('0' + (fraction >> shift));
        fraction &= one - 1;
        if (fraction < delta || length > budget) {
            weed(buffer, length, delta, fraction, one, wPlusMinusW * scale);
            return length;
        }
    }
}

Digits shortestDigits(double v, int budget) {
    const Boundaries b = boundariesOf(v);
    int tenExponent = 0;
    const DiyFp c = GetCachedPower(b.plus.e, tenExponent);
    const DiyFp w = multiply(b.w, c);
    DiyFp wPlus = multiply(b.plus, c);
    DiyFp wMinus = multiply(b.minus, c);
    // The products may be off by one unit: keep to the part of the interval that is certain.
    ++wMinus.f;
    --wPlus.f;

    Digits out;
    int kappa = 0;
    out.count = DigitGen(w, wPlus, wPlus.f - wMinus.f, budget, out.digits, kappa);
    out.exponent = out.count + kappa - tenExponent;
    return out;
}

} // namespace grisu2

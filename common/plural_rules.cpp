/*
 * Keeps the process-wide default plural rule in a function-local shared_ptr and builds the shared
 * PluralRule helpers on the virtual decisions. decideFracC reads how a number was written: the
 * current C locale's decimal point leads to decideFrac, an e or E to decideExp, and otherwise the
 * value rounded half away from zero goes to decide. The getters and setDefaultPluralRule all go
 * through the same static pointer, with no locking.
 */
#include "common/plural_rules.h"

#include <clocale>
#include <cmath>
#include <utility>

constinit const EnglishPlural EnglishPlural::instance{};

namespace {

// Starts out pointing at the English instance without owning it, so no deleter ever runs for it.
std::shared_ptr<PluralRule const>& getRule() {
    static std::shared_ptr<PluralRule const> rule(std::shared_ptr<PluralRule const>(),
                                                  &EnglishPlural::instance);
    return rule;
}

unsigned long long magnitude(long long n) {
    // Negating in unsigned arithmetic covers the most negative value too: -9223372036854775808
    // gives 9223372036854775808 with no signed overflow.
    return n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
}

// |x| rounded half away from zero; values beyond the 64-bit range saturate.
unsigned long long roundedMagnitude(double x) {
    const double r = std::round(std::fabs(x));
    constexpr double two64 = 18446744073709551616.0;
    // 2^64 itself does not fit, so anything at or above it maps to the maximum: 1e20 gives
    // 18446744073709551615.
    return r >= two64 ? ~0ULL : static_cast<unsigned long long>(r);
}

bool isPoint(char c, char point) {
    return point != '\0' && c == point;
}

// Only an ASCII decimal point can match a wide unit.
bool isPoint(wchar_t c, char point) {
    return point != '\0' && static_cast<unsigned char>(point) < 0x80 &&
           c == static_cast<wchar_t>(point);
}

template <typename Ch>
int decideWritten(const PluralRule& rule, const Ch* text, std::size_t len, double x) {
    if (!std::isfinite(x)) {
        return rule.decideUnknownInt();
    }
    // Read on every call, so a locale change takes effect at once; only the first character of the
    // point string is compared.
    const char point = *std::localeconv()->decimal_point;
    for (std::size_t i = 0; i < len; ++i) {
        if (isPoint(text[i], point)) {
            return rule.decideFrac(std::fabs(x));
        }
        // Characters are checked in text order, so "1.5e3" meets the point first and gets
        // decideFrac.
        if (text[i] == Ch('e') || text[i] == Ch('E')) {
            return rule.decideExp();
        }
    }
    return rule.decide(roundedMagnitude(x));
}

} // namespace

int PluralRule::decide(long long n) const {
    return decide(magnitude(n));
}

int PluralRule::decideFracC(const char* text, std::size_t len, double x) const {
    return decideWritten(*this, text, len, x);
}

int PluralRule::decideFracC(const wchar_t* text, std::size_t len, double x) const {
    return decideWritten(*this, text, len, x);
}

std::shared_ptr<PluralRule const> defaultPluralRulePtr() {
    return getRule();
}

const PluralRule* defaultPluralRule() {
    return getRule().get();
}

void setDefaultPluralRule(std::shared_ptr<PluralRule const> rule) {
    getRule() = std::move(rule);
}

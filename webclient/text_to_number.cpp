/*
 * Converts text to 32- and 64-bit integers and to doubles without consulting the C locale.
 * splitSign strips leading blanks and at most one sign. The integers then go through
 * readMagnitude, which checks the digits against a per-type limit, and the double goes through
 * std::from_chars. The sign is applied last. Errors are thrown as std::invalid_argument or
 * std::out_of_range, carrying the name of the matching standard function.
 */
#include "webclient/text_to_number.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace json::detail {

namespace {

bool isBlank(char c) {
    switch (static_cast<unsigned char>(c)) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

struct Signed {
    bool negative = false;
    std::string_view rest;
};

Signed splitSign(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    Signed result;
    // Only one sign is taken. A second one, as in "--1", stays in rest and is rejected later by
    // the first-character checks.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        result.negative = text[i] == '-';
        ++i;
    }
    result.rest = text.substr(i);
    return result;
}

// The magnitude of the leading digits, which must not exceed `limit`.
std::uint64_t readMagnitude(std::string_view digits, std::uint64_t limit, const char* name) {
    std::uint64_t value = 0;
    const char* first = digits.data();
    const char* last = first + digits.size();
    // from_chars would take a sign of its own; the sign has been consumed already.
    if (first == last || *first < '0' || *first > '9') {
        throw std::invalid_argument(name);
    }
    const auto [end, ec] = std::from_chars(first, last, value, 10);
    // Trailing characters are ignored because from_chars stops at the first non-digit and end is
    // never looked at, so "12abc" gives 12. A magnitude too large for 64 bits is reported through
    // result_out_of_range; one that merely exceeds limit is caught by the comparison.
    if (ec == std::errc::result_out_of_range || value > limit) {
        throw std::out_of_range(name);
    }
    return value;
}

} // namespace

std::int32_t toInt32(std::string_view text) {
    const Signed s = splitSign(text);
    const std::uint64_t max = std::uint64_t(std::numeric_limits<std::int32_t>::max());
    // A negative value may reach max + 1, so "-2147483648" passes. The negation is done in 64
    // bits, where 2147483648 still fits, before narrowing.
    const std::uint64_t magnitude = readMagnitude(s.rest, s.negative ? max + 1 : max, "stoi");
    return s.negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                      : static_cast<std::int32_t>(magnitude);
}

std::uint32_t toUInt32(std::string_view text) {
    const Signed s = splitSign(text);
    const auto magnitude = static_cast<std::uint32_t>(
        readMagnitude(s.rest, std::numeric_limits<std::uint32_t>::max(), "stoul"));
    // The unsigned wrap gives "-1": magnitude 1, and 0u - 1 is 4294967295.
    return s.negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;
}

std::uint64_t toUInt64(std::string_view text) {
    const Signed s = splitSign(text);
    const std::uint64_t magnitude =
        readMagnitude(s.rest, std::numeric_limits<std::uint64_t>::max(), "stoull");
    return s.negative ? 0u - magnitude : magnitude;
}

double toDouble(std::string_view text) {
    const Signed s = splitSign(text);
    const char* first = s.rest.data();
    const char* last = first + s.rest.size();
    // A sign left after splitSign is rejected here, because from_chars would accept a '-' of its
    // own and "--1" would read as -(-1).
    if (first == last || *first == '+' || *first == '-') {
        throw std::invalid_argument("stod");
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument) {
        throw std::invalid_argument("stod");
    }
    if (ec == std::errc::result_out_of_range) {
        throw std::out_of_range("stod");
    }
    return s.negative ? -value : value;
}

} // namespace json::detail

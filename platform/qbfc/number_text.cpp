/*
 * Converts numbers to and from text with to_chars and from_chars, which ignore the locale.
 */
#include "platform/qbfc/number_text.h"

#include <charconv>
#include <cmath>

namespace qbfc {

namespace {

std::wstring widen(const char* first, const char* last) {
    // Widens byte by byte, which holds because to_chars writes only ASCII.
    return std::wstring(first, last); // ASCII only
}

} // namespace

std::wstring numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return widen(buffer, result.ptr);
}

std::wstring numberText(long long value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return widen(buffer, result.ptr);
}

std::optional<double> parseNumberText(std::wstring_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const wchar_t c : text) {
        // Any non-ASCII character fails the parse before any narrowing.
        if (c > 0x7F) {
            return std::nullopt;
        }
        narrow.push_back(static_cast<char>(c));
    }
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    // from_chars takes no leading plus, so one is skipped here. "+-5" is refused, since from_chars
    // would accept the minus that follows.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be read, so "12.5x", an empty text and a lone "+" all fail. Overflow
    // gives an error code, and "inf" or "nan" parse but are refused as not finite.
    if (first == last || result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace qbfc

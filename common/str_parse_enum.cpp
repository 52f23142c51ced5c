/*
 * Turns a text into a table index for the parseEnum overloads, or an index back into a table entry
 * with safeIndex. A null or empty text gives the fallback. Otherwise names are tried first,
 * ignoring ASCII case, over the indices from first up to count, and only then is the text read as
 * a number. With plain name arrays that number is the index itself. With Pair tables it is matched
 * against each pair's value, so the result is still a position.
 */
#include "common/str_parse_enum.h"

#include "common/str_case.h"
#include "common/str_compare.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace str {

namespace {

template <typename Ch>
bool isEmptyText(const Ch* text) {
    return text == nullptr || *text == Ch{};
}

template <typename Ch>
bool isScanfSpace(Ch c) {
    // Space and units 9 to 13 (tab, LF, VT, FF, CR) are the characters isspace accepts in the C
    // locale.
    const unsigned u = detail::unitValue(c);
    return u == ' ' || (u >= '\t' && u <= '\r');
}

// The leading unsigned decimal number of the text as "%u" reads it in the C locale, but a minus
// sign or a value beyond 32 bits reads as no number instead of wrapping round.
template <typename Ch>
std::optional<std::uint32_t> readUnsigned(const Ch* text) {
    while (isScanfSpace(*text)) {
        ++text;
    }
    if (*text == Ch('+')) {
        ++text;
    }
    std::uint64_t value = 0;
    bool any = false;
    // The value is checked after every digit, so it never passes 10 * UINT32_MAX + 9 and the
    // 64-bit arithmetic cannot overflow; "4294967296" fails at its last digit.
    for (; *text >= Ch('0') && *text <= Ch('9'); ++text) {
        value = value * 10 + static_cast<std::uint64_t>(*text - Ch('0'));
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
        any = true;
    }
    if (!any) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

template <typename Ch, typename Name>
bool nameMatches(const Ch* text, const Name* name) {
    return !isEmptyText(name) && latCaseEqual(text, name);
}

template <typename Ch>
std::size_t parseByNames(const Ch* text, std::size_t count, const char* const* names,
                         std::size_t fallback, std::size_t first) {
    if (isEmptyText(text)) {
        return fallback;
    }
    for (std::size_t i = first; i < count; ++i) {
        if (nameMatches(text, names[i])) {
            return i;
        }
    }
    // A name made of digits wins over reading the text as an index. The number must also lie in
    // the searched range, so with first 1 the text "0" gives the fallback.
    if (const auto number = readUnsigned(text); number && *number >= first && *number < count) {
        return *number;
    }
    return fallback;
}

template <typename Ch>
std::size_t parseByPairs(const Ch* text, std::size_t count,
                         const Pair<unsigned long long, const Ch*>* pairs, std::size_t fallback,
                         std::size_t first) {
    if (isEmptyText(text)) {
        return fallback;
    }
    for (std::size_t i = first; i < count; ++i) {
        if (nameMatches(text, pairs[i].name)) {
            return i;
        }
    }
    if (const auto number = readUnsigned(text)) {
        for (std::size_t i = first; i < count; ++i) {
            // When values repeat, the first pair from first on wins: with values {5, 7, 5} and
            // text "5", first 0 gives 0 and first 1 gives 2.
            if (pairs[i].value != noPairValue && pairs[i].value == *number) {
                return i;
            }
        }
    }
    return fallback;
}

} // namespace

std::size_t parseEnum(const char* text, std::size_t count, const char* const* names,
                      std::size_t fallback, std::size_t first) {
    return parseByNames(text, count, names, fallback, first);
}

std::size_t parseEnum(const wchar_t* text, std::size_t count, const char* const* names,
                      std::size_t fallback, std::size_t first) {
    return parseByNames(text, count, names, fallback, first);
}

std::size_t parseEnum(const char* text, std::size_t count,
                      const Pair<unsigned long long, const char*>* pairs, std::size_t fallback,
                      std::size_t first) {
    return parseByPairs(text, count, pairs, fallback, first);
}

std::size_t parseEnum(const wchar_t* text, std::size_t count,
                      const Pair<unsigned long long, const wchar_t*>* pairs, std::size_t fallback,
                      std::size_t first) {
    return parseByPairs(text, count, pairs, fallback, first);
}

const char* safeIndex(const char** table, long long value, long long last, long long first) {
    // Checked at full width: an empty range (last < first) holds nothing, and a value 2^32 away
    // from a valid one must not alias it.
    if (value >= first && value <= last) {
        return table[static_cast<unsigned long long>(value) -
                     static_cast<unsigned long long>(first)];
    }
    // With value 10, first 2 and last 5 the text is "Unk (8)". With value -1 and first 0 the
    // difference wraps, and its low 32 bits give "Unk (4294967295)".
    const auto offset = static_cast<std::uint32_t>(static_cast<unsigned long long>(value) -
                                                   static_cast<unsigned long long>(first));
    // 100 bytes hold the prefix, at most 10 digits, ')' and the NUL, so to_chars always has room.
    thread_local std::array<char, 100> buffer{};
    constexpr std::string_view prefix = "Unk (";
    char* out = std::copy(prefix.begin(), prefix.end(), buffer.data());
    out = std::to_chars(out, buffer.data() + buffer.size(), offset).ptr;
    *out++ = ')';
    *out = '\0';
    return buffer.data();
}

} // namespace str

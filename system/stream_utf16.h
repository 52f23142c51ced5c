#pragma once
// UTF-16 data in byte streams, written once for 2-byte and 4-byte wide units: with 2-byte units
// the text is UTF-16 and its units pass as they are; with 4-byte units it is UTF-32 and each
// code point becomes one unit or a surrogate pair.

#include "common/str_encoding_units.h"
#include "system/Stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace st::detail {

// The UTF-16 units of a text; with 4-byte units characters that are no code point are dropped.
template <std::size_t N, typename Unit>
std::u16string toUtf16(std::basic_string_view<Unit> text) {
    static_assert(N == 2 || N == 4);
    std::u16string units;
    units.reserve(text.size());
    if constexpr (N == 2) {
        for (const Unit unit : text) {
            units.push_back(static_cast<char16_t>(unit));
        }
    } else {
        for (const Unit unit : text) {
            const auto cp = static_cast<std::uint32_t>(unit);
            if (!str::isCpGood(cp)) {
                continue;
            }
            char16_t pair[2];
            char16_t* out = pair;
            str::putCpNeT<2>(out, cp);
            units.append(pair, out);
        }
    }
    return units;
}

// Writes exactly n UTF-16 units of the text little-endian, in hand-overs of at most 512 units
// (513 when a surrogate pair completes one). With 4-byte units a pair that would pass the n-th
// unit gives only its first unit, so the bytes are those that the same text in UTF-16 gives.
// Throws when the text yields fewer than n units.
template <std::size_t N, typename Unit>
void writeU16Data(Writer& w, std::basic_string_view<Unit> text, unsigned long long n) {
    static_assert(N == 2 || N == 4);
    constexpr std::size_t chunkUnits = 512;
    std::array<unsigned char, (chunkUnits + 1) * 2> buffer;
    std::size_t buffered = 0; // units in buffer
    unsigned long long written = 0;
    const auto put = [&](char16_t unit) {
        buffer[buffered * 2] = static_cast<unsigned char>(unit & 0xFF);
        buffer[buffered * 2 + 1] = static_cast<unsigned char>(unit >> 8);
        ++buffered;
        ++written;
    };
    const auto handOver = [&] {
        w.write(buffer.data(), buffered * 2);
        buffered = 0;
    };
    for (std::size_t i = 0; i < text.size() && written < n; ++i) {
        const auto value = static_cast<std::uint32_t>(text[i]);
        if constexpr (N == 2) {
            put(static_cast<char16_t>(value));
        } else {
            if (!str::isCpGood(value)) {
                continue;
            }
            char16_t pair[2];
            char16_t* end = pair;
            str::putCpNeT<2>(end, value);
            put(pair[0]);
            if (end - pair == 2 && written < n) {
                put(pair[1]);
            }
        }
        if (buffered >= chunkUnits) {
            handOver();
        }
    }
    if (buffered > 0) {
        handOver();
    }
    if (written < n) {
        throw Exception("[writeIU16data] Something went wrong: string lacking length!");
    }
}

// Decodes `units` little-endian UTF-16 units; with 4-byte units one character per code point,
// units that form none passed over.
template <std::size_t N, typename Unit>
std::basic_string<Unit> fromUtf16Le(const unsigned char* bytes, std::size_t units) {
    static_assert(N == 2 || N == 4);
    std::vector<std::uint16_t> values(units);
    for (std::size_t i = 0; i < units; ++i) {
        values[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    std::basic_string<Unit> out;
    if constexpr (N == 2) {
        out.assign(values.begin(), values.end());
    } else {
        out.reserve(units);
        const std::uint16_t* pos = values.data();
        const std::uint16_t* const end = pos + values.size();
        for (std::uint32_t cp; (cp = str::getCpT<2>(pos, end)) != str::cpEnd;) {
            if (cp != str::cpInvalid) {
                out.push_back(static_cast<Unit>(cp));
            }
        }
    }
    return out;
}

} // namespace st::detail

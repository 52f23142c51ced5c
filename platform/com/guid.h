#pragma once
// 128-bit identifiers of interfaces and classes, written as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". guid() parses at compile time (a malformed text does
// not compile); parseGuid() at run time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;

namespace com {

namespace detail {

constexpr int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads 2*bytes hex digits at text[pos]; nullopt on anything else.
constexpr std::optional<std::uint64_t> readHex(std::string_view text, std::size_t pos,
                                               std::size_t bytes) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 2 * bytes; ++i) {
        const int digit = hexDigit(text[pos + i]);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

} // namespace detail

// The braced registry form, hex digits in either case.
constexpr std::optional<GUID> parseGuid(std::string_view text) noexcept {
    constexpr std::size_t length = 38;
    if (text.size() != length || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-') {
        return std::nullopt;
    }
    const auto d1 = detail::readHex(text, 1, 4);
    const auto d2 = detail::readHex(text, 10, 2);
    const auto d3 = detail::readHex(text, 15, 2);
    if (!d1 || !d2 || !d3) {
        return std::nullopt;
    }
    GUID guid{static_cast<std::uint32_t>(*d1),
              static_cast<std::uint16_t>(*d2),
              static_cast<std::uint16_t>(*d3),
              {}};
    constexpr std::size_t data4Pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        const auto byte = detail::readHex(text, data4Pos[i], 1);
        if (!byte) {
            return std::nullopt;
        }
        guid.Data4[i] = static_cast<std::uint8_t>(*byte);
    }
    return guid;
}

consteval GUID guid(std::string_view text) {
    const auto parsed = parseGuid(text);
    if (!parsed) {
        throw std::invalid_argument("malformed GUID text");
    }
    return *parsed;
}

// The braced form with upper-case digits.
std::string toString(const GUID& guid);

struct GuidHash {
    std::size_t operator()(const GUID& guid) const noexcept;
};

} // namespace com

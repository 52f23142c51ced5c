#pragma once
// The characters XML 1.0 allows in a document: tab, LF, CR and every code point from U+0020 on
// except the surrogates, U+FFFE and U+FFFF.

#include <cstdint>
#include <string_view>

namespace stax {

constexpr bool isXmlChar(std::uint32_t cp) noexcept {
    if (cp < 0x20) {
        return cp == '\t' || cp == '\n' || cp == '\r';
    }
    return cp < 0xD800 || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// U+FFFD in UTF-8: what the writer puts in place of what XML cannot carry.
inline constexpr std::string_view replacementCharUtf8 = "\xEF\xBF\xBD";

} // namespace stax

/*
 * Writes a GUID in the braced upper-case form, taking each field's most significant digit first,
 * and hashes it for unordered containers.
 */
#include "platform/com/guid.h"

#include <functional>

namespace com {

namespace {

void appendHex(std::string& text, std::uint64_t value, int digits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // For 8 digits the shift starts at 28, so only the low 4*digits bits of value are written.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        text += hex[(value >> shift) & 0xFU];
    }
}

} // namespace

std::string toString(const GUID& guid) {
    std::string text = "{";
    appendHex(text, guid.Data1, 8);
    text += '-';
    appendHex(text, guid.Data2, 4);
    text += '-';
    appendHex(text, guid.Data3, 4);
    text += '-';
    for (int i = 0; i < 8; ++i) {
        // The dash before the third Data4 byte splits its eight bytes into groups of two and six.
        if (i == 2) {
            text += '-';
        }
        appendHex(text, guid.Data4[i], 2);
    }
    text += '}';
    return text;
}

std::size_t GuidHash::operator()(const GUID& guid) const noexcept {
    std::uint64_t low = 0;
    for (const std::uint8_t byte : guid.Data4) {
        low = low << 8 | byte;
    }
    // Data4 fills low in byte order, and Data1, Data2 and Data3 fill high.
    const std::uint64_t high =
        std::uint64_t{guid.Data1} << 32 | std::uint64_t{guid.Data2} << 16 | guid.Data3;
    // Multiplying one hash by 31 keeps a GUID whose two words hash equally from XOR-ing to zero.
    return std::hash<std::uint64_t>{}(high) ^ (std::hash<std::uint64_t>{}(low)*31);
}

} // namespace com

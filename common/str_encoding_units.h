#pragma once
// Code point decoding and encoding by unit size: 1 byte (UTF-8), 2 (UTF-16) and 4 (UTF-32).
// Wide text is UTF-16 where wchar_t has 2 bytes and UTF-32 where it has 4, so every algorithm
// whose result depends on the unit size is written here once for both sizes; the wchar_t
// functions of str_encoding.h pick the instance by sizeof(wchar_t).
//
// Nothing here allocates or checks the room of an output buffer: callers reserve 4 bytes, or
// 2 units, per code point.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace str {

// Decoder results besides a good code point.
inline constexpr std::uint32_t cpEnd = 0xFFFFFFFFu;     // the input is exhausted
inline constexpr std::uint32_t cpInvalid = 0xFFFFFFFEu; // an invalid sequence was consumed

constexpr bool isCpGood(unsigned long cp) noexcept {
    return cp < 0xD800 || (cp >= 0xE000 && cp <= 0x10FFFF);
}

// UTF-8 length of a code point; 0 for a surrogate or a value above U+10FFFF.
constexpr unsigned cpLenU(unsigned long cp) noexcept {
    if (cp < 0x80) {
        return 1;
    }
    if (cp < 0x800) {
        return 2;
    }
    if (cp <= 0xFFFF) {
        return isCpGood(cp) ? 3 : 0;
    }
    return cp <= 0x10FFFF ? 4 : 0;
}

// Units of N bytes that a code point takes; 0 when it is not good.
template <std::size_t N>
constexpr unsigned cpLenWT(unsigned long cp) noexcept {
    static_assert(N == 2 || N == 4);
    if (!isCpGood(cp)) {
        return 0;
    }
    if constexpr (N == 2) {
        return cp <= 0xFFFF ? 1 : 2;
    } else {
        return 1;
    }
}

namespace detail {

// The value of a unit as an unsigned number: wchar_t and char are signed here.
template <typename Unit>
constexpr std::uint32_t unitValue(Unit unit) noexcept {
    return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
}

constexpr bool isHighSurrogate(std::uint32_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool isLowSurrogate(std::uint32_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace detail

// Decodes one UTF-8 code point and advances `pos`. Returns the code point, cpEnd at `end`, or
// cpInvalid after consuming an invalid sequence; a byte that breaks a sequence is left to start
// the next read. C0 80 decodes to U+0000; other overlong forms and encoded surrogates are invalid.
constexpr std::uint32_t getCp(const char*& pos, const char* end) noexcept {
    if (pos == end) {
        return cpEnd;
    }
    const std::uint32_t lead = detail::unitValue(*pos++);
    if (lead < 0x80) {
        return lead;
    }
    if (lead < 0xC0 || lead >= 0xF8) {
        return cpInvalid;
    }
    const int trailing = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    std::uint32_t value = lead & (0x3Fu >> trailing);
    for (int i = 0; i < trailing; ++i) {
        if (pos == end) {
            return cpInvalid;
        }
        const std::uint32_t next = detail::unitValue(*pos);
        if ((next & 0xC0) != 0x80) {
            return cpInvalid;
        }
        ++pos;
        value = value << 6 | (next & 0x3F);
    }
    switch (trailing) {
    case 1:
        return lead >= 0xC2 || value == 0 ? value : cpInvalid;
    case 2:
        return value >= 0x800 && isCpGood(value) ? value : cpInvalid;
    default:
        return value >= 0x10000 && value <= 0x10FFFF ? value : cpInvalid;
    }
}

// Writes the UTF-8 form of a good code point and advances `out` (up to 4 bytes).
constexpr void putCpNe(char*& out, unsigned long cp) noexcept {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | cp >> 6);
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        *out++ = static_cast<char>(0xE0 | cp >> 12);
        *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18 & 0x07));
        *out++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point from units read as UTF-16 (N = 2) or UTF-32 (N = 4); same results
// as the UTF-8 getCp. UTF-16: an unpaired surrogate is invalid and only that one unit is
// consumed; a unit above 0xFFFF (possible in a wider unit type) is no UTF-16 unit and invalid.
// UTF-32: one unit is consumed, invalid when it is not a good code point.
template <std::size_t N, typename Unit>
constexpr std::uint32_t getCpT(const Unit*& pos, const Unit* end) noexcept {
    static_assert(N == 2 || N == 4);
    static_assert(sizeof(Unit) >= N);
    if (pos == end) {
        return cpEnd;
    }
    const std::uint32_t unit = detail::unitValue(*pos++);
    if constexpr (N == 4) {
        return isCpGood(unit) ? unit : cpInvalid;
    } else {
        if (unit > 0xFFFF) {
            return cpInvalid;
        }
        if (unit < 0xD800 || unit >= 0xE000) {
            return unit;
        }
        if (detail::isHighSurrogate(unit) && pos != end) {
            const std::uint32_t low = detail::unitValue(*pos);
            if (detail::isLowSurrogate(low)) {
                ++pos;
                return ((unit & 0x3FF) << 10 | (low & 0x3FF)) + 0x10000;
            }
        }
        return cpInvalid;
    }
}

// Writes a code point as UTF-16 (one unit up to 0xFFFF, else a surrogate pair) or UTF-32 and
// advances `out`. Values up to 0xFFFF are written as they are, surrogates included. Above
// U+10FFFF nothing is written and the result is false.
template <std::size_t N, typename Unit>
constexpr bool putCpNeT(Unit*& out, unsigned long cp) noexcept {
    static_assert(N == 2 || N == 4);
    static_assert(sizeof(Unit) >= N);
    if (cp > 0x10FFFF) {
        return false;
    }
    if constexpr (N == 2) {
        if (cp > 0xFFFF) {
            const unsigned long offset = cp - 0x10000;
            *out++ = static_cast<Unit>(0xD800 + (offset >> 10));
            *out++ = static_cast<Unit>(0xDC00 + (offset & 0x3FF));
            return true;
        }
    }
    *out++ = static_cast<Unit>(cp);
    return true;
}

// UTF-16 length of a text read as UTF-16 (N = 2) or UTF-32 (N = 4): the sum of cpLenWT<2> over
// its code points; units that do not decode count nothing.
template <std::size_t N, typename Unit = wchar_t>
constexpr std::size_t u16lenT(std::type_identity_t<std::basic_string_view<Unit>> text) noexcept {
    const Unit* pos = text.data();
    const Unit* const end = pos + text.size();
    std::size_t length = 0;
    for (std::uint32_t cp; (cp = getCpT<N>(pos, end)) != cpEnd;) {
        length += cpLenWT<2>(cp);
    }
    return length;
}

// How many UTF-16 units of a text of `len` units fit into `limit` units without splitting a
// surrogate pair. N = 2: the text is UTF-16 and the result counts its units. N = 4: the text is
// UTF-32; units are taken while their UTF-16 length fits, units that are not good add nothing.
template <std::size_t N, typename Unit>
constexpr unsigned long long u16lenLimitedT(const Unit* text, unsigned long long limit,
                                            unsigned long long len) noexcept {
    static_assert(N == 2 || N == 4);
    if constexpr (N == 2) {
        if (len <= limit) {
            return len;
        }
        if (limit == 0) {
            return 0;
        }
        return detail::isHighSurrogate(detail::unitValue(text[limit - 1])) ? limit - 1 : limit;
    } else {
        unsigned long long length = 0;
        for (unsigned long long i = 0; i < len; ++i) {
            const unsigned unitLength = cpLenWT<2>(detail::unitValue(text[i]));
            if (length + unitLength > limit) {
                break;
            }
            length += unitLength;
        }
        return length;
    }
}

namespace detail {

// The codec of a unit type, chosen by its size: char is UTF-8, 2-byte units UTF-16, 4-byte
// units UTF-32.
template <typename Unit>
constexpr std::uint32_t decode(const Unit*& pos, const Unit* end) noexcept {
    if constexpr (sizeof(Unit) == 1) {
        static_assert(std::is_same_v<Unit, char>);
        return getCp(pos, end);
    } else {
        return getCpT<sizeof(Unit)>(pos, end);
    }
}

template <typename Unit>
constexpr unsigned encodedLength(std::uint32_t cp) noexcept {
    if constexpr (sizeof(Unit) == 1) {
        return cpLenU(cp);
    } else {
        return cpLenWT<sizeof(Unit)>(cp);
    }
}

// `cp` is good.
template <typename Unit>
constexpr void encode(Unit*& out, std::uint32_t cp) noexcept {
    if constexpr (sizeof(Unit) == 1) {
        static_assert(std::is_same_v<Unit, char>);
        putCpNe(out, cp);
    } else {
        putCpNeT<sizeof(Unit)>(out, cp);
    }
}

// Units of Out that transcode() writes for the text; what does not decode counts nothing.
template <typename Out, typename In>
constexpr std::size_t transcodedLength(const In* first, const In* last) noexcept {
    std::size_t length = 0;
    for (std::uint32_t cp; (cp = decode(first, last)) != cpEnd;) {
        if (cp != cpInvalid) {
            length += encodedLength<Out>(cp);
        }
    }
    return length;
}

// Converts between any two of UTF-8, UTF-16 and UTF-32, dropping what does not decode; returns
// the position after the last unit written. The caller has sized `out` with transcodedLength().
template <typename Out, typename In>
constexpr Out* transcode(Out* out, const In* first, const In* last) noexcept {
    for (std::uint32_t cp; (cp = decode(first, last)) != cpEnd;) {
        if (cp != cpInvalid) {
            encode(out, cp);
        }
    }
    return out;
}

// Code points of the text: a surrogate pair counts 1, what does not decode 0.
template <typename Unit>
constexpr std::size_t countCpsT(const Unit* first, const Unit* last) noexcept {
    return transcodedLength<char32_t>(first, last);
}

// Null when the UTF-8 text is valid, with `len` = the units of Out it converts to; otherwise the
// start of the first invalid sequence, with `len` = the bytes the decoder consumed for it.
template <typename Out>
constexpr const char* u2wLenStrictT(const char* first, const char* last,
                                    unsigned long long& len) noexcept {
    unsigned long long length = 0;
    for (;;) {
        const char* const start = first;
        const std::uint32_t cp = getCp(first, last);
        if (cp == cpEnd) {
            break;
        }
        if (cp == cpInvalid) {
            len = static_cast<unsigned long long>(first - start);
            return start;
        }
        length += encodedLength<Out>(cp);
    }
    len = length;
    return nullptr;
}

// Converts whole code points to UTF-8 while they fit before `outEnd`; what does not decode is
// consumed and dropped. Returns the output and input positions reached; writes no terminator.
template <typename Unit>
constexpr std::pair<char*, const Unit*> w2uLimitedT(char* out, char* outEnd, const Unit* first,
                                                    const Unit* last) noexcept {
    for (;;) {
        const Unit* const start = first;
        const std::uint32_t cp = decode(first, last);
        if (cp == cpEnd) {
            break;
        }
        if (cp == cpInvalid) {
            continue;
        }
        if (cpLenU(cp) > static_cast<std::size_t>(outEnd - out)) {
            first = start;
            break;
        }
        putCpNe(out, cp);
    }
    return {out, first};
}

// The end of the text shortened so that it does not end inside a surrogate pair: trailing low
// surrogates go back to the last other unit; a pair ending there is kept whole, a high surrogate
// ending the text is dropped. UTF-32 text always ends on a whole code point.
template <typename Unit>
constexpr const Unit* trimByCpT(const Unit* first, const Unit* last) noexcept {
    if constexpr (sizeof(Unit) == 4) {
        return last;
    } else {
        const Unit* pos = last;
        while (pos != first && isLowSurrogate(unitValue(pos[-1]))) {
            --pos;
        }
        if (pos == first) {
            return first;
        }
        if (!isHighSurrogate(unitValue(pos[-1]))) {
            return pos;
        }
        return pos != last ? pos + 1 : pos - 1;
    }
}

} // namespace detail

} // namespace str

#pragma once
// Name and code tables of enumerations that travel as text, and the lookups over them.
//
// An enumeration E with enumerators 0 to N-1 declares, in the global namespace next to its
// definition, its enumerator count and its tables:
//
//     template <>
//     inline constexpr std::size_t enumCount<dt::TimePrecision> = 7;
//     template <>
//     inline constexpr EcArray<std::string_view, dt::TimePrecision>
//         enumNameTable<dt::TimePrecision> = {"Year", "Quarter", "Month", "Week",
//                                             "Day",  "Minute",  "Second"};
//     // only where the enumeration has four-character codes:
//     template <>
//     inline constexpr EcArray<Code4, im::OrderType> enumCodeTable<im::OrderType> = {...};
//
// A table with more or fewer entries than enumCount<E> does not compile. A table that needs a
// name of its own is a reference to the specialisation:
//     inline constexpr const auto& timePrecisionLongNames = enumNameTable<dt::TimePrecision>;

#include <array>
#include <climits>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The number of enumerators of E; specialised once per enumeration that has tables.
template <typename E>
inline constexpr std::size_t enumCount = 0;

// Maps a value to its table index by its numeric value.
template <typename E>
struct DefaultEcIndexConverter {
    static_assert(std::is_enum_v<E>);

    // A negative value maps to an index beyond any table.
    static constexpr std::size_t toIndex(E value) noexcept {
        return static_cast<std::size_t>(std::to_underlying(value));
    }
    static constexpr E fromIndex(std::size_t index) noexcept { return static_cast<E>(index); }
};

// A constant table with exactly one element per enumerator of E, in the order of the indexes
// that Conv gives them.
template <typename T, typename E, typename Conv = DefaultEcIndexConverter<E>>
class EcArray {
public:
    static constexpr std::size_t N = enumCount<E>;
    static_assert(N > 0, "declare enumCount<E> before its tables");

    // Exactly N entries, so a table that misses an enumerator does not compile.
    template <typename... Items>
    static constexpr bool oneEntryPerEnumerator = sizeof...(Items) == N &&
                                                  (std::convertible_to<Items, T> && ...);

    template <typename... Items>
    requires oneEntryPerEnumerator<Items...>
    constexpr EcArray(Items&&... items) : items_{T(std::forward<Items>(items))...} {}

    static constexpr std::size_t size() noexcept { return N; }
    constexpr const T& operator[](E value) const { return items_[Conv::toIndex(value)]; }
    constexpr const T& operator[](std::size_t index) const { return items_[index]; }
    constexpr auto begin() const noexcept { return items_.begin(); }
    constexpr auto end() const noexcept { return items_.end(); }

private:
    std::array<T, N> items_;
};

// N units of C packed into one unsigned integer, the first unit in the lowest bits; no
// terminator.
template <typename C, std::size_t N, typename U>
class CharN {
    static_assert(std::is_unsigned_v<U>);
    static constexpr std::size_t unitBits = sizeof(C) * CHAR_BIT;
    static_assert(N * unitBits <= sizeof(U) * CHAR_BIT, "the units must fit in U");
    using UnsignedC = std::make_unsigned_t<C>;

public:
    constexpr CharN() noexcept = default;
    constexpr explicit CharN(U packed) noexcept : packed_(packed) {}
    // From a literal of exactly N units: CharN<char, 4, unsigned>("othr").
    constexpr CharN(const C (&text)[N + 1]) noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            packed_ |= static_cast<U>(static_cast<UnsignedC>(text[i])) << (i * unitBits);
        }
    }

    constexpr U value() const noexcept { return packed_; }
    constexpr C operator[](std::size_t i) const noexcept {
        return static_cast<C>(static_cast<UnsignedC>(packed_ >> (i * unitBits)));
    }
    std::basic_string<C> str() const {
        std::basic_string<C> text(N, C{});
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = (*this)[i];
        }
        return text;
    }

    friend constexpr bool operator==(CharN, CharN) noexcept = default;

private:
    U packed_ = 0;
};

using Code4 = CharN<char, 4, unsigned int>;

namespace enum_names_detail {
template <typename>
inline constexpr bool noTable = false;

template <typename Table>
consteval Table missingTable() {
    static_assert(noTable<Table>, "this enumeration declares no such table");
    return Table{};
}
} // namespace enum_names_detail

// E's name table; every enumeration that travels as text specialises it.
template <typename E, typename Conv = DefaultEcIndexConverter<E>>
inline constexpr EcArray<std::string_view, E, Conv>
    enumNameTable = enum_names_detail::missingTable<EcArray<std::string_view, E, Conv>>();

// E's four-character code table, for the few enumerations that have one.
template <typename E, typename Conv = DefaultEcIndexConverter<E>>
inline constexpr EcArray<Code4, E, Conv>
    enumCodeTable = enum_names_detail::missingTable<EcArray<Code4, E, Conv>>();

template <typename E, typename Conv = DefaultEcIndexConverter<E>>
constexpr const EcArray<std::string_view, E, Conv>& enumNames() noexcept {
    return enumNameTable<E, Conv>;
}

// The name at the value's index; an empty view for a value outside the table.
template <typename E, typename Conv = DefaultEcIndexConverter<E>>
constexpr std::string_view enumName(E value) noexcept {
    const std::size_t index = Conv::toIndex(value);
    return index < enumCount<E> ? enumNameTable<E, Conv>[index] : std::string_view{};
}

// The name at a table index; an empty view for an index of enumCount<E> or more (the whole
// 64-bit index is checked, it is not cut to E's width first).
template <typename E, typename Conv = DefaultEcIndexConverter<E>>
constexpr std::string_view enumName(unsigned long long index) noexcept {
    return index < enumCount<E> ? enumNameTable<E, Conv>[static_cast<std::size_t>(index)]
                                : std::string_view{};
}

// Exact, case-sensitive match in index order. On no match out becomes the value 0.
template <typename E, typename Conv>
constexpr bool parseEnumOk(std::string_view text, const EcArray<std::string_view, E, Conv>& table,
                           E& out) noexcept {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == text) {
            out = Conv::fromIndex(i);
            return true;
        }
    }
    out = E{};
    return false;
}

template <typename E, typename Conv = DefaultEcIndexConverter<E>>
constexpr bool parseEnumOk(std::string_view text, E& out) noexcept {
    return parseEnumOk(text, enumNameTable<E, Conv>, out);
}

template <typename E, typename Conv = DefaultEcIndexConverter<E>>
constexpr std::optional<E> parseEnum(std::string_view text) noexcept {
    E value{};
    if (parseEnumOk<E, Conv>(text, value)) {
        return value;
    }
    return std::nullopt;
}

template <typename E, typename Conv = DefaultEcIndexConverter<E>>
constexpr E parseEnum(std::string_view text, E fallback) noexcept {
    return parseEnum<E, Conv>(text).value_or(fallback);
}

template <typename E, typename Conv = DefaultEcIndexConverter<E>>
constexpr const EcArray<Code4, E, Conv>& enumCodes() noexcept {
    return enumCodeTable<E, Conv>;
}

// The code of a value; a zero code for a value outside the table.
template <typename E, typename Conv = DefaultEcIndexConverter<E>>
constexpr Code4 enumCode(E value) noexcept {
    const std::size_t index = Conv::toIndex(value);
    return index < enumCount<E> ? enumCodeTable<E, Conv>[index] : Code4{};
}

#pragma once
// Lookups of an index in plain C-string tables, by name ignoring ASCII case or by number.

#include <cstddef>

namespace str {

// A numeric value and its name. A value of all ones marks an entry that no number selects.
template <typename V, typename N>
struct Pair {
    V value;
    N name;
};

inline constexpr unsigned long long noPairValue = ~0ull;

// The first index from first to count-1 whose name (null and empty names are passed over)
// equals the text ignoring ASCII case; else the text read as an unsigned decimal number
// (leading white space skipped, trailing text ignored, no sign, at most 32 bits) when that lies
// from first to count-1; else the fallback. A null or empty text gives the fallback.
std::size_t parseEnum(const char* text, std::size_t count, const char* const* names,
                      std::size_t fallback, std::size_t first);
std::size_t parseEnum(const wchar_t* text, std::size_t count, const char* const* names,
                      std::size_t fallback, std::size_t first);

// As above over the pairs' names; a number selects the first pair from first on with that value.
// The result is the pair's position in the table.
std::size_t parseEnum(const char* text, std::size_t count,
                      const Pair<unsigned long long, const char*>* pairs, std::size_t fallback,
                      std::size_t first);
std::size_t parseEnum(const wchar_t* text, std::size_t count,
                      const Pair<unsigned long long, const wchar_t*>* pairs, std::size_t fallback,
                      std::size_t first);

// table[value - first] for a value from first to last; otherwise "Unk (<offset>)" with the
// offset value - first as an unsigned 32-bit number, in a buffer of the calling thread that the
// next such call on the same thread overwrites.
const char* safeIndex(const char** table, long long value, long long last, long long first);

} // namespace str

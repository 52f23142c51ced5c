#pragma once
// An unsigned number that counts as given only within [Min, Max]; anything outside stands for
// "not given".

#include <type_traits>

template <typename T, T Min, T Max>
class WrappedUnsigned {
    static_assert(std::is_unsigned_v<T> && Min <= Max);

public:
    constexpr WrappedUnsigned() noexcept = default;
    constexpr explicit WrappedUnsigned(T value) noexcept : value_(value) {}

    constexpr bool isValid() const noexcept { return value_ >= Min && value_ <= Max; }
    constexpr T value() const noexcept { return value_; }
    constexpr T valueOr(T fallback) const noexcept { return isValid() ? value_ : fallback; }

private:
    T value_ = 0;
};

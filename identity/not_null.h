#pragma once
// A pointer that is never null while it is in use. Moving out of one leaves it null, and any
// later access throws instead of dereferencing null.

#include <concepts>
#include <memory>
#include <stdexcept>
#include <utility>

namespace utils {

template <typename P>
class not_null {
public:
    // Throws std::logic_error for a null pointer.
    not_null(P pointer) : pointer_(std::move(pointer)) {
        if (pointer_ == nullptr) {
            throw std::logic_error("Trying to construct a not_null from null");
        }
    }
    template <typename Q>
    requires(!std::same_as<P, Q> && std::constructible_from<P, Q&&>) not_null(not_null<Q>&& other)
        : not_null(P(std::move(other).take())) {}

    not_null(not_null&&) noexcept = default;
    not_null& operator=(not_null&&) noexcept = default;
    not_null(const not_null&) = default;
    not_null& operator=(const not_null&) = default;

    // Throws std::logic_error "Trying to access a null (moved-from) not_null".
    const P& get() const {
        if (pointer_ == nullptr) {
            throw std::logic_error("Trying to access a null (moved-from) not_null");
        }
        return pointer_;
    }
    auto operator->() const { return std::to_address(get()); }
    decltype(auto) operator*() const { return *get(); }

    // The pointer, leaving this one null; the same check as get().
    P take() && {
        get();
        return std::move(pointer_);
    }

private:
    P pointer_;
};

} // namespace utils

#pragma once
// A vector whose element access tests the index first.

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

template <typename T>
class SafeVector {
public:
    SafeVector() = default;
    SafeVector(std::vector<T>&& items) noexcept : items_(std::move(items)) {}
    SafeVector(const std::vector<T>& items) : items_(items) {}
    SafeVector(std::initializer_list<T> items) : items_(items) {}

    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }
    auto begin() noexcept { return items_.begin(); }
    auto end() noexcept { return items_.end(); }

    void push_back(T value) { items_.push_back(std::move(value)); }

    // The element, or null when the index is not below the size.
    T* safeGetP(std::size_t index) noexcept {
        return index < items_.size() ? &items_[index] : nullptr;
    }
    const T* safeGetP(std::size_t index) const noexcept {
        return index < items_.size() ? &items_[index] : nullptr;
    }
    // The element, or the fallback.
    const T& safeGetC(std::size_t index, const T& fallback) const noexcept {
        return index < items_.size() ? items_[index] : fallback;
    }
    T safeGetV(std::size_t index, T fallback) const {
        return index < items_.size() ? items_[index] : fallback;
    }
    // Assigns when the index is below the size; otherwise nothing happens.
    void safeSetV(std::size_t index, T value) {
        if (index < items_.size()) {
            items_[index] = std::move(value);
        }
    }

private:
    std::vector<T> items_;
};

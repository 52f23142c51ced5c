#pragma once
// A one-dimensional buffer that either borrows an array or owns one; used as a growing buffer
// for platform calls that report the size they need.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

template <typename T>
class Array1d {
public:
    Array1d() = default;
    // Borrows the array; the caller keeps it alive.
    Array1d(T* data, std::uint64_t count) : count_(count), data_(data) {}

    Array1d(const Array1d&) = delete;
    Array1d& operator=(const Array1d&) = delete;
    Array1d(Array1d&& other) noexcept
        : count_(std::exchange(other.count_, 0)), data_(std::exchange(other.data_, nullptr)),
          owned_(std::move(other.owned_)) {}
    Array1d& operator=(Array1d&& other) noexcept {
        count_ = std::exchange(other.count_, 0);
        data_ = std::exchange(other.data_, nullptr);
        owned_ = std::move(other.owned_);
        return *this;
    }

    std::uint64_t size() const { return count_; }
    T* data() const { return data_; }
    bool owns() const { return owned_ != nullptr; }

    // True when the count changed. Growing keeps the elements (new ones are uninitialised);
    // shrinking a borrowed array only lowers the count.
    bool resize(std::uint64_t count) {
        if (count == count_) {
            return false;
        }
        if (count > maxCount) {
            throw std::bad_alloc();
        }
        if (!owns() && count < count_) {
            count_ = count;
            return true;
        }
        if (count == 0) {
            owned_.reset();
            data_ = nullptr;
            count_ = 0;
            return true;
        }
        auto fresh = std::make_unique_for_overwrite<T[]>(static_cast<std::size_t>(count));
        if (data_ != nullptr) {
            std::copy_n(data_, static_cast<std::size_t>(std::min(count, count_)), fresh.get());
        }
        owned_ = std::move(fresh);
        data_ = owned_.get();
        count_ = count;
        return true;
    }

private:
    static constexpr std::uint64_t maxCount = (std::uint64_t{1} << 63) - 2;

    std::uint64_t count_ = 0;
    T* data_ = nullptr; // the owned array or the borrowed one
    std::unique_ptr<T[]> owned_;
};

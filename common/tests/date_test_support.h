#pragma once
// Test helpers for the date code: a fixed system clock, a fixed time zone, and text buffers of
// exactly the text's size so that AddressSanitizer catches a read past their end.

#include "common/u_DateTime.h"
#include "platform/win/system_time.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dt_test {

class FixedClock {
public:
    explicit FixedClock(std::chrono::system_clock::time_point now) {
        win::setSystemClock([now] { return now; });
    }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    ~FixedClock() { win::resetSystemClock(); }
};

// Sets TZ for the C library and Qt, and puts the old value back.
class ScopedTz {
public:
    explicit ScopedTz(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;
    ~ScopedTz() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

inline std::chrono::system_clock::time_point utcInstant(const dt::Stamp& stamp,
                                                        std::chrono::milliseconds extra = {}) {
    return std::chrono::system_clock::time_point{std::chrono::seconds{stamp.toUnixTime()}} + extra;
}

// ASCII text widened unit by unit.
inline std::wstring wide(std::string_view text) {
    return std::wstring(text.begin(), text.end());
}

// A heap copy of the text without a terminator.
template <typename C>
class ExactBuffer {
public:
    explicit ExactBuffer(std::basic_string_view<C> text)
        : size_(text.size()), data_(std::make_unique<C[]>(text.size())) {
        std::memcpy(data_.get(), text.data(), text.size() * sizeof(C));
    }
    const C* begin() const { return data_.get(); }
    const C* end() const { return data_.get() + size_; }
    std::basic_string_view<C> view() const { return {data_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<C[]> data_;
};

} // namespace dt_test

#pragma once
// Shortens the call time limit for a test, so that its bound is measured in seconds.

#include "webclient/call_deadline.h"

#include <chrono>

namespace webtest {

class ScopedCallTimeLimit {
public:
    explicit ScopedCallTimeLimit(std::chrono::milliseconds limit) {
        webNew::setCallTimeLimit(limit);
    }
    ~ScopedCallTimeLimit() { webNew::setCallTimeLimit(webNew::defaultCallTimeLimit); }
    ScopedCallTimeLimit(const ScopedCallTimeLimit&) = delete;
    ScopedCallTimeLimit& operator=(const ScopedCallTimeLimit&) = delete;
};

} // namespace webtest

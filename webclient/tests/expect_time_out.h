#pragma once
// Test support: a call that must end in the executor's time-out error within a bound.

#include "common/wexception.h"
#include "webclient/request_executor.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace webtest {

template <typename Call>
void expectTimeOutWithin(Call&& call, std::chrono::steady_clock::duration bound) {
    const auto begin = std::chrono::steady_clock::now();
    try {
        (void)call();
        ADD_FAILURE() << "no exception";
    } catch (const EHttp& e) {
        ADD_FAILURE() << "EHttp " << e.status();
    } catch (const ClientError& e) {
        EXPECT_EQ(std::wstring(e.wwhat()), webNew::timedOutText);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, bound);
}

} // namespace webtest

#pragma once
// The message of the std::logic_error that a call throws, for tests to compare with the one
// expected; any other exception passes through.

#include <stdexcept>
#include <string>

namespace webtest {

// The message, or "" when the call throws nothing.
template <typename Call>
std::string logicErrorOf(Call&& call) {
    try {
        call();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

} // namespace webtest

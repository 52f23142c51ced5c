#pragma once
// Exceptions that carry a server API error code next to a formatted message.

#include "webclient/api_errors.h"

#include <fmt/format.h>
#include <stdexcept>
#include <utility>

template <typename Code>
class ErrorWithCodeBase : public std::runtime_error {
public:
    template <typename... Args>
    explicit ErrorWithCodeBase(fmt::format_string<Args...> format, Args&&... args)
        : std::runtime_error(fmt::format(format, std::forward<Args>(args)...)) {}

    virtual Code errorCode() const = 0;
};

// An error of one fixed code.
template <auto code>
class ErrorWithCodeImpl : public ErrorWithCodeBase<decltype(code)> {
public:
    using ErrorWithCodeBase<decltype(code)>::ErrorWithCodeBase;

    decltype(code) errorCode() const override { return code; }
};

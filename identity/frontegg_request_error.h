#pragma once
// The error side of every identity request: the HTTP status of the failed reply (or the
// network error value the HTTP layer reports for a reply without status) and its body.

#include <cstdint>
#include <expected>
#include <string>

namespace frontegg {

struct RequestError {
    std::int32_t httpCode = 0;
    std::string body;
};

template <typename T>
using Expected = std::expected<T, RequestError>;

} // namespace frontegg

#pragma once
// The HTTP methods the client layer sends, with their names.

#include "common/enum_names.h"

#include <cstddef>
#include <string_view>

namespace net {

enum class RequestMethod { Get = 0, Post = 1, Put = 2, Delete = 3 };

} // namespace net

template <>
inline constexpr std::size_t enumCount<net::RequestMethod> = 4;
template <>
inline constexpr EcArray<std::string_view, net::RequestMethod> enumNameTable<net::RequestMethod> = {
    "Get", "Post", "Put", "Delete"};

namespace net {

inline constexpr const auto& requestMethodLongNames = enumNameTable<RequestMethod>;

} // namespace net

#pragma once
// The kinds of identity-service access tokens, as the token's "type" claim names them.

#include "common/enum_names.h"

#include <cstddef>
#include <string_view>

enum class FronteggAccessTokenType {
    userToken = 0,
    userApiToken = 1,
    tenantApiToken = 2,
    vendor = 3
};

template <>
inline constexpr std::size_t enumCount<FronteggAccessTokenType> = 4;
template <>
inline constexpr EcArray<std::string_view, FronteggAccessTokenType>
    enumNameTable<FronteggAccessTokenType> = {"userToken", "userApiToken", "tenantApiToken",
                                              "vendor"};

inline constexpr const auto& tokenTypeNames = enumNameTable<FronteggAccessTokenType>;

#pragma once
// Kinds of order: the order type of an "export_data" entry, named on the wire, and the kind of
// demand behind a back-order. Both also carry four-character codes.

#include "common/enum_names.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace im {

enum class OrderType : std::uint8_t {
    None,
    Purchase,
    Manufacture,
    Transfer,
};

enum class BackorderType : std::uint8_t {
    Other,
    Transfer,
    Sale,
    Manufacture,
};

} // namespace im

template <>
inline constexpr std::size_t enumCount<im::OrderType> = 4;
template <>
inline constexpr EcArray<std::string_view, im::OrderType> enumNameTable<im::OrderType> = {
    "None", "Purchase", "Manufacture", "Transfer"};
template <>
inline constexpr EcArray<Code4, im::OrderType> enumCodeTable<im::OrderType> = {"----", "purc",
                                                                               "work", "tran"};

template <>
inline constexpr std::size_t enumCount<im::BackorderType> = 4;
template <>
inline constexpr EcArray<Code4, im::BackorderType> enumCodeTable<im::BackorderType> = {
    "othr", "tran", "sale", "manu"};

namespace im {

inline constexpr const auto& orderTypeLongNames = enumNameTable<OrderType>;
inline constexpr const auto& orderTypeCodes = enumCodeTable<OrderType>;
inline constexpr const auto& backorderTypeCodes = enumCodeTable<BackorderType>;

} // namespace im

#pragma once
// The kinds of records an import sends, in the order of the result queue; a kind's name is the
// "entityType" of its pages.

#include "common/enum_names.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class QbDesktopImportedEntities : std::int32_t {
    Items,
    Boms,
    Currencies,
    Locations,
    OnHands,
    PurchaseOrders,
    SalesOrders, // estimates too
    Transactions,
    ManufactureOrders,
    InventoryAdjustments,
    TransferOrders,
};

template <>
inline constexpr std::size_t enumCount<QbDesktopImportedEntities> = 11;
template <>
inline constexpr EcArray<std::string_view, QbDesktopImportedEntities> enumNameTable<
    QbDesktopImportedEntities> = {
    "Items",          "Boms",        "Currencies",   "Locations",         "OnHands",
    "PurchaseOrders", "SalesOrders", "Transactions", "ManufactureOrders", "InventoryAdjustments",
    "TransferOrders"};

inline constexpr const auto& impotredEntitiesName = enumNameTable<QbDesktopImportedEntities>;

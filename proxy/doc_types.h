#pragma once
// The QuickBooks document kinds the importer reads, with their names; a name is also the
// "documentType" of a transaction record.

#include "common/enum_names.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class DocType : std::int32_t {
    Invoice,
    SalesReceipt,
    Bill,
    ItemReceipt,
    CreditCardCredit,
    CreditCardCharge,
    Check,
    CreditMemo,
    PurchaseOrder,
    SalesOrder,
    AssemblyBuild,
    InventoryAdjustment,
    InventoryTransfer, // read through the transfer-inventory query
    Estimate,
};

template <>
inline constexpr std::size_t enumCount<DocType> = 14;
template <>
inline constexpr EcArray<std::string_view, DocType> enumNameTable<DocType> = {
    "Invoice",           "SalesReceipt",     "Bill",          "ItemReceipt",
    "CreditCardCredit",  "CreditCardCharge", "Check",         "CreditMemo",
    "PurchaseOrder",     "SalesOrder",       "AssemblyBuild", "InventoryAdjustment",
    "InventoryTransfer", "Estimate"};

inline constexpr const auto& docTypeNames = enumNameTable<DocType>;

/*
 * Makes the result object for a detail node, chosen by the node's name. A table built once maps
 * each name to a function that wraps the node in the matching object type. makeDetailObject looks
 * the name up and gives null for a null node or for a name not in the table.
 */
#include "platform/qbfc/detail_objects.h"

#include "platform/qbfc/document_ret_objects.h"
#include "platform/qbfc/list_ret_objects.h"

#include <string_view>
#include <unordered_map>

namespace qbfc {

namespace {

using Maker = IQBBasePtr (*)(const NodeRef&);

template <class Impl>
IQBBasePtr make(const NodeRef& node) {
    // The reference released by Detach is handed to IQBBasePtr with false, so the new pointer
    // adopts it instead of adding one more.
    return IQBBasePtr(com::makeObject<Impl>(node).Detach(), false);
}

const std::unordered_map<std::string_view, Maker>& makers() {
    // Built once on first use; the keys are literals, so the string_view keys stay valid for the
    // program's life.
    static const std::unordered_map<std::string_view, Maker> table = {
        {"HostRet", &make<HostRet>},
        {"CompanyRet", &make<CompanyRet>},
        {"ItemInventoryRetList", &make<ItemInventoryRetList>},
        {"ItemInventoryAssemblyRetList", &make<ItemInventoryAssemblyRetList>},
        {"CurrencyRetList", &make<CurrencyRetList>},
        {"VendorRetList", &make<VendorRetList>},
        {"InventorySiteRetList", &make<InventorySiteRetList>},
        {"ItemSitesRetList", &make<ItemSitesRetList>},
        {"InvoiceRetList", &make<InvoiceRetList>},
        {"SalesReceiptRetList", &make<SalesReceiptRetList>},
        {"BillRetList", &make<BillRetList>},
        {"ItemReceiptRetList", &make<ItemReceiptRetList>},
        {"CreditCardCreditRetList", &make<CreditCardCreditRetList>},
        {"CreditCardChargeRetList", &make<CreditCardChargeRetList>},
        {"CheckRetList", &make<CheckRetList>},
        {"CreditMemoRetList", &make<CreditMemoRetList>},
        {"PurchaseOrderRetList", &make<PurchaseOrderRetList>},
        {"SalesOrderRetList", &make<SalesOrderRetList>},
        {"BuildAssemblyRetList", &make<BuildAssemblyRetList>},
        {"InventoryAdjustmentRetList", &make<InventoryAdjustmentRetList>},
        {"TransferInventoryRetList", &make<TransferInventoryRetList>},
        {"EstimateRetList", &make<EstimateRetList>},
        // The one document an add made.
        {"PurchaseOrderRet", &make<PurchaseOrderRet>},
        {"BuildAssemblyRet", &make<BuildAssemblyRet>},
    };
    return table;
}

} // namespace

IQBBasePtr makeDetailObject(const NodeRef& detail) {
    if (!detail) {
        return nullptr;
    }
    // The name must match a key exactly; a node of any other name gets null rather than an error.
    const auto it = makers().find(detail->name());
    return it == makers().end() ? nullptr : it->second(detail);
}

} // namespace qbfc

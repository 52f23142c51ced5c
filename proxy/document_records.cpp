// JSON of the document line records.

#include "common/u_JsonUtils.h"
#include "proxy/import_records.h"

#include <nlohmann/json.hpp>

// Writes each member under a key of the same name; with the library's default object type the keys
// come out sorted whatever order they are assigned in, and a null j becomes an object on the first
// assignment.
void to_json(nlohmann::json& j, const PurchaseOrder& r) {
    j["sourceFrom"] = r.sourceFrom;
    j["orderNumber"] = r.orderNumber;
    j["qty"] = r.qty;
    j["receivedQty"] = r.receivedQty;
    j["itemCode"] = r.itemCode;
    j["siteRef"] = r.siteRef;
    j["siteLocationRef"] = r.siteLocationRef;
    j["createDate"] = r.createDate;
    j["expectedDate"] = r.expectedDate;
    j["isManuallyClosed"] = r.isManuallyClosed;
    j["toShipEntityListId"] = r.toShipEntityListId;
    j["toShipEntityFullName"] = r.toShipEntityFullName;
    j["other1"] = r.other1;
    j["other2"] = r.other2;
    j["rate"] = r.rate;
    j["className"] = r.className;
}

// Differs from PurchaseOrder: invoicedQty instead of receivedQty, one "other" instead of two, a
// customer with five address lines instead of the ship-to entity, and no sourceFrom or rate.
void to_json(nlohmann::json& j, const SalesOrder& r) {
    j["orderNumber"] = r.orderNumber;
    j["qty"] = r.qty;
    j["invoicedQty"] = r.invoicedQty;
    j["itemCode"] = r.itemCode;
    j["siteRef"] = r.siteRef;
    j["siteLocationRef"] = r.siteLocationRef;
    j["createDate"] = r.createDate;
    j["expectedDate"] = r.expectedDate;
    j["isManuallyClosed"] = r.isManuallyClosed;
    j["other"] = r.other;
    j["customer"] = r.customer;
    j["address1"] = r.address1;
    j["address2"] = r.address2;
    j["address3"] = r.address3;
    j["address4"] = r.address4;
    j["address5"] = r.address5;
    j["className"] = r.className;
}

// The line of a posted document; documentType carries the kind's name as listed in docTypeNames,
// which lets a reader tell an Invoice line from a Check line.
void to_json(nlohmann::json& j, const Transaction& r) {
    j["documentType"] = r.documentType;
    j["documentDate"] = r.documentDate;
    j["currency"] = r.currency;
    j["orderNumber"] = r.orderNumber;
    j["itemCode"] = r.itemCode;
    j["customer"] = r.customer;
    j["siteRef"] = r.siteRef;
    j["siteLocationRef"] = r.siteLocationRef;
    j["onHandChange"] = r.onHandChange;
    j["exchangeRate"] = r.exchangeRate;
    j["amount"] = r.amount;
    j["isPending"] = r.isPending;
    j["address1"] = r.address1;
    j["address2"] = r.address2;
    j["address3"] = r.address3;
    j["address4"] = r.address4;
    j["address5"] = r.address5;
}

// Unlike Transaction it carries a quantity with the two flags and no amount, currency or customer.
void to_json(nlohmann::json& j, const ManufactureOrder& r) {
    j["documentDate"] = r.documentDate;
    j["orderNumber"] = r.orderNumber;
    j["itemCode"] = r.itemCode;
    j["siteRef"] = r.siteRef;
    j["siteLocationRef"] = r.siteLocationRef;
    j["qty"] = r.qty;
    j["isPending"] = r.isPending;
    j["isComponent"] = r.isComponent;
}

// Adjustment lines carry one site pair; the transfer lines below carry a source pair and a
// destination pair.
void to_json(nlohmann::json& j, const InventoryAdjustments& r) {
    j["documentDate"] = r.documentDate;
    j["orderNumber"] = r.orderNumber;
    j["itemCode"] = r.itemCode;
    j["siteRef"] = r.siteRef;
    j["siteLocationRef"] = r.siteLocationRef;
    j["qty"] = r.qty;
}

void to_json(nlohmann::json& j, const TransferOrder& r) {
    j["documentDate"] = r.documentDate;
    j["orderNumber"] = r.orderNumber;
    j["itemCode"] = r.itemCode;
    j["toSiteRef"] = r.toSiteRef;
    j["toSiteLocationRef"] = r.toSiteLocationRef;
    j["fromSiteRef"] = r.fromSiteRef;
    j["fromSiteLocationRef"] = r.fromSiteLocationRef;
    j["qty"] = r.qty;
}

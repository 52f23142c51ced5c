#pragma once
// The records an import turns the company file into (one per list entry or document item line),
// and the order entry that "export_data" carries. Plain values with public fields; a record goes
// out as one JSON object with one member per field, named as the field.
//
// Texts are held as QuickBooks gave them. Item codes are own names: the last ':'-separated
// segment of the full name. Numbers that QuickBooks does not give stay 0 (NaN when its text was
// not a number); dates it does not give stay the zero date.

#include "common/u_DateTime.h"
#include "proxy/order_types.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>
#include <vector>

// Lists.

// An inventory item or inventory assembly.
struct ItemInfo {
    std::wstring itemCode;
    std::wstring itemDesc; // the sales description
    double salesPrice = 0;
    double buyPrice = 0;
    double averageBuyPrice = 0;
    double onHand = 0; // in the whole company
    std::wstring vendor;
    bool isActive = false;
    std::unordered_map<std::wstring, std::wstring> customFields;
    // The segments of the full name before the own name, outermost parent first.
    std::vector<std::wstring> categoryHierarchy;
};

// One component line of an inventory assembly.
struct Bom {
    std::wstring itemCode; // the assembly's
    bool isActive = false; // the assembly's
    std::wstring componentCode;
    double componentQty = 0; // in one assembly
};

struct Currency {
    std::wstring name;
    std::wstring code;
    bool isActive = false;
};

// An inventory site.
struct Location {
    std::wstring name;
    std::wstring parentName;
    bool isActive = false;
};

// The quantity of one item or assembly at one site; exactly one of the two codes is filled.
struct OnHand {
    std::wstring bomItemCode; // an assembly's full name, parents included
    std::wstring regularItemCode;
    std::wstring siteRef;
    std::wstring siteLocationRef;
    double qtyOnHand = 0;
};

// Documents.

struct PurchaseOrder {
    std::wstring sourceFrom; // the vendor
    std::wstring orderNumber;
    double qty = 0;
    double receivedQty = 0;
    std::wstring itemCode;
    std::wstring siteRef;
    std::wstring siteLocationRef;
    dt::Date createDate;
    dt::Date expectedDate;
    bool isManuallyClosed = false;
    std::wstring toShipEntityListId;
    std::wstring toShipEntityFullName;
    std::wstring other1;
    std::wstring other2;
    double rate = 0;
    std::wstring className;
};

// A sales order line or an estimate line.
struct SalesOrder {
    std::wstring orderNumber;
    double qty = 0;
    double invoicedQty = 0;
    std::wstring itemCode;
    std::wstring siteRef;
    std::wstring siteLocationRef;
    dt::Date createDate;
    dt::Date expectedDate;
    bool isManuallyClosed = false;
    std::wstring other;
    std::wstring customer;
    std::wstring address1;
    std::wstring address2;
    std::wstring address3;
    std::wstring address4;
    std::wstring address5;
    std::wstring className;
};

// A line of a sales or purchase document that moved stock.
struct Transaction {
    std::wstring documentType; // the document kind's name, "Invoice" to "CreditMemo"
    dt::Date documentDate;
    std::wstring currency;
    std::wstring orderNumber;
    std::wstring itemCode;
    std::wstring customer;
    std::wstring siteRef;
    std::wstring siteLocationRef;
    double onHandChange = 0;
    double exchangeRate = 0;
    double amount = 0;
    bool isPending = false;
    std::wstring address1;
    std::wstring address2;
    std::wstring address3;
    std::wstring address4;
    std::wstring address5;
};

// An assembly build, or one of its component lines.
struct ManufactureOrder {
    dt::Date documentDate;
    std::wstring orderNumber;
    std::wstring itemCode;
    std::wstring siteRef;
    std::wstring siteLocationRef;
    double qty = 0;
    bool isPending = false;
    bool isComponent = false;
};

struct InventoryAdjustments {
    dt::Date documentDate;
    std::wstring orderNumber;
    std::wstring itemCode;
    std::wstring siteRef;
    std::wstring siteLocationRef;
    double qty = 0; // the quantity difference
};

// A line of an inventory transfer between sites.
struct TransferOrder {
    dt::Date documentDate;
    std::wstring orderNumber;
    std::wstring itemCode;
    std::wstring toSiteRef;
    std::wstring toSiteLocationRef;
    std::wstring fromSiteRef;
    std::wstring fromSiteLocationRef;
    double qty = 0;
};

// Dates are written as "yyyy-mm-dd", an invalid one (the zero date among them) as "";
// "customFields" as an array of [name, value] pairs; NaN numbers come out as null when dumped.
void to_json(nlohmann::json& j, const ItemInfo& r);
void to_json(nlohmann::json& j, const Bom& r);
void to_json(nlohmann::json& j, const Currency& r);
void to_json(nlohmann::json& j, const Location& r);
void to_json(nlohmann::json& j, const OnHand& r);
void to_json(nlohmann::json& j, const PurchaseOrder& r);
void to_json(nlohmann::json& j, const SalesOrder& r);
void to_json(nlohmann::json& j, const Transaction& r);
void to_json(nlohmann::json& j, const ManufactureOrder& r);
void to_json(nlohmann::json& j, const InventoryAdjustments& r);
void to_json(nlohmann::json& j, const TransferOrder& r);

// Export.

// One entry of "export_data"'s "orders".
struct QbEntry {
    std::wstring itemCode;
    // A site name, or a site name, ':' and a site-location name, or empty.
    std::wstring location;
    std::wstring vendorCode;
    double orderQty = 0;
    std::uint64_t id = 0; // the server's, reported back on confirmation
    im::OrderType type = im::OrderType::None;
    dt::Date arrivalDate;
};

// Every member is required. Throws the JSON library's errors (out_of_range 403 for a missing
// member, type_error 302 for a wrong type, type_error 304 when `j` is not an object,
// out_of_range 406 for an "id" that is negative or too large), and std::bad_optional_access for
// a "type" that names no order type. The first failure leaves `e` partly filled. An
// "arrivalDate" that is not a "yyyy-mm-dd" date gives the zero date.
void from_json(const nlohmann::json& j, QbEntry& e);

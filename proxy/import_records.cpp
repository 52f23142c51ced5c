// JSON of the import records.

#include "proxy/import_records.h"

#include "common/u_JsonUtils.h"

#include <nlohmann/json.hpp>

// Defines the record's to_json: one member per listed field, named as the field. The field lists
// are nlohmann-json's own, as its NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE writes them; that macro is
// not used because it would need the records' JSON conversions defined in the header, and would
// add from_json functions that nothing needs.
#define RECORD_TO_JSON(Record, ...)                                                                \
    void to_json(nlohmann::json& nlohmann_json_j, const Record& nlohmann_json_t) {                 \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                   \
    }

// Lists.

// "customFields" goes out as the map's [name, value] pairs in its own iteration order: the
// library writes a map whose keys are not narrow strings as an array of pairs.
RECORD_TO_JSON(ItemInfo, itemCode, itemDesc, salesPrice, buyPrice, averageBuyPrice, onHand, vendor,
               isActive, customFields, categoryHierarchy)
RECORD_TO_JSON(Bom, itemCode, isActive, componentCode, componentQty)
RECORD_TO_JSON(Currency, name, code, isActive)
RECORD_TO_JSON(Location, name, parentName, isActive)
RECORD_TO_JSON(OnHand, bomItemCode, regularItemCode, siteRef, siteLocationRef, qtyOnHand)

// Documents.

RECORD_TO_JSON(PurchaseOrder, sourceFrom, orderNumber, qty, receivedQty, itemCode, siteRef,
               siteLocationRef, createDate, expectedDate, isManuallyClosed, toShipEntityListId,
               toShipEntityFullName, other1, other2, rate, className)
RECORD_TO_JSON(SalesOrder, orderNumber, qty, invoicedQty, itemCode, siteRef, siteLocationRef,
               createDate, expectedDate, isManuallyClosed, other, customer, address1, address2,
               address3, address4, address5, className)
RECORD_TO_JSON(Transaction, documentType, documentDate, currency, orderNumber, itemCode, customer,
               siteRef, siteLocationRef, onHandChange, exchangeRate, amount, isPending, address1,
               address2, address3, address4, address5)
RECORD_TO_JSON(ManufactureOrder, documentDate, orderNumber, itemCode, siteRef, siteLocationRef, qty,
               isPending, isComponent)
RECORD_TO_JSON(InventoryAdjustments, documentDate, orderNumber, itemCode, siteRef, siteLocationRef,
               qty)
RECORD_TO_JSON(TransferOrder, documentDate, orderNumber, itemCode, toSiteRef, toSiteLocationRef,
               fromSiteRef, fromSiteLocationRef, qty)

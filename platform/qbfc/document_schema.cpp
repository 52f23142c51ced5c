/*
 * Holds the static field tables for each document kind and the lookups over them. A FieldSpec
 * pairs a key with a dotted element path under the answer element, a value type and, for
 * references, what they refer to. A KindSchema row ties a kind to its request, answer and filter
 * element names, its line flag, its header fields and the element names and fields of its lines.
 * schemaOf returns the row at indexOf(kind), so a row's position must be the index indexOf gives
 * its kind. slotOf and requireSlot give a key's position within a spec list.
 */
#include "platform/qbfc/document_schema.h"

#include <array>
#include <stdexcept>
#include <string>

namespace qbfc {

namespace {

using enum ValueType;
using enum RefTarget;

// These shared specs are reused across several tables. A spec's position in a table is its slot,
// so reordering a table changes the slots slotOf returns.
constexpr FieldSpec txnDate{"txnDate", "TxnDate", Date};
constexpr FieldSpec refNumber{"refNumber", "RefNumber", Text};
constexpr FieldSpec currency{"currency", "CurrencyRef", Ref, Currency};
constexpr FieldSpec exchangeRate{"exchangeRate", "ExchangeRate", Number};
constexpr FieldSpec customer{"customer", "CustomerRef", Ref, Customer};
// The variable cannot be named class, a C++ keyword, but its key is still class.
constexpr FieldSpec trackingClass{"class", "ClassRef", Ref, Class};
constexpr FieldSpec isPending{"isPending", "IsPending", Flag};
constexpr FieldSpec site{"site", "InventorySiteRef", Ref, Site};
constexpr FieldSpec location{"location", "InventorySiteLocationRef", Ref, Location};
// Every line table that reads ItemRef uses this spec, so item references on lines refer to
// ItemOrAssembly.
constexpr FieldSpec item{"item", "ItemRef", Ref, ItemOrAssembly};
constexpr FieldSpec quantity{"quantity", "Quantity", Number};
constexpr FieldSpec other1{"other1", "Other1", Text};

// The macro expands in place to five specs inside a braced list, giving a table five consecutive
// slots. In salesFields, six specs come first, so billAddress.addr1 lands at slot 6 and
// billAddress.addr5 at slot 10.
#define QBFC_BILL_ADDRESS                                                                          \
    FieldSpec{"billAddress.addr1", "BillAddressBlock.Addr1", Text},                                \
        FieldSpec{"billAddress.addr2", "BillAddressBlock.Addr2", Text},                            \
        FieldSpec{"billAddress.addr3", "BillAddressBlock.Addr3", Text},                            \
        FieldSpec{"billAddress.addr4", "BillAddressBlock.Addr4", Text}, FieldSpec {                \
        "billAddress.addr5", "BillAddressBlock.Addr5", Text                                        \
    }

// std::array deduces its element type and size from the initializers, here 11 specs.
constexpr std::array salesFields{txnDate,   refNumber, currency,         exchangeRate,
                                 isPending, customer,  QBFC_BILL_ADDRESS};
// The four header fields shared by the five kinds that purchase() builds.
constexpr std::array purchaseFields{txnDate, refNumber, currency, exchangeRate};
constexpr std::array purchaseOrderFields{
    txnDate,
    refNumber,
    FieldSpec{"vendor", "VendorRef", Ref, Vendor},
    trackingClass,
    site,
    FieldSpec{"shipTo", "ShipToEntityRef", Ref, Entity},
    FieldSpec{"expectedDate", "ExpectedDate", Date},
};
// Holds 10 specs. The address takes slots 4 to 8, so shipDate lands at slot 9.
constexpr std::array salesOrderFields{
    txnDate,       refNumber,         customer,
    trackingClass, QBFC_BILL_ADDRESS, FieldSpec{"shipDate", "ShipDate", Date},
};
constexpr std::array estimateFields{txnDate, refNumber, customer};
constexpr std::array buildFields{
    txnDate,   refNumber, FieldSpec{"assembly", "ItemInventoryAssemblyRef", Ref, Assembly},
    site,      location,  FieldSpec{"quantityToBuild", "QuantityToBuild", Number},
    isPending,
};
constexpr std::array adjustmentFields{txnDate, refNumber, site};
constexpr std::array transferFields{
    txnDate,
    refNumber,
    FieldSpec{"fromSite", "FromInventorySiteRef", Ref, Site},
    FieldSpec{"toSite", "ToInventorySiteRef", Ref, Site},
};

#undef QBFC_BILL_ADDRESS

// Lines of invoices, sales receipts and credit memos, and item lines of purchases.
constexpr std::array txnLineFields{item, quantity, FieldSpec{"amount", "Amount", Number}, site,
                                   location};
constexpr std::array purchaseOrderLineFields{
    item,
    quantity,
    FieldSpec{"receivedQuantity", "ReceivedQuantity", Number},
    FieldSpec{"rate", "Rate", Number},
    FieldSpec{"isManuallyClosed", "IsManuallyClosed", Flag},
    location,
    other1,
    FieldSpec{"other2", "Other2", Text},
};
constexpr std::array salesOrderLineFields{
    item,
    quantity,
    FieldSpec{"invoiced", "Invoiced", Number},
    FieldSpec{"isManuallyClosed", "IsManuallyClosed", Flag},
    site,
    location,
    other1,
};
constexpr std::array estimateLineFields{item, quantity, site, location, other1};
// The key quantity names a different element in each of the component, adjustment and transfer
// tables: QuantityNeeded, QuantityDifference and QuantityTransferred.
constexpr std::array componentLineFields{item, site, location,
                                         FieldSpec{"quantity", "QuantityNeeded", Number}};
constexpr std::array adjustmentLineFields{item, FieldSpec{"quantity", "QuantityDifference", Number},
                                          location};
constexpr std::array transferLineFields{
    item,
    FieldSpec{"quantity", "QuantityTransferred", Number},
    FieldSpec{"fromLocation", "FromInventorySiteLocationRef", Ref, Location},
    FieldSpec{"toLocation", "ToInventorySiteLocationRef", Ref, Location},
};

// Group and account references use target None, while item references use ItemOrAssembly.
constexpr std::array groupLineFields{FieldSpec{"group", "ItemGroupRef", Ref, None}, quantity};
constexpr std::array expenseLineFields{
    FieldSpec{"account", "AccountRef", Ref, None},
    FieldSpec{"amount", "Amount", Number},
    FieldSpec{"memo", "Memo", Text},
};

// A kind of the history of purchases, with item and expense lines.
constexpr KindSchema purchase(DocKind kind, std::string_view member, std::string_view title,
                              std::string_view request, std::string_view ret,
                              std::string_view retList, std::string_view filter) {
    // Fills in what every purchase kind shares: the IncludeLineItems flag, purchaseFields, and
    // grouped item lines under ORItemLineRetList with ItemGroupLineRet groups and txnLineFields.
    // The last argument is true here and false in every other row.
    return {kind,
            member,
            title,
            request,
            ret,
            retList,
            filter,
            "IncludeLineItems",
            false,
            purchaseFields,
            LineShape::Grouped,
            "ORItemLineRetList",
            "ORItemLineRet",
            "ItemLineRet",
            "ItemGroupLineRet",
            "ItemLineRetList",
            txnLineFields,
            true};
}

// Flat kinds leave the OR entry, group and group-list names empty and give only the list and line
// names. The boolean after the line flag is true only for InventoryTransfer.
constexpr std::array<KindSchema, docKindCount> schemas{{
    {DocKind::Invoice, "invoices", "Invoice", "InvoiceQueryRq", "InvoiceRet", "InvoiceRetList",
     "ORInvoiceQuery.InvoiceFilter", "IncludeLineItems", false, salesFields, LineShape::Grouped,
     "ORInvoiceLineRetList", "ORInvoiceLineRet", "InvoiceLineRet", "InvoiceLineGroupRet",
     "InvoiceLineRetList", txnLineFields, false},
    {DocKind::SalesReceipt, "salesReceipts", "Sales Receipt", "SalesReceiptQueryRq",
     "SalesReceiptRet", "SalesReceiptRetList", "ORTxnQuery.TxnFilter", "IncludeLineItems", false,
     salesFields, LineShape::Grouped, "ORSalesReceiptLineRetList", "ORSalesReceiptLineRet",
     "SalesReceiptLineRet", "SalesReceiptLineGroupRet", "SalesReceiptLineRetList", txnLineFields,
     false},
    purchase(DocKind::Bill, "bills", "Bill", "BillQueryRq", "BillRet", "BillRetList",
             "ORBillQuery.BillFilter"),
    purchase(DocKind::ItemReceipt, "itemReceipts", "Item Receipt", "ItemReceiptQueryRq",
             "ItemReceiptRet", "ItemReceiptRetList", "ORTxnQuery.TxnFilter"),
    purchase(DocKind::CreditCardCredit, "creditCardCredits", "Credit Card Credit",
             "CreditCardCreditQueryRq", "CreditCardCreditRet", "CreditCardCreditRetList",
             "ORTxnQuery.TxnFilter"),
    purchase(DocKind::CreditCardCharge, "creditCardCharges", "Credit Card Charge",
             "CreditCardChargeQueryRq", "CreditCardChargeRet", "CreditCardChargeRetList",
             "ORTxnQuery.TxnFilter"),
    purchase(DocKind::Check, "checks", "Check", "CheckQueryRq", "CheckRet", "CheckRetList",
             "ORTxnQuery.TxnFilter"),
    {DocKind::CreditMemo, "creditMemos", "Credit Memo", "CreditMemoQueryRq", "CreditMemoRet",
     "CreditMemoRetList", "ORTxnQuery.TxnFilter", "IncludeLineItems", false, salesFields,
     LineShape::Grouped, "ORCreditMemoLineRetList", "ORCreditMemoLineRet", "CreditMemoLineRet",
     "CreditMemoLineGroupRet", "CreditMemoLineRetList", txnLineFields, false},
    {DocKind::PurchaseOrder, "purchaseOrders", "Purchase Order", "PurchaseOrderQueryRq",
     "PurchaseOrderRet", "PurchaseOrderRetList", "ORTxnNoAccountQuery.TxnFilterNoAccount",
     "IncludeLineItems", false, purchaseOrderFields, LineShape::Grouped,
     "ORPurchaseOrderLineRetList", "ORPurchaseOrderLineRet", "PurchaseOrderLineRet",
     "PurchaseOrderLineGroupRet", "PurchaseOrderLineRetList", purchaseOrderLineFields, false},
    {DocKind::SalesOrder, "salesOrders", "Sales Order", "SalesOrderQueryRq", "SalesOrderRet",
     "SalesOrderRetList", "ORTxnNoAccountQuery.TxnFilterNoAccount", "IncludeLineItems", false,
     salesOrderFields, LineShape::Grouped, "ORSalesOrderLineRetList", "ORSalesOrderLineRet",
     "SalesOrderLineRet", "SalesOrderLineGroupRet", "SalesOrderLineRetList", salesOrderLineFields,
     false},
    {DocKind::AssemblyBuild, "assemblyBuilds", "Build Assembly", "BuildAssemblyQueryRq",
     "BuildAssemblyRet", "BuildAssemblyRetList", "ORBuildAssemblyQuery.TxnFilterNoCurrency",
     "IncludeComponentLineItems", false, buildFields, LineShape::Flat, "ComponentItemLineRetList",
     "", "ComponentItemLineRet", "", "", componentLineFields, false},
    {DocKind::InventoryAdjustment, "inventoryAdjustments", "Inventory Adjustment",
     "InventoryAdjustmentQueryRq", "InventoryAdjustmentRet", "InventoryAdjustmentRetList",
     "ORInventoryAdjustmentQuery.TxnFilterWithItemFilter", "IncludeLineItems", false,
     adjustmentFields, LineShape::Flat, "InventoryAdjustmentLineRetList", "",
     "InventoryAdjustmentLineRet", "", "", adjustmentLineFields, false},
    {DocKind::InventoryTransfer, "inventoryTransfers", "Transfer Inventory",
     "TransferInventoryQueryRq", "TransferInventoryRet", "TransferInventoryRetList",
     "ORTransferInventoryQuery.TxnFilterNoCurrency", "IncludeLineItems", true, transferFields,
     LineShape::Flat, "TransferInventoryLineRetList", "", "TransferInventoryLineRet", "", "",
     transferLineFields, false},
    {DocKind::Estimate, "estimates", "Estimate", "EstimateQueryRq", "EstimateRet",
     "EstimateRetList", "ORTxnNoAccountQuery.TxnFilterNoAccount", "IncludeLineItems", false,
     estimateFields, LineShape::Grouped, "OREstimateLineRetList", "OREstimateLineRet",
     "EstimateLineRet", "EstimateLineGroupRet", "EstimateLineRetList", estimateLineFields, false},
}};

} // namespace

// There is one group-row table for all grouped kinds, so no kind argument is needed.
std::span<const FieldSpec> groupFields() {
    return groupLineFields;
}

// Expense lines have one table for the five purchase kinds.
std::span<const FieldSpec> expenseFields() {
    return expenseLineFields;
}

// indexOf(kind) must be below docKindCount, because std::array's operator[] does no bounds check.
const KindSchema& schemaOf(DocKind kind) {
    return schemas[indexOf(kind)];
}

std::span<const KindSchema> allSchemas() {
    return schemas;
}

// Scans the fourteen rows in order and returns the first whose request name matches exactly. An
// unknown name such as a list query gets nullptr.
const KindSchema* schemaForRequest(std::string_view request) {
    for (const KindSchema& schema : schemas) {
        if (schema.request == request) {
            return &schema;
        }
    }
    return nullptr;
}

// Returns the first matching position, so a later duplicate key could never be found. For
// salesFields, the key customer gives 5. The narrowing to uint8_t holds because every table here
// is far shorter than 256.
std::optional<std::uint8_t> slotOf(std::span<const FieldSpec> specs, std::string_view key) {
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].key == key) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return std::nullopt;
}

// Throws std::logic_error with the key in its message where slotOf would return nullopt. For
// example, requireSlot(estimateFields, "shipDate") throws, since estimates have no ship date.
std::uint8_t requireSlot(std::span<const FieldSpec> specs, std::string_view key) {
    const auto slot = slotOf(specs, key);
    if (!slot) {
        throw std::logic_error("no field \"" + std::string(key) + "\" in this schema");
    }
    return *slot;
}

} // namespace qbfc

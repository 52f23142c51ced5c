// Inventory adjustments and transfers: one record per line with an item and a quantity. The
// two kinds share the walk; what differs is the table of each kind below.

#include "proxy/readers/field_readers.h"
#include "proxy/readers/site_refs.h"

#include <vector>

namespace {

// Adjustment table: each line's quantity difference, and one site pair taken from the document and
// the line.
struct AdjustmentKind {
    using RetList = IInventoryAdjustmentRetList;
    using Record = InventoryAdjustments;
    static constexpr auto lines = &IInventoryAdjustmentRet::GetInventoryAdjustmentLineRetList;
    static constexpr auto quantity = &IInventoryAdjustmentLineRet::GetQuantityDifference;

    template <class Document, class Line>
    static void fillSites(Record& record, const Document& adjustment, const Line& line) {
        readers::setSite(record.siteRef, record.siteLocationRef,
                         QbImporter::locationOfDocItem(adjustment, line));
    }
};

// Transfer table: each line's quantity transferred, and two site pairs, the destination then the
// source.
struct TransferKind {
    using RetList = ITransferInventoryRetList;
    using Record = TransferOrder;
    static constexpr auto lines = &ITransferInventoryRet::GetTransferInventoryLineRetList;
    static constexpr auto quantity = &ITransferInventoryLineRet::GetQuantityTransferred;

    template <class Document, class Line>
    static void fillSites(Record& record, const Document& transfer, const Line& line) {
        readers::setSite(record.toSiteRef, record.toSiteLocationRef,
                         QbImporter::toLocationOf(transfer, line));
        readers::setSite(record.fromSiteRef, record.fromSiteLocationRef,
                         QbImporter::fromLocationOf(transfer, line));
    }
};

// Appends one record per usable line and keeps the records already in the vector. A document
// without lines or a date is skipped whole, while a line without an item or a quantity is skipped
// alone.
template <class Kind>
void readStockMoves(const IResponsePtr& response, std::vector<typename Kind::Record>& records) {
    if (!QbImporter::responseOkNe(response)) {
        return;
    }
    // Null when the response carries no detail of this kind's list type; then nothing is appended.
    const _com_ptr_t<typename Kind::RetList> documents = response->GetDetail();
    if (!documents) {
        return;
    }
    for (long i = 0; i < documents->GetCount(); ++i) {
        const auto document = documents->GetAt(i);
        if (!document) {
            continue;
        }
        // Calls the line-list getter named in the kind's table on the document.
        const auto lines = ((*document).*Kind::lines)();
        if (!lines) {
            continue;
        }
        const IQBDateTypePtr txnDate = document->GetTxnDate();
        if (!txnDate) {
            continue;
        }
        // The reference number and date are read once per document and copied into every one of
        // its line records.
        const std::wstring orderNumber = readers::textOrEmpty(document->GetRefNumber());
        const dt::Date documentDate = QbImporter::getDate(txnDate);

        for (long j = 0; j < lines->GetCount(); ++j) {
            const auto line = lines->GetAt(j);
            if (!line) {
                continue;
            }
            const IQBStringTypePtr item = readers::fullNameElement(line->GetItemRef());
            if (!item) {
                continue;
            }
            const IQBQuanTypePtr quantity = ((*line).*Kind::quantity)();
            if (!quantity) {
                continue;
            }
            // A fresh record for each line, so no field carries over from the previous line.
            typename Kind::Record record;
            record.documentDate = documentDate;
            record.orderNumber = orderNumber;
            record.itemCode = parseName(readers::wideText(item->GetValue()));
            // The quantity becomes a quiet NaN when its text is not a number, and the record is
            // still appended.
            record.qty = str::parseQbStringToDouble(quantity->GetAsString());
            // Each kind fills its own site fields: one pair for an adjustment, the destination and
            // source pairs for a transfer.
            Kind::fillSites(record, document, line);
            records.push_back(std::move(record));
        }
    }
}

} // namespace

// Adjustment lines go to inventoryAdjustments.
void QbImporter::readInventoryAdjustmentOrders(const IResponsePtr& response, const DocType&) {
    readStockMoves<AdjustmentKind>(response, inventoryAdjustments);
}

// Transfer lines go to transferOrders.
void QbImporter::readInventoryTransferOrders(const IResponsePtr& response, const DocType&) {
    readStockMoves<TransferKind>(response, transferOrders);
}

/*
 * Runs one ResultPages step over each of the importer's record lists, paired with its kind.
 * pageReadRecords can run between reads: it moves every list's full pages of 200 out and leaves
 * the remainder in the list. extractSerialized pages whatever is left in every list, empties the
 * lists and returns all the pages followed by the end marker.
 */
#include "proxy/qb_importer.h"

namespace {

// Applies step(records, kind) to every record list with its kind, in the queue's order.
template <class Step>
void forEachKind(QbImporter& importer, Step step) {
    using enum QbDesktopImportedEntities;
    step(importer.items, Items);
    step(importer.boms, Boms);
    step(importer.currencies, Currencies);
    step(importer.locations, Locations);
    step(importer.onHands, OnHands);
    step(importer.purchaseOrders, PurchaseOrders);
    step(importer.salesOrders, SalesOrders);
    step(importer.transactions, Transactions);
    step(importer.manufactureOrders, ManufactureOrders);
    step(importer.inventoryAdjustments, InventoryAdjustments);
    step(importer.transferOrders, TransferOrders);
}

} // namespace

// A list of 450 records leaves 50 here, and its first 400 become two pages, so memory holds only
// the remainder and the written text.
void QbImporter::pageReadRecords() {
    forEachKind(*this, [&](auto& records, QbDesktopImportedEntities kind) {
        resultPages.takeFullPages(records, kind);
    });
}

// The queue comes from release, so resultPages holds no page afterwards.
std::deque<FrameText> QbImporter::extractSerialized() {
    forEachKind(*this, [&](auto& records, QbDesktopImportedEntities kind) {
        resultPages.takeAll(records, kind);
    });
    return resultPages.release();
}

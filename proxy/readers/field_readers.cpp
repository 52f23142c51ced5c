#include "proxy/readers/field_readers.h"

namespace {

// Both quantities of an order line, or none without the ordered quantity. The ordered
// quantity is never dropped for a missing received or invoiced one, which counts as 0.
template <class Quantity>
std::pair<double, double> orderedAndDone(const _com_ptr_t<Quantity>& ordered,
                                         const _com_ptr_t<Quantity>& done) {
    if (!ordered) {
        return {0.0, 0.0};
    }
    return {readers::numberOr0(done), readers::numberOr0(ordered)};
}

} // namespace

std::wstring QbImporter::getVendor(const IPurchaseOrderRetPtr& order) {
    return readers::fullNameOrEmpty(order->GetVendorRef());
}

std::pair<double, double> QbImporter::getBackOrderQty(const IPurchaseOrderLineRetPtr& line) {
    return orderedAndDone(line->GetQuantity(), line->GetReceivedQuantity());
}

std::pair<double, double> QbImporter::getBackOrderQty(const ISalesOrderLineRetPtr& line) {
    return orderedAndDone(line->GetQuantity(), line->GetInvoiced());
}

std::pair<double, double> QbImporter::getBackOrderQty(const IEstimateLineRetPtr& line) {
    return {0.0, readers::numberOr0(line->GetQuantity())};
}

dt::Date QbImporter::getExpectedDate(const IPurchaseOrderRetPtr& order) {
    return getDate(order->GetExpectedDate());
}

dt::Date QbImporter::getExpectedDate(const ISalesOrderRetPtr& order) {
    return getDate(order->GetShipDate());
}

dt::Date QbImporter::getExpectedDate(const IEstimateRetPtr& estimate) {
    return getDate(estimate->GetTxnDate());
}

template dt::Date QbImporter::getDate<IQBDateType>(IQBDateTypePtr value);

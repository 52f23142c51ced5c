// Open orders: one record per item line of purchase orders, sales orders and estimates, item
// groups expanded. The kinds differ in where a line's site comes from and which document and
// line fields they have (the table below); the TxnsType picks the record that is built.

#include "proxy/readers/field_readers.h"
#include "proxy/readers/line_lists.h"
#include "proxy/readers/site_refs.h"

#include <array>
#include <tuple>

namespace {

using LocationMethod = QbImporter::GetLocationMethod;
using VendorMethod = QbImporter::GetVendorMethod;

// What a kind's documents share beside the dates, number and vendor.
enum class SharedFields { ShipToAndClass, CustomerAddressAndClass, None };

// One row of the table: Lines is the document's member that returns its line list; Location picks
// the site reader; Vendor, Shared, LineClosedFlag and LineOther2AndRate say which fields
// readOrders reads. Each is tested with if constexpr, so calls to getters a kind lacks are never
// instantiated.
template <class Document, class LineList, class Line, auto Lines, LocationMethod Location,
          VendorMethod Vendor, SharedFields Shared, bool LineClosedFlag, bool LineOther2AndRate>
struct OrderShape {
    using DocumentT = Document;
    using LineListT = LineList;
    using LineT = Line;
    static constexpr auto lines = Lines;
    static constexpr LocationMethod location = Location;
    static constexpr VendorMethod vendor = Vendor;
    static constexpr SharedFields shared = Shared;
    static constexpr bool lineClosedFlag = LineClosedFlag;
    static constexpr bool lineOther2AndRate = LineOther2AndRate;
};

// Declared only: readOrders compiles just for the three list types specialised below.
template <class RetList>
struct OrderKind;

// Purchase orders: site from the document, site location from the line (locationOfDocItem);
// vendor, ship-to, class, closed flag, Other2 and Rate all read.
template <>
struct OrderKind<IPurchaseOrderRetList>
    : OrderShape<IPurchaseOrderRet, IORPurchaseOrderLineRetList, IPurchaseOrderLineRet,
                 &IPurchaseOrderRet::GetORPurchaseOrderLineRetList, LocationMethod::DocumentSite,
                 VendorMethod::VendorRef, SharedFields::ShipToAndClass, true, true> {};
// Sales orders: both site names from the line; customer, bill address and class read, Other2 and
// Rate not.
template <>
struct OrderKind<ISalesOrderRetList>
    : OrderShape<ISalesOrderRet, IORSalesOrderLineRetList, ISalesOrderLineRet,
                 &ISalesOrderRet::GetORSalesOrderLineRetList, LocationMethod::LineSite,
                 VendorMethod::None, SharedFields::CustomerAddressAndClass, true, false> {};
// Estimates: line site only, no document fields beyond the common ones and no closed flag; their
// done quantity is always 0.
template <>
struct OrderKind<IEstimateRetList>
    : OrderShape<IEstimateRet, IOREstimateLineRetList, IEstimateLineRet,
                 &IEstimateRet::GetOREstimateLineRetList, LocationMethod::LineSite,
                 VendorMethod::None, SharedFields::None, false, false> {};

// Everything read of one line and its document, before it becomes a record.
struct OrderLine {
    std::wstring vendor;
    std::wstring orderNumber;
    dt::Date createDate;
    dt::Date expectedDate;
    std::wstring shipToListId;
    std::wstring shipToFullName;
    std::wstring customer;
    std::array<std::wstring, 5> address;
    std::wstring className;

    std::wstring itemCode;
    bool isManuallyClosed = false;
    // Filled as a pair from getBackOrderQty: a purchase line with Quantity 10 and no
    // ReceivedQuantity gives ordered 10, done 0; a line without Quantity gives 0 and 0 whatever
    // was received.
    double ordered = 0;
    double done = 0; // received or invoiced
    QbImporter::InventorySiteRef site;
    std::wstring other1;
    std::wstring other2;
    double rate = 0;
};

// The fields that both records have; done names the record's received or invoiced quantity.
template <class Record>
Record orderRecordOf(const OrderLine& line, double Record::*done) {
    Record record;
    record.orderNumber = line.orderNumber;
    record.qty = line.ordered;
    // The member pointer writes either receivedQty or invoicedQty.
    record.*done = line.done;
    record.itemCode = line.itemCode;
    // setSite takes its InventorySiteRef by value, so the moves empty a copy and line stays whole.
    readers::setSite(record.siteRef, record.siteLocationRef, line.site);
    record.createDate = line.createDate;
    record.expectedDate = line.expectedDate;
    record.isManuallyClosed = line.isManuallyClosed;
    record.className = line.className;
    return record;
}

PurchaseOrder purchaseOrderOf(const OrderLine& line) {
    auto record = orderRecordOf(line, &PurchaseOrder::receivedQty);
    record.sourceFrom = line.vendor;
    record.toShipEntityListId = line.shipToListId;
    record.toShipEntityFullName = line.shipToFullName;
    record.other1 = line.other1;
    record.other2 = line.other2;
    record.rate = line.rate;
    return record;
}

// Used for sales orders and estimates alike; other1 lands in the record's single other field,
// while vendor, ship-to, other2 and rate are dropped.
SalesOrder salesOrderOf(const OrderLine& line) {
    auto record = orderRecordOf(line, &SalesOrder::invoicedQty);
    record.other = line.other1;
    record.customer = line.customer;
    readers::setAddressLines(record, line.address);
    return record;
}

} // namespace

template <class RetList>
void QbImporter::readOrders(const _com_ptr_t<RetList>& list, TxnsType type, const DocType&) {
    using Kind = OrderKind<RetList>;
    if (!list) {
        return;
    }
    for (long i = 0; i < list->GetCount(); ++i) {
        const _com_ptr_t<typename Kind::DocumentT> document = list->GetAt(i);
        if (!document) {
            continue;
        }
        // Document fields go here once and are copied into each line's OrderLine, so a document
        // with n item lines gives n records sharing them.
        OrderLine shared;
        shared.createDate = getDate(document->GetTxnDate());
        shared.orderNumber = readers::textOrEmpty(document->GetRefNumber());
        if constexpr (Kind::vendor == GetVendorMethod::VendorRef) {
            shared.vendor = getVendor(document);
        }
        // Overloads pick ExpectedDate for purchase orders, ShipDate for sales orders and TxnDate
        // for estimates; an absent element leaves a default dt::Date.
        shared.expectedDate = getExpectedDate(document);

        // A document without a line list yields no records, though its fields were already read.
        const _com_ptr_t<typename Kind::LineListT> lines = ((*document).*Kind::lines)();
        if (!lines) {
            continue;
        }
        if constexpr (Kind::shared == SharedFields::ShipToAndClass) {
            if (const IQBBaseRefPtr shipTo = document->GetShipToEntityRef()) {
                shared.shipToListId = readers::optionalText(shipTo->GetListID());
                shared.shipToFullName = readers::optionalText(shipTo->GetFullName());
            }
        } else if constexpr (Kind::shared == SharedFields::CustomerAddressAndClass) {
            shared.customer = readers::optionalFullName(document->GetCustomerRef());
            shared.address = readers::addressLines(document->GetBillAddressBlock());
        }
        if constexpr (Kind::shared != SharedFields::None) {
            shared.className = readers::optionalFullName(document->GetClassRef());
        }

        ItemsListIterator<typename Kind::LineListT, typename Kind::LineT> walk(lines, 0, 0, *this);
        while (const _com_ptr_t<typename Kind::LineT> line = walk.nextItem()) {
            // A line with no item reference or no FullName gives no record.
            const IQBStringTypePtr item = readers::fullNameElement(line->GetItemRef());
            if (!item) {
                continue;
            }
            OrderLine read = shared;
            // wideText throws on a null text; parseName keeps the text after the last colon, so
            // "Parts:Bolt" becomes "Bolt".
            read.itemCode = parseName(readers::wideText(item->GetValue()));
            if constexpr (Kind::lineClosedFlag) {
                read.isManuallyClosed = readers::flagOrFalse(line->GetIsManuallyClosed());
            }
            // The pair comes back as (done, ordered), the order this tie relies on.
            std::tie(read.done, read.ordered) = getBackOrderQty(line);
            if constexpr (Kind::location == GetLocationMethod::DocumentSite) {
                read.site = locationOfDocItem(document, line);
            } else {
                read.site = locationOfItem(line);
            }
            read.other1 = readers::textOrEmpty(line->GetOther1());
            if constexpr (Kind::lineOther2AndRate) {
                read.other2 = readers::textOrEmpty(line->GetOther2());
                read.rate = readers::numberOr0(line->GetRate());
            }
            // The type, not the list kind, decides the record: every type other than PurchaseOrder
            // appends a SalesOrder.
            if (type == TxnsType::PurchaseOrder) {
                purchaseOrders.push_back(purchaseOrderOf(read));
            } else {
                salesOrders.push_back(salesOrderOf(read));
            }
        }
    }
}

// The template body lives only in this file, so these three instantiations are the ones other
// files can link to.
template void QbImporter::readOrders(const IPurchaseOrderRetListPtr&, TxnsType, const DocType&);
template void QbImporter::readOrders(const ISalesOrderRetListPtr&, TxnsType, const DocType&);
template void QbImporter::readOrders(const IEstimateRetListPtr&, TxnsType, const DocType&);

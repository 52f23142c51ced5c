// The transaction history: one Transaction per item line of the eight sales and purchase
// kinds. The kinds differ only in their interfaces and in whether the document's pending flag,
// customer and bill-to address are read (the table below).

#include "common/str_encoding.h"
#include "proxy/readers/field_readers.h"
#include "proxy/readers/line_lists.h"
#include "proxy/readers/site_refs.h"

namespace {

using PendingMethod = QbImporter::GetIsPendingMethod;
using CustomerMethod = QbImporter::GetCustomerMethod;

// Lines: the document's line list; only item lines are walked, so expense lines give nothing.
template <class LineList, class Line, auto Lines, PendingMethod Pending, CustomerMethod Customer>
struct HistoryShape {
    using LineListT = LineList;
    using LineT = Line;
    // Called as ((*document).*lines)() to fetch the document's line list.
    static constexpr auto lines = Lines;
    // IsPending reads the document's pending flag; NotPending leaves isPending false without
    // touching it.
    static constexpr PendingMethod pending = Pending;
    static constexpr CustomerMethod customer = Customer;
};

// Declared only; createHistoryByLocations compiles just for the eight lists specialised here.
template <class RetList>
struct HistoryKind;

// The three sales kinds read the pending flag, the customer and the bill-to address.
template <>
struct HistoryKind<IInvoiceRetList>
    : HistoryShape<IORInvoiceLineRetList, IInvoiceLineRet, &IInvoiceRet::GetORInvoiceLineRetList,
                   PendingMethod::IsPending, CustomerMethod::CustomerAndAddress> {};
template <>
struct HistoryKind<ISalesReceiptRetList>
    : HistoryShape<IORSalesReceiptLineRetList, ISalesReceiptLineRet,
                   &ISalesReceiptRet::GetORSalesReceiptLineRetList, PendingMethod::IsPending,
                   CustomerMethod::CustomerAndAddress> {};
template <>
struct HistoryKind<ICreditMemoRetList>
    : HistoryShape<IORCreditMemoLineRetList, ICreditMemoLineRet,
                   &ICreditMemoRet::GetORCreditMemoLineRetList, PendingMethod::IsPending,
                   CustomerMethod::CustomerAndAddress> {};

// The five purchase kinds share the item line interfaces and differ only in the document type
// whose GetORItemLineRetList is taken; they are never pending and carry no customer or address.
template <class Document>
using PurchaseHistory =
    HistoryShape<IORItemLineRetList, IItemLineRet, &Document::GetORItemLineRetList,
                 PendingMethod::NotPending, CustomerMethod::None>;

template <>
struct HistoryKind<IBillRetList> : PurchaseHistory<IBillRet> {};
template <>
struct HistoryKind<IItemReceiptRetList> : PurchaseHistory<IItemReceiptRet> {};
template <>
struct HistoryKind<ICreditCardCreditRetList> : PurchaseHistory<ICreditCardCreditRet> {};
template <>
struct HistoryKind<ICreditCardChargeRetList> : PurchaseHistory<ICreditCardChargeRet> {};
template <>
struct HistoryKind<ICheckRetList> : PurchaseHistory<ICheckRet> {};

} // namespace

template <class RetList>
void QbImporter::createHistoryByLocations(_com_ptr_t<RetList> list, const DocType& kind) {
    using Kind = HistoryKind<RetList>;
    if (!list) {
        return;
    }
    // Computed once per list; every Transaction from it carries the same document type.
    const std::wstring documentType = str::u2w(enumName(kind));
    for (long i = 0; i < list->GetCount(); ++i) {
        const auto document = list->GetAt(i);
        if (!document) {
            continue;
        }
        // A document without TxnDate is skipped with all its lines.
        const IQBDateTypePtr txnDate = document->GetTxnDate();
        if (!txnDate) {
            continue;
        }
        bool pending = false;
        if constexpr (Kind::pending == GetIsPendingMethod::IsPending) {
            // isPendingNull is checked first so isPending never reads an absent flag; an absent
            // flag counts as not pending.
            pending = !isPendingNull(document) && isPending(document);
        }
        const _com_ptr_t<typename Kind::LineListT> lines = ((*document).*Kind::lines)();
        if (!lines) {
            continue;
        }

        Transaction shared;
        shared.documentType = documentType;
        shared.documentDate = getDate(txnDate);
        const IQBFloatTypePtr exchangeRate = document->GetExchangeRate();
        // An absent exchange rate counts as 1.0; otherwise its text is parsed as numberOr0 parses
        // numbers.
        shared.exchangeRate =
            exchangeRate ? str::parseQbStringToDouble(exchangeRate->GetAsString()) : 1.0;
        // Empty when the currency reference, its FullName or the text is absent.
        shared.currency = readers::optionalFullName(document->GetCurrencyRef());
        shared.orderNumber = readers::textOrEmpty(document->GetRefNumber());
        shared.isPending = pending;
        if constexpr (Kind::customer == GetCustomerMethod::CustomerAndAddress) {
            // All five address lines stay empty without a bill address block.
            readers::setAddressLines(shared,
                                     readers::addressLines(document->GetBillAddressBlock()));
        }

        ItemsListIterator<typename Kind::LineListT, typename Kind::LineT> walk(lines, 0, 0, *this);
        while (const _com_ptr_t<typename Kind::LineT> line = walk.nextItem()) {
            const IQBStringTypePtr item = readers::fullNameElement(line->GetItemRef());
            if (!item) {
                continue;
            }
            Transaction record = shared;
            // The line's quantity as it stands, 0 when absent; nothing here changes its sign by
            // document kind.
            record.onHandChange = readers::numberOr0(line->GetQuantity());
            record.amount = readers::numberOr0(line->GetAmount());
            // For example "Parts:Bolt" becomes "Bolt"; a null FullName text throws through
            // wideText.
            record.itemCode = parseName(readers::wideText(item->GetValue()));
            readers::setSite(record.siteRef, record.siteLocationRef, locationOfItem(line));
            if constexpr (Kind::customer == GetCustomerMethod::CustomerAndAddress) {
                // Read per line though it is a document field; the customer's full name is cut
                // after its last colon, "A:B" giving "B", and is empty when absent.
                record.customer = parseName(getCustomer(document));
            }
            // shared is copied for each line, so one document with three item lines adds three
            // Transactions.
            transactions.push_back(std::move(record));
        }
    }
}

// Only these eight list types are instantiated, matching the HistoryKind specialisations.
template void QbImporter::createHistoryByLocations(IInvoiceRetListPtr, const DocType&);
template void QbImporter::createHistoryByLocations(ISalesReceiptRetListPtr, const DocType&);
template void QbImporter::createHistoryByLocations(IBillRetListPtr, const DocType&);
template void QbImporter::createHistoryByLocations(IItemReceiptRetListPtr, const DocType&);
template void QbImporter::createHistoryByLocations(ICreditCardCreditRetListPtr, const DocType&);
template void QbImporter::createHistoryByLocations(ICreditCardChargeRetListPtr, const DocType&);
template void QbImporter::createHistoryByLocations(ICheckRetListPtr, const DocType&);
template void QbImporter::createHistoryByLocations(ICreditMemoRetListPtr, const DocType&);

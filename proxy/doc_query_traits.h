/*
 * Describes, for each document kind, the QBFC query and result-list interfaces, the message-set
 * member that appends the query, the two getters that reach its transaction filter, and the
 * include options, so the templates in document_queries.h are written once for all kinds.
 * DocQueryKind turns those compile-time arguments into static members, and each DocQueryTraits
 * specialization derives from one DocQueryKind. The options are tested with if constexpr, so a
 * setting a kind lacks is never instantiated for it.
 */
#pragma once
// What differs between the document kinds' queries, as data: the query and result-list
// interfaces, how the query is appended to a message set, where its transaction filter sits,
// which include settings it gets and how many documents one chunk of an iteration holds.

#include "platform/qbfc/qbfc16.h"
#include "proxy/doc_types.h"

// Every kind takes one of the four constant sets below; a default-constructed set asks for nothing
// extra and keeps chunks of 5000.
struct DocQueryOptions {
    bool lineItems = false;          // IncludeLineItems
    bool componentLineItems = false; // IncludeComponentLineItems
    bool customFields = false;       // owner id "0" in OwnerIDList
    long chunkSize = 5000;           // above this count the kind is fetched through an iterator
};

// Append: the message set's append method; OrQuery and Filter: the steps from the query to its
// transaction-filter branch (the one with MaxReturned and the date filter).
template <class Q, class L, auto Append, auto OrQuery, auto Filter, DocQueryOptions Options>
struct DocQueryKind {
    using Query = Q;
    using RetList = L;
    // Copied from the template argument so callers can test options.lineItems and the like as
    // compile-time constants.
    static constexpr DocQueryOptions options = Options;

    // Calls the message-set member through its pointer and wraps the interface pointer it returns
    // in a _com_ptr_t of the query type.
    static _com_ptr_t<Q> append(const IMsgSetRequestPtr& set) { return ((*set).*Append)(); }
    // Two hops, first the query's OR choice and then the filter branch inside it; the resulting
    // type differs per kind, hence auto.
    static auto txnFilter(const _com_ptr_t<Q>& query) {
        const auto choice = ((*query).*OrQuery)();
        return ((*choice).*Filter)();
    }
};

// Declared only, so naming the traits of a DocType without a specialization below fails to
// compile.
template <DocType K>
struct DocQueryTraits;

template <DocType K>
using DocQueryPtr = _com_ptr_t<typename DocQueryTraits<K>::Query>;
template <DocType K>
using DocRetListPtr = _com_ptr_t<typename DocQueryTraits<K>::RetList>;

// History documents get their line items; orders also get the custom fields owned by id "0".
inline constexpr DocQueryOptions historyKind{.lineItems = true};
inline constexpr DocQueryOptions orderKind{.lineItems = true, .customFields = true};
// Builds carry component lines, so chunks are small: 250 builds make two full chunks of 100 plus
// one of 50.
inline constexpr DocQueryOptions assemblyBuildKind{.componentLineItems = true, .chunkSize = 100};
// Adjustments and transfers are fetched by the import itself; here they are only counted.
inline constexpr DocQueryOptions stockMoveKind{};

// Invoice and Bill reach their filter through their own OR query; the other six history kinds
// share IORTxnQuery::GetTxnFilter.
template <>
struct DocQueryTraits<DocType::Invoice>
    : DocQueryKind<IInvoiceQuery, IInvoiceRetList, &IMsgSetRequest::AppendInvoiceQueryRq,
                   &IInvoiceQuery::GetORInvoiceQuery, &IORInvoiceQuery::GetInvoiceFilter,
                   historyKind> {};
template <>
struct DocQueryTraits<DocType::SalesReceipt>
    : DocQueryKind<ISalesReceiptQuery, ISalesReceiptRetList,
                   &IMsgSetRequest::AppendSalesReceiptQueryRq, &ISalesReceiptQuery::GetORTxnQuery,
                   &IORTxnQuery::GetTxnFilter, historyKind> {};
template <>
struct DocQueryTraits<DocType::Bill>
    : DocQueryKind<IBillQuery, IBillRetList, &IMsgSetRequest::AppendBillQueryRq,
                   &IBillQuery::GetORBillQuery, &IORBillQuery::GetBillFilter, historyKind> {};
template <>
struct DocQueryTraits<DocType::ItemReceipt>
    : DocQueryKind<IItemReceiptQuery, IItemReceiptRetList,
                   &IMsgSetRequest::AppendItemReceiptQueryRq, &IItemReceiptQuery::GetORTxnQuery,
                   &IORTxnQuery::GetTxnFilter, historyKind> {};
template <>
struct DocQueryTraits<DocType::CreditCardCredit>
    : DocQueryKind<ICreditCardCreditQuery, ICreditCardCreditRetList,
                   &IMsgSetRequest::AppendCreditCardCreditQueryRq,
                   &ICreditCardCreditQuery::GetORTxnQuery, &IORTxnQuery::GetTxnFilter,
                   historyKind> {};
template <>
struct DocQueryTraits<DocType::CreditCardCharge>
    : DocQueryKind<ICreditCardChargeQuery, ICreditCardChargeRetList,
                   &IMsgSetRequest::AppendCreditCardChargeQueryRq,
                   &ICreditCardChargeQuery::GetORTxnQuery, &IORTxnQuery::GetTxnFilter,
                   historyKind> {};
template <>
struct DocQueryTraits<DocType::Check>
    : DocQueryKind<ICheckQuery, ICheckRetList, &IMsgSetRequest::AppendCheckQueryRq,
                   &ICheckQuery::GetORTxnQuery, &IORTxnQuery::GetTxnFilter, historyKind> {};
template <>
struct DocQueryTraits<DocType::CreditMemo>
    : DocQueryKind<ICreditMemoQuery, ICreditMemoRetList, &IMsgSetRequest::AppendCreditMemoQueryRq,
                   &ICreditMemoQuery::GetORTxnQuery, &IORTxnQuery::GetTxnFilter, historyKind> {};
// The order kinds, this one, SalesOrder and Estimate, use the no-account filter branch.
template <>
struct DocQueryTraits<DocType::PurchaseOrder>
    : DocQueryKind<IPurchaseOrderQuery, IPurchaseOrderRetList,
                   &IMsgSetRequest::AppendPurchaseOrderQueryRq,
                   &IPurchaseOrderQuery::GetORTxnNoAccountQuery,
                   &IORTxnNoAccountQuery::GetTxnFilterNoAccount, orderKind> {};
template <>
struct DocQueryTraits<DocType::SalesOrder>
    : DocQueryKind<ISalesOrderQuery, ISalesOrderRetList, &IMsgSetRequest::AppendSalesOrderQueryRq,
                   &ISalesOrderQuery::GetORTxnNoAccountQuery,
                   &IORTxnNoAccountQuery::GetTxnFilterNoAccount, orderKind> {};
// Builds and transfers use the no-currency branch and adjustments the one with an item filter;
// GetMaxReturned refuses the last two at compile time.
template <>
struct DocQueryTraits<DocType::AssemblyBuild>
    : DocQueryKind<IBuildAssemblyQuery, IBuildAssemblyRetList,
                   &IMsgSetRequest::AppendBuildAssemblyQueryRq,
                   &IBuildAssemblyQuery::GetORBuildAssemblyQuery,
                   &IORBuildAssemblyQuery::GetTxnFilterNoCurrency, assemblyBuildKind> {};
template <>
struct DocQueryTraits<DocType::InventoryAdjustment>
    : DocQueryKind<IInventoryAdjustmentQuery, IInventoryAdjustmentRetList,
                   &IMsgSetRequest::AppendInventoryAdjustmentQueryRq,
                   &IInventoryAdjustmentQuery::GetORInventoryAdjustmentQuery,
                   &IORInventoryAdjustmentQuery::GetTxnFilterWithItemFilter, stockMoveKind> {};
template <>
struct DocQueryTraits<DocType::InventoryTransfer>
    : DocQueryKind<ITransferInventoryQuery, ITransferInventoryRetList,
                   &IMsgSetRequest::AppendTransferInventoryQueryRq,
                   &ITransferInventoryQuery::GetORTransferInventoryQuery,
                   &IORTransferInventoryQuery::GetTxnFilterNoCurrency, stockMoveKind> {};
template <>
struct DocQueryTraits<DocType::Estimate>
    : DocQueryKind<IEstimateQuery, IEstimateRetList, &IMsgSetRequest::AppendEstimateQueryRq,
                   &IEstimateQuery::GetORTxnNoAccountQuery,
                   &IORTxnNoAccountQuery::GetTxnFilterNoAccount, orderKind> {};

/*
 * Declares the COM interfaces through which a caller builds a query for one kind of document. Each
 * query interface holds a filter choice whose transaction filter carries MaxReturned and a date
 * range, and that range is a nest of single-property wrappers down to FromTxnDate. Two templates
 * supply what every query and every transaction filter share, so each kind adds only its filter
 * choice and its line flag. A date bound is reached as query, filter choice, transaction filter,
 * ORDateRangeFilter, TxnDateRangeFilter, ORTxnDateRangeFilter, TxnDateFilter, then FromTxnDate.
 * The typedefs at the end give each interface its smart-pointer type.
 */
#pragma once
// QBFC16 interfaces: the queries of the fourteen kinds of documents (transactions).
//
// Every query has metaData, the iterator settings and OwnerIDList; its filter choice
// (ORInvoiceQuery, ORTxnQuery, ...) holds the transaction filter with MaxReturned and the date
// filter. Settings that are never set keep the program's defaults: every document, every date,
// no lines, no custom fields, no iterator.

#include "platform/qbfc/qbfc_values.h"

// Documents dated on or after FromTxnDate, compared in whole days.
struct ITxnDateFilter
    : com::Interface<ITxnDateFilter, IQBBase, com::guid("{D91BA63D-04E5-4866-BCBC-BDF045652242}")> {
    // The only date bound declared here; no interface in this header offers an upper date.
    QBFC_PROPERTY(ITxnDateFilter, IQBDateType*, FromTxnDate)
};

// A choice that declares just one branch, so TxnDateFilter is the only way to FromTxnDate.
struct IORTxnDateRangeFilter : com::Interface<IORTxnDateRangeFilter, IQBBase,
                                              com::guid("{0F7236C8-F743-47CB-A778-AE608C77D7C7}")> {
    QBFC_PROPERTY(IORTxnDateRangeFilter, ITxnDateFilter*, TxnDateFilter)
};

// Wraps the choice above; it sits between ORDateRangeFilter and ORTxnDateRangeFilter in the path
// to a date bound.
struct ITxnDateRangeFilter : com::Interface<ITxnDateRangeFilter, IQBBase,
                                            com::guid("{4F4201B7-5773-4B50-BDAE-F2B4EAB3F935}")> {
    QBFC_PROPERTY(ITxnDateRangeFilter, IORTxnDateRangeFilter*, ORTxnDateRangeFilter)
};

// The date-range choice that every transaction filter exposes through TxnFilterInterface.
struct IORDateRangeFilter : com::Interface<IORDateRangeFilter, IQBBase,
                                           com::guid("{6BEC8FE7-E5F6-4468-8416-25DCFD71AD44}")> {
    QBFC_PROPERTY(IORDateRangeFilter, ITxnDateRangeFilter*, TxnDateRangeFilter)
};

namespace qbfc {

// The transaction filter of a query; each filter interface below is one member of this family.
template <class Self, GUID Iid>
struct TxnFilterInterface : com::Interface<Self, IQBBase, Iid> {
    // At most this many documents in one answer (one chunk of an iteration).
    QBFC_PROPERTY(TxnFilterInterface, IQBIntType*, MaxReturned)
    QBFC_PROPERTY(TxnFilterInterface, IORDateRangeFilter*, ORDateRangeFilter)
};

// What every document query has, whatever its kind.
template <class Self, GUID Iid>
struct TxnQueryInterface : com::Interface<Self, IQBBase, Iid> {
    // These properties are declared with the injected template name, so every query derived below
    // has metaData, iterator, iteratorID and OwnerIDList without repeating them.
    QBFC_PROPERTY(TxnQueryInterface, IQBENmetaDataType*, metaData)
    QBFC_PROPERTY(TxnQueryInterface, IQBENiteratorType*, iterator)
    // The id that the response of the iteration's previous chunk gave (IResponse.iteratorID).
    QBFC_PROPERTY(TxnQueryInterface, IQBStringType*, iteratorID)
    // Owner ids whose custom fields the documents come with ("0" for the public ones).
    QBFC_PROPERTY(TxnQueryInterface, IBSTRList*, OwnerIDList)
};

} // namespace qbfc

// The six filters are empty derivations of TxnFilterInterface that differ only in type and
// interface id, so each carries just MaxReturned and ORDateRangeFilter.
struct IInvoiceFilter
    : qbfc::TxnFilterInterface<IInvoiceFilter,
                               com::guid("{921E2902-4BF8-446C-88EB-AD40E953A750}")> {};
// Like IInvoiceFilter, used by one kind only, through IORBillQuery.
struct IBillFilter
    : qbfc::TxnFilterInterface<IBillFilter, com::guid("{4C4866FA-BF39-4D5E-BF94-5FE7EE6FBA2A}")> {};
// Shared by six kinds through IORTxnQuery: sales receipts, item receipts, credit card credits and
// charges, checks and credit memos.
struct ITxnFilter
    : qbfc::TxnFilterInterface<ITxnFilter, com::guid("{94AD5A0A-E1F4-49DD-97B2-32C4817EC494}")> {};
// Shared by purchase orders, sales orders and estimates through IORTxnNoAccountQuery.
struct ITxnFilterNoAccount
    : qbfc::TxnFilterInterface<ITxnFilterNoAccount,
                               com::guid("{CC2E7810-01E2-45FE-80A4-3BC13959C6A4}")> {};
// Shared by the assembly-build and transfer-inventory choices.
struct ITxnFilterNoCurrency
    : qbfc::TxnFilterInterface<ITxnFilterNoCurrency,
                               com::guid("{34F38C17-98B1-4EA2-BA08-B32D885656F1}")> {};
// Reached only from inventory adjustments; it declares nothing beyond the shared MaxReturned and
// date range.
struct ITxnFilterWithItemFilter
    : qbfc::TxnFilterInterface<ITxnFilterWithItemFilter,
                               com::guid("{CBCCA635-4475-4B19-B453-C4E1145C29FF}")> {};

// The filter choices: each offers the transaction-filter branch of its kind.
struct IORInvoiceQuery : com::Interface<IORInvoiceQuery, IQBBase,
                                        com::guid("{044232CC-53C1-4E15-B5BF-4DD755EB3365}")> {
    // Each choice names its branch after the filter type it returns, so a kind's filter is set
    // through the property named for that type.
    QBFC_PROPERTY(IORInvoiceQuery, IInvoiceFilter*, InvoiceFilter)
};
struct IORBillQuery
    : com::Interface<IORBillQuery, IQBBase, com::guid("{D02E43CB-F4F9-497E-8DE4-387A76B6FA59}")> {
    QBFC_PROPERTY(IORBillQuery, IBillFilter*, BillFilter)
};
struct IORTxnQuery
    : com::Interface<IORTxnQuery, IQBBase, com::guid("{CECA4974-A169-410B-B260-5206EBD6D2A5}")> {
    QBFC_PROPERTY(IORTxnQuery, ITxnFilter*, TxnFilter)
};
struct IORTxnNoAccountQuery : com::Interface<IORTxnNoAccountQuery, IQBBase,
                                             com::guid("{9F34DAE2-B10C-44B9-8966-E569D22100AC}")> {
    QBFC_PROPERTY(IORTxnNoAccountQuery, ITxnFilterNoAccount*, TxnFilterNoAccount)
};
// The assembly-build and transfer-inventory choices declare the same property name and filter
// type.
struct IORBuildAssemblyQuery : com::Interface<IORBuildAssemblyQuery, IQBBase,
                                              com::guid("{D47987C9-C918-468E-BB5A-030E781B4867}")> {
    QBFC_PROPERTY(IORBuildAssemblyQuery, ITxnFilterNoCurrency*, TxnFilterNoCurrency)
};
struct IORInventoryAdjustmentQuery
    : com::Interface<IORInventoryAdjustmentQuery, IQBBase,
                     com::guid("{1A969941-AB8B-482C-89DD-758C701E4B61}")> {
    QBFC_PROPERTY(IORInventoryAdjustmentQuery, ITxnFilterWithItemFilter*, TxnFilterWithItemFilter)
};
struct IORTransferInventoryQuery
    : com::Interface<IORTransferInventoryQuery, IQBBase,
                     com::guid("{7EEE05F9-6FF3-49DD-9961-5A2D15BEF423}")> {
    QBFC_PROPERTY(IORTransferInventoryQuery, ITxnFilterNoCurrency*, TxnFilterNoCurrency)
};

// The queries. IncludeLineItems (IncludeComponentLineItems for assembly builds) true: the
// documents come with their line lists; without it they come without.

struct IInvoiceQuery
    : qbfc::TxnQueryInterface<IInvoiceQuery, com::guid("{2BFAAE26-6162-4EAC-8207-FCC7C7453349}")> {
    // Invoices and bills are the only kinds here with a filter choice and filter type of their
    // own.
    QBFC_PROPERTY(IInvoiceQuery, IORInvoiceQuery*, ORInvoiceQuery)
    QBFC_PROPERTY(IInvoiceQuery, IQBBoolType*, IncludeLineItems)
};
struct ISalesReceiptQuery
    : qbfc::TxnQueryInterface<ISalesReceiptQuery,
                              com::guid("{D351E769-6525-42AB-8303-089EE530707D}")> {
    // This and the next five queries take the same IORTxnQuery choice and differ only in their
    // interface id.
    QBFC_PROPERTY(ISalesReceiptQuery, IORTxnQuery*, ORTxnQuery)
    QBFC_PROPERTY(ISalesReceiptQuery, IQBBoolType*, IncludeLineItems)
};
struct IBillQuery
    : qbfc::TxnQueryInterface<IBillQuery, com::guid("{B2063D55-72CD-4DE6-B1C0-DB0899B7A95E}")> {
    QBFC_PROPERTY(IBillQuery, IORBillQuery*, ORBillQuery)
    QBFC_PROPERTY(IBillQuery, IQBBoolType*, IncludeLineItems)
};
struct IItemReceiptQuery
    : qbfc::TxnQueryInterface<IItemReceiptQuery,
                              com::guid("{F8362003-2F78-467F-894D-4FF0C4CDDF84}")> {
    QBFC_PROPERTY(IItemReceiptQuery, IORTxnQuery*, ORTxnQuery)
    QBFC_PROPERTY(IItemReceiptQuery, IQBBoolType*, IncludeLineItems)
};
struct ICreditCardCreditQuery
    : qbfc::TxnQueryInterface<ICreditCardCreditQuery,
                              com::guid("{2351A61C-67AE-408B-900F-1F77DA26FC73}")> {
    QBFC_PROPERTY(ICreditCardCreditQuery, IORTxnQuery*, ORTxnQuery)
    QBFC_PROPERTY(ICreditCardCreditQuery, IQBBoolType*, IncludeLineItems)
};
struct ICreditCardChargeQuery
    : qbfc::TxnQueryInterface<ICreditCardChargeQuery,
                              com::guid("{D426334C-0157-4561-92F9-617968EEF336}")> {
    QBFC_PROPERTY(ICreditCardChargeQuery, IORTxnQuery*, ORTxnQuery)
    QBFC_PROPERTY(ICreditCardChargeQuery, IQBBoolType*, IncludeLineItems)
};
struct ICheckQuery
    : qbfc::TxnQueryInterface<ICheckQuery, com::guid("{C0E0E062-47E9-45CB-9062-297378FED817}")> {
    QBFC_PROPERTY(ICheckQuery, IORTxnQuery*, ORTxnQuery)
    QBFC_PROPERTY(ICheckQuery, IQBBoolType*, IncludeLineItems)
};
struct ICreditMemoQuery
    : qbfc::TxnQueryInterface<ICreditMemoQuery,
                              com::guid("{7C5D4CAC-798E-4B0A-89AC-C7ED1B6350E9}")> {
    QBFC_PROPERTY(ICreditMemoQuery, IORTxnQuery*, ORTxnQuery)
    QBFC_PROPERTY(ICreditMemoQuery, IQBBoolType*, IncludeLineItems)
};
struct IPurchaseOrderQuery
    : qbfc::TxnQueryInterface<IPurchaseOrderQuery,
                              com::guid("{60A32AAE-33C5-4D43-B1C9-18A4F3AFEDA7}")> {
    // Purchase orders, sales orders and estimates share IORTxnNoAccountQuery and so the same
    // filter shape.
    QBFC_PROPERTY(IPurchaseOrderQuery, IORTxnNoAccountQuery*, ORTxnNoAccountQuery)
    QBFC_PROPERTY(IPurchaseOrderQuery, IQBBoolType*, IncludeLineItems)
};
struct ISalesOrderQuery
    : qbfc::TxnQueryInterface<ISalesOrderQuery,
                              com::guid("{A7ACBCAD-04BE-406E-99C4-7DBAE00B2650}")> {
    QBFC_PROPERTY(ISalesOrderQuery, IORTxnNoAccountQuery*, ORTxnNoAccountQuery)
    QBFC_PROPERTY(ISalesOrderQuery, IQBBoolType*, IncludeLineItems)
};
struct IBuildAssemblyQuery
    : qbfc::TxnQueryInterface<IBuildAssemblyQuery,
                              com::guid("{1099C417-6623-41C2-9307-DF38827A4611}")> {
    // The only query whose line flag is named IncludeComponentLineItems; every other query here
    // uses IncludeLineItems.
    QBFC_PROPERTY(IBuildAssemblyQuery, IORBuildAssemblyQuery*, ORBuildAssemblyQuery)
    QBFC_PROPERTY(IBuildAssemblyQuery, IQBBoolType*, IncludeComponentLineItems)
};
struct IInventoryAdjustmentQuery
    : qbfc::TxnQueryInterface<IInventoryAdjustmentQuery,
                              com::guid("{4C0CDA04-A45A-4DC5-9FAB-FDD8579390E2}")> {
    // The only query whose filter choice leads to ITxnFilterWithItemFilter.
    QBFC_PROPERTY(IInventoryAdjustmentQuery, IORInventoryAdjustmentQuery*,
                  ORInventoryAdjustmentQuery)
    QBFC_PROPERTY(IInventoryAdjustmentQuery, IQBBoolType*, IncludeLineItems)
};
// Fails (status 3250) in a company that does not use inventory sites.
struct ITransferInventoryQuery
    : qbfc::TxnQueryInterface<ITransferInventoryQuery,
                              com::guid("{30908F03-020F-4D35-8DCE-BB6A817A8C29}")> {
    // Apart from the failure noted above, it takes the same no-currency filter as assembly builds.
    QBFC_PROPERTY(ITransferInventoryQuery, IORTransferInventoryQuery*, ORTransferInventoryQuery)
    QBFC_PROPERTY(ITransferInventoryQuery, IQBBoolType*, IncludeLineItems)
};
struct IEstimateQuery
    : qbfc::TxnQueryInterface<IEstimateQuery, com::guid("{EC287014-398C-4C48-A3FB-110A4525A52B}")> {
    QBFC_PROPERTY(IEstimateQuery, IORTxnNoAccountQuery*, ORTxnNoAccountQuery)
    QBFC_PROPERTY(IEstimateQuery, IQBBoolType*, IncludeLineItems)
};

// The four date-range wrappers come first; the typedefs follow the order of the declarations
// above.
COM_SMARTPTR_TYPEDEF(ITxnDateFilter);
COM_SMARTPTR_TYPEDEF(IORTxnDateRangeFilter);
COM_SMARTPTR_TYPEDEF(ITxnDateRangeFilter);
COM_SMARTPTR_TYPEDEF(IORDateRangeFilter);
// The six transaction filters; the two templates get no typedef of their own.
COM_SMARTPTR_TYPEDEF(IInvoiceFilter);
COM_SMARTPTR_TYPEDEF(IBillFilter);
COM_SMARTPTR_TYPEDEF(ITxnFilter);
COM_SMARTPTR_TYPEDEF(ITxnFilterNoAccount);
COM_SMARTPTR_TYPEDEF(ITxnFilterNoCurrency);
COM_SMARTPTR_TYPEDEF(ITxnFilterWithItemFilter);
// The seven filter choices.
COM_SMARTPTR_TYPEDEF(IORInvoiceQuery);
COM_SMARTPTR_TYPEDEF(IORBillQuery);
COM_SMARTPTR_TYPEDEF(IORTxnQuery);
COM_SMARTPTR_TYPEDEF(IORTxnNoAccountQuery);
COM_SMARTPTR_TYPEDEF(IORBuildAssemblyQuery);
COM_SMARTPTR_TYPEDEF(IORInventoryAdjustmentQuery);
COM_SMARTPTR_TYPEDEF(IORTransferInventoryQuery);
// The fourteen queries, one for each kind of document.
COM_SMARTPTR_TYPEDEF(IInvoiceQuery);
COM_SMARTPTR_TYPEDEF(ISalesReceiptQuery);
COM_SMARTPTR_TYPEDEF(IBillQuery);
COM_SMARTPTR_TYPEDEF(IItemReceiptQuery);
COM_SMARTPTR_TYPEDEF(ICreditCardCreditQuery);
COM_SMARTPTR_TYPEDEF(ICreditCardChargeQuery);
COM_SMARTPTR_TYPEDEF(ICheckQuery);
COM_SMARTPTR_TYPEDEF(ICreditMemoQuery);
COM_SMARTPTR_TYPEDEF(IPurchaseOrderQuery);
COM_SMARTPTR_TYPEDEF(ISalesOrderQuery);
COM_SMARTPTR_TYPEDEF(IBuildAssemblyQuery);
COM_SMARTPTR_TYPEDEF(IInventoryAdjustmentQuery);
COM_SMARTPTR_TYPEDEF(ITransferInventoryQuery);
COM_SMARTPTR_TYPEDEF(IEstimateQuery);

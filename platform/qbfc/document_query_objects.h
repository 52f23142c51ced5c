/*
 * Builds the settings objects for the document query requests, each a NodeObject over one element
 * of the request, with getters that return the child setting named after the member. A caller
 * walks down from a <Kind>Query through its OR choice and filter to leaf values such as
 * MaxReturned or FromTxnDate. Each getter passes the child's element name to the inherited setting
 * template, so a chain of getters spells out an element path. TxnQuery holds the settings every
 * kind shares, the macro adds each kind's OR choice and line flag, and BuildAssemblyQuery is
 * written by hand because its line flag has another name.
 */
#pragma once
// The document queries, over the settings element of their request. Every setting object is
// made when first asked for and writes into the request, so that the date filter of an invoice
// query is the element ORInvoiceQuery > InvoiceFilter > ORDateRangeFilter > TxnDateRangeFilter >
// ORTxnDateRangeFilter > TxnDateFilter > FromTxnDate.

#include "platform/qbfc/qbfc_document_queries.h"
#include "platform/qbfc/value_objects.h"

namespace qbfc {

class TxnDateFilter final : public NodeObject<ITxnDateFilter, "ITxnDateFilter"> {
public:
    using NodeObject::NodeObject;
    // The element name given here is one segment of the request path, so it must be spelled
    // exactly as the request element.
    HRESULT get_FromTxnDate(IQBDateType** value) override {
        return setting<DateValue>("FromTxnDate", value);
    }
};

class ORTxnDateRangeFilter final
    : public NodeObject<IORTxnDateRangeFilter, "IORTxnDateRangeFilter"> {
public:
    using NodeObject::NodeObject;
    // Each of these one-getter classes adds a single level to the date path. Renaming or dropping
    // one breaks every filter whose path runs through it.
    HRESULT get_TxnDateFilter(ITxnDateFilter** value) override {
        return setting<TxnDateFilter>("TxnDateFilter", value);
    }
};

class TxnDateRangeFilter final : public NodeObject<ITxnDateRangeFilter, "ITxnDateRangeFilter"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ORTxnDateRangeFilter(IORTxnDateRangeFilter** value) override {
        return setting<ORTxnDateRangeFilter>("ORTxnDateRangeFilter", value);
    }
};

class ORDateRangeFilter final : public NodeObject<IORDateRangeFilter, "IORDateRangeFilter"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_TxnDateRangeFilter(ITxnDateRangeFilter** value) override {
        return setting<TxnDateRangeFilter>("TxnDateRangeFilter", value);
    }
};

// One template serves the six filter interfaces that share MaxReturned and the date range. Itf and
// Name pick the interface and its name, and the six aliases below instantiate it.
template <class Itf, InterfaceName Name>
class TxnFilter final : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    // The call needs this->template because setting belongs to the dependent base NodeObject<Itf,
    // Name>, and unqualified lookup inside a template does not search that base.
    HRESULT get_MaxReturned(IQBIntType** value) override {
        return this->template setting<IntValue>("MaxReturned", value);
    }
    HRESULT get_ORDateRangeFilter(IORDateRangeFilter** value) override {
        return this->template setting<ORDateRangeFilter>("ORDateRangeFilter", value);
    }
};

using InvoiceFilter = TxnFilter<IInvoiceFilter, "IInvoiceFilter">;
using BillFilter = TxnFilter<IBillFilter, "IBillFilter">;
using TxnFilterAll = TxnFilter<ITxnFilter, "ITxnFilter">;
using TxnFilterNoAccount = TxnFilter<ITxnFilterNoAccount, "ITxnFilterNoAccount">;
using TxnFilterNoCurrency = TxnFilter<ITxnFilterNoCurrency, "ITxnFilterNoCurrency">;
using TxnFilterWithItemFilter = TxnFilter<ITxnFilterWithItemFilter, "ITxnFilterWithItemFilter">;

// The element names used by these OR classes match the filter strings in the schema table. For
// example, ORInvoiceQuery with InvoiceFilter gives ORInvoiceQuery.InvoiceFilter.
class ORInvoiceQuery final : public NodeObject<IORInvoiceQuery, "IORInvoiceQuery"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_InvoiceFilter(IInvoiceFilter** value) override {
        return setting<InvoiceFilter>("InvoiceFilter", value);
    }
};

class ORBillQuery final : public NodeObject<IORBillQuery, "IORBillQuery"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_BillFilter(IBillFilter** value) override {
        return setting<BillFilter>("BillFilter", value);
    }
};

class ORTxnQuery final : public NodeObject<IORTxnQuery, "IORTxnQuery"> {
public:
    using NodeObject::NodeObject;
    // Sales receipts, item receipts, credit card credits and charges, checks and credit memos all
    // use this OR choice and the TxnFilterAll filter.
    HRESULT get_TxnFilter(ITxnFilter** value) override {
        return setting<TxnFilterAll>("TxnFilter", value);
    }
};

class ORTxnNoAccountQuery final : public NodeObject<IORTxnNoAccountQuery, "IORTxnNoAccountQuery"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_TxnFilterNoAccount(ITxnFilterNoAccount** value) override {
        return setting<TxnFilterNoAccount>("TxnFilterNoAccount", value);
    }
};

class ORInventoryAdjustmentQuery final
    : public NodeObject<IORInventoryAdjustmentQuery, "IORInventoryAdjustmentQuery"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_TxnFilterWithItemFilter(ITxnFilterWithItemFilter** value) override {
        return setting<TxnFilterWithItemFilter>("TxnFilterWithItemFilter", value);
    }
};

// Build assembly and transfer inventory queries share this template. Their two aliases differ only
// in the interface and name they carry.
template <class Itf, InterfaceName Name>
class ORTxnNoCurrencyQuery final : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    HRESULT get_TxnFilterNoCurrency(ITxnFilterNoCurrency** value) override {
        return this->template setting<TxnFilterNoCurrency>("TxnFilterNoCurrency", value);
    }
};

using ORBuildAssemblyQuery = ORTxnNoCurrencyQuery<IORBuildAssemblyQuery, "IORBuildAssemblyQuery">;
using ORTransferInventoryQuery =
    ORTxnNoCurrencyQuery<IORTransferInventoryQuery, "IORTransferInventoryQuery">;

// The settings that every document query has.
template <class Itf, InterfaceName Name>
class TxnQuery : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    // These four getters reach all fourteen query classes below through inheritance: thirteen made
    // by the macro, plus BuildAssemblyQuery.
    HRESULT get_metaData(IQBENmetaDataType** value) override {
        return this->template setting<MetaDataValue>("metaData", value);
    }
    HRESULT get_iterator(IQBENiteratorType** value) override {
        return this->template setting<IteratorValue>("iterator", value);
    }
    HRESULT get_iteratorID(IQBStringType** value) override {
        return this->template setting<StringValue>("iteratorID", value);
    }
    HRESULT get_OwnerIDList(IBSTRList** value) override {
        return this->template setting<BstrList>("OwnerIDList", value);
    }

protected:
    // This method is protected and has no override because not every query has an IncludeLineItems
    // getter. The macro's get_IncludeLineItems forwards here, so the element name is written in
    // one place.
    HRESULT includeLineItems(IQBBoolType** value) {
        return this->template setting<BoolValue>("IncludeLineItems", value);
    }
};

// The query I<Kind>Query whose filter choice is OR.
#define QBFC_DOCUMENT_QUERY(Kind, OR)                                                              \
    class Kind##Query final : public TxnQuery<I##Kind##Query, "I" #Kind "Query"> {                 \
    public:                                                                                        \
        using TxnQuery::TxnQuery;                                                                  \
        HRESULT get_##OR(I##OR** value) override { return setting<OR>(#OR, value); }               \
        HRESULT get_IncludeLineItems(IQBBoolType** value) override {                               \
            return includeLineItems(value);                                                        \
        }                                                                                          \
    }

// Each line expands to a final class I<Kind>Query. Its OR getter uses the OR type's own spelling
// as the element name, so the second argument must be both the class and the request element.
QBFC_DOCUMENT_QUERY(Invoice, ORInvoiceQuery);
QBFC_DOCUMENT_QUERY(SalesReceipt, ORTxnQuery);
QBFC_DOCUMENT_QUERY(Bill, ORBillQuery);
QBFC_DOCUMENT_QUERY(ItemReceipt, ORTxnQuery);
QBFC_DOCUMENT_QUERY(CreditCardCredit, ORTxnQuery);
QBFC_DOCUMENT_QUERY(CreditCardCharge, ORTxnQuery);
QBFC_DOCUMENT_QUERY(Check, ORTxnQuery);
QBFC_DOCUMENT_QUERY(CreditMemo, ORTxnQuery);
QBFC_DOCUMENT_QUERY(PurchaseOrder, ORTxnNoAccountQuery);
QBFC_DOCUMENT_QUERY(SalesOrder, ORTxnNoAccountQuery);
QBFC_DOCUMENT_QUERY(InventoryAdjustment, ORInventoryAdjustmentQuery);
QBFC_DOCUMENT_QUERY(TransferInventory, ORTransferInventoryQuery);
QBFC_DOCUMENT_QUERY(Estimate, ORTxnNoAccountQuery);

#undef QBFC_DOCUMENT_QUERY

// This class is written out rather than made by the macro because its line flag is
// IncludeComponentLineItems. That matches the line-flag string in the schema row for assembly
// builds.
class BuildAssemblyQuery final : public TxnQuery<IBuildAssemblyQuery, "IBuildAssemblyQuery"> {
public:
    using TxnQuery::TxnQuery;
    HRESULT get_ORBuildAssemblyQuery(IORBuildAssemblyQuery** value) override {
        return setting<ORBuildAssemblyQuery>("ORBuildAssemblyQuery", value);
    }
    HRESULT get_IncludeComponentLineItems(IQBBoolType** value) override {
        return setting<BoolValue>("IncludeComponentLineItems", value);
    }
};

} // namespace qbfc

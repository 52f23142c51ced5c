/*
 * Wraps the answer elements of document queries in read-only objects. Each object is a NodeObject
 * whose getters fetch a child element by name through the inherited element template, typed as a
 * value, reference, list or nested object. Documents are layered by inheritance: TxnRetBase gives
 * the ID, date, number and custom fields; CurrencyTxnRetBase adds currency; SalesTxnRetBase adds
 * the pending flag, customer and bill address; each kind then adds its own fields and line list.
 * Lines come either as a flat ObjectList or, for grouped kinds, as a list of OR entries, each
 * holding one line or a group with its own line list.
 */
#pragma once
// The objects that document queries and adds return, over the elements of an answer.

#include "platform/qbfc/list_ret_objects.h"
#include "platform/qbfc/qbfc_document_rets.h"

namespace qbfc {

// Reads the five address lines from the children Addr1 to Addr5. The schema reaches them through
// paths such as BillAddressBlock.Addr1.
class AddressBlock final : public NodeObject<IAddressBlock, "IAddressBlock"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_Addr1(IQBStringType** value) override {
        return element<StringValue>("Addr1", value);
    }
    HRESULT get_Addr2(IQBStringType** value) override {
        return element<StringValue>("Addr2", value);
    }
    HRESULT get_Addr3(IQBStringType** value) override {
        return element<StringValue>("Addr3", value);
    }
    HRESULT get_Addr4(IQBStringType** value) override {
        return element<StringValue>("Addr4", value);
    }
    HRESULT get_Addr5(IQBStringType** value) override {
        return element<StringValue>("Addr5", value);
    }
};

// Lines.

template <class Itf, InterfaceName Name>
class SiteLineRetBase : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    // TxnLineRet, SalesOrderLineRet and EstimateLineRet derive from this base. Each of them
    // carries an item, a quantity, a site and a site location.
    HRESULT get_ItemRef(IQBBaseRef** value) override { return get<BaseRef>("ItemRef", value); }
    HRESULT get_Quantity(IQBQuanType** value) override { return get<QuanValue>("Quantity", value); }
    HRESULT get_InventorySiteRef(IQBBaseRef** value) override {
        return get<BaseRef>("InventorySiteRef", value);
    }
    HRESULT get_InventorySiteLocationRef(IQBBaseRef** value) override {
        return get<BaseRef>("InventorySiteLocationRef", value);
    }

protected:
    // get is a protected alias for element. Derived class templates call it as this->template get,
    // and non-template subclasses such as SalesOrderLineRet call it unqualified.
    template <class Impl, class Out>
    HRESULT get(std::string_view member, Out** out) {
        return this->template element<Impl>(member, out);
    }
};

// This class adds Amount to the site line. It is instantiated by the four aliases InvoiceLineRet,
// SalesReceiptLineRet, CreditMemoLineRet and ItemLineRet, which all map to txnLineFields in the
// schema.
template <class Itf, InterfaceName Name>
class TxnLineRet final : public SiteLineRetBase<Itf, Name> {
public:
    using SiteLineRetBase<Itf, Name>::SiteLineRetBase;
    HRESULT get_Amount(IQBAmountType** value) override {
        return this->template get<AmountValue>("Amount", value);
    }
};

// This class does not derive from SiteLineRetBase because it has a site location but no
// InventorySiteRef getter. Its getters follow purchaseOrderLineFields, which likewise has location
// but no site.
class PurchaseOrderLineRet final
    : public NodeObject<IPurchaseOrderLineRet, "IPurchaseOrderLineRet"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ItemRef(IQBBaseRef** value) override { return element<BaseRef>("ItemRef", value); }
    HRESULT get_Quantity(IQBQuanType** value) override {
        return element<QuanValue>("Quantity", value);
    }
    HRESULT get_ReceivedQuantity(IQBQuanType** value) override {
        return element<QuanValue>("ReceivedQuantity", value);
    }
    HRESULT get_Rate(IQBPriceType** value) override { return element<PriceValue>("Rate", value); }
    HRESULT get_IsManuallyClosed(IQBBoolType** value) override {
        return element<BoolValue>("IsManuallyClosed", value);
    }
    HRESULT get_InventorySiteLocationRef(IQBBaseRef** value) override {
        return element<BaseRef>("InventorySiteLocationRef", value);
    }
    HRESULT get_Other1(IQBStringType** value) override {
        return element<StringValue>("Other1", value);
    }
    HRESULT get_Other2(IQBStringType** value) override {
        return element<StringValue>("Other2", value);
    }
};

// Adds the invoiced quantity, the manually-closed flag and Other1 to the site line, in line with
// salesOrderLineFields.
class SalesOrderLineRet final : public SiteLineRetBase<ISalesOrderLineRet, "ISalesOrderLineRet"> {
public:
    using SiteLineRetBase::SiteLineRetBase;
    HRESULT get_Invoiced(IQBQuanType** value) override { return get<QuanValue>("Invoiced", value); }
    HRESULT get_IsManuallyClosed(IQBBoolType** value) override {
        return get<BoolValue>("IsManuallyClosed", value);
    }
    HRESULT get_Other1(IQBStringType** value) override { return get<StringValue>("Other1", value); }
};

// An estimate line is a site line plus Other1, matching estimateLineFields: item, quantity, site,
// location and other1.
class EstimateLineRet final : public SiteLineRetBase<IEstimateLineRet, "IEstimateLineRet"> {
public:
    using SiteLineRetBase::SiteLineRetBase;
    HRESULT get_Other1(IQBStringType** value) override { return get<StringValue>("Other1", value); }
};

// Expense lines appear only under the purchase kinds built by ItemLinesTxnRet. They have no item
// groups, so they sit in the plain ExpenseLineRetList beside the grouped item lines.
class ExpenseLineRet final : public NodeObject<IExpenseLineRet, "IExpenseLineRet"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_AccountRef(IQBBaseRef** value) override {
        return element<BaseRef>("AccountRef", value);
    }
    HRESULT get_Amount(IQBAmountType** value) override {
        return element<AmountValue>("Amount", value);
    }
    HRESULT get_Memo(IQBStringType** value) override { return element<StringValue>("Memo", value); }
};
using ExpenseLineRetList = ObjectList<IExpenseLineRetList, "IExpenseLineRetList", ExpenseLineRet>;

// Component lines of an assembly build. The schema maps the key quantity to QuantityNeeded here,
// not to Quantity.
class ComponentItemLineRet final
    : public NodeObject<IComponentItemLineRet, "IComponentItemLineRet"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ItemRef(IQBBaseRef** value) override { return element<BaseRef>("ItemRef", value); }
    HRESULT get_InventorySiteRef(IQBBaseRef** value) override {
        return element<BaseRef>("InventorySiteRef", value);
    }
    HRESULT get_InventorySiteLocationRef(IQBBaseRef** value) override {
        return element<BaseRef>("InventorySiteLocationRef", value);
    }
    HRESULT get_QuantityNeeded(IQBQuanType** value) override {
        return element<QuanValue>("QuantityNeeded", value);
    }
};
using ComponentItemLineRetList =
    ObjectList<IComponentItemLineRetList, "IComponentItemLineRetList", ComponentItemLineRet>;

// An adjustment line has no site of its own, only a location. Its quantity is read from
// QuantityDifference.
class InventoryAdjustmentLineRet final
    : public NodeObject<IInventoryAdjustmentLineRet, "IInventoryAdjustmentLineRet"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ItemRef(IQBBaseRef** value) override { return element<BaseRef>("ItemRef", value); }
    HRESULT get_QuantityDifference(IQBQuanType** value) override {
        return element<QuanValue>("QuantityDifference", value);
    }
    HRESULT get_InventorySiteLocationRef(IQBBaseRef** value) override {
        return element<BaseRef>("InventorySiteLocationRef", value);
    }
};
using InventoryAdjustmentLineRetList =
    ObjectList<IInventoryAdjustmentLineRetList, "IInventoryAdjustmentLineRetList",
               InventoryAdjustmentLineRet>;

// A transfer line has a from and a to location instead of one location. The schema keys them
// fromLocation and toLocation.
class TransferInventoryLineRet final
    : public NodeObject<ITransferInventoryLineRet, "ITransferInventoryLineRet"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ItemRef(IQBBaseRef** value) override { return element<BaseRef>("ItemRef", value); }
    HRESULT get_QuantityTransferred(IQBQuanType** value) override {
        return element<QuanValue>("QuantityTransferred", value);
    }
    HRESULT get_FromInventorySiteLocationRef(IQBBaseRef** value) override {
        return element<BaseRef>("FromInventorySiteLocationRef", value);
    }
    HRESULT get_ToInventorySiteLocationRef(IQBBaseRef** value) override {
        return element<BaseRef>("ToInventorySiteLocationRef", value);
    }
};
using TransferInventoryLineRetList =
    ObjectList<ITransferInventoryLineRetList, "ITransferInventoryLineRetList",
               TransferInventoryLineRet>;

// The line lists with item groups: for the lines Line (implemented by LineImpl), the list
// <Line>List, the group <Group> holding its lines in <GroupList>, the entry OR<Line> and the
// document's list OR<Line>List.
#define QBFC_GROUPED_LINES(Line, LineImpl, Group, GroupList)                                       \
    using Line##List = ObjectList<I##Line##List, "I" #Line "List", LineImpl>;                      \
    class Group final : public NodeObject<I##Group, "I" #Group> {                                  \
    public:                                                                                        \
        using NodeObject::NodeObject;                                                              \
        HRESULT get_ItemGroupRef(IQBBaseRef** value) override {                                    \
            return element<BaseRef>("ItemGroupRef", value);                                        \
        }                                                                                          \
        HRESULT get_Quantity(IQBQuanType** value) override {                                       \
            return element<QuanValue>("Quantity", value);                                          \
        }                                                                                          \
        HRESULT get_##GroupList(I##GroupList** value) override {                                   \
            return element<Line##List>(#GroupList, value);                                         \
        }                                                                                          \
    };                                                                                             \
    class OR##Line final : public NodeObject<IOR##Line, "IOR" #Line> {                             \
    public:                                                                                        \
        using NodeObject::NodeObject;                                                              \
        HRESULT get_##Line(I##Line** value) override { return element<LineImpl>(#Line, value); }   \
        HRESULT get_##Group(I##Group** value) override { return element<Group>(#Group, value); }   \
    };                                                                                             \
    using OR##Line##List = ObjectList<IOR##Line##List, "IOR" #Line "List", OR##Line>

using InvoiceLineRet = TxnLineRet<IInvoiceLineRet, "IInvoiceLineRet">;
using SalesReceiptLineRet = TxnLineRet<ISalesReceiptLineRet, "ISalesReceiptLineRet">;
using CreditMemoLineRet = TxnLineRet<ICreditMemoLineRet, "ICreditMemoLineRet">;
using ItemLineRet = TxnLineRet<IItemLineRet, "IItemLineRet">;

// Each use defines four things: <Line>List, the group class, OR<Line> and OR<Line>List. The first
// argument names both the line interface and the element inside an OR entry. The last is the
// element holding a group's lines, e.g. InvoiceLineRetList inside InvoiceLineGroupRet.
QBFC_GROUPED_LINES(InvoiceLineRet, InvoiceLineRet, InvoiceLineGroupRet, InvoiceLineRetList);
QBFC_GROUPED_LINES(SalesReceiptLineRet, SalesReceiptLineRet, SalesReceiptLineGroupRet,
                   SalesReceiptLineRetList);
QBFC_GROUPED_LINES(CreditMemoLineRet, CreditMemoLineRet, CreditMemoLineGroupRet,
                   CreditMemoLineRetList);
// Purchase item lines use ItemGroupLineRet as the group name, not ItemLineGroupRet. The purchase()
// helper in the schema passes the same spelling.
QBFC_GROUPED_LINES(ItemLineRet, ItemLineRet, ItemGroupLineRet, ItemLineRetList);
// Purchase order lines use PurchaseOrderLineRet directly as LineImpl, so grouped purchase order
// lines read the same eight fields as ungrouped ones.
QBFC_GROUPED_LINES(PurchaseOrderLineRet, PurchaseOrderLineRet, PurchaseOrderLineGroupRet,
                   PurchaseOrderLineRetList);
QBFC_GROUPED_LINES(SalesOrderLineRet, SalesOrderLineRet, SalesOrderLineGroupRet,
                   SalesOrderLineRetList);
QBFC_GROUPED_LINES(EstimateLineRet, EstimateLineRet, EstimateLineGroupRet, EstimateLineRetList);

#undef QBFC_GROUPED_LINES

// Documents.

template <class Itf, InterfaceName Name>
class TxnRetBase : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    // Every document class in this file derives from TxnRetBase. So these four getters, including
    // DataExtRetList for custom fields, are shared by all fourteen kinds.
    HRESULT get_TxnID(IQBIDType** value) override { return get<IdValue>("TxnID", value); }
    HRESULT get_TxnDate(IQBDateType** value) override { return get<DateValue>("TxnDate", value); }
    HRESULT get_RefNumber(IQBStringType** value) override {
        return get<StringValue>("RefNumber", value);
    }
    HRESULT get_DataExtRetList(IDataExtRetList** value) override {
        return get<DataExtRetList>("DataExtRetList", value);
    }

protected:
    // Same alias as in SiteLineRetBase. It exists separately because the two hierarchies share no
    // base above NodeObject.
    template <class Impl, class Out>
    HRESULT get(std::string_view member, Out** out) {
        return this->template element<Impl>(member, out);
    }
};

// Used by the three sales kinds and the five purchase kinds. Purchase orders, sales orders,
// estimates and the inventory kinds derive from TxnRetBase directly, so they have no currency
// getters.
template <class Itf, InterfaceName Name>
class CurrencyTxnRetBase : public TxnRetBase<Itf, Name> {
public:
    using TxnRetBase<Itf, Name>::TxnRetBase;
    HRESULT get_CurrencyRef(IQBBaseRef** value) override {
        return this->template get<BaseRef>("CurrencyRef", value);
    }
    HRESULT get_ExchangeRate(IQBFloatType** value) override {
        return this->template get<FloatValue>("ExchangeRate", value);
    }
};

// The getters here, with those of the bases, match salesFields. Its bill address keys go through
// BillAddressBlock to the AddressBlock children.
template <class Itf, InterfaceName Name>
class SalesTxnRetBase : public CurrencyTxnRetBase<Itf, Name> {
public:
    using CurrencyTxnRetBase<Itf, Name>::CurrencyTxnRetBase;
    HRESULT get_IsPending(IQBBoolType** value) override {
        return this->template get<BoolValue>("IsPending", value);
    }
    HRESULT get_CustomerRef(IQBBaseRef** value) override {
        return this->template get<BaseRef>("CustomerRef", value);
    }
    HRESULT get_BillAddressBlock(IAddressBlock** value) override {
        return this->template get<AddressBlock>("BillAddressBlock", value);
    }
};

// Invoice lines are grouped. The getter returns the OR list whose entries hold either an
// InvoiceLineRet or an InvoiceLineGroupRet.
class InvoiceRet final : public SalesTxnRetBase<IInvoiceRet, "IInvoiceRet"> {
public:
    using SalesTxnRetBase::SalesTxnRetBase;
    HRESULT get_ORInvoiceLineRetList(IORInvoiceLineRetList** value) override {
        return get<ORInvoiceLineRetList>("ORInvoiceLineRetList", value);
    }
};

// Same shape as InvoiceRet, with sales receipt lines and groups.
class SalesReceiptRet final : public SalesTxnRetBase<ISalesReceiptRet, "ISalesReceiptRet"> {
public:
    using SalesTxnRetBase::SalesTxnRetBase;
    HRESULT get_ORSalesReceiptLineRetList(IORSalesReceiptLineRetList** value) override {
        return get<ORSalesReceiptLineRetList>("ORSalesReceiptLineRetList", value);
    }
};

// Same shape as InvoiceRet, with credit memo lines and groups.
class CreditMemoRet final : public SalesTxnRetBase<ICreditMemoRet, "ICreditMemoRet"> {
public:
    using SalesTxnRetBase::SalesTxnRetBase;
    HRESULT get_ORCreditMemoLineRetList(IORCreditMemoLineRetList** value) override {
        return get<ORCreditMemoLineRetList>("ORCreditMemoLineRetList", value);
    }
};

// Bills, item receipts, credit card credits and charges, and checks share this shape: currency
// fields plus expense lines and grouped item lines. This matches the five kinds that purchase()
// builds in the schema.
template <class Itf, InterfaceName Name>
class ItemLinesTxnRet final : public CurrencyTxnRetBase<Itf, Name> {
public:
    using CurrencyTxnRetBase<Itf, Name>::CurrencyTxnRetBase;
    HRESULT get_ExpenseLineRetList(IExpenseLineRetList** value) override {
        return this->template get<ExpenseLineRetList>("ExpenseLineRetList", value);
    }
    HRESULT get_ORItemLineRetList(IORItemLineRetList** value) override {
        return this->template get<ORItemLineRetList>("ORItemLineRetList", value);
    }
};

using BillRet = ItemLinesTxnRet<IBillRet, "IBillRet">;
using ItemReceiptRet = ItemLinesTxnRet<IItemReceiptRet, "IItemReceiptRet">;
using CreditCardCreditRet = ItemLinesTxnRet<ICreditCardCreditRet, "ICreditCardCreditRet">;
using CreditCardChargeRet = ItemLinesTxnRet<ICreditCardChargeRet, "ICreditCardChargeRet">;
using CheckRet = ItemLinesTxnRet<ICheckRet, "ICheckRet">;

// This class has no currency or pending getters. Its header getters follow purchaseOrderFields:
// vendor, class, site, ship-to entity and expected date.
class PurchaseOrderRet final : public TxnRetBase<IPurchaseOrderRet, "IPurchaseOrderRet"> {
public:
    using TxnRetBase::TxnRetBase;
    HRESULT get_VendorRef(IQBBaseRef** value) override { return get<BaseRef>("VendorRef", value); }
    HRESULT get_ClassRef(IQBBaseRef** value) override { return get<BaseRef>("ClassRef", value); }
    HRESULT get_InventorySiteRef(IQBBaseRef** value) override {
        return get<BaseRef>("InventorySiteRef", value);
    }
    HRESULT get_ShipToEntityRef(IQBBaseRef** value) override {
        return get<BaseRef>("ShipToEntityRef", value);
    }
    HRESULT get_ExpectedDate(IQBDateType** value) override {
        return get<DateValue>("ExpectedDate", value);
    }
    HRESULT get_ORPurchaseOrderLineRetList(IORPurchaseOrderLineRetList** value) override {
        return get<ORPurchaseOrderLineRetList>("ORPurchaseOrderLineRetList", value);
    }
};

// A sales order has a customer and bill address like the sales documents. But it derives from
// TxnRetBase, so it has no IsPending, CurrencyRef or ExchangeRate.
class SalesOrderRet final : public TxnRetBase<ISalesOrderRet, "ISalesOrderRet"> {
public:
    using TxnRetBase::TxnRetBase;
    HRESULT get_CustomerRef(IQBBaseRef** value) override {
        return get<BaseRef>("CustomerRef", value);
    }
    HRESULT get_ClassRef(IQBBaseRef** value) override { return get<BaseRef>("ClassRef", value); }
    HRESULT get_BillAddressBlock(IAddressBlock** value) override {
        return get<AddressBlock>("BillAddressBlock", value);
    }
    HRESULT get_ShipDate(IQBDateType** value) override { return get<DateValue>("ShipDate", value); }
    HRESULT get_ORSalesOrderLineRetList(IORSalesOrderLineRetList** value) override {
        return get<ORSalesOrderLineRetList>("ORSalesOrderLineRetList", value);
    }
};

// The smallest header of all the kinds: beyond the TxnRetBase getters, only the customer and the
// grouped estimate lines.
class EstimateRet final : public TxnRetBase<IEstimateRet, "IEstimateRet"> {
public:
    using TxnRetBase::TxnRetBase;
    HRESULT get_CustomerRef(IQBBaseRef** value) override {
        return get<BaseRef>("CustomerRef", value);
    }
    HRESULT get_OREstimateLineRetList(IOREstimateLineRetList** value) override {
        return get<OREstimateLineRetList>("OREstimateLineRetList", value);
    }
};

// Its lines are a flat ComponentItemLineRetList. The schema row for assembly builds marks it
// LineShape::Flat and uses IncludeComponentLineItems as the line flag.
class BuildAssemblyRet final : public TxnRetBase<IBuildAssemblyRet, "IBuildAssemblyRet"> {
public:
    using TxnRetBase::TxnRetBase;
    HRESULT get_ItemInventoryAssemblyRef(IQBBaseRef** value) override {
        return get<BaseRef>("ItemInventoryAssemblyRef", value);
    }
    HRESULT get_InventorySiteRef(IQBBaseRef** value) override {
        return get<BaseRef>("InventorySiteRef", value);
    }
    HRESULT get_InventorySiteLocationRef(IQBBaseRef** value) override {
        return get<BaseRef>("InventorySiteLocationRef", value);
    }
    HRESULT get_QuantityToBuild(IQBQuanType** value) override {
        return get<QuanValue>("QuantityToBuild", value);
    }
    HRESULT get_IsPending(IQBBoolType** value) override {
        return get<BoolValue>("IsPending", value);
    }
    HRESULT get_ComponentItemLineRetList(IComponentItemLineRetList** value) override {
        return get<ComponentItemLineRetList>("ComponentItemLineRetList", value);
    }
};

// Its lines are a flat list with no groups, and the site is held once on the document rather than
// on each line.
class InventoryAdjustmentRet final
    : public TxnRetBase<IInventoryAdjustmentRet, "IInventoryAdjustmentRet"> {
public:
    using TxnRetBase::TxnRetBase;
    HRESULT get_InventorySiteRef(IQBBaseRef** value) override {
        return get<BaseRef>("InventorySiteRef", value);
    }
    HRESULT get_InventoryAdjustmentLineRetList(IInventoryAdjustmentLineRetList** value) override {
        return get<InventoryAdjustmentLineRetList>("InventoryAdjustmentLineRetList", value);
    }
};

// Sites are held on the document, from and to. The lines carry only the matching from and to
// locations.
class TransferInventoryRet final
    : public TxnRetBase<ITransferInventoryRet, "ITransferInventoryRet"> {
public:
    using TxnRetBase::TxnRetBase;
    HRESULT get_FromInventorySiteRef(IQBBaseRef** value) override {
        return get<BaseRef>("FromInventorySiteRef", value);
    }
    HRESULT get_ToInventorySiteRef(IQBBaseRef** value) override {
        return get<BaseRef>("ToInventorySiteRef", value);
    }
    HRESULT get_TransferInventoryLineRetList(ITransferInventoryLineRetList** value) override {
        return get<TransferInventoryLineRetList>("TransferInventoryLineRetList", value);
    }
};

using InvoiceRetList = ObjectList<IInvoiceRetList, "IInvoiceRetList", InvoiceRet>;
using SalesReceiptRetList =
    ObjectList<ISalesReceiptRetList, "ISalesReceiptRetList", SalesReceiptRet>;
using BillRetList = ObjectList<IBillRetList, "IBillRetList", BillRet>;
using ItemReceiptRetList = ObjectList<IItemReceiptRetList, "IItemReceiptRetList", ItemReceiptRet>;
using CreditCardCreditRetList =
    ObjectList<ICreditCardCreditRetList, "ICreditCardCreditRetList", CreditCardCreditRet>;
using CreditCardChargeRetList =
    ObjectList<ICreditCardChargeRetList, "ICreditCardChargeRetList", CreditCardChargeRet>;
using CheckRetList = ObjectList<ICheckRetList, "ICheckRetList", CheckRet>;
using CreditMemoRetList = ObjectList<ICreditMemoRetList, "ICreditMemoRetList", CreditMemoRet>;
using PurchaseOrderRetList =
    ObjectList<IPurchaseOrderRetList, "IPurchaseOrderRetList", PurchaseOrderRet>;
using SalesOrderRetList = ObjectList<ISalesOrderRetList, "ISalesOrderRetList", SalesOrderRet>;
using BuildAssemblyRetList =
    ObjectList<IBuildAssemblyRetList, "IBuildAssemblyRetList", BuildAssemblyRet>;
using InventoryAdjustmentRetList =
    ObjectList<IInventoryAdjustmentRetList, "IInventoryAdjustmentRetList", InventoryAdjustmentRet>;
using TransferInventoryRetList =
    ObjectList<ITransferInventoryRetList, "ITransferInventoryRetList", TransferInventoryRet>;
using EstimateRetList = ObjectList<IEstimateRetList, "IEstimateRetList", EstimateRet>;

} // namespace qbfc

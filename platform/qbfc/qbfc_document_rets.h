/*
 * Declares the COM interfaces through which QBFC16 hands back documents: sales, purchase, order,
 * estimate, assembly-build and inventory documents, down to their lines. Shared fields sit in
 * templates in qbfc that take each interface's own type and guid and pass both to com::Interface.
 * They stack as document, currency document, then sales or purchase document. Most document kinds
 * follow one chain: a plain line, a list of lines, an item group holding such a list, an entry
 * holding a line or a group, a list of entries, the document with that list, and a list of
 * documents. The closing macro lines give every interface here a smart-pointer type.
 */
#pragma once
// QBFC16 interfaces: what the document queries return. A response's Detail is the list of the
// query's documents (IInvoiceRetList, ...); an add's Detail is the one document it made
// (IPurchaseOrderRet, IBuildAssemblyRet).
//
// Line lists come only when the query asked for them (IncludeLineItems,
// IncludeComponentLineItems). The line lists of sales and purchase documents hold entries
// (OR...LineRet) that are either a plain line or an item group, which holds its own plain lines.

#include "platform/qbfc/qbfc_list_rets.h"
#include "platform/qbfc/qbfc_values.h"

// The bill-to address of a document, as the lines it is printed in.
struct IAddressBlock
    : com::Interface<IAddressBlock, IQBBase, com::guid("{FCEBD072-3E85-4543-B230-1E737CAE89F6}")> {
    // The five properties are the address lines in printed order, Addr1 first; the block has no
    // separate city or postal fields here.
    QBFC_PROPERTY(IAddressBlock, IQBStringType*, Addr1)
    QBFC_PROPERTY(IAddressBlock, IQBStringType*, Addr2)
    QBFC_PROPERTY(IAddressBlock, IQBStringType*, Addr3)
    QBFC_PROPERTY(IAddressBlock, IQBStringType*, Addr4)
    QBFC_PROPERTY(IAddressBlock, IQBStringType*, Addr5)
};

namespace qbfc {

// What every document has.
template <class Self, GUID Iid>
struct TxnRetInterface : com::Interface<Self, IQBBase, Iid> {
    // These three properties, with DataExtRetList, are all any document type here gets from this
    // layer; everything else is declared by the layers and structs below. Within the template, the
    // name TxnRetInterface stands for the current specialization, which is why the macro can be
    // given it in place of Self.
    QBFC_PROPERTY(TxnRetInterface, IQBIDType*, TxnID)
    QBFC_PROPERTY(TxnRetInterface, IQBDateType*, TxnDate)
    QBFC_PROPERTY(TxnRetInterface, IQBStringType*, RefNumber)
    // Only when the query asked for the custom fields of an owner id that the document has.
    QBFC_PROPERTY(TxnRetInterface, IDataExtRetList*, DataExtRetList)
};

// Documents kept in a currency.
template <class Self, GUID Iid>
struct CurrencyTxnRetInterface : TxnRetInterface<Self, Iid> {
    // Only documents built on this layer carry CurrencyRef and ExchangeRate. Purchase orders,
    // sales orders, estimates, assembly builds, inventory adjustments and transfers derive from
    // TxnRetInterface directly, so they have neither field.
    QBFC_PROPERTY(CurrencyTxnRetInterface, IQBBaseRef*, CurrencyRef)
    QBFC_PROPERTY(CurrencyTxnRetInterface, IQBFloatType*, ExchangeRate)
};

// Invoices, sales receipts and credit memos: sales to a customer.
template <class Self, GUID Iid>
struct SalesTxnRetInterface : CurrencyTxnRetInterface<Self, Iid> {
    // Sales orders and estimates do not use this layer, so they declare their own CustomerRef.
    // Sales orders also declare their own BillAddressBlock. Assembly builds declare their own
    // IsPending.
    QBFC_PROPERTY(SalesTxnRetInterface, IQBBoolType*, IsPending)
    QBFC_PROPERTY(SalesTxnRetInterface, IQBBaseRef*, CustomerRef)
    QBFC_PROPERTY(SalesTxnRetInterface, IAddressBlock*, BillAddressBlock)
};

// A plain line that names its item, quantity, site and location: of the documents below with
// TxnLineRetInterface, of sales orders and of estimates.
template <class Self, GUID Iid>
struct SiteLineRetInterface : com::Interface<Self, IQBBase, Iid> {
    // Both InventorySiteRef and InventorySiteLocationRef sit on the line itself here. Purchase
    // order and inventory adjustment lines take the site from their document and do not derive
    // from this template.
    QBFC_PROPERTY(SiteLineRetInterface, IQBBaseRef*, ItemRef)
    QBFC_PROPERTY(SiteLineRetInterface, IQBQuanType*, Quantity)
    QBFC_PROPERTY(SiteLineRetInterface, IQBBaseRef*, InventorySiteRef)
    QBFC_PROPERTY(SiteLineRetInterface, IQBBaseRef*, InventorySiteLocationRef)
};

// A plain item line of an invoice, sales receipt, credit memo, or of a bill, item receipt,
// credit card credit or charge, or check.
template <class Self, GUID Iid>
struct TxnLineRetInterface : SiteLineRetInterface<Self, Iid> {
    // Amount is the one field a sales or purchase item line has beyond the site line. Sales order
    // and estimate lines derive from SiteLineRetInterface instead, so they have no Amount.
    QBFC_PROPERTY(TxnLineRetInterface, IQBAmountType*, Amount)
};

} // namespace qbfc

// Invoices.
struct IInvoiceLineRet
    : qbfc::TxnLineRetInterface<IInvoiceLineRet,
                                com::guid("{54BABA07-5552-4A0F-89CE-96F69984CCFF}")> {};
// The same list type serves as the inner list of an invoice group. A group's plain lines therefore
// have the same interface as the plain lines met directly in the entry list, and one routine can
// read both.
struct IInvoiceLineRetList
    : qbfc::ListInterface<IInvoiceLineRetList, IInvoiceLineRet,
                          com::guid("{6A5AB331-F1F7-4A1B-978E-F32EB42D9C8E}")> {};
// A group names its group item and a quantity of its own, and carries its component lines in
// InvoiceLineRetList. Those lines each keep their own ItemRef, Quantity and Amount.
struct IInvoiceLineGroupRet : com::Interface<IInvoiceLineGroupRet, IQBBase,
                                             com::guid("{06B79E91-035F-4AB7-86E1-5B6CF9F946B9}")> {
    QBFC_PROPERTY(IInvoiceLineGroupRet, IQBBaseRef*, ItemGroupRef)
    QBFC_PROPERTY(IInvoiceLineGroupRet, IQBQuanType*, Quantity)
    QBFC_PROPERTY(IInvoiceLineGroupRet, IInvoiceLineRetList*, InvoiceLineRetList)
};
// Per the header, an entry holds one of these two properties, so a reader must test which one it
// got before going further. A group entry then needs a second walk over its inner
// InvoiceLineRetList.
struct IORInvoiceLineRet : com::Interface<IORInvoiceLineRet, IQBBase,
                                          com::guid("{EC2B4209-90CF-4BE2-8B1D-D6C2903DF641}")> {
    QBFC_PROPERTY(IORInvoiceLineRet, IInvoiceLineRet*, InvoiceLineRet)
    QBFC_PROPERTY(IORInvoiceLineRet, IInvoiceLineGroupRet*, InvoiceLineGroupRet)
};
// Reading every plain line of an invoice takes two levels: this list of entries, then the inner
// list of any group entry.
struct IORInvoiceLineRetList
    : qbfc::ListInterface<IORInvoiceLineRetList, IORInvoiceLineRet,
                          com::guid("{17721785-BB72-4DD3-B5A6-F115CDF11C9B}")> {};
// Gets TxnID, TxnDate, RefNumber, custom fields, currency, IsPending, CustomerRef and
// BillAddressBlock from its three template layers, and adds only the entry list.
struct IInvoiceRet
    : qbfc::SalesTxnRetInterface<IInvoiceRet, com::guid("{1B6567DF-085C-4095-8155-F2164DCEA238}")> {
    QBFC_PROPERTY(IInvoiceRet, IORInvoiceLineRetList*, ORInvoiceLineRetList)
};
// The element type is IInvoiceRet, so each item of a response's invoice list exposes every field
// of the layers above.
struct IInvoiceRetList : qbfc::ListInterface<IInvoiceRetList, IInvoiceRet,
                                             com::guid("{F3686C49-07E0-4E99-957D-BB0E3CBB3C1F}")> {
};

// Sales receipts.
struct ISalesReceiptLineRet
    : qbfc::TxnLineRetInterface<ISalesReceiptLineRet,
                                com::guid("{F0B31919-EDE9-4C33-BC1C-82D4CD48E0A7}")> {};
// Sales receipts repeat the invoice chain type for type, with their own guids.
// ISalesReceiptLineRet and IInvoiceLineRet share no common base class, because each instantiation
// of TxnLineRetInterface is a distinct type. Code shared between them must therefore be a template
// over the line type.
struct ISalesReceiptLineRetList
    : qbfc::ListInterface<ISalesReceiptLineRetList, ISalesReceiptLineRet,
                          com::guid("{E2DECF3E-8B6F-49B5-9AA2-6C5F01A0360A}")> {};
// Mirrors IInvoiceLineGroupRet: a group item, a group quantity, and plain sales receipt lines
// inside.
struct ISalesReceiptLineGroupRet
    : com::Interface<ISalesReceiptLineGroupRet, IQBBase,
                     com::guid("{B413429C-65B2-48E3-B371-EC32E50EDAD2}")> {
    QBFC_PROPERTY(ISalesReceiptLineGroupRet, IQBBaseRef*, ItemGroupRef)
    QBFC_PROPERTY(ISalesReceiptLineGroupRet, IQBQuanType*, Quantity)
    QBFC_PROPERTY(ISalesReceiptLineGroupRet, ISalesReceiptLineRetList*, SalesReceiptLineRetList)
};
// An entry of a sales receipt holds either a plain line or a group; the reader checks which, as
// with invoices.
struct IORSalesReceiptLineRet
    : com::Interface<IORSalesReceiptLineRet, IQBBase,
                     com::guid("{E72744C0-D42E-41BD-AC79-A1C47EE4F41B}")> {
    QBFC_PROPERTY(IORSalesReceiptLineRet, ISalesReceiptLineRet*, SalesReceiptLineRet)
    QBFC_PROPERTY(IORSalesReceiptLineRet, ISalesReceiptLineGroupRet*, SalesReceiptLineGroupRet)
};
struct IORSalesReceiptLineRetList
    : qbfc::ListInterface<IORSalesReceiptLineRetList, IORSalesReceiptLineRet,
                          com::guid("{172C7045-CDDE-42FE-8323-40D5784ECCCF}")> {};
// Same layers as IInvoiceRet; it differs only in the entry list it carries.
struct ISalesReceiptRet
    : qbfc::SalesTxnRetInterface<ISalesReceiptRet,
                                 com::guid("{E81BE5B1-7642-4EF8-ABAB-8694579FDEDC}")> {
    QBFC_PROPERTY(ISalesReceiptRet, IORSalesReceiptLineRetList*, ORSalesReceiptLineRetList)
};
struct ISalesReceiptRetList
    : qbfc::ListInterface<ISalesReceiptRetList, ISalesReceiptRet,
                          com::guid("{12832163-46CA-433E-B18F-5A269B788F8B}")> {};

// Credit memos.
struct ICreditMemoLineRet
    : qbfc::TxnLineRetInterface<ICreditMemoLineRet,
                                com::guid("{616F2682-2393-421E-8C3A-E513BFB35F77}")> {};
// Credit memos repeat the invoice chain with their own guids. Groups again hold plain lines of
// this same list type.
struct ICreditMemoLineRetList
    : qbfc::ListInterface<ICreditMemoLineRetList, ICreditMemoLineRet,
                          com::guid("{08BC2DF1-91AC-4848-AEF3-FFCD90268DA9}")> {};
struct ICreditMemoLineGroupRet
    : com::Interface<ICreditMemoLineGroupRet, IQBBase,
                     com::guid("{149366C1-6F1D-4D40-BE47-6FC11CE7ECA5}")> {
    QBFC_PROPERTY(ICreditMemoLineGroupRet, IQBBaseRef*, ItemGroupRef)
    QBFC_PROPERTY(ICreditMemoLineGroupRet, IQBQuanType*, Quantity)
    QBFC_PROPERTY(ICreditMemoLineGroupRet, ICreditMemoLineRetList*, CreditMemoLineRetList)
};
// Either a plain credit memo line or a group; read it the way invoice entries are read.
struct IORCreditMemoLineRet : com::Interface<IORCreditMemoLineRet, IQBBase,
                                             com::guid("{E071209F-16BB-4484-A55F-3EB685CCAF89}")> {
    QBFC_PROPERTY(IORCreditMemoLineRet, ICreditMemoLineRet*, CreditMemoLineRet)
    QBFC_PROPERTY(IORCreditMemoLineRet, ICreditMemoLineGroupRet*, CreditMemoLineGroupRet)
};
struct IORCreditMemoLineRetList
    : qbfc::ListInterface<IORCreditMemoLineRetList, IORCreditMemoLineRet,
                          com::guid("{06404AFC-1519-415B-830D-5B18DC795933}")> {};
// Built on SalesTxnRetInterface, so it has a customer, bill address, currency and IsPending like
// invoices and sales receipts.
struct ICreditMemoRet
    : qbfc::SalesTxnRetInterface<ICreditMemoRet,
                                 com::guid("{12158AAB-EE06-4622-9FED-7F6AD8CF0D81}")> {
    QBFC_PROPERTY(ICreditMemoRet, IORCreditMemoLineRetList*, ORCreditMemoLineRetList)
};
struct ICreditMemoRetList
    : qbfc::ListInterface<ICreditMemoRetList, ICreditMemoRet,
                          com::guid("{E410A467-E948-4380-838B-CFA7E7FA40EB}")> {};

// Item and expense lines of bills, item receipts, credit card credits and charges, and checks.
struct IItemLineRet
    : qbfc::TxnLineRetInterface<IItemLineRet, com::guid("{426D182C-86E1-4DC8-9A41-9AA057F60BB9}")> {
};
// One line type and one list serve all five purchase documents below. Their item lines share a
// single set of interfaces rather than one set per document.
struct IItemLineRetList : qbfc::ListInterface<IItemLineRetList, IItemLineRet,
                                              com::guid("{624B1D1C-0011-4916-81D7-866E2C0C63C5}")> {
};
// The name order differs from the sales types (ItemGroupLineRet, not ItemLineGroupRet), but the
// shape is the same: group item, group quantity, and inner plain item lines.
struct IItemGroupLineRet : com::Interface<IItemGroupLineRet, IQBBase,
                                          com::guid("{89034EA3-2D02-4731-8E77-B1E041410DCB}")> {
    QBFC_PROPERTY(IItemGroupLineRet, IQBBaseRef*, ItemGroupRef)
    QBFC_PROPERTY(IItemGroupLineRet, IQBQuanType*, Quantity)
    QBFC_PROPERTY(IItemGroupLineRet, IItemLineRetList*, ItemLineRetList)
};
// An entry of the item line list is either a plain item line or a group, so reading it takes the
// same two-level walk as sales entries.
struct IORItemLineRet
    : com::Interface<IORItemLineRet, IQBBase, com::guid("{D541DFB6-0EFE-4D38-8D67-0DA376DC4C51}")> {
    QBFC_PROPERTY(IORItemLineRet, IItemLineRet*, ItemLineRet)
    QBFC_PROPERTY(IORItemLineRet, IItemGroupLineRet*, ItemGroupLineRet)
};
struct IORItemLineRetList
    : qbfc::ListInterface<IORItemLineRetList, IORItemLineRet,
                          com::guid("{BE4AC9B8-EAC2-4945-B450-9C479ED31630}")> {};
// An expense line names an account, not an item. It has no quantity, site or location, so it
// cannot go through code written for SiteLineRetInterface lines.
struct IExpenseLineRet : com::Interface<IExpenseLineRet, IQBBase,
                                        com::guid("{6E348A7D-7646-45B8-9470-8CD1B964B6D2}")> {
    QBFC_PROPERTY(IExpenseLineRet, IQBBaseRef*, AccountRef)
    QBFC_PROPERTY(IExpenseLineRet, IQBAmountType*, Amount)
    QBFC_PROPERTY(IExpenseLineRet, IQBStringType*, Memo)
};
struct IExpenseLineRetList
    : qbfc::ListInterface<IExpenseLineRetList, IExpenseLineRet,
                          com::guid("{336C8636-71E3-4E73-AA39-4DF92FA98173}")> {};

namespace qbfc {

// Bills, item receipts, credit card credits and charges, and checks: purchases with item and
// expense lines.
template <class Self, GUID Iid>
struct ItemLinesTxnRetInterface : CurrencyTxnRetInterface<Self, Iid> {
    // Expense lines and item lines come as two separate lists on the same document. A document's
    // lines are therefore the union of both, and either list may have no entries.
    QBFC_PROPERTY(ItemLinesTxnRetInterface, IExpenseLineRetList*, ExpenseLineRetList)
    QBFC_PROPERTY(ItemLinesTxnRetInterface, IORItemLineRetList*, ORItemLineRetList)
};

} // namespace qbfc

// Bills, item receipts, credit card credits and charges, and checks are the same interface apart
// from their guids. Each gets currency, expense lines and item entries from
// ItemLinesTxnRetInterface.
struct IBillRet
    : qbfc::ItemLinesTxnRetInterface<IBillRet,
                                     com::guid("{B8138223-A31D-4CDD-B8F9-763359C7CC20}")> {};
// List of bills; items expose the full ItemLinesTxnRetInterface.
struct IBillRetList : qbfc::ListInterface<IBillRetList, IBillRet,
                                          com::guid("{D501B8F7-83D2-4A64-A5E9-56437C267F60}")> {};
// Same shape as IBillRet; only the guid tells them apart.
struct IItemReceiptRet
    : qbfc::ItemLinesTxnRetInterface<IItemReceiptRet,
                                     com::guid("{44B8DB18-F4C8-443E-B828-51157510C3E1}")> {};
struct IItemReceiptRetList
    : qbfc::ListInterface<IItemReceiptRetList, IItemReceiptRet,
                          com::guid("{4B069142-21F9-416C-8B1C-57A2D45777F0}")> {};
// Same shape as IBillRet, with its own guid.
struct ICreditCardCreditRet
    : qbfc::ItemLinesTxnRetInterface<ICreditCardCreditRet,
                                     com::guid("{33AE4E98-60A6-467C-A24D-492DF1954770}")> {};
struct ICreditCardCreditRetList
    : qbfc::ListInterface<ICreditCardCreditRetList, ICreditCardCreditRet,
                          com::guid("{6ACB3D19-FB60-471F-A684-C6DC8566B25F}")> {};
// Same shape as IBillRet, with its own guid.
struct ICreditCardChargeRet
    : qbfc::ItemLinesTxnRetInterface<ICreditCardChargeRet,
                                     com::guid("{B0D04C6D-F492-4FDA-A7F4-644375A1030F}")> {};
struct ICreditCardChargeRetList
    : qbfc::ListInterface<ICreditCardChargeRetList, ICreditCardChargeRet,
                          com::guid("{8981409B-F935-4D5B-95CC-3D75E0DE9EC5}")> {};
// Same shape as IBillRet, with its own guid.
struct ICheckRet
    : qbfc::ItemLinesTxnRetInterface<ICheckRet,
                                     com::guid("{4DE69A58-0C6E-42D1-BCA6-C45C07E754F9}")> {};
struct ICheckRetList : qbfc::ListInterface<ICheckRetList, ICheckRet,
                                           com::guid("{5F0B129C-DF0B-4C53-9729-669EEE46F756}")> {};

// Purchase orders. The site is the order's; a line names only a location of it.
struct IPurchaseOrderLineRet : com::Interface<IPurchaseOrderLineRet, IQBBase,
                                              com::guid("{A11468A7-5DED-4BDC-AEA5-CF33F81AA753}")> {
    // The line carries only a location. To know where it lies, the reader must combine it with
    // InventorySiteRef of the IPurchaseOrderRet that holds the line.
    QBFC_PROPERTY(IPurchaseOrderLineRet, IQBBaseRef*, ItemRef)
    QBFC_PROPERTY(IPurchaseOrderLineRet, IQBQuanType*, Quantity)
    QBFC_PROPERTY(IPurchaseOrderLineRet, IQBQuanType*, ReceivedQuantity)
    QBFC_PROPERTY(IPurchaseOrderLineRet, IQBPriceType*, Rate)
    QBFC_PROPERTY(IPurchaseOrderLineRet, IQBBoolType*, IsManuallyClosed)
    QBFC_PROPERTY(IPurchaseOrderLineRet, IQBBaseRef*, InventorySiteLocationRef)
    QBFC_PROPERTY(IPurchaseOrderLineRet, IQBStringType*, Other1)
    QBFC_PROPERTY(IPurchaseOrderLineRet, IQBStringType*, Other2)
};
// Serves both as the inner list of a purchase order group and as the source of plain lines in
// entries.
struct IPurchaseOrderLineRetList
    : qbfc::ListInterface<IPurchaseOrderLineRetList, IPurchaseOrderLineRet,
                          com::guid("{E989AD4A-CF59-404A-B605-07DCE1DD7097}")> {};
// Group item, group quantity and inner plain purchase order lines, matching the sales group types.
struct IPurchaseOrderLineGroupRet
    : com::Interface<IPurchaseOrderLineGroupRet, IQBBase,
                     com::guid("{4C08DD64-88B3-4E19-8986-6D7B7FED27DD}")> {
    QBFC_PROPERTY(IPurchaseOrderLineGroupRet, IQBBaseRef*, ItemGroupRef)
    QBFC_PROPERTY(IPurchaseOrderLineGroupRet, IQBQuanType*, Quantity)
    QBFC_PROPERTY(IPurchaseOrderLineGroupRet, IPurchaseOrderLineRetList*, PurchaseOrderLineRetList)
};
// Either a plain purchase order line or a group; only the chosen one is meant to be read.
struct IORPurchaseOrderLineRet
    : com::Interface<IORPurchaseOrderLineRet, IQBBase,
                     com::guid("{B145EA7B-E57E-49D7-8922-7646C0A5757C}")> {
    QBFC_PROPERTY(IORPurchaseOrderLineRet, IPurchaseOrderLineRet*, PurchaseOrderLineRet)
    QBFC_PROPERTY(IORPurchaseOrderLineRet, IPurchaseOrderLineGroupRet*, PurchaseOrderLineGroupRet)
};
struct IORPurchaseOrderLineRetList
    : qbfc::ListInterface<IORPurchaseOrderLineRetList, IORPurchaseOrderLineRet,
                          com::guid("{6EECB233-FD01-4B84-B6FF-5F374A62810D}")> {};
// Derives straight from TxnRetInterface, so it has no CurrencyRef or ExchangeRate. Its fields
// beyond the base ones are declared here.
struct IPurchaseOrderRet
    : qbfc::TxnRetInterface<IPurchaseOrderRet,
                            com::guid("{1BE20E8D-C2DD-4822-9C73-80899DEBAE7A}")> {
    // VendorRef, ClassRef, InventorySiteRef, ShipToEntityRef and ExpectedDate are order-level
    // values shared by all the order's lines. InventorySiteRef is the site that every line's
    // location belongs to.
    QBFC_PROPERTY(IPurchaseOrderRet, IQBBaseRef*, VendorRef)
    QBFC_PROPERTY(IPurchaseOrderRet, IQBBaseRef*, ClassRef)
    QBFC_PROPERTY(IPurchaseOrderRet, IQBBaseRef*, InventorySiteRef)
    QBFC_PROPERTY(IPurchaseOrderRet, IQBBaseRef*, ShipToEntityRef)
    QBFC_PROPERTY(IPurchaseOrderRet, IQBDateType*, ExpectedDate)
    QBFC_PROPERTY(IPurchaseOrderRet, IORPurchaseOrderLineRetList*, ORPurchaseOrderLineRetList)
};
struct IPurchaseOrderRetList
    : qbfc::ListInterface<IPurchaseOrderRetList, IPurchaseOrderRet,
                          com::guid("{9BA82C99-73AF-4075-B8C6-A4D87015B44E}")> {};

// Sales orders.
struct ISalesOrderLineRet
    : qbfc::SiteLineRetInterface<ISalesOrderLineRet,
                                 com::guid("{AA370A8D-063D-4C05-BC5D-2167CBAEE759}")> {
    // Invoiced is a quantity (IQBQuanType), not an amount. It sits beside the Quantity inherited
    // from SiteLineRetInterface.
    QBFC_PROPERTY(ISalesOrderLineRet, IQBQuanType*, Invoiced)
    QBFC_PROPERTY(ISalesOrderLineRet, IQBBoolType*, IsManuallyClosed)
    QBFC_PROPERTY(ISalesOrderLineRet, IQBStringType*, Other1)
};
// Also the inner list of a sales order group, so group lines and plain lines have one interface.
struct ISalesOrderLineRetList
    : qbfc::ListInterface<ISalesOrderLineRetList, ISalesOrderLineRet,
                          com::guid("{8F3F6D07-D689-4733-B203-CBBDE1C46659}")> {};
// Group item, group quantity and inner plain sales order lines.
struct ISalesOrderLineGroupRet
    : com::Interface<ISalesOrderLineGroupRet, IQBBase,
                     com::guid("{89D2A8D5-BC57-4BD9-8E86-7F81FB34CF12}")> {
    QBFC_PROPERTY(ISalesOrderLineGroupRet, IQBBaseRef*, ItemGroupRef)
    QBFC_PROPERTY(ISalesOrderLineGroupRet, IQBQuanType*, Quantity)
    QBFC_PROPERTY(ISalesOrderLineGroupRet, ISalesOrderLineRetList*, SalesOrderLineRetList)
};
// Either a plain sales order line or a group; the reader tests which before use.
struct IORSalesOrderLineRet : com::Interface<IORSalesOrderLineRet, IQBBase,
                                             com::guid("{23FEB82F-B981-421B-9269-2DF0F985C551}")> {
    QBFC_PROPERTY(IORSalesOrderLineRet, ISalesOrderLineRet*, SalesOrderLineRet)
    QBFC_PROPERTY(IORSalesOrderLineRet, ISalesOrderLineGroupRet*, SalesOrderLineGroupRet)
};
struct IORSalesOrderLineRetList
    : qbfc::ListInterface<IORSalesOrderLineRetList, IORSalesOrderLineRet,
                          com::guid("{36522637-EF05-40D9-A8E7-E2E01C7F3344}")> {};
// Not built on SalesTxnRetInterface, so it has no currency or IsPending. It declares its customer,
// class, bill address and ship date itself.
struct ISalesOrderRet
    : qbfc::TxnRetInterface<ISalesOrderRet, com::guid("{80A872B5-1C0C-4ECE-A110-D10D30528A72}")> {
    QBFC_PROPERTY(ISalesOrderRet, IQBBaseRef*, CustomerRef)
    QBFC_PROPERTY(ISalesOrderRet, IQBBaseRef*, ClassRef)
    QBFC_PROPERTY(ISalesOrderRet, IAddressBlock*, BillAddressBlock)
    QBFC_PROPERTY(ISalesOrderRet, IQBDateType*, ShipDate)
    QBFC_PROPERTY(ISalesOrderRet, IORSalesOrderLineRetList*, ORSalesOrderLineRetList)
};
// List of sales orders, with line entries present only when asked for.
struct ISalesOrderRetList
    : qbfc::ListInterface<ISalesOrderRetList, ISalesOrderRet,
                          com::guid("{63DE1412-9C47-42E0-8A18-68F3254FB091}")> {};

// Estimates.
struct IEstimateLineRet
    : qbfc::SiteLineRetInterface<IEstimateLineRet,
                                 com::guid("{3B9DD050-1CAD-492E-89D8-82ED45592FF2}")> {
    // Estimate lines add only Other1 to the site line. They have no Amount, Invoiced or
    // IsManuallyClosed.
    QBFC_PROPERTY(IEstimateLineRet, IQBStringType*, Other1)
};
// Also the inner list of an estimate group.
struct IEstimateLineRetList
    : qbfc::ListInterface<IEstimateLineRetList, IEstimateLineRet,
                          com::guid("{8BC10E74-2C3A-4578-9152-F8B113ACBE19}")> {};
// Group item, group quantity and inner plain estimate lines.
struct IEstimateLineGroupRet : com::Interface<IEstimateLineGroupRet, IQBBase,
                                              com::guid("{1085A46C-1B5C-4447-B1D1-C462EA5FFA7B}")> {
    QBFC_PROPERTY(IEstimateLineGroupRet, IQBBaseRef*, ItemGroupRef)
    QBFC_PROPERTY(IEstimateLineGroupRet, IQBQuanType*, Quantity)
    QBFC_PROPERTY(IEstimateLineGroupRet, IEstimateLineRetList*, EstimateLineRetList)
};
// Either a plain estimate line or a group, handled as for the other document kinds.
struct IOREstimateLineRet : com::Interface<IOREstimateLineRet, IQBBase,
                                           com::guid("{6CDCA802-7B5B-4E48-B3A5-B882883955F1}")> {
    QBFC_PROPERTY(IOREstimateLineRet, IEstimateLineRet*, EstimateLineRet)
    QBFC_PROPERTY(IOREstimateLineRet, IEstimateLineGroupRet*, EstimateLineGroupRet)
};
struct IOREstimateLineRetList
    : qbfc::ListInterface<IOREstimateLineRetList, IOREstimateLineRet,
                          com::guid("{59E554D8-2495-4A01-AF80-75E7FF0C658B}")> {};
// Derives straight from TxnRetInterface and adds only CustomerRef and the entry list, so it has no
// currency or bill address.
struct IEstimateRet
    : qbfc::TxnRetInterface<IEstimateRet, com::guid("{CE745A9A-C9EB-4D61-B1B8-3891DEE66804}")> {
    QBFC_PROPERTY(IEstimateRet, IQBBaseRef*, CustomerRef)
    QBFC_PROPERTY(IEstimateRet, IOREstimateLineRetList*, OREstimateLineRetList)
};
// List of estimates.
struct IEstimateRetList : qbfc::ListInterface<IEstimateRetList, IEstimateRet,
                                              com::guid("{1D6F8320-DCD7-4512-BE78-3885277DF203}")> {
};

// Assembly builds. Component lines come with IncludeComponentLineItems.
struct IComponentItemLineRet : com::Interface<IComponentItemLineRet, IQBBase,
                                              com::guid("{FFB879BB-3C93-4F61-BBEE-496B54F838CF}")> {
    // Unlike purchase order and adjustment lines, a component line carries both its own site and
    // location. QuantityNeeded takes the place of Quantity.
    QBFC_PROPERTY(IComponentItemLineRet, IQBBaseRef*, ItemRef)
    QBFC_PROPERTY(IComponentItemLineRet, IQBBaseRef*, InventorySiteRef)
    QBFC_PROPERTY(IComponentItemLineRet, IQBBaseRef*, InventorySiteLocationRef)
    QBFC_PROPERTY(IComponentItemLineRet, IQBQuanType*, QuantityNeeded)
};
// Component lines come as a flat list with no group entries, so one loop reads them all.
struct IComponentItemLineRetList
    : qbfc::ListInterface<IComponentItemLineRetList, IComponentItemLineRet,
                          com::guid("{33A06D3B-F4AC-42F0-9316-BF5A9252B69A}")> {};
// ItemInventoryAssemblyRef names the assembly built. QuantityToBuild, with the build's own site
// and location, tells how many and where. The component list holds what the build draws on.
struct IBuildAssemblyRet
    : qbfc::TxnRetInterface<IBuildAssemblyRet,
                            com::guid("{1EBFDEBB-897C-4C6A-9451-17C457C59C6E}")> {
    // The build's site and location here are separate from those on each component line, so the
    // two can differ.
    QBFC_PROPERTY(IBuildAssemblyRet, IQBBaseRef*, ItemInventoryAssemblyRef)
    QBFC_PROPERTY(IBuildAssemblyRet, IQBBaseRef*, InventorySiteRef)
    QBFC_PROPERTY(IBuildAssemblyRet, IQBBaseRef*, InventorySiteLocationRef)
    QBFC_PROPERTY(IBuildAssemblyRet, IQBQuanType*, QuantityToBuild)
    QBFC_PROPERTY(IBuildAssemblyRet, IQBBoolType*, IsPending)
    QBFC_PROPERTY(IBuildAssemblyRet, IComponentItemLineRetList*, ComponentItemLineRetList)
};
// List of assembly builds.
struct IBuildAssemblyRetList
    : qbfc::ListInterface<IBuildAssemblyRetList, IBuildAssemblyRet,
                          com::guid("{8B2A5A58-39CE-4B60-A35F-D059E8BA0708}")> {};

// Inventory adjustments: the site is the adjustment's, a line names a location of it.
struct IInventoryAdjustmentLineRet
    : com::Interface<IInventoryAdjustmentLineRet, IQBBase,
                     com::guid("{3DA0E6E8-D8F0-4A02-9191-594C0EBADA9E}")> {
    // The line has a location only; the site comes from InventoryAdjustmentRet. The quantity is
    // named QuantityDifference rather than Quantity, so code written for SiteLineRetInterface
    // lines does not apply to it.
    QBFC_PROPERTY(IInventoryAdjustmentLineRet, IQBBaseRef*, ItemRef)
    QBFC_PROPERTY(IInventoryAdjustmentLineRet, IQBQuanType*, QuantityDifference)
    QBFC_PROPERTY(IInventoryAdjustmentLineRet, IQBBaseRef*, InventorySiteLocationRef)
};
// A flat list with no group entries.
struct IInventoryAdjustmentLineRetList
    : qbfc::ListInterface<IInventoryAdjustmentLineRetList, IInventoryAdjustmentLineRet,
                          com::guid("{30E0B759-46AF-4A19-B371-635925ABC316}")> {};
// Derives straight from TxnRetInterface; it has no currency, customer or vendor.
struct IInventoryAdjustmentRet
    : qbfc::TxnRetInterface<IInventoryAdjustmentRet,
                            com::guid("{D8ED59E8-F0AF-4B61-A44E-7640D0EF0597}")> {
    // The single site of the adjustment; every line's InventorySiteLocationRef is read against it.
    QBFC_PROPERTY(IInventoryAdjustmentRet, IQBBaseRef*, InventorySiteRef)
    QBFC_PROPERTY(IInventoryAdjustmentRet, IInventoryAdjustmentLineRetList*,
                  InventoryAdjustmentLineRetList)
};
// List of inventory adjustments.
struct IInventoryAdjustmentRetList
    : qbfc::ListInterface<IInventoryAdjustmentRetList, IInventoryAdjustmentRet,
                          com::guid("{706CF0E0-D435-4112-8570-A41C84036D20}")> {};

// Inventory transfers between two sites; a line names a location at each.
struct ITransferInventoryLineRet
    : com::Interface<ITransferInventoryLineRet, IQBBase,
                     com::guid("{9399B30E-4391-4F8B-AF9D-44DDB1B01D5E}")> {
    // FromInventorySiteLocationRef belongs to the document's FromInventorySiteRef, and
    // ToInventorySiteLocationRef to its ToInventorySiteRef. Both sides are needed to place a
    // transferred quantity.
    QBFC_PROPERTY(ITransferInventoryLineRet, IQBBaseRef*, ItemRef)
    QBFC_PROPERTY(ITransferInventoryLineRet, IQBQuanType*, QuantityTransferred)
    QBFC_PROPERTY(ITransferInventoryLineRet, IQBBaseRef*, FromInventorySiteLocationRef)
    QBFC_PROPERTY(ITransferInventoryLineRet, IQBBaseRef*, ToInventorySiteLocationRef)
};
// A flat list with no group entries.
struct ITransferInventoryLineRetList
    : qbfc::ListInterface<ITransferInventoryLineRetList, ITransferInventoryLineRet,
                          com::guid("{C7FCFE18-5CBF-4FC4-943E-81C0E15278E0}")> {};
// Derives straight from TxnRetInterface; the document holds both sites, and each line holds the
// two locations.
struct ITransferInventoryRet
    : qbfc::TxnRetInterface<ITransferInventoryRet,
                            com::guid("{FFEBB64E-8AC8-44ED-9D68-B690481B11BB}")> {
    // The source site; ToInventorySiteRef is the destination.
    QBFC_PROPERTY(ITransferInventoryRet, IQBBaseRef*, FromInventorySiteRef)
    QBFC_PROPERTY(ITransferInventoryRet, IQBBaseRef*, ToInventorySiteRef)
    QBFC_PROPERTY(ITransferInventoryRet, ITransferInventoryLineRetList*,
                  TransferInventoryLineRetList)
};
// List of inventory transfers.
struct ITransferInventoryRetList
    : qbfc::ListInterface<ITransferInventoryRetList, ITransferInventoryRet,
                          com::guid("{E495AF57-D62A-4D87-859D-39D0E31DA227}")> {};

// Every interface declared above gets one smart-pointer line here, after all the struct
// definitions. A new interface added to this header needs its own line to be held the same way.
COM_SMARTPTR_TYPEDEF(IAddressBlock);
COM_SMARTPTR_TYPEDEF(IInvoiceLineRet);
COM_SMARTPTR_TYPEDEF(IInvoiceLineRetList);
COM_SMARTPTR_TYPEDEF(IInvoiceLineGroupRet);
COM_SMARTPTR_TYPEDEF(IORInvoiceLineRet);
COM_SMARTPTR_TYPEDEF(IORInvoiceLineRetList);
COM_SMARTPTR_TYPEDEF(IInvoiceRet);
COM_SMARTPTR_TYPEDEF(IInvoiceRetList);
COM_SMARTPTR_TYPEDEF(ISalesReceiptLineRet);
COM_SMARTPTR_TYPEDEF(ISalesReceiptLineRetList);
COM_SMARTPTR_TYPEDEF(ISalesReceiptLineGroupRet);
COM_SMARTPTR_TYPEDEF(IORSalesReceiptLineRet);
COM_SMARTPTR_TYPEDEF(IORSalesReceiptLineRetList);
COM_SMARTPTR_TYPEDEF(ISalesReceiptRet);
COM_SMARTPTR_TYPEDEF(ISalesReceiptRetList);
COM_SMARTPTR_TYPEDEF(ICreditMemoLineRet);
COM_SMARTPTR_TYPEDEF(ICreditMemoLineRetList);
COM_SMARTPTR_TYPEDEF(ICreditMemoLineGroupRet);
COM_SMARTPTR_TYPEDEF(IORCreditMemoLineRet);
COM_SMARTPTR_TYPEDEF(IORCreditMemoLineRetList);
COM_SMARTPTR_TYPEDEF(ICreditMemoRet);
COM_SMARTPTR_TYPEDEF(ICreditMemoRetList);
// The purchase line types have a single set of pointer types, shared by all five purchase
// documents.
COM_SMARTPTR_TYPEDEF(IItemLineRet);
COM_SMARTPTR_TYPEDEF(IItemLineRetList);
COM_SMARTPTR_TYPEDEF(IItemGroupLineRet);
COM_SMARTPTR_TYPEDEF(IORItemLineRet);
COM_SMARTPTR_TYPEDEF(IORItemLineRetList);
COM_SMARTPTR_TYPEDEF(IExpenseLineRet);
COM_SMARTPTR_TYPEDEF(IExpenseLineRetList);
// The purchase documents get pointer types only for themselves and their lists, since their lines
// use the shared item and expense types above.
COM_SMARTPTR_TYPEDEF(IBillRet);
COM_SMARTPTR_TYPEDEF(IBillRetList);
COM_SMARTPTR_TYPEDEF(IItemReceiptRet);
COM_SMARTPTR_TYPEDEF(IItemReceiptRetList);
COM_SMARTPTR_TYPEDEF(ICreditCardCreditRet);
COM_SMARTPTR_TYPEDEF(ICreditCardCreditRetList);
COM_SMARTPTR_TYPEDEF(ICreditCardChargeRet);
COM_SMARTPTR_TYPEDEF(ICreditCardChargeRetList);
COM_SMARTPTR_TYPEDEF(ICheckRet);
COM_SMARTPTR_TYPEDEF(ICheckRetList);
COM_SMARTPTR_TYPEDEF(IPurchaseOrderLineRet);
COM_SMARTPTR_TYPEDEF(IPurchaseOrderLineRetList);
COM_SMARTPTR_TYPEDEF(IPurchaseOrderLineGroupRet);
COM_SMARTPTR_TYPEDEF(IORPurchaseOrderLineRet);
COM_SMARTPTR_TYPEDEF(IORPurchaseOrderLineRetList);
COM_SMARTPTR_TYPEDEF(IPurchaseOrderRet);
COM_SMARTPTR_TYPEDEF(IPurchaseOrderRetList);
COM_SMARTPTR_TYPEDEF(ISalesOrderLineRet);
COM_SMARTPTR_TYPEDEF(ISalesOrderLineRetList);
COM_SMARTPTR_TYPEDEF(ISalesOrderLineGroupRet);
COM_SMARTPTR_TYPEDEF(IORSalesOrderLineRet);
COM_SMARTPTR_TYPEDEF(IORSalesOrderLineRetList);
COM_SMARTPTR_TYPEDEF(ISalesOrderRet);
COM_SMARTPTR_TYPEDEF(ISalesOrderRetList);
COM_SMARTPTR_TYPEDEF(IEstimateLineRet);
COM_SMARTPTR_TYPEDEF(IEstimateLineRetList);
COM_SMARTPTR_TYPEDEF(IEstimateLineGroupRet);
COM_SMARTPTR_TYPEDEF(IOREstimateLineRet);
COM_SMARTPTR_TYPEDEF(IOREstimateLineRetList);
COM_SMARTPTR_TYPEDEF(IEstimateRet);
COM_SMARTPTR_TYPEDEF(IEstimateRetList);
// Component lines have no group or entry types, so only the line and its list get pointer types.
COM_SMARTPTR_TYPEDEF(IComponentItemLineRet);
COM_SMARTPTR_TYPEDEF(IComponentItemLineRetList);
COM_SMARTPTR_TYPEDEF(IBuildAssemblyRet);
COM_SMARTPTR_TYPEDEF(IBuildAssemblyRetList);
// Adjustment and transfer lines likewise have only line and list pointer types, matching their
// flat line lists.
COM_SMARTPTR_TYPEDEF(IInventoryAdjustmentLineRet);
COM_SMARTPTR_TYPEDEF(IInventoryAdjustmentLineRetList);
COM_SMARTPTR_TYPEDEF(IInventoryAdjustmentRet);
COM_SMARTPTR_TYPEDEF(IInventoryAdjustmentRetList);
COM_SMARTPTR_TYPEDEF(ITransferInventoryLineRet);
COM_SMARTPTR_TYPEDEF(ITransferInventoryLineRetList);
COM_SMARTPTR_TYPEDEF(ITransferInventoryRet);
COM_SMARTPTR_TYPEDEF(ITransferInventoryRetList);

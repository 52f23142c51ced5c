#pragma once
// QBFC16 interfaces: the adds of purchase orders and assembly builds. References are given by
// FullName (IQBBaseRef.FullName.SetValue) and checked against the company: a reference to
// nothing rejects the add (status "Error", a message naming it). An accepted add is saved in
// the company file; the response's Detail is the new document (IPurchaseOrderRet,
// IBuildAssemblyRet).

#include "platform/qbfc/qbfc_values.h"

// Where a purchase order is delivered: an inventory site, or a customer's or vendor's address.
struct IORInventorySiteORShipToEntity
    : com::Interface<IORInventorySiteORShipToEntity, IQBBase,
                     com::guid("{C794D433-68C7-47BF-B508-76ABF4A44C16}")> {
    QBFC_PROPERTY(IORInventorySiteORShipToEntity, IQBBaseRef*, InventorySiteRef)
    QBFC_PROPERTY(IORInventorySiteORShipToEntity, IQBBaseRef*, ShipToEntityRef)
};

struct IPurchaseOrderLineAdd : com::Interface<IPurchaseOrderLineAdd, IQBBase,
                                              com::guid("{66B28E29-6EF7-43B7-892C-B38767E97D12}")> {
    QBFC_PROPERTY(IPurchaseOrderLineAdd, IQBBaseRef*, ItemRef)
    QBFC_PROPERTY(IPurchaseOrderLineAdd, IQBQuanType*, Quantity)
    // "Site:Location", a location of the order's site.
    QBFC_PROPERTY(IPurchaseOrderLineAdd, IQBBaseRef*, InventorySiteLocationRef)
};

struct IORPurchaseOrderLineAdd
    : com::Interface<IORPurchaseOrderLineAdd, IQBBase,
                     com::guid("{B975D5C9-9654-4FD0-AE18-E9238B12A5A1}")> {
    QBFC_PROPERTY(IORPurchaseOrderLineAdd, IPurchaseOrderLineAdd*, PurchaseOrderLineAdd)
};

// The lines of a purchase order to add; Append adds one and returns it for setting up.
struct IORPurchaseOrderLineAddList
    : qbfc::ListInterface<IORPurchaseOrderLineAddList, IORPurchaseOrderLineAdd,
                          com::guid("{25A226E1-1003-4901-A135-DCEF010BACE7}")> {
    QBFC_MAKER(IORPurchaseOrderLineAddList, IORPurchaseOrderLineAdd*, Append)
};

struct IPurchaseOrderAdd : com::Interface<IPurchaseOrderAdd, IQBBase,
                                          com::guid("{D1E3E400-ED0C-4CBE-9D9E-CDF2E85FB361}")> {
    QBFC_PROPERTY(IPurchaseOrderAdd, IQBBaseRef*, VendorRef)
    QBFC_PROPERTY(IPurchaseOrderAdd, IQBBaseRef*, ClassRef)
    QBFC_PROPERTY(IPurchaseOrderAdd, IORInventorySiteORShipToEntity*, ORInventorySiteORShipToEntity)
    QBFC_PROPERTY(IPurchaseOrderAdd, IQBDateType*, ExpectedDate)
    QBFC_PROPERTY(IPurchaseOrderAdd, IORPurchaseOrderLineAddList*, ORPurchaseOrderLineAddList)
};

struct IBuildAssemblyAdd : com::Interface<IBuildAssemblyAdd, IQBBase,
                                          com::guid("{5D14AC06-7598-477C-8A91-C48ADEEF53D7}")> {
    QBFC_PROPERTY(IBuildAssemblyAdd, IQBBaseRef*, ItemInventoryAssemblyRef)
    QBFC_PROPERTY(IBuildAssemblyAdd, IQBBaseRef*, InventorySiteRef)
    // "Site:Location", a location of the build's site.
    QBFC_PROPERTY(IBuildAssemblyAdd, IQBBaseRef*, InventorySiteLocationRef)
    QBFC_PROPERTY(IBuildAssemblyAdd, IQBQuanType*, QuantityToBuild)
    // True: a build whose components are short is saved as pending instead of being rejected.
    QBFC_PROPERTY(IBuildAssemblyAdd, IQBBoolType*, MarkPendingIfRequired)
};

COM_SMARTPTR_TYPEDEF(IORInventorySiteORShipToEntity);
COM_SMARTPTR_TYPEDEF(IPurchaseOrderLineAdd);
COM_SMARTPTR_TYPEDEF(IORPurchaseOrderLineAdd);
COM_SMARTPTR_TYPEDEF(IORPurchaseOrderLineAddList);
COM_SMARTPTR_TYPEDEF(IPurchaseOrderAdd);
COM_SMARTPTR_TYPEDEF(IBuildAssemblyAdd);

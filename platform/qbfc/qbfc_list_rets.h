#pragma once
// QBFC16 interfaces: what the host, company and list queries return. A response's Detail is
// the list interface of the query's objects (IItemInventoryRetList, ...), or the single
// IHostRet or ICompanyRet.

#include "platform/qbfc/qbfc_values.h"

struct IHostRet
    : com::Interface<IHostRet, IQBBase, com::guid("{CA24DC40-50D3-4115-B3EB-9CAE3939BC33}")> {
    // Texts such as "13.0".
    QBFC_PROPERTY(IHostRet, IBSTRList*, SupportedQBXMLVersionList)
};

struct ICompanyRet
    : com::Interface<ICompanyRet, IQBBase, com::guid("{CE19233E-6312-474E-B1E2-76C90D879A54}")> {
    QBFC_PROPERTY(ICompanyRet, IQBStringType*, CompanyName)
    QBFC_PROPERTY(ICompanyRet, IQBBoolType*, IsSampleCompany)
};

// One custom field of an object.
struct IDataExtRet
    : com::Interface<IDataExtRet, IQBBase, com::guid("{33124793-34EF-44DD-80BF-45105C82D33D}")> {
    QBFC_PROPERTY(IDataExtRet, IQBStringType*, OwnerID)
    QBFC_PROPERTY(IDataExtRet, IQBStringType*, DataExtName)
    QBFC_PROPERTY(IDataExtRet, IQBStringType*, DataExtValue)
};
struct IDataExtRetList : qbfc::ListInterface<IDataExtRetList, IDataExtRet,
                                             com::guid("{BE333253-FBE8-4B4F-BF01-A40FE899F46F}")> {
};

namespace qbfc {

// What every list object has: items, assemblies, currencies, vendors, inventory sites.
template <class Self, GUID Iid>
struct ListRetInterface : com::Interface<Self, IQBBase, Iid> {
    QBFC_PROPERTY(ListRetInterface, IQBIDType*, ListID)
    // An item's own name: the last part of its FullName.
    QBFC_PROPERTY(ListRetInterface, IQBStringType*, Name)
    QBFC_PROPERTY(ListRetInterface, IQBBoolType*, IsActive)
};

// The elements that inventory items and assemblies share, at the same places in both.
template <class Self, GUID Iid>
struct InventoryItemRetInterface : ListRetInterface<Self, Iid> {
    QBFC_PROPERTY(InventoryItemRetInterface, IQBStringType*, FullName)
    QBFC_PROPERTY(InventoryItemRetInterface, IQBStringType*, SalesDesc)
    QBFC_PROPERTY(InventoryItemRetInterface, IQBPriceType*, SalesPrice)
    QBFC_PROPERTY(InventoryItemRetInterface, IQBPriceType*, PurchaseCost)
    QBFC_PROPERTY(InventoryItemRetInterface, IQBPriceType*, AverageCost)
    QBFC_PROPERTY(InventoryItemRetInterface, IQBQuanType*, QuantityOnHand)
    QBFC_PROPERTY(InventoryItemRetInterface, IQBBaseRef*, PrefVendorRef)
    // Only when the query asked for the custom fields of an owner id that the item has.
    QBFC_PROPERTY(InventoryItemRetInterface, IDataExtRetList*, DataExtRetList)
};

} // namespace qbfc

struct IItemInventoryRet
    : qbfc::InventoryItemRetInterface<IItemInventoryRet,
                                      com::guid("{1B5353A7-A7B1-42F1-8209-64544B85BA80}")> {};
struct IItemInventoryRetList
    : qbfc::ListInterface<IItemInventoryRetList, IItemInventoryRet,
                          com::guid("{348B5E61-1637-49C0-8B0A-5C33D17C1DE6}")> {};

// One component line of an assembly.
struct IItemInventoryAssemblyLine
    : com::Interface<IItemInventoryAssemblyLine, IQBBase,
                     com::guid("{B5174D93-BC8F-4CD7-992A-2BCCA0ECA192}")> {
    QBFC_PROPERTY(IItemInventoryAssemblyLine, IQBBaseRef*, ItemInventoryRef)
    QBFC_PROPERTY(IItemInventoryAssemblyLine, IQBQuanType*, Quantity)
};
struct IItemInventoryAssemblyLineList
    : qbfc::ListInterface<IItemInventoryAssemblyLineList, IItemInventoryAssemblyLine,
                          com::guid("{182E3B7D-708D-4BB3-A223-E22570D055E3}")> {};

struct IItemInventoryAssemblyRet
    : qbfc::InventoryItemRetInterface<IItemInventoryAssemblyRet,
                                      com::guid("{69C85FD2-8088-40B3-B163-828E5AAC9901}")> {
    // Absent for an assembly without component lines.
    QBFC_PROPERTY(IItemInventoryAssemblyRet, IItemInventoryAssemblyLineList*,
                  ItemInventoryAssemblyLineList)
};
struct IItemInventoryAssemblyRetList
    : qbfc::ListInterface<IItemInventoryAssemblyRetList, IItemInventoryAssemblyRet,
                          com::guid("{6D7C2A3F-59DE-4956-8BF1-C563DB82941B}")> {};

struct ICurrencyRet
    : qbfc::ListRetInterface<ICurrencyRet, com::guid("{9856D5DC-19EE-488F-AB80-76F94AA34548}")> {
    QBFC_PROPERTY(ICurrencyRet, IQBStringType*, CurrencyCode)
};
struct ICurrencyRetList : qbfc::ListInterface<ICurrencyRetList, ICurrencyRet,
                                              com::guid("{E5CA8103-020C-4CD8-AB56-E194D7B52662}")> {
};

struct IVendorRet
    : qbfc::ListRetInterface<IVendorRet, com::guid("{C963D4AA-9B2D-419E-8EA0-4F77BF977AE0}")> {};
struct IVendorRetList : qbfc::ListInterface<IVendorRetList, IVendorRet,
                                            com::guid("{9E7262CF-EEB4-4384-9E3C-478D4AB6E44C}")> {};

struct IInventorySiteRet
    : qbfc::ListRetInterface<IInventorySiteRet,
                             com::guid("{734CFEA4-4367-4C5D-8112-FFFB8B09E004}")> {
    // Absent for a top-level site.
    QBFC_PROPERTY(IInventorySiteRet, IQBBaseRef*, ParentSiteRef)
};
struct IInventorySiteRetList
    : qbfc::ListInterface<IInventorySiteRetList, IInventorySiteRet,
                          com::guid("{299052E4-D02D-4551-98A4-6E23CAECC63B}")> {};

// Either an assembly or an inventory item: one of the two references is present.
struct IORItemAssembly : com::Interface<IORItemAssembly, IQBBase,
                                        com::guid("{67BC32C9-912F-426A-8285-40E9294088B6}")> {
    QBFC_PROPERTY(IORItemAssembly, IQBBaseRef*, ItemInventoryAssemblyRef)
    QBFC_PROPERTY(IORItemAssembly, IQBBaseRef*, ItemInventoryRef)
};

// The quantity of one item or assembly at one site.
struct IItemSitesRet
    : com::Interface<IItemSitesRet, IQBBase, com::guid("{8312A71C-4CF7-4FF6-91D1-8C6B71674FE2}")> {
    QBFC_PROPERTY(IItemSitesRet, IQBIDType*, ListID)
    QBFC_PROPERTY(IItemSitesRet, IORItemAssembly*, ORItemAssembly)
    QBFC_PROPERTY(IItemSitesRet, IQBBaseRef*, InventorySiteRef)
    // Absent when the quantity is not kept at a location of the site.
    QBFC_PROPERTY(IItemSitesRet, IQBBaseRef*, InventorySiteLocationRef)
    QBFC_PROPERTY(IItemSitesRet, IQBQuanType*, QuantityOnHand)
};
struct IItemSitesRetList
    : qbfc::ListInterface<IItemSitesRetList, IItemSitesRet,
                          com::guid("{AA9F365C-F51D-4657-B8B3-A7243343F81A}")> {};

COM_SMARTPTR_TYPEDEF(IHostRet);
COM_SMARTPTR_TYPEDEF(ICompanyRet);
COM_SMARTPTR_TYPEDEF(IDataExtRet);
COM_SMARTPTR_TYPEDEF(IDataExtRetList);
COM_SMARTPTR_TYPEDEF(IItemInventoryRet);
COM_SMARTPTR_TYPEDEF(IItemInventoryRetList);
COM_SMARTPTR_TYPEDEF(IItemInventoryAssemblyLine);
COM_SMARTPTR_TYPEDEF(IItemInventoryAssemblyLineList);
COM_SMARTPTR_TYPEDEF(IItemInventoryAssemblyRet);
COM_SMARTPTR_TYPEDEF(IItemInventoryAssemblyRetList);
COM_SMARTPTR_TYPEDEF(ICurrencyRet);
COM_SMARTPTR_TYPEDEF(ICurrencyRetList);
COM_SMARTPTR_TYPEDEF(IVendorRet);
COM_SMARTPTR_TYPEDEF(IVendorRetList);
COM_SMARTPTR_TYPEDEF(IInventorySiteRet);
COM_SMARTPTR_TYPEDEF(IInventorySiteRetList);
COM_SMARTPTR_TYPEDEF(IORItemAssembly);
COM_SMARTPTR_TYPEDEF(IItemSitesRet);
COM_SMARTPTR_TYPEDEF(IItemSitesRetList);

#pragma once
// QBFC16 interfaces: the queries of the host, the company and its lists. Settings that are
// never set keep the program's defaults: every object, active ones only, no custom fields.

#include "platform/qbfc/qbfc_values.h"

struct IHostQuery
    : com::Interface<IHostQuery, IQBBase, com::guid("{F9DEFE68-6CC3-42BC-8B01-6D4618DCD497}")> {};

struct ICompanyQuery
    : com::Interface<ICompanyQuery, IQBBase, com::guid("{57B1A4E4-B783-4ABC-A42B-0B5C7FA784D7}")> {
};

struct IListFilter
    : com::Interface<IListFilter, IQBBase, com::guid("{0DFF52EC-9093-485E-8C4B-E0B5BCB31420}")> {
    QBFC_PROPERTY(IListFilter, IQBENActiveStatusType*, ActiveStatus)
};

struct IORListQuery
    : com::Interface<IORListQuery, IQBBase, com::guid("{9BD2AF05-56BB-4074-8C02-7BBD34E70193}")> {
    QBFC_PROPERTY(IORListQuery, IListFilter*, ListFilter)
};

// The settings of a list query; each query interface below is one member of this family.
namespace qbfc {

template <class Self, GUID Iid>
struct ListQueryInterface : com::Interface<Self, IQBBase, Iid> {
    QBFC_PROPERTY(ListQueryInterface, IQBENmetaDataType*, metaData)
    QBFC_PROPERTY(ListQueryInterface, IORListQuery*, ORListQuery)
};

// A list query that can also return the objects' custom fields: those of the owner ids added
// to OwnerIDList ("0" for the public ones).
template <class Self, GUID Iid>
struct ItemListQueryInterface : ListQueryInterface<Self, Iid> {
    QBFC_PROPERTY(ItemListQueryInterface, IBSTRList*, OwnerIDList)
};

} // namespace qbfc

struct IItemInventoryQuery
    : qbfc::ItemListQueryInterface<IItemInventoryQuery,
                                   com::guid("{0C4FB3CD-8336-4E6B-89AA-63C0FD13F245}")> {};
struct IItemInventoryAssemblyQuery
    : qbfc::ItemListQueryInterface<IItemInventoryAssemblyQuery,
                                   com::guid("{EFE86E46-0EDF-40A9-B430-C2BA6B5092A5}")> {};
struct ICurrencyQuery
    : qbfc::ListQueryInterface<ICurrencyQuery,
                               com::guid("{28A8A095-D431-4CFE-9AEB-B4AB3DCB39ED}")> {};
struct IVendorQuery
    : qbfc::ListQueryInterface<IVendorQuery, com::guid("{4535845F-93DE-4407-863F-00EB2D79C8D6}")> {
};
// Fails (status 3250) in a company that does not use inventory sites.
struct IInventorySiteQuery
    : qbfc::ListQueryInterface<IInventorySiteQuery,
                               com::guid("{4D9A5CD4-4570-4F42-ABF6-D6E9AF16D9EE}")> {};

struct IItemSitesFilter : com::Interface<IItemSitesFilter, IQBBase,
                                         com::guid("{2B6EBBBE-C9F5-41A5-B4F5-7E58712812BF}")> {
    // An entry is active when its item and its site are.
    QBFC_PROPERTY(IItemSitesFilter, IQBENActiveStatusType*, ActiveStatus)
};

struct IORItemSitesQuery : com::Interface<IORItemSitesQuery, IQBBase,
                                          com::guid("{17AC68F1-388C-4484-AEC3-B7C2E5FC38CA}")> {
    QBFC_PROPERTY(IORItemSitesQuery, IItemSitesFilter*, ItemSitesFilter)
};

// The quantities of items and assemblies by site; fails (status 3250) without inventory sites.
struct IItemSitesQuery : com::Interface<IItemSitesQuery, IQBBase,
                                        com::guid("{221A04CD-4B26-48D9-AFF2-FED4226217CE}")> {
    QBFC_PROPERTY(IItemSitesQuery, IQBENmetaDataType*, metaData)
    QBFC_PROPERTY(IItemSitesQuery, IORItemSitesQuery*, ORItemSitesQuery)
};

COM_SMARTPTR_TYPEDEF(IHostQuery);
COM_SMARTPTR_TYPEDEF(ICompanyQuery);
COM_SMARTPTR_TYPEDEF(IListFilter);
COM_SMARTPTR_TYPEDEF(IORListQuery);
COM_SMARTPTR_TYPEDEF(IItemInventoryQuery);
COM_SMARTPTR_TYPEDEF(IItemInventoryAssemblyQuery);
COM_SMARTPTR_TYPEDEF(ICurrencyQuery);
COM_SMARTPTR_TYPEDEF(IVendorQuery);
COM_SMARTPTR_TYPEDEF(IInventorySiteQuery);
COM_SMARTPTR_TYPEDEF(IItemSitesFilter);
COM_SMARTPTR_TYPEDEF(IORItemSitesQuery);
COM_SMARTPTR_TYPEDEF(IItemSitesQuery);

/*
 * COM query objects that a caller fills in to build a host, company or list request. Each getter
 * hands back the child setting object for one named element. Calling getters in turn therefore
 * builds the paths that the answers read, such as ORListQuery.ListFilter.ActiveStatus,
 * ItemSitesFilter's own path, or OwnerIDList.
 */
#pragma once
// The host, company and list queries, over the settings element of their request. Every
// setting object is made when first asked for and writes into the request.

#include "platform/qbfc/qbfc_list_queries.h"
#include "platform/qbfc/value_objects.h"

namespace qbfc {

// Host and company queries take no settings of their own, so they add no getters.
class HostQuery final : public NodeObject<IHostQuery, "IHostQuery"> {
public:
    using NodeObject::NodeObject;
};

class CompanyQuery final : public NodeObject<ICompanyQuery, "ICompanyQuery"> {
public:
    using NodeObject::NodeObject;
};

// One template serves both filters, since each holds only an ActiveStatus element; the two differ
// only in the interface and name they expose.
template <class Itf, InterfaceName Name>
class ActiveStatusFilter final : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    HRESULT get_ActiveStatus(IQBENActiveStatusType** value) override {
        return this->template setting<ActiveStatusValue>("ActiveStatus", value);
    }
};

using ListFilter = ActiveStatusFilter<IListFilter, "IListFilter">;
using ItemSitesFilter = ActiveStatusFilter<IItemSitesFilter, "IItemSitesFilter">;

class ORListQuery final : public NodeObject<IORListQuery, "IORListQuery"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ListFilter(IListFilter** value) override {
        return setting<ListFilter>("ListFilter", value);
    }
};

// Base of all five list queries; metaData and ORListQuery are the settings they all share.
template <class Itf, InterfaceName Name>
class ListQuery : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    HRESULT get_metaData(IQBENmetaDataType** value) override {
        return this->template setting<MetaDataValue>("metaData", value);
    }
    HRESULT get_ORListQuery(IORListQuery** value) override {
        return this->template setting<ORListQuery>("ORListQuery", value);
    }
};

// Item and assembly queries also take OwnerIDList, which answerItemInventoryQuery and
// answerItemInventoryAssemblyQuery read back with textListSetting.
template <class Itf, InterfaceName Name>
class ItemListQuery final : public ListQuery<Itf, Name> {
public:
    using ListQuery<Itf, Name>::ListQuery;
    HRESULT get_OwnerIDList(IBSTRList** value) override {
        return this->template setting<BstrList>("OwnerIDList", value);
    }
};

using ItemInventoryQuery = ItemListQuery<IItemInventoryQuery, "IItemInventoryQuery">;
using ItemInventoryAssemblyQuery =
    ItemListQuery<IItemInventoryAssemblyQuery, "IItemInventoryAssemblyQuery">;
using CurrencyQuery = ListQuery<ICurrencyQuery, "ICurrencyQuery">;
using VendorQuery = ListQuery<IVendorQuery, "IVendorQuery">;
using InventorySiteQuery = ListQuery<IInventorySiteQuery, "IInventorySiteQuery">;

class ORItemSitesQuery final : public NodeObject<IORItemSitesQuery, "IORItemSitesQuery"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ItemSitesFilter(IItemSitesFilter** value) override {
        return setting<ItemSitesFilter>("ItemSitesFilter", value);
    }
};

// Not built on ListQuery, because its filter sits under ORItemSitesQuery rather than under
// ORListQuery.
class ItemSitesQuery final : public NodeObject<IItemSitesQuery, "IItemSitesQuery"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_metaData(IQBENmetaDataType** value) override {
        return setting<MetaDataValue>("metaData", value);
    }
    HRESULT get_ORItemSitesQuery(IORItemSitesQuery** value) override {
        return setting<ORItemSitesQuery>("ORItemSitesQuery", value);
    }
};

} // namespace qbfc

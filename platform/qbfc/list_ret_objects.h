/*
 * Read-only COM views over the elements of a host, company or list answer. Each getter uses
 * element to wrap one named child element in the value or object type for its kind. The names
 * match those the answer builders write; for example, addItemFields writes ListID, FullName and
 * PrefVendorRef for both items and assemblies. Shared members sit in ListRetBase and
 * InventoryItemRetBase, and each Ret type has an ObjectList alias for the repeated elements of its
 * RetList.
 */
#pragma once
// The objects that host, company and list queries return, over the elements of an answer.

#include "platform/qbfc/qbfc_list_rets.h"
#include "platform/qbfc/value_objects.h"

namespace qbfc {

// Reads the version list that answerHostQuery fills in the company file's order.
class HostRet final : public NodeObject<IHostRet, "IHostRet"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_SupportedQBXMLVersionList(IBSTRList** value) override {
        return element<BstrList>("SupportedQBXMLVersionList", value);
    }
};

// IsSampleCompany is read as a boolean from the element that answerCompanyQuery writes from the
// company's info.
class CompanyRet final : public NodeObject<ICompanyRet, "ICompanyRet"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_CompanyName(IQBStringType** value) override {
        return element<StringValue>("CompanyName", value);
    }
    HRESULT get_IsSampleCompany(IQBBoolType** value) override {
        return element<BoolValue>("IsSampleCompany", value);
    }
};

// One custom field: its owner, name and text value. DataExtRetList collects these under an item.
class DataExtRet final : public NodeObject<IDataExtRet, "IDataExtRet"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_OwnerID(IQBStringType** value) override {
        return element<StringValue>("OwnerID", value);
    }
    HRESULT get_DataExtName(IQBStringType** value) override {
        return element<StringValue>("DataExtName", value);
    }
    HRESULT get_DataExtValue(IQBStringType** value) override {
        return element<StringValue>("DataExtValue", value);
    }
};
using DataExtRetList = ObjectList<IDataExtRetList, "IDataExtRetList", DataExtRet>;

// ListID, Name and IsActive are shared by the Ret types built on this. get is a short spelling of
// element for derived templates, which would otherwise need this->template element at each call.
template <class Itf, InterfaceName Name>
class ListRetBase : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    // ListID is read as an id value, not as a plain string.
    HRESULT get_ListID(IQBIDType** value) override { return get<IdValue>("ListID", value); }
    HRESULT get_Name(IQBStringType** value) override { return get<StringValue>("Name", value); }
    HRESULT get_IsActive(IQBBoolType** value) override { return get<BoolValue>("IsActive", value); }

protected:
    template <class Impl, class Out>
    HRESULT get(std::string_view member, Out** out) {
        return this->template element<Impl>(member, out);
    }
};

// Items and assemblies share these members because addItemFields writes both.
template <class Itf, InterfaceName Name>
class InventoryItemRetBase : public ListRetBase<Itf, Name> {
public:
    using ListRetBase<Itf, Name>::ListRetBase;
    HRESULT get_FullName(IQBStringType** value) override {
        return this->template get<StringValue>("FullName", value);
    }
    HRESULT get_SalesDesc(IQBStringType** value) override {
        return this->template get<StringValue>("SalesDesc", value);
    }
    // Prices and costs are read as price values and quantities as quantity values, although the
    // answer stores all of them as text.
    HRESULT get_SalesPrice(IQBPriceType** value) override {
        return this->template get<PriceValue>("SalesPrice", value);
    }
    HRESULT get_PurchaseCost(IQBPriceType** value) override {
        return this->template get<PriceValue>("PurchaseCost", value);
    }
    HRESULT get_AverageCost(IQBPriceType** value) override {
        return this->template get<PriceValue>("AverageCost", value);
    }
    HRESULT get_QuantityOnHand(IQBQuanType** value) override {
        return this->template get<QuanValue>("QuantityOnHand", value);
    }
    // The reference holds the vendor's list id and name. The list id is empty when the vendor the
    // item names was not found.
    HRESULT get_PrefVendorRef(IQBBaseRef** value) override {
        return this->template get<BaseRef>("PrefVendorRef", value);
    }
    HRESULT get_DataExtRetList(IDataExtRetList** value) override {
        return this->template get<DataExtRetList>("DataExtRetList", value);
    }
};

class ItemInventoryRet final : public InventoryItemRetBase<IItemInventoryRet, "IItemInventoryRet"> {
public:
    using InventoryItemRetBase::InventoryItemRetBase;
};
using ItemInventoryRetList =
    ObjectList<IItemInventoryRetList, "IItemInventoryRetList", ItemInventoryRet>;

// One component line of an assembly: a reference to the component and its quantity. The reference
// element is named ItemInventoryRef even when the component is itself an assembly.
class ItemInventoryAssemblyLine final
    : public NodeObject<IItemInventoryAssemblyLine, "IItemInventoryAssemblyLine"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ItemInventoryRef(IQBBaseRef** value) override {
        return element<BaseRef>("ItemInventoryRef", value);
    }
    HRESULT get_Quantity(IQBQuanType** value) override {
        return element<QuanValue>("Quantity", value);
    }
};
using ItemInventoryAssemblyLineList =
    ObjectList<IItemInventoryAssemblyLineList, "IItemInventoryAssemblyLineList",
               ItemInventoryAssemblyLine>;

// Adds the component lines to the item members. An assembly without lines has no such element in
// its answer.
class ItemInventoryAssemblyRet final
    : public InventoryItemRetBase<IItemInventoryAssemblyRet, "IItemInventoryAssemblyRet"> {
public:
    using InventoryItemRetBase::InventoryItemRetBase;
    HRESULT get_ItemInventoryAssemblyLineList(IItemInventoryAssemblyLineList** value) override {
        // get can be called unqualified here because this class is not a template, so the base's
        // members are visible directly.
        return get<ItemInventoryAssemblyLineList>("ItemInventoryAssemblyLineList", value);
    }
};
using ItemInventoryAssemblyRetList =
    ObjectList<IItemInventoryAssemblyRetList, "IItemInventoryAssemblyRetList",
               ItemInventoryAssemblyRet>;

class CurrencyRet final : public ListRetBase<ICurrencyRet, "ICurrencyRet"> {
public:
    using ListRetBase::ListRetBase;
    HRESULT get_CurrencyCode(IQBStringType** value) override {
        return get<StringValue>("CurrencyCode", value);
    }
};
using CurrencyRetList = ObjectList<ICurrencyRetList, "ICurrencyRetList", CurrencyRet>;

class VendorRet final : public ListRetBase<IVendorRet, "IVendorRet"> {
public:
    using ListRetBase::ListRetBase;
};
using VendorRetList = ObjectList<IVendorRetList, "IVendorRetList", VendorRet>;

class InventorySiteRet final : public ListRetBase<IInventorySiteRet, "IInventorySiteRet"> {
public:
    using ListRetBase::ListRetBase;
    HRESULT get_ParentSiteRef(IQBBaseRef** value) override {
        return get<BaseRef>("ParentSiteRef", value);
    }
};
using InventorySiteRetList =
    ObjectList<IInventorySiteRetList, "IInventorySiteRetList", InventorySiteRet>;

// Exactly one of the two references is present in an answer, chosen by whether the entry's name
// resolved to an item or to an assembly.
class ORItemAssembly final : public NodeObject<IORItemAssembly, "IORItemAssembly"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ItemInventoryAssemblyRef(IQBBaseRef** value) override {
        return element<BaseRef>("ItemInventoryAssemblyRef", value);
    }
    HRESULT get_ItemInventoryRef(IQBBaseRef** value) override {
        return element<BaseRef>("ItemInventoryRef", value);
    }
};

// Not a ListRetBase, because an item-site pairing has a ListID but no Name or IsActive of its own.
class ItemSitesRet final : public NodeObject<IItemSitesRet, "IItemSitesRet"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ListID(IQBIDType** value) override { return element<IdValue>("ListID", value); }
    HRESULT get_ORItemAssembly(IORItemAssembly** value) override {
        return element<ORItemAssembly>("ORItemAssembly", value);
    }
    HRESULT get_InventorySiteRef(IQBBaseRef** value) override {
        return element<BaseRef>("InventorySiteRef", value);
    }
    // Present only when the entry names a location that its site has. The reference's name is the
    // location's full name within the site.
    HRESULT get_InventorySiteLocationRef(IQBBaseRef** value) override {
        return element<BaseRef>("InventorySiteLocationRef", value);
    }
    HRESULT get_QuantityOnHand(IQBQuanType** value) override {
        return element<QuanValue>("QuantityOnHand", value);
    }
};
using ItemSitesRetList = ObjectList<IItemSitesRetList, "IItemSitesRetList", ItemSitesRet>;

} // namespace qbfc

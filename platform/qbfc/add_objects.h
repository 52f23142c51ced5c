/*
 * Exposes the settings of a purchase-order add and an assembly-build add as COM-interface objects
 * over nodes of a request. Each getter passes its element name, and the class that wraps that
 * element, to setting<T>. References use BaseRefSetting; single values use QuanValue, DateValue
 * and BoolValue; nested groups use the classes declared here. PurchaseOrderAdd leads to the line
 * list. That list's raw_Append adds an ORPurchaseOrderLineAdd, which in turn leads to a
 * PurchaseOrderLineAdd holding the line's fields.
 */
#pragma once
// The purchase-order and assembly-build adds, over the settings element of their request
// (PurchaseOrderAddRq > VendorRef > FullName, ...). A line appended to a purchase order is an
// ORPurchaseOrderLineAdd element of its ORPurchaseOrderLineAddList.

#include "platform/qbfc/qbfc_adds.h"
#include "platform/qbfc/value_objects.h"

namespace qbfc {

// Nested group under PurchaseOrderAdd; each of its two getters reaches a separate reference
// element, InventorySiteRef or ShipToEntityRef.
class ORInventorySiteORShipToEntity final
    : public NodeObject<IORInventorySiteORShipToEntity, "IORInventorySiteORShipToEntity"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_InventorySiteRef(IQBBaseRef** value) override {
        return setting<BaseRefSetting>("InventorySiteRef", value);
    }
    HRESULT get_ShipToEntityRef(IQBBaseRef** value) override {
        return setting<BaseRefSetting>("ShipToEntityRef", value);
    }
};

// Fields of one purchase-order line; in this code it is reached only through
// ORPurchaseOrderLineAdd::get_PurchaseOrderLineAdd.
class PurchaseOrderLineAdd final
    : public NodeObject<IPurchaseOrderLineAdd, "IPurchaseOrderLineAdd"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ItemRef(IQBBaseRef** value) override {
        return setting<BaseRefSetting>("ItemRef", value);
    }
    HRESULT get_Quantity(IQBQuanType** value) override {
        return setting<QuanValue>("Quantity", value);
    }
    HRESULT get_InventorySiteLocationRef(IQBBaseRef** value) override {
        return setting<BaseRefSetting>("InventorySiteLocationRef", value);
    }
};

// One entry of the line list, as raw_Append creates it; the line's own fields lie one level
// further down, under its PurchaseOrderLineAdd element.
class ORPurchaseOrderLineAdd final
    : public NodeObject<IORPurchaseOrderLineAdd, "IORPurchaseOrderLineAdd"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_PurchaseOrderLineAdd(IPurchaseOrderLineAdd** value) override {
        return setting<PurchaseOrderLineAdd>("PurchaseOrderLineAdd", value);
    }
};

class ORPurchaseOrderLineAddList final
    : public ObjectList<IORPurchaseOrderLineAddList, "IORPurchaseOrderLineAddList",
                        ORPurchaseOrderLineAdd> {
public:
    using ObjectList::ObjectList;
    // Defined in add_objects.cpp: adds a new ORPurchaseOrderLineAdd element to this list's node
    // and hands back an object over it.
    HRESULT raw_Append(IORPurchaseOrderLineAdd** line) override;
};

class PurchaseOrderAdd final : public NodeObject<IPurchaseOrderAdd, "IPurchaseOrderAdd"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_VendorRef(IQBBaseRef** value) override {
        return setting<BaseRefSetting>("VendorRef", value);
    }
    HRESULT get_ClassRef(IQBBaseRef** value) override {
        return setting<BaseRefSetting>("ClassRef", value);
    }
    HRESULT get_ORInventorySiteORShipToEntity(IORInventorySiteORShipToEntity** value) override {
        return setting<ORInventorySiteORShipToEntity>("ORInventorySiteORShipToEntity", value);
    }
    HRESULT get_ExpectedDate(IQBDateType** value) override {
        return setting<DateValue>("ExpectedDate", value);
    }
    HRESULT get_ORPurchaseOrderLineAddList(IORPurchaseOrderLineAddList** value) override {
        return setting<ORPurchaseOrderLineAddList>("ORPurchaseOrderLineAddList", value);
    }
};

// Settings of an assembly build: which assembly, the site and location it is built at, how many to
// build, and the MarkPendingIfRequired flag.
class BuildAssemblyAdd final : public NodeObject<IBuildAssemblyAdd, "IBuildAssemblyAdd"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ItemInventoryAssemblyRef(IQBBaseRef** value) override {
        return setting<BaseRefSetting>("ItemInventoryAssemblyRef", value);
    }
    HRESULT get_InventorySiteRef(IQBBaseRef** value) override {
        return setting<BaseRefSetting>("InventorySiteRef", value);
    }
    HRESULT get_InventorySiteLocationRef(IQBBaseRef** value) override {
        return setting<BaseRefSetting>("InventorySiteLocationRef", value);
    }
    HRESULT get_QuantityToBuild(IQBQuanType** value) override {
        return setting<QuanValue>("QuantityToBuild", value);
    }
    HRESULT get_MarkPendingIfRequired(IQBBoolType** value) override {
        return setting<BoolValue>("MarkPendingIfRequired", value);
    }
};

} // namespace qbfc

/*
 * Builds answer trees for the host, company and list queries from the open company, keeping the
 * company file's order. Each list query reads its active-status setting from the request and adds
 * one Ret element per entry that passes. It then hands the list and the request to listAnswer.
 * Host and company queries always answer exactly one object. For preferred vendors, parent sites
 * and assembly lines, a name the index cannot resolve still yields a reference, with an empty list
 * id.
 */
#include "platform/qbfc/list_queries.h"

#include "platform/qbfc/answer_elements.h"
#include "platform/qbfc/request_settings.h"

namespace qbfc {

namespace {

// Follows the settings path ORListQuery, ListFilter, ActiveStatus; a request that does not set it
// falls back to activeOnly.
long activeStatusOf(const Node& request) {
    return enumSetting(request, "ORListQuery.ListFilter.ActiveStatus", activeOnly);
}

// Shared by items and assemblies, which both pass through here as InventoryItem, so both answer
// with the same elements in the same order.
void addItemFields(Node& object, const InventoryItem& item, const OpenCompany& company,
                   const std::vector<std::wstring>& owners) {
    object.add("ListID", item.listId);
    object.add("Name", nameOf(item.fullName));
    object.add("FullName", item.fullName);
    addFlag(object, "IsActive", item.isActive);
    addText(object, "SalesDesc", item.salesDesc);
    addText(object, "SalesPrice", item.salesPrice);
    addText(object, "PurchaseCost", item.purchaseCost);
    addText(object, "AverageCost", item.averageCost);
    addText(object, "QuantityOnHand", item.quantityOnHand);
    if (item.prefVendor) {
        // A vendor name not found in the index still gives a PrefVendorRef, with an empty ListID
        // and the stored name.
        const Vendor* vendor = company.index().vendor(*item.prefVendor);
        addRef(object, "PrefVendorRef", vendor ? vendor->listId : std::wstring(), *item.prefVendor);
    }
    addCustomFields(object, item.customFields, owners);
}

// The list id of an item or assembly by full name.
std::wstring itemListId(const OpenCompany& company, const std::wstring& fullName) {
    // An item is looked up before an assembly, so a name used by both resolves to the item. An
    // empty id means neither exists.
    if (const InventoryItem* item = company.index().item(fullName)) {
        return item->listId;
    }
    if (const Assembly* assembly = company.index().assembly(fullName)) {
        return assembly->listId;
    }
    return {};
}

void addAssemblyLines(Node& object, const Assembly& assembly, const OpenCompany& company) {
    // An assembly with no lines gets no ItemInventoryAssemblyLineList element at all, rather than
    // an empty one.
    if (assembly.lines.empty()) {
        return;
    }
    Node& list = object.add("ItemInventoryAssemblyLineList");
    for (const AssemblyLine& line : assembly.lines) {
        Node& entry = list.add("ItemInventoryAssemblyLine");
        // A line's component may be an item or another assembly, and itemListId resolves both.
        addRef(entry, "ItemInventoryRef", itemListId(company, line.item), line.item);
        addText(entry, "Quantity", line.quantity);
    }
}

// Host and company answers have no filter, so they always count one object.
ResponseData singleObject(NodeRef object) {
    ResponseData answer;
    answer.retCount = 1;
    answer.detail = std::move(object);
    return answer;
}

} // namespace

// The request carries nothing that changes this answer. Versions come out in the order the company
// file lists them.
ResponseData answerHostQuery(const OpenCompany& company, const Node&) {
    NodeRef host = makeTree("HostRet");
    Node& versions = host->add("SupportedQBXMLVersionList");
    for (const std::wstring& version : company.company().host.supportedVersions) {
        versions.add("SupportedQBXMLVersion", version);
    }
    return singleObject(std::move(host));
}

ResponseData answerCompanyQuery(const OpenCompany& company, const Node&) {
    NodeRef object = makeTree("CompanyRet");
    object->add("CompanyName", company.company().info.name);
    object->add("IsSampleCompany", company.company().info.isSampleCompany);
    return singleObject(std::move(object));
}

ResponseData answerItemInventoryQuery(const OpenCompany& company, const Node& request) {
    const long active = activeStatusOf(request);
    // Read once per request and shared by every item this list adds.
    const auto owners = textListSetting(request, "OwnerIDList");
    NodeRef list = makeTree("ItemInventoryRetList");
    for (const InventoryItem& item : company.company().items) {
        if (passesActiveStatus(active, item.isActive)) {
            addItemFields(list->add("ItemInventoryRet"), item, company, owners);
        }
    }
    return listAnswer(std::move(list), request);
}

ResponseData answerItemInventoryAssemblyQuery(const OpenCompany& company, const Node& request) {
    const long active = activeStatusOf(request);
    const auto owners = textListSetting(request, "OwnerIDList");
    NodeRef list = makeTree("ItemInventoryAssemblyRetList");
    for (const Assembly& assembly : company.company().assemblies) {
        if (passesActiveStatus(active, assembly.isActive)) {
            Node& object = list->add("ItemInventoryAssemblyRet");
            // An assembly is written through addItemFields like an item, and its component lines
            // are added after that.
            addItemFields(object, assembly, company, owners);
            addAssemblyLines(object, assembly, company);
        }
    }
    return listAnswer(std::move(list), request);
}

ResponseData answerCurrencyQuery(const OpenCompany& company, const Node& request) {
    const long active = activeStatusOf(request);
    NodeRef list = makeTree("CurrencyRetList");
    for (const Currency& currency : company.company().currencies) {
        if (passesActiveStatus(active, currency.isActive)) {
            Node& object = list->add("CurrencyRet");
            object.add("ListID", currency.listId);
            object.add("Name", currency.name);
            addFlag(object, "IsActive", currency.isActive);
            addText(object, "CurrencyCode", currency.code);
        }
    }
    return listAnswer(std::move(list), request);
}

ResponseData answerVendorQuery(const OpenCompany& company, const Node& request) {
    const long active = activeStatusOf(request);
    NodeRef list = makeTree("VendorRetList");
    for (const Vendor& vendor : company.company().vendors) {
        if (passesActiveStatus(active, vendor.isActive)) {
            Node& object = list->add("VendorRet");
            object.add("ListID", vendor.listId);
            object.add("Name", vendor.name);
            addFlag(object, "IsActive", vendor.isActive);
        }
    }
    return listAnswer(std::move(list), request);
}

ResponseData answerInventorySiteQuery(const OpenCompany& company, const Node& request) {
    // sites is optional. A company that does not use inventory sites has no list at all, as
    // opposed to an empty one, and answers with sitesNotInUse.
    if (!company.company().sites) {
        return sitesNotInUse();
    }
    const long active = activeStatusOf(request);
    NodeRef list = makeTree("InventorySiteRetList");
    for (const Site& site : *company.company().sites) {
        if (!passesActiveStatus(active, site.isActive)) {
            continue;
        }
        Node& object = list->add("InventorySiteRet");
        object.add("ListID", site.listId);
        object.add("Name", site.name);
        addFlag(object, "IsActive", site.isActive);
        if (site.parent) {
            const Site* parent = company.index().site(*site.parent);
            addRef(object, "ParentSiteRef", parent ? parent->listId : std::wstring(), *site.parent);
        }
    }
    return listAnswer(std::move(list), request);
}

ResponseData answerItemSitesQuery(const OpenCompany& company, const Node& request) {
    if (!company.company().sites) {
        return sitesNotInUse();
    }
    // The item-sites query keeps its filter under its own OR element, so it reads a different path
    // from the other list queries, with the same activeOnly default.
    const long active =
        enumSetting(request, "ORItemSitesQuery.ItemSitesFilter.ActiveStatus", activeOnly);
    const CompanyIndex& index = company.index();
    NodeRef list = makeTree("ItemSitesRetList");
    for (const ItemSite& entry : company.company().itemSites) {
        const InventoryItem* item = index.item(entry.item);
        // An assembly is looked up only when no item has the name, so the item wins when both
        // match.
        const Assembly* assembly = item ? nullptr : index.assembly(entry.item);
        const Site* site = index.site(entry.site);
        if ((!item && !assembly) || !site) {
            continue; // the loader lets no such entry in
        }
        // A missing isActive counts as active. A pairing counts as active only when both its item
        // or assembly and its site are active, so an active item at an inactive site is judged
        // inactive.
        const std::optional<bool> itemActive = item ? item->isActive : assembly->isActive;
        if (!passesActiveStatus(active,
                                itemActive.value_or(true) && site->isActive.value_or(true))) {
            continue;
        }
        Node& object = list->add("ItemSitesRet");
        object.add("ListID", entry.listId);
        // The ORItemAssembly choice holds exactly one reference, picked by whether the name
        // resolved to an item or to an assembly.
        Node& choice = object.add("ORItemAssembly");
        if (item) {
            addRef(choice, "ItemInventoryRef", item->listId, item->fullName);
        } else {
            addRef(choice, "ItemInventoryAssemblyRef", assembly->listId, assembly->fullName);
        }
        addRef(object, "InventorySiteRef", site->listId, site->name);
        if (entry.location) {
            // A location name that the site does not have is dropped silently. The entry is still
            // answered, just without a location reference.
            if (const SiteLocation* location = CompanyIndex::location(*site, *entry.location)) {
                addRef(object, "InventorySiteLocationRef", location->listId,
                       locationFullName(*site, *location));
            }
        }
        addText(object, "QuantityOnHand", entry.quantityOnHand);
    }
    return listAnswer(std::move(list), request);
}

} // namespace qbfc

/*
 * Reads the company's lists for an import: inventory items and assemblies, their bills of
 * materials, currencies, inventory sites and per-site quantities. readItemsLocations sends one
 * message set for the lists and hands each answer, by its position, to a reader. Only when sites
 * are used does it send a second set for the item-site quantities. Each reader skips an answer
 * that responseOkNe rejects or whose detail is not the expected list, and passes over entries
 * lacking the fields it needs, appending the rest to the importer's vectors.
 */
#include "common/u_CommaList.h"
#include "proxy/qb_importer.h"
#include "proxy/qb_number.h"
#include "proxy/qb_text.h"
#include "proxy/qbfc_constants.h"

#include <vector>

// Keeps the last ':'-separated segment: "Parts:Bolts:M8" gives "M8"; a text that splits into no
// parts gives "".
std::wstring qbtext::ownName(std::wstring_view fullName) {
    std::vector<std::wstring_view> parts;
    parseCommaListV(fullName, L':', true, parts);
    return parts.empty() ? std::wstring() : std::wstring(parts.back());
}

namespace {

// The FullName of a reference when both are present, else empty.
std::wstring refFullName(const IQBBaseRefPtr& ref) {
    if (!ref) {
        return {};
    }
    const IQBStringTypePtr fullName = ref->GetFullName();
    return fullName ? qbtext::required(fullName->GetValue()) : std::wstring();
}

// Calls read(entry) for every entry of the list, asking for the count before each one; entries
// that come back as no object are passed over.
template <class ListPtr, class Read>
void forEachEntry(const ListPtr& list, Read read) {
    for (long i = 0; i < list->GetCount(); ++i) {
        const auto entry = list->GetAt(i);
        if (entry) {
            read(entry);
        }
    }
}

} // namespace

IItemInventoryQueryPtr QbImporter::setItemsRequest(IItemInventoryQueryPtr query) {
    // All statuses, so inactive items come back too, with isActive false.
    query->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(qbc::activeStatusAll);
    return query;
}

IItemInventoryAssemblyQueryPtr
QbImporter::setAssembliesRequest(IItemInventoryAssemblyQueryPtr query) {
    query->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(qbc::activeStatusAll);
    return query;
}

void QbImporter::readItemsLocations(IMsgSetRequestPtr request) {
    request->ClearRequests();
    // With onErrorContinue a failed query does not stop the ones after it, so each answer is read
    // on its own.
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
    {
        IItemInventoryQueryPtr items = request->AppendItemInventoryQueryRq();
        // Owner ID 0 asks for the custom fields, which readItemsInfo reads from the DataExt list.
        items->GetOwnerIDList()->Add(L"0");
        setItemsRequest(items);
        IItemInventoryAssemblyQueryPtr assemblies = request->AppendItemInventoryAssemblyQueryRq();
        assemblies->GetOwnerIDList()->Add(L"0");
        setAssembliesRequest(assemblies);
        request->AppendCurrencyQueryRq();
        // sitesUsed must be set before the call: it decides both whether the sites are asked for
        // and whether the quantities are read.
        if (sitesUsed) {
            request->AppendInventorySiteQueryRq();
        }
    }
    {
        const IMsgSetResponsePtr answer = sessionManager->DoRequests(request);
        const IResponseListPtr responses = answer->GetResponseList();
        // Answers come in the order the queries were appended: 0 items, 1 assemblies, 2
        // currencies, 3 sites.
        readItemsInfo<IItemInventoryRetListPtr>(responses->GetAt(0));
        const IResponsePtr assemblies = responses->GetAt(1);
        // The assemblies' answer feeds two readers: once as items, once for their component lines.
        readItemsInfo<IItemInventoryAssemblyRetListPtr>(assemblies);
        readBOMs(assemblies);
        readCurrencies(responses->GetAt(2));
        if (sitesUsed) {
            readLocations(responses->GetAt(3));
        }
    }
    if (!sitesUsed) {
        return;
    }
    request->ClearRequests();
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
    // Item sites go in a set of their own, with all statuses so that inactive ones are counted
    // too.
    request->AppendItemSitesQueryRq()
        ->GetORItemSitesQuery()
        ->GetItemSitesFilter()
        ->GetActiveStatus()
        ->SetValue(qbc::activeStatusAll);
    const IMsgSetResponsePtr answer = sessionManager->DoRequests(request);
    readOnHandByLocations(answer->GetResponseList()->GetAt(0));
}

void QbImporter::readBOMs(IResponsePtr response) {
    if (!responseOkNe(response)) {
        return;
    }
    const auto list = getItemInventoryList<IItemInventoryAssemblyRetListPtr>(response);
    if (!list) {
        return;
    }
    forEachEntry(list, [this](const IItemInventoryAssemblyRetPtr& assembly) {
        const IQBBoolTypePtr isActive = assembly->GetIsActive();
        const IItemInventoryAssemblyLineListPtr lines =
            assembly->GetItemInventoryAssemblyLineList();
        // An assembly without an IsActive or a line list gives no Bom.
        if (!isActive || !lines) {
            return;
        }
        Bom bom;
        bom.itemCode = qbtext::orEmpty(assembly->GetName()->GetValue());
        bom.isActive = isActive->GetValue() != 0;
        // One Bom per usable line: the assembly fields are copied each time, and only the
        // component code and quantity change.
        for (long i = 0; i < lines->GetCount(); ++i) {
            const IItemInventoryAssemblyLinePtr line = lines->GetAt(i);
            const IQBBaseRefPtr item = line->GetItemInventoryRef();
            const IQBStringTypePtr fullName = item ? item->GetFullName() : IQBStringTypePtr();
            const IQBQuanTypePtr quantity = line->GetQuantity();
            if (!fullName || !quantity) {
                continue;
            }
            // The component is kept by its own name, as items' codes are.
            bom.componentCode = qbtext::ownName(qbtext::required(fullName->GetValue()));
            bom.componentQty = str::parseQbStringToDouble(quantity->GetAsString());
            boms.push_back(bom);
        }
    });
}

void QbImporter::readCurrencies(IResponsePtr response) {
    if (!responseOkNe(response)) {
        return;
    }
    const ICurrencyRetListPtr list = response->GetDetail();
    if (!list) {
        return;
    }
    forEachEntry(list, [this](const ICurrencyRetPtr& entry) {
        const IQBBoolTypePtr isActive = entry->GetIsActive();
        const IQBStringTypePtr name = entry->GetName();
        const IQBStringTypePtr code = entry->GetCurrencyCode();
        // An entry missing any of the three is passed over.
        if (!isActive || !name || !code) {
            return;
        }
        currencies.push_back({.name = qbtext::required(name->GetValue()),
                              .code = qbtext::required(code->GetValue()),
                              .isActive = isActive->GetValue() != 0});
    });
}

void QbImporter::readLocations(IResponsePtr response) {
    if (!responseOkNe(response)) {
        return;
    }
    const IInventorySiteRetListPtr list = response->GetDetail();
    if (!list) {
        return;
    }
    forEachEntry(list, [this](const IInventorySiteRetPtr& entry) {
        const IQBBoolTypePtr isActive = entry->GetIsActive();
        const IQBStringTypePtr name = entry->GetName();
        if (!isActive || !name) {
            return;
        }
        Location location{.name = qbtext::required(name->GetValue()),
                          .parentName = {},
                          .isActive = isActive->GetValue() != 0};
        // A sub-site keeps its parent's full name; a top-level site keeps an empty one.
        if (const IQBBaseRefPtr parent = entry->GetParentSiteRef()) {
            location.parentName = qbtext::required(parent->GetFullName()->GetValue());
        }
        locations.push_back(std::move(location));
    });
}

void QbImporter::readOnHandByLocations(IResponsePtr response) {
    if (!responseOkNe(response)) {
        return;
    }
    const IItemSitesRetListPtr list = response->GetDetail();
    if (!list) {
        return;
    }
    forEachEntry(list, [this](const IItemSitesRetPtr& entry) {
        const IORItemAssemblyPtr item = entry->GetORItemAssembly();
        if (!item) {
            return;
        }
        OnHand onHand;
        // The assembly is kept by its full name and a regular item by its own name; an absent ref
        // leaves its code empty.
        onHand.bomItemCode = refFullName(item->GetItemInventoryAssemblyRef());
        if (const std::wstring fullName = refFullName(item->GetItemInventoryRef());
            !fullName.empty()) {
            onHand.regularItemCode = qbtext::ownName(fullName);
        }
        onHand.siteLocationRef = refFullName(entry->GetInventorySiteLocationRef());
        onHand.siteRef = refFullName(entry->GetInventorySiteRef());
        // A missing quantity leaves 0.
        if (const IQBQuanTypePtr quantity = entry->GetQuantityOnHand()) {
            onHand.qtyOnHand = str::parseQbStringToDouble(quantity->GetAsString());
        }
        onHands.push_back(std::move(onHand));
    });
}

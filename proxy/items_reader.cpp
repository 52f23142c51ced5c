/*
 * Turns an answer to an inventory-item or inventory-assembly query into ItemInfo records appended
 * to the importer's items. getItemInventoryList casts the answer's detail to the expected list
 * kind. readItemsInfo walks that list and fills each record from whichever optional fields
 * QuickBooks gave. Both are instantiated at the end for the two list kinds only, so those are the
 * only kinds other files can link against.
 */
#include "common/u_CommaList.h"
#include "proxy/qb_importer.h"
#include "proxy/qb_number.h"
#include "proxy/qb_text.h"

#include <utility>
#include <vector>

template <class ListPtr>
ListPtr QbImporter::getItemInventoryList(const IResponsePtr& response) {
    const IQBBasePtr detail = response->GetDetail();
    // A Detail of another kind gives a null list.
    return ListPtr(detail);
}

template <class ListPtr>
void QbImporter::readItemsInfo(const IResponsePtr& response) {
    if (!responseOkNe(response)) {
        return;
    }
    const ListPtr list = getItemInventoryList<ListPtr>(response);
    if (!list) {
        return;
    }
    // Count is asked anew before every entry.
    for (long i = 0; i < list->GetCount(); ++i) {
        const auto entry = list->GetAt(i);
        if (!entry) {
            continue;
        }
        ItemInfo item;
        // The Name is the own name; the full name is read further down only for the parents.
        item.itemCode = qbtext::orEmpty(entry->GetName()->GetValue());
        if (const IQBBoolTypePtr isActive = entry->GetIsActive()) {
            item.isActive = isActive->GetValue() != 0;
        }
        if (const IQBStringTypePtr salesDesc = entry->GetSalesDesc()) {
            item.itemDesc = qbtext::orEmpty(salesDesc->GetValue());
        }
        // Sets a field from its text only when QuickBooks gave the field, so an absent number
        // keeps 0.
        const auto number = [](const auto& value, double& field) {
            if (value) {
                field = str::parseQbStringToDouble(value->GetAsString());
            }
        };
        number(entry->GetSalesPrice(), item.salesPrice);
        number(entry->GetPurchaseCost(), item.buyPrice);
        number(entry->GetAverageCost(), item.averageBuyPrice);
        number(entry->GetQuantityOnHand(), item.onHand);

        if (const IDataExtRetListPtr fields = entry->GetDataExtRetList()) {
            for (long f = 0; f < fields->GetCount(); ++f) {
                const IDataExtRetPtr field = fields->GetAt(f);
                if (!field) {
                    continue;
                }
                const IQBStringTypePtr name = field->GetDataExtName();
                const IQBStringTypePtr value = field->GetDataExtValue();
                // A custom field needs both its name and its value; a name seen twice keeps the
                // later value.
                if (name && value) {
                    item.customFields[qbtext::required(name->GetValue())] =
                        qbtext::required(value->GetValue());
                }
            }
        }

        const std::wstring fullName = qbtext::required(entry->GetFullName()->GetValue());
        parseCommaListV(fullName, L':', true, item.categoryHierarchy);
        // The full name's last segment is the own name, so dropping it leaves the parents:
        // "Parts:Bolts:M8" gives ["Parts", "Bolts"].
        if (!item.categoryHierarchy.empty()) {
            item.categoryHierarchy.pop_back();
        }

        if (const IQBBaseRefPtr vendor = entry->GetPrefVendorRef()) {
            if (const IQBStringTypePtr vendorName = vendor->GetFullName()) {
                item.vendor = qbtext::required(vendorName->GetValue());
            }
        }
        items.push_back(std::move(item));
    }
}

template IItemInventoryRetListPtr
QbImporter::getItemInventoryList<IItemInventoryRetListPtr>(const IResponsePtr&);
template IItemInventoryAssemblyRetListPtr
QbImporter::getItemInventoryList<IItemInventoryAssemblyRetListPtr>(const IResponsePtr&);
template void QbImporter::readItemsInfo<IItemInventoryRetListPtr>(const IResponsePtr&);
template void QbImporter::readItemsInfo<IItemInventoryAssemblyRetListPtr>(const IResponsePtr&);

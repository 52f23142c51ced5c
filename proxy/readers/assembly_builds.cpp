/*
 * Turns QuickBooks assembly builds into manufacture orders. Each build that has a pending flag, a
 * date, an assembly item and a quantity to build yields one record for the assembly with
 * isComponent false, then one record per usable component line with isComponent true. Component
 * records reuse the build's record, so they carry its date, order number and pending flag with
 * their own item, quantity and site.
 */
#include "proxy/readers/field_readers.h"
#include "proxy/readers/site_refs.h"

void QbImporter::readAssemblyBuilds(IBuildAssemblyRetListPtr builds, const DocType&) {
    // With no list nothing is appended; records from earlier calls stay.
    if (!builds) {
        return;
    }
    for (long i = 0; i < builds->GetCount(); ++i) {
        const IBuildAssemblyRetPtr build = builds->GetAt(i);
        if (!build) {
            continue;
        }
        // A build that QuickBooks gives without these is no build that the server can use.
        const IQBBoolTypePtr pending = build->GetIsPending();
        if (!pending) {
            continue;
        }
        const IQBDateTypePtr txnDate = build->GetTxnDate();
        if (!txnDate) {
            continue;
        }
        const IQBStringTypePtr assembly =
            readers::fullNameElement(build->GetItemInventoryAssemblyRef());
        if (!assembly) {
            continue;
        }
        const IQBQuanTypePtr toBuild = build->GetQuantityToBuild();
        if (!toBuild) {
            continue;
        }

        ManufactureOrder record;
        // A quantity text that is not a number gives a quiet NaN.
        record.qty = str::parseQbStringToDouble(toBuild->GetAsString());
        // Any nonzero value counts as pending.
        record.isPending = pending->GetValue() != 0;
        record.documentDate = getDate(txnDate);
        record.orderNumber = readers::textOrEmpty(build->GetRefNumber());
        record.itemCode = parseName(readers::wideText(assembly->GetValue()));
        readers::setSite(record.siteRef, record.siteLocationRef, locationOfItem(build));
        record.isComponent = false;
        // Appended as a copy, so the component changes made below leave the assembly's record
        // unchanged.
        manufactureOrders.push_back(record);

        const IComponentItemLineRetListPtr components = build->GetComponentItemLineRetList();
        // A build without a component list still keeps its assembly record.
        if (!components) {
            continue;
        }
        for (long j = 0; j < components->GetCount(); ++j) {
            const IComponentItemLineRetPtr line = components->GetAt(j);
            if (!line) {
                continue;
            }
            const IQBStringTypePtr item = readers::fullNameElement(line->GetItemRef());
            if (!item) {
                continue;
            }
            const IQBQuanTypePtr needed = line->GetQuantityNeeded();
            if (!needed) {
                continue;
            }
            // Only the quantity, item, site and component flag are replaced; the rest stays from
            // the build.
            record.qty = str::parseQbStringToDouble(needed->GetAsString());
            record.itemCode = parseName(readers::wideText(item->GetValue()));
            readers::setSite(record.siteRef, record.siteLocationRef, locationOfItem(line));
            record.isComponent = true;
            manufactureOrders.push_back(record);
        }
    }
}

#include "proxy/readers/site_refs.h"

QbImporter::InventorySiteRef QbImporter::toLocationOf(const ITransferInventoryRetPtr& transfer,
                                                      const ITransferInventoryLineRetPtr& line) {
    InventorySiteRef ref;
    ref.site = readers::fullNameOrEmpty(transfer->GetToInventorySiteRef());
    ref.siteLocation = readers::fullNameOrEmpty(line->GetToInventorySiteLocationRef());
    return ref;
}

QbImporter::InventorySiteRef QbImporter::fromLocationOf(const ITransferInventoryRetPtr& transfer,
                                                        const ITransferInventoryLineRetPtr& line) {
    InventorySiteRef ref;
    ref.site = readers::fullNameOrEmpty(transfer->GetFromInventorySiteRef());
    ref.siteLocation = readers::fullNameOrEmpty(line->GetFromInventorySiteLocationRef());
    return ref;
}

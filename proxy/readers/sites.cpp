/*
 * Reads where an inventory transfer line moves stock from and to: the site comes from the transfer
 * document, the site location from the line, and each full name is empty when its reference is
 * absent.
 */
#include "proxy/readers/site_refs.h"

QbImporter::InventorySiteRef QbImporter::toLocationOf(const ITransferInventoryRetPtr& transfer,
                                                      const ITransferInventoryLineRetPtr& line) {
    return {readers::fullNameOrEmpty(transfer->GetToInventorySiteRef()),
            readers::fullNameOrEmpty(line->GetToInventorySiteLocationRef())};
}

QbImporter::InventorySiteRef QbImporter::fromLocationOf(const ITransferInventoryRetPtr& transfer,
                                                        const ITransferInventoryLineRetPtr& line) {
    return {readers::fullNameOrEmpty(transfer->GetFromInventorySiteRef()),
            readers::fullNameOrEmpty(line->GetFromInventorySiteLocationRef())};
}

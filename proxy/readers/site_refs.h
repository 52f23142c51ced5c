#pragma once
// Where a line moves stock: the full names of the site and site location, each read from the
// line or from its document as the kind has them. Names stay whole; only FullName is read.

#include "proxy/qb_importer.h"
#include "proxy/readers/reader_values.h"

template <class Object>
QbImporter::InventorySiteRef QbImporter::locationOfItem(const _com_ptr_t<Object>& object) {
    InventorySiteRef ref;
    ref.site = readers::fullNameOrEmpty(object->GetInventorySiteRef());
    ref.siteLocation = readers::fullNameOrEmpty(object->GetInventorySiteLocationRef());
    return ref;
}

template <class Document, class Line>
QbImporter::InventorySiteRef QbImporter::locationOfDocItem(const _com_ptr_t<Document>& document,
                                                           const _com_ptr_t<Line>& line) {
    InventorySiteRef ref;
    ref.site = readers::fullNameOrEmpty(document->GetInventorySiteRef());
    ref.siteLocation = readers::fullNameOrEmpty(line->GetInventorySiteLocationRef());
    return ref;
}

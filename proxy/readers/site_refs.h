#pragma once
// Where a line moves stock: the full names of the site and site location, each read from the
// line or from its document as the kind has them. Names stay whole; only FullName is read.

#include "proxy/qb_importer.h"
#include "proxy/readers/reader_values.h"

template <class Object>
QbImporter::InventorySiteRef QbImporter::locationOfItem(const _com_ptr_t<Object>& object) {
    return {readers::fullNameOrEmpty(object->GetInventorySiteRef()),
            readers::fullNameOrEmpty(object->GetInventorySiteLocationRef())};
}

template <class Document, class Line>
QbImporter::InventorySiteRef QbImporter::locationOfDocItem(const _com_ptr_t<Document>& document,
                                                           const _com_ptr_t<Line>& line) {
    return {readers::fullNameOrEmpty(document->GetInventorySiteRef()),
            readers::fullNameOrEmpty(line->GetInventorySiteLocationRef())};
}

namespace readers {

// Moves the site and the site location of ref into a record's two fields for them.
inline void setSite(std::wstring& site, std::wstring& siteLocation,
                    QbImporter::InventorySiteRef ref) {
    site = std::move(ref.site);
    siteLocation = std::move(ref.siteLocation);
}

} // namespace readers

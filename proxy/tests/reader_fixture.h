#pragma once
// A company with items, customers, vendors, classes, a currency and sites, to which a test adds
// documents; and the document query machinery run with a reader, as the import runs it.

#include "proxy/document_queries.h"
#include "proxy/tests/importer_fixture.h"

namespace importertest {

// The lists every reader test refers to: items "Hardware:Fasteners:Bolt M6", "Nut", "Washer";
// assembly "Kits:Deluxe"; customers "Acme", "Acme:Store 12" (ListID "C-12"); vendor
// "Supplies:East"; class "Retail:North"; currency "Euro"; sites "Main" (locations "Bin A", "Bin B")
// and "Annex"
// ("Shelf 1").
nlohmann::json readerCompany();

class ReaderTest : public ImporterTest {
protected:
    // Opens the reader company with documents (and faults) merged in.
    void openWith(const nlohmann::json& documents);

    // Fetches every document of kind K and hands the lists to the reader.
    template <DocType K, class Reader, class... Args>
    void fetch(Reader reader, const Args&... args) {
        importer->processRequest<K>(set, reader, dt::Date::ZERO, args...);
    }

    // The import's own request for adjustments or transfers with their lines.
    IResponsePtr stockMoveResponse(DocType kind);

    IMsgSetRequestPtr set;
};

} // namespace importertest

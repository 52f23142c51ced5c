/*
 * Builds the shared reader company as JSON, plus fixture steps that open it with a test's
 * documents merged in and send the import's adjustment or transfer query through the importer.
 * openWith must run before stockMoveResponse, because openWith creates the request set that the
 * query reuses.
 */
#include "proxy/tests/reader_fixture.h"

namespace importertest {

nlohmann::json readerCompany() {
    return nlohmann::json::parse(R"({
      "customers": [{"fullName": "Acme"}, {"fullName": "Acme:Store 12", "listId": "C-12"}],
      "vendors": [{"name": "Supplies:East"}],
      "classes": [{"fullName": "Retail:North"}],
      "currencies": [{"name": "Euro", "code": "EUR"}],
      "items": [{"fullName": "Hardware:Fasteners:Bolt M6"}, {"fullName": "Nut"},
                {"fullName": "Washer"}],
      "assemblies": [{"fullName": "Kits:Deluxe", "lines": [{"item": "Nut", "quantity": 2}]}],
      "sites": [{"name": "Main", "locations": ["Bin A", "Bin B"]},
                {"name": "Annex", "locations": ["Shelf 1"]}]
    })");
}

void ReaderTest::openWith(const nlohmann::json& documents) {
    nlohmann::json company = readerCompany();
    // merge_patch lets a test add lists or replace a whole list by name, and a null member removes
    // that list.
    company.merge_patch(documents);
    open(writeCompany(company));
    set = newSet();
}

IResponsePtr ReaderTest::stockMoveResponse(DocType kind) {
    // Clearing first keeps requests from an earlier call out of this set.
    set->ClearRequests();
    if (kind == DocType::InventoryAdjustment) {
        set->AppendInventoryAdjustmentQueryRq()->GetIncludeLineItems()->SetValue(VARIANT_TRUE);
    } else {
        set->AppendTransferInventoryQueryRq()->GetIncludeLineItems()->SetValue(VARIANT_TRUE);
    }
    IResponsePtr response;
    importer->sendRequest(response, set);
    return response;
}

} // namespace importertest

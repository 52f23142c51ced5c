// Reading the documents of a company file: what is kept, and the messages that name a bad
// document's place, the same whether the file is read whole or document by document.

#include "platform/qbfc/company_loader.h"
#include "platform/qbfc/document_schema.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

using nlohmann::json;

json company(json patch) {
    json file = {{"format", "qbw-json"},
                 {"version", 1},
                 {"items", json::array({{{"fullName", "Widget"}}})},
                 {"customers", json::array({{{"fullName", "Acme"}}})}};
    file.merge_patch(patch);
    return file;
}

// The error of both ways of reading the file, the file's name taken off the streamed one's.
std::pair<std::string, std::string> errors(const json& file) {
    // The whole reading takes the JSON value as it is, while the streamed reading gets the same
    // text through a temporary file, so both readings see one input.
    auto whole = qbfc::companyFromJson(file);
    // The process id in the name keeps test processes that run at the same time from writing the
    // same temporary file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("qbfc_documents_" + std::to_string(getpid()) + ".qbw");
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // the file before loadCompanyFile opens it.
    std::ofstream(path) << file.dump();
    auto streamed = qbfc::loadCompanyFile(path.wstring());
    // The file is removed as soon as it has been read, before any result is looked at, so no file
    // is left behind.
    std::filesystem::remove(path);
    // "(loaded)" stands for success, so a case that must load compares against that literal just
    // as the others compare against an error text.
    std::string streamedError = streamed ? "(loaded)" : streamed.error();
    // The streamed error begins with the quoted path and ": ". Taking that prefix off lets both
    // errors be checked against one expected text. A message without the prefix is kept as it is,
    // so any difference shows in the comparison.
    const std::string prefix = "\"" + path.string() + "\": ";
    if (streamedError.starts_with(prefix)) {
        streamedError.erase(0, prefix.size());
    }
    return {whole ? "(loaded)" : whole.error(), streamedError};
}

// Each case adds members to the base company and gives the one message both readings must produce.
// The message's place is written as member[index] followed by .field or [index] for each step down
// into nested lines, group lines and addresses.
TEST(QbfcDocumentLoader, BadDocumentsAreNamedByTheirPlace) {
    const struct {
        const char* patch;
        const char* error;
    } cases[] = {
        {R"({"invoices": [{"txnDate": "2024-02-30"}]})",
         "invoices[0].txnDate: a date \"YYYY-MM-DD\", a number of days or null is required"},
        {R"({"invoices": [{}, {"vendor": "X"}]})", "invoices[1].vendor: not a field here"},
        {R"({"invoices": [{"billAddress": {"addr9": "x"}}]})",
         "invoices[0].billAddress.addr9: not a field here"},
        {R"({"invoices": [{"lines": [{"item": "Nope"}]}]})",
         "invoices[0].lines[0].item: no item or assembly \"Nope\""},
        {R"({"invoices": [{"lines": [{"item": "Widget"},
                                     {"group": "Kit", "lines": [{"item": "Nope"}]}]}]})",
         "invoices[0].lines[1].lines[0].item: no item or assembly \"Nope\""},
        {R"({"invoices": [{"customer": "Nobody"}]})",
         "invoices[0].customer: no customer \"Nobody\""},
        {R"({"bills": [{"expenseLines": [{"amount": true}]}]})",
         "bills[0].expenseLines[0].amount: a number, a text or null is required"},
        {R"({"assemblyBuilds": [{"lines": [{"group": "Kit"}]}]})",
         "assemblyBuilds[0].lines[0]: the lines of this kind hold no item groups"},
        {R"({"purchaseOrders": [{"site": "Main"}]})",
         "purchaseOrders[0].site: no site (the company does not use sites) \"Main\""},
        {R"({"sites": [{"name": "Main", "locations": ["Bin A"]}],
             "inventoryAdjustments": [{"site": "Main",
                                       "lines": [{"item": "Widget", "location": "Bin A"}]}]})",
         "inventoryAdjustments[0].lines[0].location: no location \"Site:Location\" \"Bin A\""},
        {R"({"inventoryTransfers": [{}]})",
         "inventoryTransfers: a company without \"sites\" has none"},
        // A location belongs to its line's site, else to its document's.
        {R"({"sites": [{"name": "Main", "locations": ["Bin A"]}, {"name": "Annex", "locations": ["Shelf"]}],
             "inventoryAdjustments": [{"site": "Main",
                                       "lines": [{"item": "Widget", "location": "Annex:Shelf"}]}]})",
         "inventoryAdjustments[0].lines[0].location: no location \"Annex:Shelf\" at site \"Main\""},
        {R"({"sites": [{"name": "Main", "locations": ["Bin A"]}, {"name": "Annex", "locations": ["Shelf"]}],
             "purchaseOrders": [{"site": "Annex",
                                 "lines": [{"item": "Widget", "location": "Annex:Shelf"},
                                           {"item": "Widget", "location": "Main:Bin A"}]}]})",
         "purchaseOrders[0].lines[1].location: no location \"Main:Bin A\" at site \"Annex\""},
        {R"({"sites": [{"name": "Main", "locations": ["Bin A"]}, {"name": "Annex", "locations": ["Shelf"]}],
             "invoices": [{"lines": [{"item": "Widget", "site": "Main", "location": "Annex:Shelf"}]}]})",
         "invoices[0].lines[0].location: no location \"Annex:Shelf\" at site \"Main\""},
        {R"({"sites": [{"name": "Main", "locations": ["Bin A"]}, {"name": "Annex", "locations": ["Shelf"]}],
             "estimates": [{"lines": [{"group": "Kit", "lines": [
                 {"item": "Widget", "site": "Annex", "location": "Main:Bin A"}]}]}]})",
         "estimates[0].lines[0].lines[0].location: no location \"Main:Bin A\" at site \"Annex\""},
        {R"({"sites": [{"name": "Main", "locations": ["Bin A"]}, {"name": "Annex", "locations": ["Shelf"]}],
             "assemblyBuilds": [{"site": "Annex", "location": "Main:Bin A"}]})",
         "assemblyBuilds[0].location: no location \"Main:Bin A\" at site \"Annex\""},
        {R"({"sites": [{"name": "Main", "locations": ["Bin A"]}, {"name": "Annex", "locations": ["Shelf"]}],
             "inventoryTransfers": [{"fromSite": "Main", "toSite": "Annex",
                                     "lines": [{"item": "Widget", "fromLocation": "Main:Bin A",
                                                "toLocation": "Main:Bin A"}]}]})",
         "inventoryTransfers[0].lines[0].toLocation: no location \"Main:Bin A\" at site \"Annex\""},
        // A line's own site counts before the document's; without any site, any location does.
        {R"({"sites": [{"name": "Main", "locations": ["Bin A"]}, {"name": "Annex", "locations": ["Shelf"]}],
             "assemblyBuilds": [{"site": "Main", "location": "Main:Bin A",
                                 "lines": [{"item": "Widget", "site": "Annex", "location": "Annex:Shelf"}]}],
             "salesOrders": [{"lines": [{"item": "Widget", "location": "Annex:Shelf"}]}]})",
         "(loaded)"},
        {R"({"estimates": [{}, 5]})", "estimates[1]: an object is required"},
        {R"({"checks": [{"isPending": false}]})", "checks[0].isPending: not a field here"},
    };
    // SCOPED_TRACE prints the patch text with any failure, so a failing case is named by its
    // input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patch);
        // The same c.error is expected of both readings, so the two ways of reading must agree
        // word for word and not just both fail.
        const auto [whole, streamed] = errors(company(json::parse(c.patch)));
        EXPECT_EQ(whole, c.error);
        EXPECT_EQ(streamed, c.error);
    }
}

// Numbers count from 1 within each kind on its own: the three invoices get 1 to 3, and the single
// check gets 1 again.
TEST(QbfcDocumentLoader, KeepsWhatTheFileSaysAndNumbersEachKind) {
    auto loaded = qbfc::companyFromJson(company(json::parse(R"({
        "invoices": [
            {"txnDate": 45000.75, "refNumber": "A", "lines": []},
            {"refNumber": "B", "lines": [{"group": null}, {"group": "Kit", "lines": []}]},
            {"refNumber": "C", "lines": null}
        ],
        "checks": [{"refNumber": "D"}]
    })")));
    // The error is streamed only if loading failed, which makes a failed load show its reason.
    ASSERT_TRUE(loaded) << loaded.error();
    const auto& invoices = loaded->documents.of(qbfc::DocKind::Invoice);
    ASSERT_EQ(invoices.size(), 3u);
    EXPECT_EQ(invoices[0].number, 1u);
    EXPECT_EQ(invoices[2].number, 3u);
    EXPECT_EQ(loaded->documents.of(qbfc::DocKind::Check)[0].number, 1u);

    // The schema slot for "txnDate" is found with requireSlot, and findField returns a null
    // pointer when the document holds no value in that slot.
    const auto& schema = qbfc::schemaOf(qbfc::DocKind::Invoice);
    const qbfc::FieldValue* date =
        qbfc::findField(invoices[0].fields, qbfc::requireSlot(schema.fields, "txnDate"));
    ASSERT_TRUE(date);
    EXPECT_EQ(std::get<double>(*date), 45000.75); // a number of days keeps its time of day
    ASSERT_TRUE(invoices[0].lines);
    EXPECT_TRUE(invoices[0].lines->empty()); // an empty line list, not none
    EXPECT_FALSE(invoices[2].lines);         // null: no line list

    // Invoice B shows two group lines. {"group": null} is still a group, with no fields and no
    // group line list. {"group": "Kit", "lines": []} has an empty list. "Kit" is not a member of
    // the base company, and the file still loads.
    const auto& entries = *invoices[1].lines;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].isGroup);
    EXPECT_TRUE(entries[0].fields.empty());
    EXPECT_FALSE(entries[0].groupLines); // a group without a line list
    ASSERT_TRUE(entries[1].groupLines);
    EXPECT_TRUE(entries[1].groupLines->empty());
}

} // namespace

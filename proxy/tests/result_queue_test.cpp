// The result queue of an import: pages of at most 200 records, kind after kind, the end marker
// last; and the checks the import makes before reading: sites, sample company, the count.

#include "platform/qbfc/faults.h"
#include "proxy/imported_entities.h"
#include "proxy/tests/importer_fixture.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace importertest;

// This is the JSON form of the frame that ends every queue; shape leaves it out.
const nlohmann::json endMarker = {{"importFinished", true}};

std::wstring testCompany(const char* name) {
    // lexically_normal tidies the joined path text without touching the disk.
    return (std::filesystem::path(QBFC_TESTDATA_DIR) / name).lexically_normal().wstring();
}

// The kinds and page sizes of the queue's pages, the end marker left out.
std::vector<std::pair<std::string, std::size_t>> shape(const std::deque<nlohmann::json>& queue) {
    std::vector<std::pair<std::string, std::size_t>> pages;
    for (const auto& message : queue) {
        // The end marker has no entityType, so it must be skipped before at() would throw.
        if (message != endMarker) {
            pages.emplace_back(message.at("entityType").get<std::string>(),
                               message.at("data").size());
        }
    }
    return pages;
}

ItemInfo itemOf(std::wstring code) {
    ItemInfo item;
    item.itemCode = std::move(code);
    return item;
}

using ResultQueue = ImporterTest;

TEST_F(ResultQueue, NothingReadGivesOnlyTheEndMarker) {
    // extractSerialized returns the frames as text; with no records read there is just one frame,
    // the end marker.
    const auto queue = importer->extractSerialized();
    ASSERT_EQ(queue.size(), 1U);
    EXPECT_EQ(queue.front().utf8, R"({"importFinished":true})");
}

TEST_F(ResultQueue, PagesHoldAtMost200RecordsInOrder) {
    for (int i = 0; i < 450; ++i) {
        importer->items.push_back(itemOf(L"I" + std::to_wstring(i)));
    }
    // The 201 default boms spill one record into a second page, while exactly 200 currencies fill
    // one page with no empty page after it.
    importer->boms.resize(201);
    importer->currencies.resize(200);
    importer->transferOrders.resize(1);
    const auto queue = extractQueue();

    using Pages = std::vector<std::pair<std::string, std::size_t>>;
    // Each kind's records are cut into pages of at most 200 before the next kind starts, and kinds
    // with no records add no page.
    EXPECT_EQ(shape(queue), (Pages{{"Items", 200},
                                   {"Items", 200},
                                   {"Items", 50},
                                   {"Boms", 200},
                                   {"Boms", 1},
                                   {"Currencies", 200},
                                   {"TransferOrders", 1}}));
    EXPECT_EQ(queue.back(), endMarker);
    // Records in the order read, each as its JSON object; "data" stands first.
    EXPECT_EQ(queue[0].at("data")[0], nlohmann::json(itemOf(L"I0")));
    EXPECT_EQ(queue[1].at("data")[0].at("itemCode"), "I200");
    EXPECT_EQ(queue[2].at("data")[49].at("itemCode"), "I449");
    // rfind at position 0 checks that the dump starts with the data member, and size 2 that only
    // entityType stands beside it.
    EXPECT_EQ(queue[3].dump().rfind(R"({"data":[)", 0), 0U);
    EXPECT_EQ(queue[3].size(), 2U);

    // The records are gone, their memory too.
    EXPECT_EQ(importer->items.capacity(), 0U);
    EXPECT_EQ(importer->boms.capacity(), 0U);
    EXPECT_EQ(importer->transferOrders.capacity(), 0U);
    // The next queue holds nothing of this one.
    EXPECT_EQ(extractQueue(), std::deque<nlohmann::json>{endMarker});
}

TEST_F(ResultQueue, KindsFollowTheirFixedOrder) {
    // The lists are filled in the reverse of the queue's order, so the order in the queue cannot
    // come from the order of filling.
    importer->transferOrders.resize(1);
    importer->inventoryAdjustments.resize(1);
    importer->manufactureOrders.resize(1);
    importer->transactions.resize(1);
    importer->salesOrders.resize(1);
    importer->purchaseOrders.resize(1);
    importer->onHands.resize(1);
    importer->locations.resize(1);
    importer->currencies.resize(1);
    importer->boms.resize(1);
    importer->items.resize(1);
    const auto queue = extractQueue();
    // Eleven kinds with one record each give eleven pages plus the end marker.
    ASSERT_EQ(queue.size(), 12U);
    for (std::size_t i = 0; i < impotredEntitiesName.size(); ++i) {
        EXPECT_EQ(queue[i].at("entityType"), std::string(impotredEntitiesName[i]));
    }
    EXPECT_EQ(impotredEntitiesName[QbDesktopImportedEntities::SalesOrders], "SalesOrders");
    EXPECT_EQ(queue.back(), endMarker);
}

class ImportChecks : public ImporterTest {};

TEST_F(ImportChecks, SitesAreInUseWhenTheSiteQuerySucceeds) {
    open(testCompany("with_sites.qbw"));
    IMsgSetRequestPtr request;
    // locationsAreUsed creates the request set into request and sends an InventorySiteQueryRq
    // alone; it returns true because this company answers that query.
    EXPECT_TRUE(importer->locationsAreUsed(request));
    ASSERT_TRUE(request);
    // The newest version the host supports.
    const auto created = calls("CreateMsgSetRequest");
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.back().at("major"), 16);
    const auto sends = calls("DoRequests");
    EXPECT_EQ(sends.back().at("requests"),
              nlohmann::json::array({{{"type", "InventorySiteQueryRq"}}}));
    EXPECT_EQ(sends.back().at("onError"), 1);
    // isSampleCompany reuses the request set made by locationsAreUsed.
    EXPECT_TRUE(importer->isSampleCompany(request));
}

TEST_F(ImportChecks, NoSitesAndNoSampleCompany) {
    open(testCompany("no_sites.qbw"));
    IMsgSetRequestPtr request;
    EXPECT_FALSE(importer->locationsAreUsed(request));
    EXPECT_FALSE(importer->isSampleCompany(request));
    // The last set sent holds only the company query, so the sample check clears the set before
    // adding its request.
    EXPECT_EQ(calls("DoRequests").back().at("requests"),
              nlohmann::json::array({{{"type", "CompanyQueryRq"}}}));
}

TEST_F(ImportChecks, AFailedCompanyQueryIsNoSampleCompany) {
    // A company query answered with status 500 counts as no sample company, not as an error.
    qbfc::faultPlan().add(
        qbfc::StatusFault("CompanyQueryRq", qbfc::Status{500, L"Error", L"no company"}));
    open(testCompany("with_sites.qbw"));
    IMsgSetRequestPtr request;
    importer->locationsAreUsed(request);
    EXPECT_FALSE(importer->isSampleCompany(request));
}

TEST_F(ImportChecks, CountingAddsTheCountsOfEveryOkAnswer) {
    open(testCompany("with_sites.qbw"));
    IMsgSetRequestPtr request;
    importer->sitesUsed = importer->locationsAreUsed(request);
    importer->startDate = dt::ymd(2024, 1, 1);
    // The counts start at 77 and 5, and counting replaces both, since the result below is 39 and 0
    // rather than a sum with them.
    importer->totalTxns = {77, 5};
    importer->caclulateTotalTxnsImport(request);

    std::vector<std::string> types;
    const nlohmann::json requests = calls("DoRequests").back().at("requests");
    for (const auto& rq : requests) {
        types.push_back(rq.at("type").get<std::string>());
        EXPECT_EQ(rq.at("metaData"), 1) << rq.dump();
    }
    const std::vector<std::string> expected = {"ItemInventoryQueryRq",
                                               "ItemInventoryAssemblyQueryRq",
                                               "ItemInventoryAssemblyQueryRq",
                                               "CurrencyQueryRq",
                                               "InventorySiteQueryRq",
                                               "PurchaseOrderQueryRq",
                                               "BillQueryRq",
                                               "ItemReceiptQueryRq",
                                               "CheckQueryRq",
                                               "InvoiceQueryRq",
                                               "SalesReceiptQueryRq",
                                               "BillQueryRq",
                                               "ItemReceiptQueryRq",
                                               "CreditCardCreditQueryRq",
                                               "CreditCardChargeQueryRq",
                                               "CheckQueryRq",
                                               "CreditMemoQueryRq",
                                               "BuildAssemblyQueryRq",
                                               "SalesOrderQueryRq",
                                               "InventoryAdjustmentQueryRq",
                                               "TransferInventoryQueryRq",
                                               "PurchaseOrderQueryRq",
                                               "VendorQueryRq",
                                               "ItemSitesQueryRq"};
    EXPECT_EQ(types, expected);
    // 3 items, 1 assembly twice, 1 currency, 3 active sites, 2+2+1+1 documents without a date,
    // 2+1+2+1+1+1+1+1+1 from the start date, 1 sales order, 1 adjustment, 1 transfer, 2 purchase
    // orders again, 2 vendors, 6 item sites.
    EXPECT_EQ(importer->totalTxns, (std::pair<std::uint64_t, std::uint64_t>{39, 0}));
}

TEST_F(ImportChecks, CountingWithoutSitesSkipsTheSiteQueriesAndFailedCounts) {
    open(testCompany("no_sites.qbw"));
    IMsgSetRequestPtr request;
    importer->sitesUsed = importer->locationsAreUsed(request);
    importer->caclulateTotalTxnsImport(request);
    const auto requests = calls("DoRequests").back().at("requests");
    // Without sites, the two site queries are left out, so 22 of the 24 requests of the test above
    // remain.
    EXPECT_EQ(requests.size(), 22U);
    for (const auto& rq : requests) {
        EXPECT_NE(rq.at("type"), "InventorySiteQueryRq");
        EXPECT_NE(rq.at("type"), "ItemSitesQueryRq");
    }
}

TEST_F(ImportChecks, ConnectOpensAndClosesAgain) {
    // connect opens a session on the file and closes it again, one CloseConnection for the
    // success; a missing file gives false.
    EXPECT_TRUE(importer->connect(testCompany("no_sites.qbw").c_str()));
    EXPECT_EQ(calls("CloseConnection").size(), 1U);
    EXPECT_FALSE(importer->connect(L"/nonexistent/company.qbw"));
}

} // namespace

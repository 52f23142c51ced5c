// The whole import: the order of its requests, the queue of result messages it leaves (compared
// with a golden queue), companies with and without sites, failures on the way, and orders
// exported earlier read back from the saved company file.

#include "platform/qbfc/company_writer.h"
#include "platform/qbfc/faults.h"
#include "platform/qbfc/generator/company_generator.h"
#include "platform/qbfc/simulation.h"
#include "proxy/date_grouper.h"
#include "proxy/qb_errors.h"
#include "proxy/tests/importer_fixture.h"
#include "proxy/web_socket_frames.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace importertest;

// PROXY_TESTDATA_DIR and QBFC_TESTDATA_DIR must be defined by the build; the golden queues live
// under the first.
const std::filesystem::path testData = PROXY_TESTDATA_DIR;
// This marker is the last message of every queue, including after a failed import.
const nlohmann::json endMarker = {{"importFinished", true}};

// The path is returned as a wide string because import and createOrders take wchar_t file names.
std::wstring testCompany(const char* name) {
    return (std::filesystem::path(QBFC_TESTDATA_DIR) / name).wstring();
}

// The company file's JSON, to write a copy the test may change.
nlohmann::json companyJson(const char* name) {
    // The company file is plain JSON here. The tests parse it, change it and pass it to
    // writeCompany.
    std::ifstream in(std::filesystem::path(testCompany(name)));
    return nlohmann::json::parse(in);
}

// A message without entityType, such as the end marker, is listed by its dump, so the lists can be
// compared with endMarker.dump().
std::vector<std::string> entityTypes(const std::deque<nlohmann::json>& queue) {
    std::vector<std::string> types;
    for (const auto& message : queue) {
        types.push_back(message.contains("entityType") ? message.at("entityType").get<std::string>()
                                                       : message.dump());
    }
    return types;
}

// The first request type of every message set sent.
std::vector<std::string> setHeads() {
    std::vector<std::string> heads;
    // The simulation's call log records each DoRequests call with its requests. A message set
    // without requests is listed as "".
    for (const auto& call : qbfc::callLog().calls("DoRequests")) {
        const auto& requests = call.at("requests");
        heads.push_back(requests.empty() ? "" : requests[0].at("type").get<std::string>());
    }
    return heads;
}

class ImportDriver : public ImporterTest {
protected:
    // By default the import starts on 2024-01-01, passes the zero date as its second date, groups
    // by month and does not force the dialog. It returns the queue it left behind.
    std::deque<nlohmann::json> importFile(const std::wstring& file,
                                          dt::Date from = dt::ymd(2024, 1, 1)) {
        importer->import(file.c_str(), from, dt::Date::ZERO, im::MonthGrouper::INST, false);
        return extractQueue();
    }
};

TEST_F(ImportDriver, CompanyWithSitesGivesTheGoldenQueue) {
    const auto queue = importFile(testCompany("with_sites.qbw"));
    const auto golden = testData / "import_with_sites.json";
    // QBD_WRITE_GOLDEN=1 rewrites the golden queue after a deliberate change (review its diff).
    if (const char* write = std::getenv("QBD_WRITE_GOLDEN"); write && std::string(write) == "1") {
        std::ofstream(golden) << nlohmann::json(queue).dump(1) << '\n';
    }
    std::ifstream in(golden);
    ASSERT_TRUE(in) << golden;
    const nlohmann::json expected = nlohmann::json::parse(in);
    // The sizes are checked first so that the per-message loop below reports the index of the
    // first message that differs, not a single huge diff.
    ASSERT_EQ(nlohmann::json(queue).size(), expected.size());
    for (std::size_t i = 0; i < queue.size(); ++i) {
        EXPECT_EQ(queue[i], expected[i]) << "message " << i;
    }

    // One message per kind here, in the order of the import's phases, ending with the end marker.
    EXPECT_EQ(entityTypes(queue),
              (std::vector<std::string>{"Items", "Boms", "Currencies", "Locations", "OnHands",
                                        "PurchaseOrders", "SalesOrders", "Transactions",
                                        "ManufactureOrders", "InventoryAdjustments",
                                        "TransferOrders", endMarker.dump()}));
    // Estimates follow the sales orders.
    const auto& salesOrders = queue[6].at("data");
    EXPECT_EQ(salesOrders.front().at("orderNumber"), "SO-301");
    EXPECT_EQ(salesOrders.back().at("orderNumber"), "EST-11");
    // The import sets both flags from the company it read.
    EXPECT_TRUE(importer->sitesUsed);
    EXPECT_TRUE(importer->sampleCompany);
}

TEST_F(ImportDriver, ReleasesRecordsAsTheirPagesAreMade) {
    // Several pages of every kind, and more than one response of most.
    qbfc::generator::GeneratorOptions options;
    // With 110 documents of each kind, 450 items and exactly 3 lines per document, most kinds run
    // past one 200-record page and past one response.
    options.perKind = 110;
    options.items = 450;
    options.minLines = 3;
    options.maxLines = 3;
    const std::wstring file = writeCompany(
        nlohmann::json::parse(qbfc::companyText(qbfc::generator::generateCompany(options))));
    // The zero start date keeps the whole history.
    importer->import(file.c_str(), dt::Date::ZERO, dt::Date::ZERO, im::MonthGrouper::INST, false);

    // Only the rest short of a page stays as records once the import has ended.
    EXPECT_LT(importer->items.size(), 200U);
    EXPECT_LT(importer->purchaseOrders.size(), 200U);
    EXPECT_LT(importer->salesOrders.size(), 200U);
    EXPECT_LT(importer->transactions.size(), 200U);
    EXPECT_LT(importer->manufactureOrders.size(), 200U);
    EXPECT_LT(importer->inventoryAdjustments.size(), 200U);
    EXPECT_LT(importer->transferOrders.size(), 200U);

    // The queue is that of paging each kind's whole list at the end: its records read back and
    // cut again give the same texts, byte for byte.
    const std::deque<FrameText> queue = importer->extractSerialized();
    std::vector<std::pair<std::string, nlohmann::json>> kinds;
    for (const FrameText& message : queue) {
        const nlohmann::json page = nlohmann::json::parse(message.utf8);
        if (page == endMarker) {
            continue;
        }
        const std::string kind = page.at("entityType");
        // Consecutive pages of the same kind are merged into one run of records. A kind that came
        // back later would open a second run, and the count of 11 checked below would fail.
        if (kinds.empty() || kinds.back().first != kind) {
            kinds.emplace_back(kind, nlohmann::json::array());
        }
        for (const auto& record : page.at("data")) {
            kinds.back().second.push_back(record);
        }
    }
    std::vector<std::string> expected;
    for (const auto& [kind, records] : kinds) {
        // The runs are re-cut into pages of 200. For example, 450 records would give pages of 200,
        // 200 and 50, each built with frameText in the same key order.
        for (std::size_t first = 0; first < records.size(); first += 200) {
            const auto last = records.begin() +
                              static_cast<std::ptrdiff_t>(std::min(records.size(), first + 200));
            expected.push_back(frameText(
                {{"data",
                  nlohmann::json(records.begin() + static_cast<std::ptrdiff_t>(first), last)},
                 {"entityType", kind}}));
        }
    }
    expected.push_back(endMarker.dump());
    std::vector<std::string> texts;
    for (const FrameText& message : queue) {
        texts.push_back(message.utf8);
    }
    EXPECT_EQ(texts, expected);
    // There are 11 kinds, the same as in the golden queue of the company with sites.
    EXPECT_EQ(kinds.size(), 11U);
}

TEST_F(ImportDriver, SendsItsRequestsInTheFixedOrder) {
    importFile(testCompany("with_sites.qbw"));
    // Host, site and company queries come first, each in one set. Most lists then take two sets
    // each, while the adjustment set appears once because it also carries the transfer query.
    const std::vector<std::string> expected = {"HostQueryRq",
                                               "InventorySiteQueryRq",
                                               "CompanyQueryRq",
                                               "ItemInventoryQueryRq",
                                               "ItemInventoryQueryRq",
                                               "ItemSitesQueryRq",
                                               "PurchaseOrderQueryRq",
                                               "PurchaseOrderQueryRq",
                                               "InvoiceQueryRq",
                                               "InvoiceQueryRq",
                                               "SalesReceiptQueryRq",
                                               "SalesReceiptQueryRq",
                                               "BillQueryRq",
                                               "BillQueryRq",
                                               "ItemReceiptQueryRq",
                                               "ItemReceiptQueryRq",
                                               "CreditCardCreditQueryRq",
                                               "CreditCardCreditQueryRq",
                                               "CreditCardChargeQueryRq",
                                               "CreditCardChargeQueryRq",
                                               "CheckQueryRq",
                                               "CheckQueryRq",
                                               "CreditMemoQueryRq",
                                               "CreditMemoQueryRq",
                                               "BuildAssemblyQueryRq",
                                               "BuildAssemblyQueryRq",
                                               "InventoryAdjustmentQueryRq",
                                               "SalesOrderQueryRq",
                                               "SalesOrderQueryRq",
                                               "EstimateQueryRq",
                                               "EstimateQueryRq"};
    EXPECT_EQ(setHeads(), expected);

    const auto sends = calls("DoRequests");
    // Adjustments and transfers together, from the start date, with their lines.
    const auto& moves = sends[26].at("requests");
    ASSERT_EQ(moves.size(), 2U);
    EXPECT_EQ(moves[1].at("type"), "TransferInventoryQueryRq");
    for (const auto& rq : moves) {
        // Both the adjustment and the transfer request ask for their lines.
        EXPECT_EQ(rq.at("IncludeLineItems"), true) << rq.dump();
    }
    // The connection is closed at the end.
    EXPECT_EQ(calls("CloseConnection").size(), 1U);
}

TEST_F(ImportDriver, CompanyWithoutSitesSendsNoTransferQuery) {
    // A company without sites gets no location, on-hand or transfer messages, and its adjustment
    // set holds a single request.
    const auto queue = importFile(testCompany("no_sites.qbw"));
    EXPECT_FALSE(importer->sitesUsed);
    EXPECT_FALSE(importer->sampleCompany);
    for (const auto& type : entityTypes(queue)) {
        EXPECT_NE(type, "Locations");
        EXPECT_NE(type, "OnHands");
        EXPECT_NE(type, "TransferOrders");
    }
    EXPECT_EQ(queue.back(), endMarker);
    EXPECT_EQ(queue.front().at("entityType"), "Items");
    for (const auto& call : calls("DoRequests")) {
        const auto& requests = call.at("requests");
        if (!requests.empty() && requests[0].at("type") == "InventoryAdjustmentQueryRq") {
            EXPECT_EQ(requests.size(), 1U);
        }
    }
}

TEST_F(ImportDriver, StoresTheSettingsOfTheImport) {
    // The start date, the day grouper and the forced dialog are stored on the importer as passed.
    importer->import(testCompany("no_sites.qbw").c_str(), dt::ymd(2024, 2, 1), dt::Date::ZERO,
                     im::DayGrouper::INST, true);
    EXPECT_EQ(importer->startDate, dt::ymd(2024, 2, 1));
    EXPECT_EQ(importer->grouper, &im::DayGrouper::INST);
    EXPECT_TRUE(importer->forceDialog);
    // The last PutAuthFlags call carries this exact flag value.
    EXPECT_EQ(calls("PutAuthFlags").back().at("flags"), static_cast<std::int32_t>(0x8000000F));
}

TEST_F(ImportDriver, AConnectionThatCannotOpenReadsNothing) {
    // When the connection cannot open, the import throws EQb, yet it still leaves a queue holding
    // only the end marker.
    EXPECT_THROW(importer->import(L"/nonexistent/company.qbw", dt::ymd(2024, 1, 1), dt::Date::ZERO,
                                  im::MonthGrouper::INST, false),
                 EQb);
    EXPECT_EQ(extractQueue(), std::deque<nlohmann::json>{endMarker});
}

TEST_F(ImportDriver, AFailureOnTheWayKeepsWhatWasReadBefore) {
    // The set after the lists' two sets comes back without a response set.
    qbfc::faultPlan().add(qbfc::ResponseSetFault(qbfc::ResponseSetFault::Shape::Missing, 7));
    const std::wstring file = testCompany("with_sites.qbw");
    try {
        importer->import(file.c_str(), dt::ymd(2024, 1, 1), dt::Date::ZERO, im::MonthGrouper::INST,
                         false);
        FAIL() << "no error";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
    }
    const auto queue = extractQueue();
    // The kinds finished before the fault stay in the queue, followed by the end marker. The
    // connection is still closed once.
    EXPECT_EQ(entityTypes(queue),
              (std::vector<std::string>{"Items", "Boms", "Currencies", "Locations", "OnHands",
                                        endMarker.dump()}));
    EXPECT_EQ(calls("CloseConnection").size(), 1U);
}

TEST_F(ImportDriver, EachQueueHoldsOnlyItsOwnImport) {
    // Importing the same company again gives an equal queue, so nothing from an earlier import
    // leaks into a later queue.
    const auto first = importFile(testCompany("with_sites.qbw"));
    const auto second = importFile(testCompany("no_sites.qbw"));
    const auto again = importFile(testCompany("with_sites.qbw"));
    EXPECT_EQ(first, again);
    EXPECT_NE(first, second);
}

TEST_F(ImportDriver, TheStartDateFiltersHistoryButNotOrders) {
    const auto queue = importFile(testCompany("with_sites.qbw"), dt::ymd(2024, 3, 6));
    for (const auto& message : queue) {
        if (message.value("entityType", "") == "Transactions") {
            for (const auto& record : message.at("data")) {
                // ISO date strings compare in date order, so a plain string comparison checks the
                // start date.
                EXPECT_GE(record.at("documentDate").get<std::string>(), "2024-03-06");
            }
        }
    }
    // The start date does not remove the purchase orders; they keep position 5.
    EXPECT_EQ(entityTypes(queue)[5], "PurchaseOrders");
}

// The records of the kind's pages, in order.
nlohmann::json recordsOf(const std::deque<nlohmann::json>& queue, const std::string& kind) {
    // All pages of one kind are joined in queue order. A kind that never appears gives an empty
    // array.
    nlohmann::json records = nlohmann::json::array();
    for (const auto& message : queue) {
        if (message.value("entityType", "") == kind) {
            records.insert(records.end(), message.at("data").begin(), message.at("data").end());
        }
    }
    return records;
}

std::set<std::string> orderNumbers(const nlohmann::json& records) {
    // Duplicate order numbers collapse in the set.
    std::set<std::string> numbers;
    for (const auto& record : records) {
        numbers.insert(record.at("orderNumber").get<std::string>());
    }
    return numbers;
}

TEST_F(ImportDriver, OrdersOlderThanTheStartDateKeepTheirLines) {
    const auto all = importFile(testCompany("with_sites.qbw"));
    // After every order of the company: SO-301 is of 2024-03-06, EST-11 of 2024-03-10.
    const auto later = importFile(testCompany("with_sites.qbw"), dt::ymd(2024, 6, 1));
    EXPECT_EQ(orderNumbers(recordsOf(later, "SalesOrders")),
              (std::set<std::string>{"SO-301", "EST-11"}));
    EXPECT_EQ(recordsOf(later, "SalesOrders"), recordsOf(all, "SalesOrders"));
    EXPECT_EQ(recordsOf(later, "PurchaseOrders"), recordsOf(all, "PurchaseOrders"));
    EXPECT_EQ(recordsOf(later, "Transactions"), nlohmann::json::array());
}

TEST_F(ImportDriver, StockMovesFromBeforeTheStartDateAreLeftOut) {
    nlohmann::json company = companyJson("with_sites.qbw");
    // These lambdas build records in the company file's own JSON form, one for each kind of stock
    // move.
    const auto build = [](const char* number, const char* date) {
        return nlohmann::json{{"txnDate", date},
                              {"refNumber", number},
                              {"assembly", "Kits:Deluxe"},
                              {"site", "Main"},
                              {"quantityToBuild", 1},
                              {"isPending", false},
                              {"lines", {{{"item", "Tools:Hand:Hammer"}, {"quantity", 1}}}}};
    };
    const auto adjustment = [](const char* number, const char* date) {
        return nlohmann::json{{"txnDate", date},
                              {"refNumber", number},
                              {"site", "Main"},
                              {"lines", {{{"item", "Widget"}, {"quantity", -1}}}}};
    };
    const auto transfer = [](const char* number, const char* date) {
        return nlohmann::json{{"txnDate", date},
                              {"refNumber", number},
                              {"fromSite", "Main"},
                              {"toSite", "Main Annex"},
                              {"lines", {{{"item", "Widget"}, {"quantity", 1}}}}};
    };
    // One of each kind the day before the start, one on the start day.
    company["assemblyBuilds"] = {build("B-BEFORE", "2024-03-07"), build("B-ON", "2024-03-08")};
    company["inventoryAdjustments"] = {adjustment("A-BEFORE", "2024-03-07"),
                                       adjustment("A-ON", "2024-03-08")};
    company["inventoryTransfers"] = {transfer("T-BEFORE", "2024-03-07"),
                                     transfer("T-ON", "2024-03-08")};

    // The changed company is written as a new file and imported from 2024-03-08, the day of the
    // -ON records.
    const auto queue = importFile(writeCompany(company), dt::ymd(2024, 3, 8));
    const struct {
        const char* kind;
        const char* number;
    } kinds[] = {{"ManufactureOrders", "B-ON"},
                 {"InventoryAdjustments", "A-ON"},
                 {"TransferOrders", "T-ON"}};
    for (const auto& [kind, number] : kinds) {
        SCOPED_TRACE(kind);
        const nlohmann::json records = recordsOf(queue, kind);
        // Only the start-day record of each kind remains, so moves dated the day before are
        // dropped and moves on the start day are kept.
        EXPECT_EQ(orderNumbers(records), std::set<std::string>{number});
        for (const auto& record : records) {
            EXPECT_EQ(record.at("documentDate"), "2024-03-08");
        }
    }
}

TEST_F(ImportDriver, ExportedOrdersAreReadBackByALaterImport) {
    const std::wstring file = writeCompany(companyJson("with_sites.qbw"));
    QbEntry purchase;
    purchase.id = 41;
    purchase.type = im::OrderType::Purchase;
    purchase.itemCode = L"M4";
    purchase.location = L"Main:Bin B";
    purchase.vendorCode = L"Bolt Supply";
    purchase.orderQty = 250;
    purchase.arrivalDate = dt::ymd(2024, 7, 1);
    QbEntry build;
    build.id = 42;
    build.type = im::OrderType::Manufacture;
    build.itemCode = L"Deluxe";
    build.orderQty = 3;
    // The last argument is passed as true. Both ids come back as confirmed, with an empty error
    // message.
    const auto result =
        importer->createOrders({purchase, build}, dt::ymd(2024, 6, 1), file.c_str(), true);
    EXPECT_EQ(result.confirmedIds, (std::vector<std::uint64_t>{41, 42}));
    EXPECT_EQ(result.errorMessage, L"");

    const auto queue = importFile(file);
    bool purchaseFound = false;
    bool buildFound = false;
    for (const auto& message : queue) {
        const std::string type = message.value("entityType", "");
        // The end marker has no data, so it yields an empty array and is skipped.
        for (const auto& record : message.value("data", nlohmann::json::array())) {
            if (type == "PurchaseOrders" && record.at("itemCode") == "M4" &&
                record.at("qty") == 250) {
                purchaseFound = true;
                EXPECT_EQ(record.at("sourceFrom"), "Bolt Supply");
                // The order was placed at "Main:Bin B" but reads back with siteRef "Main".
                // className is not set on the entry; the read-back record is expected to carry
                // Wholesale:East.
                EXPECT_EQ(record.at("siteRef"), "Main");
                EXPECT_EQ(record.at("expectedDate"), "2024-07-01");
                EXPECT_EQ(record.at("className"), "Wholesale:East");
            }
            // The build entry sets no location.
            if (type == "ManufactureOrders" && record.at("itemCode") == "Deluxe" &&
                record.at("qty") == 3) {
                buildFound = true;
                // The default site: the first active top-level site by name.
                EXPECT_EQ(record.at("siteRef"), "Main");
            }
        }
    }
    EXPECT_TRUE(purchaseFound);
    EXPECT_TRUE(buildFound);
}

} // namespace

// Order export: purchase orders by site and vendor, assembly builds, the class and default site,
// confirmation by QuickBooks' answers, and the orders read back from the saved company file.

#include "platform/qbfc/company_loader.h"
#include "platform/qbfc/faults.h"
#include "platform/qbfc/simulation.h"
#include "proxy/qb_errors.h"
#include "proxy/tests/importer_fixture.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace importertest;
using im::OrderType;
using Ids = std::vector<std::uint64_t>;

// The company file every export test starts from. "Bolt" and "Box" resolve to "Parts:Bolt" and
// "Kits:Box" by the last name segment. One build of Kits:Box takes 4 Nut. The one existing
// purchase order is classed "Stock", so new purchase orders take that class. Attic is inactive,
// and Cage has Annex as its parent.
nlohmann::json exportCompany() {
    return {
        {"vendors", {{{"name", "V1"}}, {{"name", "V2"}}}},
        {"classes", {{{"fullName", "Stock"}}}},
        {"items", {{{"fullName", "Parts:Bolt"}}, {{"fullName", "Nut"}}}},
        {"assemblies",
         {{{"fullName", "Kits:Box"}, {"lines", {{{"item", "Nut"}, {"quantity", 4}}}}}}},
        {"sites",
         {{{"name", "Main"}, {"locations", {"Bin 3"}}},
          {{"name", "Annex"}},
          {{"name", "Cage"}, {"parent", "Annex"}},
          {{"name", "Attic"}, {"isActive", false}}}},
        {"purchaseOrders",
         {{{"txnDate", "2024-01-05"},
           {"refNumber", "PO-1"},
           {"vendor", "V1"},
           {"class", "Stock"},
           {"lines", {{{"item", "Nut"}, {"quantity", 1}}}}}}},
    };
}

// arrival defaults to 2024-05-01, OLE day 45413, which is the ExpectedDate most of the expected
// requests carry.
QbEntry entry(std::uint64_t id, OrderType type, std::wstring item, std::wstring location,
              std::wstring vendor, double qty, dt::Date arrival = dt::ymd(2024, 5, 1)) {
    QbEntry e;
    e.id = id;
    e.type = type;
    e.itemCode = std::move(item);
    e.location = std::move(location);
    e.vendorCode = std::move(vendor);
    e.orderQty = qty;
    e.arrivalDate = arrival;
    return e;
}

class OrderExport : public ImporterTest {
protected:
    // The 2024-06-01 passed here does not appear as any expected date; each order's ExpectedDate
    // comes from its entries' arrival dates.
    im::QbProxyExportResult run(const std::wstring& file, const std::vector<QbEntry>& entries) {
        return importer->createOrders(entries, dt::ymd(2024, 6, 1), file.c_str(), true);
    }
    // The requests of the last message set sent.
    static nlohmann::json lastRequests() { return calls("DoRequests").back().at("requests"); }
};

// Entries 6 (None), 7 (Transfer), 8 (quantity 0), 9 (unknown item) and 10 (no vendor) are left out
// without adding an error message. Entry 4's negative quantity is still ordered. Entries 3 and 11
// have empty locations and go to the default site, Annex.
TEST_F(OrderExport, GroupsPurchasesBySiteAndVendorThenBuilds) {
    const std::wstring file = writeCompany(exportCompany());
    const std::vector<QbEntry> entries = {
        entry(1, OrderType::Purchase, L"Bolt", L"Main:Bin 3", L"V2", 5, dt::ymd(2024, 5, 1)),
        entry(2, OrderType::Purchase, L"Nut", L"Main", L"V2", 3, dt::ymd(2024, 5, 3)),
        entry(3, OrderType::Purchase, L"Nut", L"", L"V1", 1),
        entry(4, OrderType::Purchase, L"Bolt", L"Main", L"V1", -2),
        entry(5, OrderType::Manufacture, L"Box", L"Main:Bin 3", L"", 2),
        entry(6, OrderType::None, L"Nut", L"Main", L"V1", 1),
        entry(7, OrderType::Transfer, L"Nut", L"Main", L"V1", 1),
        entry(8, OrderType::Purchase, L"Nut", L"Main", L"V1", 0),
        entry(9, OrderType::Purchase, L"Nothing", L"Main", L"V1", 1),
        entry(10, OrderType::Purchase, L"Nut", L"Main", L"", 1),
        entry(11, OrderType::Manufacture, L"Box", L"", L"", 1),
    };
    const auto result = run(file, entries);
    // Sites ascending (the default site Annex first), vendors ascending, then the builds.
    EXPECT_EQ(result.confirmedIds, (Ids{3, 4, 1, 2, 5, 11}));
    EXPECT_EQ(result.errorMessage, L"");

    const nlohmann::json requests = lastRequests();
    // There are three purchase orders (Annex/V1, Main/V1, Main/V2) and two builds. A site with a
    // location, such as "Main:Bin 3", sends the site and the full location separately.
    ASSERT_EQ(requests.size(), 5U);
    const nlohmann::json expected = nlohmann::json::parse(R"([
      {"type": "PurchaseOrderAddRq", "VendorRef.FullName": "V1", "ClassRef.FullName": "Stock",
       "ORInventorySiteORShipToEntity.InventorySiteRef.FullName": "Annex", "ExpectedDate": 45413.0,
       "ORPurchaseOrderLineAddList": [
         {"PurchaseOrderLineAdd.ItemRef.FullName": "Nut", "PurchaseOrderLineAdd.Quantity": 1.0}]},
      {"type": "PurchaseOrderAddRq", "VendorRef.FullName": "V1", "ClassRef.FullName": "Stock",
       "ORInventorySiteORShipToEntity.InventorySiteRef.FullName": "Main", "ExpectedDate": 45413.0,
       "ORPurchaseOrderLineAddList": [
         {"PurchaseOrderLineAdd.ItemRef.FullName": "Parts:Bolt",
          "PurchaseOrderLineAdd.Quantity": -2.0}]},
      {"type": "PurchaseOrderAddRq", "VendorRef.FullName": "V2", "ClassRef.FullName": "Stock",
       "ORInventorySiteORShipToEntity.InventorySiteRef.FullName": "Main", "ExpectedDate": 45415.0,
       "ORPurchaseOrderLineAddList": [
         {"PurchaseOrderLineAdd.InventorySiteLocationRef.FullName": "Main:Bin 3",
          "PurchaseOrderLineAdd.ItemRef.FullName": "Parts:Bolt",
          "PurchaseOrderLineAdd.Quantity": 5.0},
         {"PurchaseOrderLineAdd.ItemRef.FullName": "Nut", "PurchaseOrderLineAdd.Quantity": 3.0}]},
      {"type": "BuildAssemblyAddRq", "InventorySiteRef.FullName": "Main",
       "InventorySiteLocationRef.FullName": "Main:Bin 3",
       "ItemInventoryAssemblyRef.FullName": "Kits:Box", "MarkPendingIfRequired": true,
       "QuantityToBuild": 2.0},
      {"type": "BuildAssemblyAddRq", "InventorySiteRef.FullName": "Annex",
       "ItemInventoryAssemblyRef.FullName": "Kits:Box", "MarkPendingIfRequired": true,
       "QuantityToBuild": 1.0}
    ])");
    // 2024-05-01 is OLE day 45413; an order's date is its last line's.
    EXPECT_EQ(requests, expected);
    // Even after a successful export, the items and poClass working state is empty and forceDialog
    // is false. sitesUsed is true because the company defines sites.
    EXPECT_TRUE(importer->items.empty());
    EXPECT_TRUE(importer->poClass.empty());
    EXPECT_FALSE(importer->forceDialog);
    EXPECT_TRUE(importer->sitesUsed);
}

// The class is taken from the first existing order that has both a class and lines, so PO-3's
// "Stock" wins over PO-2 (no lines) and PO-4 (later).
TEST_F(OrderExport, NewPurchaseOrdersTakeTheClassOfTheFirstClassedOrder) {
    nlohmann::json company = exportCompany();
    company["classes"].push_back({{"fullName", "Other"}});
    const auto order = [](const char* number, const char* trackingClass, bool withLines) {
        nlohmann::json po = {{"txnDate", "2024-01-05"}, {"refNumber", number}, {"vendor", "V1"}};
        if (trackingClass) {
            po["class"] = trackingClass;
        }
        if (withLines) {
            po["lines"] = {{{"item", "Nut"}, {"quantity", 1}}};
        }
        return po;
    };
    // An order without a class and a classed one without lines decide nothing.
    company["purchaseOrders"] = {order("PO-1", nullptr, true), order("PO-2", "Other", false),
                                 order("PO-3", "Stock", true), order("PO-4", "Other", true)};
    const std::wstring file = writeCompany(company);
    // The two entries differ in site and vendor, which gives two separate requests. Both must
    // carry the same class.
    run(file, {entry(1, OrderType::Purchase, L"Nut", L"Main", L"V1", 1),
               entry(2, OrderType::Purchase, L"Nut", L"Annex", L"V2", 1)});
    const nlohmann::json requests = lastRequests();
    ASSERT_EQ(requests.size(), 2U);
    for (const auto& request : requests) {
        EXPECT_EQ(request.at("ClassRef.FullName"), "Stock") << request.dump();
    }
}

// Entries 2 and 3 share Main and the unknown vendor Ghost, so they form one order. Its refusal
// drops both lines together. "Ghost" sorts before "V1" and "V2", and builds go after all orders,
// so the Ghost refusal comes before the Nowhere build's and its message is the one returned.
TEST_F(OrderExport, ARejectedOrderConfirmsNoneOfItsLinesAndGivesTheFirstMessage) {
    const std::wstring file = writeCompany(exportCompany());
    const auto result = run(file, {entry(1, OrderType::Purchase, L"Nut", L"Main", L"V1", 1),
                                   entry(2, OrderType::Purchase, L"Nut", L"Main", L"Ghost", 1),
                                   entry(3, OrderType::Purchase, L"Bolt", L"Main", L"Ghost", 1),
                                   entry(4, OrderType::Manufacture, L"Box", L"Nowhere", L"", 1),
                                   entry(5, OrderType::Purchase, L"Nut", L"Main", L"V2", 1)});
    EXPECT_EQ(result.confirmedIds, (Ids{1, 5}));
    EXPECT_NE(result.errorMessage.find(L"Ghost"), std::wstring::npos) << result.errorMessage;
}

// "Nut" now matches both "Nut" and "Spare:Nut", so entry 1 is left out with a message quoting the
// code. Entry 2, which shares its site and vendor, is still sent alone as a one-line order.
TEST_F(OrderExport, AnItemCodeOfTwoItemsIsNotOrdered) {
    nlohmann::json company = exportCompany();
    company["items"].push_back({{"fullName", "Spare:Nut"}});
    const std::wstring file = writeCompany(company);
    const auto result = run(file, {entry(1, OrderType::Purchase, L"Nut", L"Main", L"V1", 1),
                                   entry(2, OrderType::Purchase, L"Bolt", L"Main", L"V1", 1)});
    EXPECT_EQ(result.confirmedIds, Ids{2});
    EXPECT_NE(result.errorMessage.find(L"\"Nut\""), std::wstring::npos) << result.errorMessage;
    EXPECT_EQ(lastRequests().at(0).at("ORPurchaseOrderLineAddList").size(), 1U);
}

// Annex sorts first. Its valid date 2024-05-03 (45415) is kept even though the later line has no
// date. Main has only a zero date, so its request has no ExpectedDate at all.
TEST_F(OrderExport, AnArrivalDateThatIsNoDateSetsNoExpectedDate) {
    const std::wstring file = writeCompany(exportCompany());
    run(file, {entry(1, OrderType::Purchase, L"Nut", L"Main", L"V1", 1, dt::Date::ZERO),
               entry(2, OrderType::Purchase, L"Nut", L"Annex", L"V1", 1, dt::ymd(2024, 5, 3)),
               entry(3, OrderType::Purchase, L"Bolt", L"Annex", L"V1", 1, dt::Date::ZERO)});
    const nlohmann::json requests = lastRequests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].at("ExpectedDate"), 45415.0); // Annex: the last valid date
    EXPECT_FALSE(requests[1].contains("ExpectedDate")); // Main
}

// The first run only counts how many DoRequests sends one full export makes. The second run keys
// an empty response set to that count, so the order requests go unanswered and nothing may be
// confirmed.
TEST_F(OrderExport, AMissingAnswerConfirmsNothing) {
    const std::wstring file = writeCompany(exportCompany());
    const std::vector<QbEntry> entries = {entry(1, OrderType::Purchase, L"Nut", L"", L"V1", 1)};
    run(file, entries);
    const int sends = static_cast<int>(calls("DoRequests").size());
    qbfc::resetSimulation();
    qbfc::faultPlan().add(qbfc::ResponseSetFault(qbfc::ResponseSetFault::Shape::Empty, sends));
    const auto result = run(file, entries);
    EXPECT_TRUE(result.confirmedIds.empty());
    EXPECT_FALSE(result.errorMessage.empty());
}

// Requests refused without a status message are named in the reply: the kind of order, its
// vendor and site, or the assembly.
TEST_F(OrderExport, RefusalsWithoutAMessageNameWhatWasRefused) {
    // Send order: the Annex/V2 order (entry 2), then the Main/V1 order (entry 1), then the build
    // (entry 3), which has no location and goes to Annex. A null and an empty status message both
    // count as giving no reason.
    const std::vector<QbEntry> entries = {entry(1, OrderType::Purchase, L"Nut", L"Main", L"V1", 1),
                                          entry(2, OrderType::Purchase, L"Nut", L"Annex", L"V2", 1),
                                          entry(3, OrderType::Manufacture, L"Box", L"", L"", 2)};
    const qbfc::Status nullMessage{3180, L"Error", std::nullopt};
    const qbfc::Status emptyMessage{3180, L"Error", L""};
    struct Case {
        std::vector<qbfc::StatusFault> faults;
        Ids confirmed;
        std::wstring message;
    };
    // In the first case, the index 1 picks out the first purchase-order request, Annex/V2, so
    // entries 1 and 3 are confirmed. In the third case, all three requests are refused: the
    // message names the first one and counts the other two.
    const Case cases[] = {
        // The orders go out by site name: Annex first.
        {{qbfc::StatusFault("PurchaseOrderAddRq", nullMessage, 1)},
         {1, 3},
         L"QuickBooks refused the purchase order for vendor \"V2\" at site \"Annex\" without "
         L"giving a reason."},
        {{qbfc::StatusFault("BuildAssemblyAddRq", emptyMessage)},
         {2, 1},
         L"QuickBooks refused the build of assembly \"Kits:Box\" without giving a reason."},
        {{qbfc::StatusFault("PurchaseOrderAddRq", nullMessage),
          qbfc::StatusFault("BuildAssemblyAddRq", emptyMessage)},
         {},
         L"QuickBooks refused the purchase order for vendor \"V2\" at site \"Annex\" and 2 more "
         L"order requests without giving a reason."},
        // A refusal with a message keeps QuickBooks' own words.
        {{qbfc::StatusFault("BuildAssemblyAddRq", {3370, L"Error", L"Not enough Nut."}),
          qbfc::StatusFault("PurchaseOrderAddRq", nullMessage)},
         {},
         L"Not enough Nut."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from a fresh simulation and a newly written company file, so faults and
        // saved orders from the previous case are gone.
        qbfc::resetSimulation();
        const std::wstring file = writeCompany(exportCompany());
        for (const auto& fault : c.faults) {
            qbfc::faultPlan().add(fault);
        }
        const auto result = run(file, entries);
        EXPECT_EQ(result.confirmedIds, c.confirmed);
        EXPECT_EQ(result.errorMessage, c.message);
    }
    // Without sites the order names its vendor only.
    qbfc::resetSimulation();
    // Without sites, the message has no site part to give.
    nlohmann::json company = exportCompany();
    company.erase("sites");
    const std::wstring file = writeCompany(company);
    qbfc::faultPlan().add(qbfc::StatusFault("PurchaseOrderAddRq", nullMessage));
    EXPECT_EQ(run(file, {entries[0]}).errorMessage,
              L"QuickBooks refused the purchase order for vendor \"V1\" without giving a reason.");
}

// The -5 build is refused with the message the simulation gives, while the build of 2 that follows
// it still goes through.
TEST_F(OrderExport, ABuildOfANegativeQuantityIsRefusedWithQuickBooksMessage) {
    nlohmann::json company = exportCompany();
    // The 8 Nut on hand at Main cover exactly two builds at 4 each.
    company["items"][1]["quantityOnHand"] = 8;
    company["itemSites"] = {{{"item", "Nut"}, {"site", "Main"}, {"quantityOnHand", 8}}};
    const std::wstring file = writeCompany(company);
    const auto result = run(file, {entry(1, OrderType::Purchase, L"Nut", L"Main", L"V1", 1),
                                   entry(2, OrderType::Manufacture, L"Box", L"Main", L"", -5),
                                   entry(3, OrderType::Manufacture, L"Box", L"Main", L"", 2)});
    EXPECT_EQ(result.confirmedIds, (Ids{1, 3}));
    EXPECT_EQ(result.errorMessage, L"The quantity to build (QuantityToBuild) of the Build "
                                   L"Assembly must be greater than zero, not -5.");

    // Only the build of two took stock.
    const auto saved = qbfc::loadCompanyFile(file);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->documents.of(qbfc::DocKind::AssemblyBuild).size(), 1U);
    EXPECT_EQ(saved->items[1].quantityOnHand, L"0");
    EXPECT_EQ(saved->assemblies[0].quantityOnHand, L"2");
}

// With no sites, "Main:Bin 3" gives no site or location fields. With no classed order, no ClassRef
// is sent.
TEST_F(OrderExport, WithoutSitesLocationsAreIgnoredAndNoClassWithoutOne) {
    nlohmann::json company = exportCompany();
    company.erase("sites");
    company["purchaseOrders"][0].erase("class");
    const std::wstring file = writeCompany(company);
    const auto result = run(file, {entry(1, OrderType::Purchase, L"Nut", L"Main:Bin 3", L"V1", 1),
                                   entry(2, OrderType::Manufacture, L"Box", L"", L"", 1)});
    EXPECT_EQ(result.confirmedIds, (Ids{1, 2}));
    EXPECT_FALSE(importer->sitesUsed);
    const nlohmann::json requests = lastRequests();
    EXPECT_EQ(requests[0], nlohmann::json::parse(R"(
      {"type": "PurchaseOrderAddRq", "VendorRef.FullName": "V1", "ExpectedDate": 45413.0,
       "ORPurchaseOrderLineAddList": [
         {"PurchaseOrderLineAdd.ItemRef.FullName": "Nut", "PurchaseOrderLineAdd.Quantity": 1.0}]})"));
    // The build has no site reference either.
    EXPECT_FALSE(requests[1].contains("InventorySiteRef.FullName"));
}

// Unlike an empty location, which takes the default site Annex in the first test, a location made
// only of blanks and colons sends no site field at all.
TEST_F(OrderExport, LocationsOfOnlyColonsAndBlanksNameNoSite) {
    const std::wstring file = writeCompany(exportCompany());
    run(file, {entry(1, OrderType::Purchase, L"Nut", L" : ", L"V1", 1)});
    EXPECT_FALSE(
        lastRequests().at(0).contains("ORInventorySiteORShipToEntity.InventorySiteRef.FullName"));
}

// The Transfer entry is skipped, yet a message set is still sent; it holds no requests.
TEST_F(OrderExport, NoQualifyingEntrySendsAnEmptySet) {
    const std::wstring file = writeCompany(exportCompany());
    const auto result = run(file, {entry(1, OrderType::Transfer, L"Nut", L"", L"V1", 1)});
    EXPECT_TRUE(result.confirmedIds.empty());
    EXPECT_EQ(result.errorMessage, L"");
    EXPECT_TRUE(lastRequests().empty());
}

// createOrders throws EQb for a company file that cannot be opened. The items and forceDialog
// state it leaves behind is the same as after a successful run.
TEST_F(OrderExport, AFailedExportStillEmptiesItsItems) {
    EXPECT_THROW(run(L"/nonexistent/company.qbw", {}), EQb);
    EXPECT_TRUE(importer->items.empty());
    EXPECT_FALSE(importer->forceDialog);
}

} // namespace

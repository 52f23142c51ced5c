// Inventory adjustments and transfers: one record per line with an item and a quantity.

#include "platform/qbfc/faults.h"
#include "proxy/tests/reader_fixture.h"
#include "proxy/tests/reader_json.h"

#include <stdexcept>

namespace {

using namespace importertest;
using nlohmann::json;

const json adjustmentRecord = {{"documentDate", "2024-03-05"},    {"orderNumber", "A-1"},
                               {"itemCode", "Bolt M6"},           {"siteRef", "Main"},
                               {"siteLocationRef", "Main:Bin A"}, {"qty", -3.0}};

const json transferRecord = {{"documentDate", "2024-03-05"},
                             {"orderNumber", "T-1"},
                             {"itemCode", "Bolt M6"},
                             {"toSiteRef", "Annex"},
                             {"toSiteLocationRef", "Annex:Shelf 1"},
                             {"fromSiteRef", "Main"},
                             {"fromSiteLocationRef", "Main:Bin A"},
                             {"qty", 6.0}};

struct StockMoveCase {
    const char* name;
    json documents;
    json adjustments;
    json transfers;
};

class StockMoves : public ReaderTest, public testing::WithParamInterface<StockMoveCase> {};

TEST_P(StockMoves, GiveOneRecordPerLine) {
    openWith(GetParam().documents);
    importer->readInventoryAdjustmentOrders(stockMoveResponse(DocType::InventoryAdjustment));
    importer->readInventoryTransferOrders(stockMoveResponse(DocType::InventoryTransfer));
    EXPECT_EQ(asJson(importer->inventoryAdjustments), GetParam().adjustments);
    EXPECT_EQ(asJson(importer->transferOrders), GetParam().transfers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StockMoves,
    testing::Values(
        StockMoveCase{
            "EveryField",
            {{"inventoryAdjustments",
              {{{"txnDate", "2024-03-05"},
                {"refNumber", "A-1"},
                {"site", "Main"},
                {"lines",
                 {{{"item", "Hardware:Fasteners:Bolt M6"},
                   {"quantity", -3},
                   {"location", "Main:Bin A"}},
                  {{"item", "Nut"}, {"quantity", "x"}}}}}}},
             {"inventoryTransfers",
              {{{"txnDate", "2024-03-05"},
                {"refNumber", "T-1"},
                {"fromSite", "Main"},
                {"toSite", "Annex"},
                {"lines",
                 {{{"item", "Hardware:Fasteners:Bolt M6"},
                   {"quantity", 6},
                   {"fromLocation", "Main:Bin A"},
                   {"toLocation", "Annex:Shelf 1"}},
                  {{"item", "Washer"}, {"quantity", 1}}}}}}}},
            {adjustmentRecord,
             withNull(patched(adjustmentRecord, {{"itemCode", "Nut"}, {"siteLocationRef", ""}}),
                      "qty")},
            {transferRecord, patched(transferRecord, {{"itemCode", "Washer"},
                                                      {"toSiteLocationRef", ""},
                                                      {"fromSiteLocationRef", ""},
                                                      {"qty", 1.0}})}},
        // Documents without lines or date, and lines without item or quantity, give nothing.
        StockMoveCase{
            "IncompleteDocumentsAndLines",
            {{"inventoryAdjustments",
              {{{"refNumber", "A-0"}, {"lines", {{{"item", "Nut"}, {"quantity", 1}}}}},
               {{"txnDate", "2024-03-05"}, {"refNumber", "A-0"}},
               {{"txnDate", "2024-03-05"},
                {"lines",
                 {{{"quantity", 1}}, {{"item", "Nut"}}, {{"item", "Washer"}, {"quantity", 2}}}}}}},
             {"inventoryTransfers",
              {{{"refNumber", "T-0"},
                {"fromSite", "Main"},
                {"toSite", "Annex"},
                {"lines", {{{"item", "Nut"}, {"quantity", 1}}}}},
               {{"txnDate", 45000.75},
                {"fromSite", "Main"},
                {"toSite", "Annex"},
                {"lines", {{{"item", "Nut"}}, {{"item", "Nut"}, {"quantity", 2}}}}}}}},
            {{{"documentDate", "2024-03-05"},
              {"orderNumber", ""},
              {"itemCode", "Washer"},
              {"siteRef", ""},
              {"siteLocationRef", ""},
              {"qty", 2.0}}},
            {patched(transferRecord, {{"documentDate", "2023-03-15"},
                                      {"orderNumber", ""},
                                      {"itemCode", "Nut"},
                                      {"toSiteLocationRef", ""},
                                      {"fromSiteLocationRef", ""},
                                      {"qty", 2.0}})}},
        StockMoveCase{"None", json::object(), json::array(), json::array()}),
    [](const testing::TestParamInfo<StockMoveCase>& info) { return std::string(info.param.name); });

using StockMoveReaders = ReaderTest;

TEST_F(StockMoveReaders, ResponseThatIsNotOkGivesNothing) {
    openWith({{"inventoryAdjustments",
               {{{"txnDate", "2024-03-05"}, {"lines", {{{"item", "Nut"}, {"quantity", 1}}}}}}}});
    for (const auto& status :
         {qbfc::Status{500, L"Error", L"failed"}, qbfc::Status{0, L"Warning", L"odd"}}) {
        // Every send: a response without Detail is sent again.
        qbfc::faultPlan().add(qbfc::StatusFault("InventoryAdjustmentQueryRq", status));
        EXPECT_NO_THROW(importer->readInventoryAdjustmentOrders(
            stockMoveResponse(DocType::InventoryAdjustment)));
        EXPECT_TRUE(importer->inventoryAdjustments.empty());
        qbfc::faultPlan().clear();
    }
    importer->readInventoryAdjustmentOrders(stockMoveResponse(DocType::InventoryAdjustment));
    EXPECT_EQ(importer->inventoryAdjustments.size(), 1U);
}

TEST_F(StockMoveReaders, NullItemNameEndsTheImport) {
    openWith({{"inventoryTransfers",
               {{{"txnDate", "2024-03-05"},
                 {"refNumber", "T-1"},
                 {"fromSite", "Main"},
                 {"toSite", "Annex"},
                 {"lines", {{{"item", "Nut"}, {"quantity", 1}}}}}}}});
    qbfc::faultPlan().add(qbfc::ElementFault(qbfc::ElementFault::Effect::NullText, "FullName",
                                             "TransferInventoryQueryRq"));
    EXPECT_THROW(
        importer->readInventoryTransferOrders(stockMoveResponse(DocType::InventoryTransfer)),
        std::logic_error);
}

} // namespace

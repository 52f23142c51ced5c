// Writing a company back into a company file: what the loader reads back is the same company.

#include "platform/qbfc/company_loader.h"
#include "platform/qbfc/company_writer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace {

using nlohmann::json;

// Same fixture path helper as the loader tests: a wide path under QBFC_TESTDATA_DIR.
std::wstring testdata(const char* name) {
    return (std::filesystem::path(QBFC_TESTDATA_DIR) / name).wstring();
}

// The written JSON text of a company, used both as loader input and as the expected output of a
// later write.
std::string written(const qbfc::Company& company) {
    std::ostringstream out;
    qbfc::writeCompany(out, company);
    return out.str();
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives each test an empty folder under the temporary directory; TearDown removes it with
// everything inside, so the next test starts empty even though the name only depends on the
// process id.
class QbfcCompanyWriter : public testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("qbfc_writer_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

// The baseline is the first written text, not the fixture file, so only write, read, write has to
// be exact; the per-kind document counts show no document is dropped on the way.
TEST_F(QbfcCompanyWriter, TheSampleCompaniesReadBackAsTheyWere) {
    for (const char* name : {"no_sites.qbw", "with_sites.qbw", "demo.qbw"}) {
        SCOPED_TRACE(name);
        auto original = qbfc::loadCompanyFile(testdata(name));
        ASSERT_TRUE(original) << original.error();
        const std::string first = written(*original);
        auto reread = qbfc::companyFromJson(json::parse(first));
        ASSERT_TRUE(reread) << reread.error();
        EXPECT_EQ(written(*reread), first);
        EXPECT_EQ(reread->items.size(), original->items.size());
        EXPECT_EQ(reread->itemSites.size(), original->itemSites.size());
        for (std::size_t kind = 0; kind < qbfc::docKindCount; ++kind) {
            EXPECT_EQ(reread->documents.byKind[kind].size(),
                      original->documents.byKind[kind].size());
        }
    }
}

TEST_F(QbfcCompanyWriter, AbsentValuesNumberTextsAndListIdsSurvive) {
    auto original = qbfc::companyFromJson(json::parse(R"({
        "format": "qbw-json", "version": 1,
        "vendors": [{"name": "V", "isActive": null}],
        "items": [{"fullName": "A", "salesPrice": "12.50", "purchaseCost": 3.25,
                   "quantityOnHand": "n/a", "isActive": false}],
        "checks": [{"txnDate": 45000.75, "lines": [{"item": "A", "quantity": "007"}]},
                   {"txnDate": "2024-02-29", "lines": [{"group": null}]}],
        "faults": [{"call": "IResponse.Detail", "hresult": "0x80004005", "nth": 2}]
    })"));
    ASSERT_TRUE(original) << original.error();
    auto reread = qbfc::companyFromJson(json::parse(written(*original)));
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_FALSE(reread->vendors[0].isActive.has_value());
    const qbfc::InventoryItem& item = reread->items[0];
    EXPECT_EQ(item.listId, original->items[0].listId);
    EXPECT_EQ(item.salesPrice, L"12.50");
    EXPECT_EQ(item.purchaseCost, L"3.25");
    EXPECT_EQ(item.quantityOnHand, L"n/a");
    EXPECT_EQ(item.isActive, false);
    const auto& checks = reread->documents.of(qbfc::DocKind::Check);
    ASSERT_EQ(checks.size(), 2u);
    // fields[0] holds the txnDate here; a numeric date stays a double instead of being converted.
    EXPECT_EQ(std::get<double>(checks[0].fields[0].value), 45000.75);
    const auto& line = (*checks[0].lines)[0];
    // Line field values that are text are stored as a TextId into the shared documents.texts table
    // and must be looked up there.
    EXPECT_EQ(reread->documents.texts.text(std::get<qbfc::TextId>(line.fields[1].value)), L"007");
    // The source line had "group": null, so the mere presence of the key marks a group line.
    EXPECT_TRUE((*checks[1].lines)[0].isGroup);
    ASSERT_EQ(reread->faults.size(), 1u);
    const auto& fault = std::get<qbfc::CallFault>(reread->faults[0]);
    EXPECT_EQ(fault.call, "IResponse.Detail");
    EXPECT_EQ(fault.hr, static_cast<HRESULT>(0x80004005));
    EXPECT_EQ(fault.nth, 2);
}

// nlohmann::json compares objects by key and value, not order, so only each key's spelling and
// value must survive. That includes a null statusMessage and hex text such as "0x00000000" written
// back with all its digits.
TEST_F(QbfcCompanyWriter, EveryKindOfFaultReadsBackAsItself) {
    const json rules = json::parse(R"([
        {"call": "IQBSessionManager.BeginSession", "hresult": "0x8004041D"},
        {"call": "IQBSessionManager.DoRequests", "hresult": "0x00000000", "delayMs": 1500,
         "nth": 2},
        {"request": "InvoiceQueryRq", "statusCode": 3250, "statusSeverity": "Error",
         "statusMessage": null, "nth": 1},
        {"request": "BillQueryRq", "statusCode": 1, "statusSeverity": "Info",
         "statusMessage": "Nothing."},
        {"absent": "TxnDate", "request": "InvoiceQueryRq", "match": "INV-1"},
        {"nullText": "FullName"},
        {"missingDetail": 3, "request": "ItemInventoryQueryRq"},
        {"responseSet": "noList", "nth": 4}
    ])");
    for (const json& rule : rules) {
        SCOPED_TRACE(rule.dump());
        auto parsed = qbfc::parseFaultRule(rule);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(qbfc::faultRuleToJson(*parsed), rule);
    }
}

// The existing "old" file is replaced, and the folder must end with exactly one entry, so no other
// file is left beside it after saving.
TEST_F(QbfcCompanyWriter, SavingReplacesTheFileAndLeavesNothingBeside) {
    const auto file = folder_ / "company.qbw";
    std::ofstream(file) << "old";
    auto company = qbfc::loadCompanyFile(testdata("with_sites.qbw"));
    ASSERT_TRUE(company);
    ASSERT_TRUE(qbfc::saveCompanyFile(*company, file.wstring()));
    EXPECT_EQ(fileText(file), written(*company));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              1);
}

// The "gone" folder is never created, so the save must fail with "cannot write" and create nothing
// at the target path.
TEST_F(QbfcCompanyWriter, SavingIntoAFolderThatIsGoneFails) {
    auto company = qbfc::loadCompanyFile(testdata("no_sites.qbw"));
    ASSERT_TRUE(company);
    const auto file = folder_ / "gone" / "company.qbw";
    const auto saved = qbfc::saveCompanyFile(*company, file.wstring());
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("cannot write"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace

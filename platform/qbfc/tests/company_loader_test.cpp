/*
 * Checks how the company loader turns a JSON company file into a Company. loadCompanyFile reads
 * fixtures from the test data folder. companyFromJson is fed documents built in place from a
 * minimal header plus the keys a test adds or patches in. Between them the tests cover values kept
 * as written text, null meaning absent, sites present only when the key is, distinct list ids,
 * fault rules, and error messages that start with the path of the offending element. Each result
 * converts to bool and carries error(), which is why every success check streams the error text
 * into its failure message.
 */
#include "platform/qbfc/company_loader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <unistd.h>

namespace {

using nlohmann::json;
using qbfc::Company;

// Joins the fixture name onto QBFC_TESTDATA_DIR, a macro defined outside these sources, and
// returns it as a wide string because loadCompanyFile takes a wide path.
std::wstring testdata(const char* name) {
    return (std::filesystem::path(QBFC_TESTDATA_DIR) / name).wstring();
}

// The smallest header the loader accepts; the rejection cases show that another format or version
// 2 gives "not a company file".
json minimal() {
    return {{"format", "qbw-json"}, {"version", 1}};
}

// merge_patch follows JSON merge-patch rules, so each case names only the keys it changes, and a
// null in a patch would delete a key rather than store null. "(loaded)" stands in for success so
// that searching it for an expected message fails and prints what happened.
std::string loadError(json patch) {
    json file = minimal();
    file.merge_patch(patch);
    auto company = qbfc::companyFromJson(file);
    return company ? std::string("(loaded)") : company.error();
}

TEST(QbfcCompanyLoader, ReadsTheCompanyWithoutSites) {
    auto company = qbfc::loadCompanyFile(testdata("no_sites.qbw"));
    ASSERT_TRUE(company) << company.error();
    EXPECT_EQ(company->info.name, L"Harbor Tools");
    EXPECT_FALSE(company->info.isSampleCompany);
    // With no "sites" key the optional stays empty; an empty array instead gives a present, empty
    // list (see EmptySitesListMeansSitesAreUsed).
    EXPECT_FALSE(company->sites.has_value());
    EXPECT_EQ(company->host.supportedVersions,
              (std::vector<std::wstring>{L"1.0", L"2.0", L"2.1", L"3.0", L"10.0", L"13.0"}));
    ASSERT_EQ(company->items.size(), 4u);
    ASSERT_EQ(company->assemblies.size(), 2u);
    ASSERT_EQ(company->vendors.size(), 3u);
    ASSERT_EQ(company->currencies.size(), 3u);

    const auto& widget = company->items[0];
    EXPECT_EQ(widget.fullName, L"Widget");
    EXPECT_EQ(widget.isActive, true);
    EXPECT_EQ(widget.salesPrice, L"12.50"); // a text stays as written
    EXPECT_EQ(widget.purchaseCost, L"8");
    EXPECT_EQ(widget.averageCost, L"7.75");
    EXPECT_EQ(widget.quantityOnHand, L"40");
    EXPECT_EQ(widget.prefVendor, L"Bolt Supply");

    const auto& hammer = company->items[1];
    // A value missing from the fixture stays unset instead of getting a default.
    EXPECT_FALSE(hammer.averageCost.has_value());
    ASSERT_EQ(hammer.customFields.size(), 3u);
    // Owner ids are compared as plain text, so "0" and a braced id are both kept exactly as the
    // file wrote them.
    EXPECT_EQ(hammer.customFields[0].ownerId, L"0");
    EXPECT_EQ(hammer.customFields[0].name, L"Color");
    EXPECT_EQ(hammer.customFields[2].ownerId, L"{6B063959-81B0-4622-85D6-F548C8CCB517}");
    EXPECT_EQ(company->items[2].isActive, false);

    const auto& deluxe = company->assemblies[0];
    ASSERT_EQ(deluxe.lines.size(), 2u);
    // Assembly lines name their item by its full colon-separated name.
    EXPECT_EQ(deluxe.lines[1].item, L"Hardware:Screws:M4");
    EXPECT_EQ(deluxe.lines[1].quantity, L"50");
    EXPECT_EQ(company->currencies[2].isActive, false);
}

TEST(QbfcCompanyLoader, ReadsSitesLocationsAndItemSites) {
    auto company = qbfc::loadCompanyFile(testdata("with_sites.qbw"));
    ASSERT_TRUE(company) << company.error();
    EXPECT_TRUE(company->info.isSampleCompany);
    ASSERT_TRUE(company->sites.has_value());
    ASSERT_EQ(company->sites->size(), 4u);
    EXPECT_EQ((*company->sites)[0].locations.size(), 2u);
    EXPECT_EQ((*company->sites)[1].parent, L"Main");
    EXPECT_EQ((*company->sites)[2].parent, L"Main Annex");
    EXPECT_FALSE((*company->sites)[0].parent.has_value());
    ASSERT_EQ(company->itemSites.size(), 6u);
    EXPECT_EQ(company->itemSites[0].location, L"Bin A");
    EXPECT_FALSE(company->itemSites[2].location.has_value());
    EXPECT_EQ(company->itemSites[4].quantityOnHand, L"5000");
    EXPECT_FALSE(company->itemSites[5].quantityOnHand.has_value());
    // Without a host list the host supports every version up to 16.0.
    ASSERT_FALSE(company->host.supportedVersions.empty());
    EXPECT_EQ(company->host.supportedVersions.back(), L"16.0");
}

// Every list id of items, assemblies, sites, their locations and item sites goes into a set; a set
// size equal to the number of inserts proves no two objects share an id.
TEST(QbfcCompanyLoader, GivesEveryObjectItsOwnListId) {
    auto company = qbfc::loadCompanyFile(testdata("with_sites.qbw"));
    ASSERT_TRUE(company);
    std::set<std::wstring> ids;
    std::size_t count = 0;
    auto add = [&](const std::wstring& id) {
        ids.insert(id);
        ++count;
    };
    for (const auto& i : company->items) {
        add(i.listId);
    }
    for (const auto& a : company->assemblies) {
        add(a.listId);
    }
    // Dereferencing sites relies on with_sites.qbw having a sites list; this test does not assert
    // it.
    for (const auto& s : *company->sites) {
        add(s.listId);
        for (const auto& l : s.locations) {
            add(l.listId);
        }
    }
    for (const auto& e : company->itemSites) {
        add(e.listId);
    }
    EXPECT_EQ(ids.size(), count);
    // Unlike the others, a vendor's id given in the file is kept verbatim.
    EXPECT_EQ(company->vendors[0].listId, L"80000001-1600000000");
}

TEST(QbfcCompanyLoader, NullMeansTheElementIsLeftOut) {
    json file = minimal();
    file["items"] = {{{"fullName", "A"}, {"isActive", nullptr}, {"salesPrice", nullptr}}};
    file["currencies"] = {{{"name", "Euro"}, {"code", nullptr}}};
    file["vendors"] = {{{"name", "V"}, {"listId", "X-1"}}};
    auto company = qbfc::companyFromJson(file);
    ASSERT_TRUE(company) << company.error();
    EXPECT_FALSE(company->items[0].isActive.has_value());
    EXPECT_FALSE(company->items[0].salesPrice.has_value());
    EXPECT_FALSE(company->currencies[0].code.has_value());
    EXPECT_EQ(company->currencies[0].isActive, true);
    EXPECT_EQ(company->vendors[0].listId, L"X-1");
}

// An empty array still marks the company as using sites, which a missing key does not.
TEST(QbfcCompanyLoader, EmptySitesListMeansSitesAreUsed) {
    json file = minimal();
    file["sites"] = json::array();
    auto company = qbfc::companyFromJson(file);
    ASSERT_TRUE(company);
    ASSERT_TRUE(company->sites.has_value());
    EXPECT_TRUE(company->sites->empty());
}

// Names of items and assemblies share one namespace, and the second use is the one reported. An
// assembly may not list itself. A location must belong to the site it is given with. Item sites
// need a sites list before their item is even checked. A value of the wrong JSON type names the
// kind of value required.
TEST(QbfcCompanyLoader, RejectsInvalidCompaniesNamingTheCause) {
    const json item = {{"fullName", "A"}};
    const struct {
        json patch;
        const char* expected;
    } cases[] = {
        {{{"format", "other"}}, "not a company file"},
        {{{"version", 2}}, "not a company file"},
        {{{"items", {{{"salesPrice", 1}}}}}, "items[0].fullName: a non-empty text is required"},
        {{{"items", {item, item}}}, "items[1]: the name \"A\" is used twice"},
        {{{"items", {item}}, {"assemblies", {item}}},
         "assemblies[0]: the name \"A\" is used twice"},
        {{{"items", {{{"fullName", "A"}, {"prefVendor", "Nobody"}}}}},
         "items[0].prefVendor: no vendor \"Nobody\""},
        {{{"items", {{{"fullName", "A"}, {"salesPrice", true}}}}},
         "items[0].salesPrice: a number, a text or null is required"},
        {{{"items", {{{"fullName", "A"}, {"isActive", "yes"}}}}}, "items[0].isActive"},
        {{{"assemblies", {{{"fullName", "K"}, {"lines", {{{"item", "Z"}}}}}}}},
         "assemblies[0].lines[0]: no other item or assembly \"Z\""},
        {{{"assemblies", {{{"fullName", "K"}, {"lines", {{{"item", "K"}}}}}}}},
         "assemblies[0].lines[0]"},
        {{{"sites", {{{"name", "S"}, {"parent", "T"}}}}}, "sites[0].parent: no other site \"T\""},
        {{{"items", {item}}, {"itemSites", {{{"item", "A"}, {"site", "S"}}}}},
         "itemSites: item sites need \"sites\""},
        {{{"items", {item}},
          {"sites", {{{"name", "S"}}}},
          {"itemSites", {{{"item", "A"}, {"site", "S"}, {"location", "Bin"}}}}},
         "itemSites[0].location: no location \"Bin\" at site \"S\""},
        {{{"sites", {{{"name", "S"}}}}, {"itemSites", {{{"item", "A"}, {"site", "S"}}}}},
         "itemSites[0].item: no item or assembly \"A\""},
        {{{"faults", {{{"bogus", 1}}}}}, "faults[0]: unknown kind of fault"},
        {{{"faults", {{{"call", "IResponse.Detail"}, {"delayMs", -5}}}}},
         "faults[0]: delayMs must be a number of milliseconds"},
        {{{"items", 5}}, "items: an array is required"},
    };
    // find rather than equality lets a case give only the start of a message, such as
    // "items[0].isActive".
    for (const auto& c : cases) {
        EXPECT_NE(loadError(c.patch).find(c.expected), std::string::npos)
            << c.patch.dump() << " gave " << loadError(c.patch);
    }
}

TEST(QbfcCompanyLoader, FileErrorsNameTheFile) {
    // The message quotes the path exactly as passed, so the caller can tell which file failed.
    auto missing = qbfc::loadCompanyFile(L"/nonexistent/company.qbw");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("cannot open \"/nonexistent/company.qbw\""), std::string::npos);

    // The process id in the name keeps parallel test processes from sharing the temporary file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("qbfc_loader_test_" + std::to_string(getpid()) + ".qbw");
    // The temporary stream is flushed and closed at the end of this statement, before the loader
    // opens the file.
    std::ofstream(path) << "{ not json";
    auto bad = qbfc::loadCompanyFile(path.wstring());
    // The file is removed before the assertions, because a failing ASSERT returns from the test
    // and would leave it behind.
    std::filesystem::remove(path);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("is not a JSON document"), std::string::npos);
}

TEST(QbfcCompanyLoader, ReadsAWindowsFormPath) {
    std::wstring path = testdata("no_sites.qbw");
    // Turns every forward slash into a backslash, so the loader must accept backslash separators
    // on this POSIX build as well.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    auto company = qbfc::loadCompanyFile(path);
    ASSERT_TRUE(company) << company.error();
    EXPECT_EQ(company->items.size(), 4u);
}

// The key each rule carries picks its kind: call gives a CallFault, request with statusCode a
// StatusFault, nullText an ElementFault, missingDetail a MissingDetailFault, responseSet a
// ResponseSetFault. hresult is read from hexadecimal text.
TEST(QbfcCompanyLoader, ReadsFaultRules) {
    json file = minimal();
    file["faults"] = {
        {{"call", "IResponse.Detail"}, {"hresult", "0x80004005"}, {"nth", 2}},
        {{"request", "InventorySiteQueryRq"}, {"statusCode", 500}, {"statusMessage", nullptr}},
        {{"nullText", "FullName"}, {"match", "Widget"}},
        {{"missingDetail", 3}},
        {{"responseSet", "noList"}},
        {{"call", "IQBSessionManager.DoRequests"}, {"delayMs", 2500}},
    };
    auto company = qbfc::companyFromJson(file);
    ASSERT_TRUE(company) << company.error();
    ASSERT_EQ(company->faults.size(), 6u);
    const auto& call = std::get<qbfc::CallFault>(company->faults[0]);
    EXPECT_EQ(call.call, "IResponse.Detail");
    EXPECT_EQ(call.hr, static_cast<HRESULT>(0x80004005));
    EXPECT_EQ(call.nth, 2);
    const auto& status = std::get<qbfc::StatusFault>(company->faults[1]);
    EXPECT_EQ(status.status.code, 500);
    EXPECT_EQ(status.status.severity, L"Error");
    EXPECT_FALSE(status.status.message.has_value());
    const auto& element = std::get<qbfc::ElementFault>(company->faults[2]);
    EXPECT_EQ(element.effect, qbfc::ElementFault::Effect::NullText);
    EXPECT_EQ(element.match, L"Widget");
    EXPECT_EQ(std::get<qbfc::MissingDetailFault>(company->faults[3]).count, 3);
    EXPECT_EQ(std::get<qbfc::ResponseSetFault>(company->faults[4]).shape,
              qbfc::ResponseSetFault::Shape::NoList);
    // A delay alone slows the call without failing it.
    const auto& slow = std::get<qbfc::CallFault>(company->faults[5]);
    // With no hresult the call returns S_OK, and nth stays unset when the rule names none.
    EXPECT_EQ(slow.hr, S_OK);
    EXPECT_EQ(slow.delay, std::chrono::milliseconds{2500});
    EXPECT_FALSE(slow.nth.has_value());
}

} // namespace

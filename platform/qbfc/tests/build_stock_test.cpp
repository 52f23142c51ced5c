// Assembly builds that are not pending take their components' stock and add what they build: at
// their site when the company uses sites, company-wide otherwise. Later builds of the set and of
// the session see it, the company file keeps it, and a set that cannot be saved puts it back.

#include "platform/qbfc/company_loader.h"
#include "platform/qbfc/company_writer.h"
#include "platform/qbfc/generator/company_generator.h"
#include "platform/qbfc/number_text.h"
#include "platform/qbfc/tests/qbfc_fixture.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qbfctest;
using Quantities = std::map<std::wstring, std::wstring>;

// A kit takes one widget; ten widgets at East, none at West.
nlohmann::json kitCompany(bool withSites) {
    nlohmann::json company = {
        {"items", {{{"fullName", "Widget"}, {"quantityOnHand", 10}}}},
        {"assemblies",
         {{{"fullName", "Kit"},
           {"quantityOnHand", 0},
           {"lines", {{{"item", "Widget"}, {"quantity", 1}}}}}}},
    };
    // Without sites, the file has no sites or itemSites keys at all.
    if (withSites) {
        company["sites"] = {{{"name", "East"}, {"locations", {"Bin 1", "Bin 2"}}},
                            {{"name", "West"}}};
        // The two East entries, 4 in Bin 1 and 6 without a location, sum to the company-wide 10,
        // so the file starts with its sites adding up.
        company["itemSites"] = {
            {{"item", "Widget"}, {"site", "East"}, {"location", "Bin 1"}, {"quantityOnHand", 4}},
            {{"item", "Widget"}, {"site", "East"}, {"quantityOnHand", 6}},
        };
    }
    return company;
}

// Kits whose lines name the widget twice: a pair takes 6 and 6, a fit 6 and 4; ten widgets (at
// East with sites).
nlohmann::json twoLineCompany(bool withSites) {
    // Pair needs 6 + 6 = 12 of the ten widgets, and Fit needs 6 + 4 = 10, exactly the stock.
    nlohmann::json company = {
        {"items", {{{"fullName", "Widget"}, {"quantityOnHand", 10}}}},
        {"assemblies",
         {{{"fullName", "Pair"},
           {"quantityOnHand", 0},
           {"lines",
            {{{"item", "Widget"}, {"quantity", 6}}, {{"item", "Widget"}, {"quantity", 6}}}}},
          {{"fullName", "Fit"},
           {"quantityOnHand", 0},
           {"lines",
            {{{"item", "Widget"}, {"quantity", 6}}, {{"item", "Widget"}, {"quantity", 4}}}}}}},
    };
    if (withSites) {
        company["sites"] = {{{"name", "East"}}};
        company["itemSites"] = {{{"item", "Widget"}, {"site", "East"}, {"quantityOnHand", 10}}};
    }
    return company;
}

class QbfcBuildStock : public QbfcTest {
protected:
    // A null site or location leaves that reference unset, and MarkPendingIfRequired is set only
    // when markPending is true.
    void appendBuild(const IMsgSetRequestPtr& set, const wchar_t* assembly, double quantity,
                     const wchar_t* site, const wchar_t* location, bool markPending) {
        IBuildAssemblyAddPtr build = set->AppendBuildAssemblyAddRq();
        build->GetItemInventoryAssemblyRef()->GetFullName()->SetValue(assembly);
        build->GetQuantityToBuild()->SetValue(quantity);
        if (site) {
            build->GetInventorySiteRef()->GetFullName()->SetValue(site);
        }
        if (location) {
            build->GetInventorySiteLocationRef()->GetFullName()->SetValue(location);
        }
        if (markPending) {
            build->GetMarkPendingIfRequired()->SetValue(true);
        }
    }

    // "pending", "built" or the status message of each build of the set.
    std::vector<std::wstring> outcomes(const IMsgSetRequestPtr& set) {
        std::vector<std::wstring> result;
        // One DoRequests sends the whole set, and the responses come back in the order the builds
        // were appended.
        IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
        for (long i = 0; i < responses->GetCount(); ++i) {
            IResponsePtr response = responses->GetAt(i);
            IBuildAssemblyRetPtr build = response->GetDetail();
            // A response whose detail is not a build result (a refusal) is reported by its status
            // message.
            if (!build) {
                result.push_back(text(response->GetStatusMessage()));
                continue;
            }
            result.push_back(build->GetIsPending()->GetValue() ? L"pending" : L"built");
        }
        return result;
    }

    // Quantities on hand by item, as the item and assembly queries answer them.
    Quantities companyWide() {
        // Response 0 answers the item query and response 1 the assembly query, in the order they
        // were appended.
        IMsgSetRequestPtr set = newSet();
        set->AppendItemInventoryQueryRq();
        set->AppendItemInventoryAssemblyQueryRq();
        IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
        Quantities quantities;
        IItemInventoryRetListPtr items = responses->GetAt(0)->GetDetail();
        for (long i = 0; i < items->GetCount(); ++i) {
            // Figures are kept as the returned text, so the expectations compare strings such as
            // "0" and not numbers.
            quantities[text(items->GetAt(i)->GetFullName()->GetValue())] =
                text(items->GetAt(i)->GetQuantityOnHand()->GetAsString());
        }
        IItemInventoryAssemblyRetListPtr assemblies = responses->GetAt(1)->GetDetail();
        for (long i = 0; i < assemblies->GetCount(); ++i) {
            quantities[text(assemblies->GetAt(i)->GetFullName()->GetValue())] =
                text(assemblies->GetAt(i)->GetQuantityOnHand()->GetAsString());
        }
        return quantities;
    }

    // Quantities on hand by "item@site" or "item@site:location", as the item-sites query
    // answers them.
    Quantities atSites() {
        IMsgSetRequestPtr set = newSet();
        set->AppendItemSitesQueryRq();
        IItemSitesRetListPtr entries = send(set)->GetDetail();
        Quantities quantities;
        // The entry list is null when the query finds nothing, which gives an empty map.
        for (long i = 0; entries && i < entries->GetCount(); ++i) {
            IItemSitesRetPtr entry = entries->GetAt(i);
            IORItemAssemblyPtr choice = entry->GetORItemAssembly();
            const std::wstring item = choice->GetItemInventoryRef()
                                          ? fullName(choice->GetItemInventoryRef())
                                          : fullName(choice->GetItemInventoryAssemblyRef());
            IQBBaseRefPtr location = entry->GetInventorySiteLocationRef();
            // A location's full name carries its site ("East:Bin 1"), so the key reads
            // "Widget@East:Bin 1". An entry without a location is keyed by its site name alone.
            quantities[item + L"@" +
                       (location ? fullName(location) : fullName(entry->GetInventorySiteRef()))] =
                text(entry->GetQuantityOnHand()->GetAsString());
        }
        return quantities;
    }

    // The full names of the assemblies and the names of the sites.
    std::pair<std::vector<std::wstring>, std::vector<std::wstring>> assembliesAndSites() {
        IMsgSetRequestPtr set = newSet();
        set->AppendItemInventoryAssemblyQueryRq();
        set->AppendInventorySiteQueryRq();
        IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
        std::pair<std::vector<std::wstring>, std::vector<std::wstring>> result;
        IItemInventoryAssemblyRetListPtr assemblies = responses->GetAt(0)->GetDetail();
        for (long i = 0; assemblies && i < assemblies->GetCount(); ++i) {
            result.first.push_back(text(assemblies->GetAt(i)->GetFullName()->GetValue()));
        }
        IInventorySiteRetListPtr sites = responses->GetAt(1)->GetDetail();
        for (long i = 0; sites && i < sites->GetCount(); ++i) {
            result.second.push_back(text(sites->GetAt(i)->GetName()->GetValue()));
        }
        return result;
    }

    // Every item's company-wide figure is the sum of its entries at the sites, and none is
    // below zero.
    void expectSitesAddUp() {
        std::map<std::wstring, double> sums;
        for (const auto& [key, quantity] : atSites()) {
            // The text before '@' is the item name. A figure that does not parse adds 0 to the sum
            // but reads as -1 in the below-zero check, so it fails there.
            sums[key.substr(0, key.find(L'@'))] += qbfc::parseNumberText(quantity).value_or(0);
            EXPECT_GE(qbfc::parseNumberText(quantity).value_or(-1), 0) << key;
        }
        for (const auto& [item, quantity] : companyWide()) {
            // An item with no site entries gets a sum of 0 from the map, so its company-wide
            // figure must also be 0. A figure that does not parse gives nullopt and fails the
            // comparison.
            EXPECT_EQ(qbfc::parseNumberText(quantity), sums[item]) << item;
            EXPECT_GE(qbfc::parseNumberText(quantity).value_or(-1), 0) << item;
        }
    }
};

// Quantities of the company file as saved, named as the queries name them.
std::pair<Quantities, Quantities> savedQuantities(const std::wstring& file) {
    auto company = qbfc::loadCompanyFile(file);
    EXPECT_TRUE(company) << company.error();
    Quantities wide;
    Quantities sites;
    // If the load fails, both maps are empty, so any expectation with quantities fails as well.
    if (!company) {
        return {};
    }
    for (const auto& item : company->items) {
        // A missing quantity shows as "-" so that it can be told apart from "0".
        wide[item.fullName] = item.quantityOnHand.value_or(L"-");
    }
    for (const auto& assembly : company->assemblies) {
        wide[assembly.fullName] = assembly.quantityOnHand.value_or(L"-");
    }
    for (const auto& entry : company->itemSites) {
        // The file keeps the bare location name, so adding the site in front gives the same keys
        // as atSites.
        sites[entry.item + L"@" + entry.site + (entry.location ? L":" + *entry.location : L"")] =
            entry.quantityOnHand.value_or(L"-");
    }
    return {wide, sites};
}

TEST_F(QbfcBuildStock, SampleAndGeneratedCompaniesKeepTheirSitesSumThroughBuilds) {
    qbfc::generator::GeneratorOptions options;
    options.seed = 5;
    options.perKind = 2;
    std::ostringstream generated;
    // The generated company is written as text and parsed back into JSON, so the fixture writes it
    // to a file like the others.
    qbfc::writeCompany(generated, qbfc::generator::generateCompany(options));
    const struct {
        const char* name;
        std::wstring file;
        bool someBuilt; // no site of the other holds every component of its assembly
    } companies[] = {
        {"demo.qbw", copyOfTestdata("demo.qbw"), true},
        {"with_sites.qbw", copyOfTestdata("with_sites.qbw"), false},
        {"generated", writeCompany(nlohmann::json::parse(generated.str())), true},
    };
    for (const auto& [name, file, someBuilt] : companies) {
        SCOPED_TRACE(name);
        open(file);
        expectSitesAddUp();

        // Every assembly built at every site, as far as the site's stock goes.
        const auto [assemblies, sites] = assembliesAndSites();
        ASSERT_FALSE(assemblies.empty());
        ASSERT_FALSE(sites.empty());
        IMsgSetRequestPtr set = newSet();
        for (const std::wstring& assembly : assemblies) {
            for (const std::wstring& site : sites) {
                // Three builds of 5 each per assembly and site, all allowed to be pending. A short
                // build is then pending instead of failing, and later builds see what earlier ones
                // took.
                for (int i = 0; i < 3; ++i) {
                    appendBuild(set, assembly.c_str(), 5, site.c_str(), nullptr, true);
                }
            }
        }
        const auto built = outcomes(set);
        // Only whether any build was made is checked against someBuilt, not how many.
        EXPECT_EQ(std::ranges::count(built, L"built") != 0, someBuilt);
        expectSitesAddUp();
        // The connection is closed so that the next company is opened in a session of its own.
        manager->CloseConnection();
    }
}

TEST_F(QbfcBuildStock, ASiteBuildNeverTakesTheCompanyBelowZero) {
    // A file whose company-wide figure is below what its site holds: the site could cover the
    // build, the company cannot.
    nlohmann::json company = kitCompany(true);
    // Company-wide 3 against 4 + 6 = 10 at East: the file's sites no longer sum to the company
    // figure.
    company["items"][0]["quantityOnHand"] = 3;
    const std::wstring file = writeCompany(company);
    open(file);
    IMsgSetRequestPtr set = newSet();
    appendBuild(set, L"Kit", 5, L"East", nullptr, true);
    appendBuild(set, L"Kit", 5, L"East", nullptr, false);
    // Three fits under the cap of min(10, 3): it is taken from East's entry without a location
    // (the place's own), 6 to 3, while Bin 1 keeps 4. Widget goes to 0 company-wide.
    appendBuild(set, L"Kit", 3, L"East", nullptr, false);
    EXPECT_EQ(
        outcomes(set),
        (std::vector<std::wstring>{
            L"pending", L"There are not enough \"Widget\" to build \"Kit\": 5 needed, 3 on hand.",
            L"built"}));
    EXPECT_EQ(companyWide(), (Quantities{{L"Widget", L"0"}, {L"Kit", L"3"}}));
    EXPECT_EQ(
        atSites(),
        (Quantities{{L"Widget@East:Bin 1", L"4"}, {L"Widget@East", L"3"}, {L"Kit@East", L"3"}}));
}

TEST_F(QbfcBuildStock, BuildsTakeAndPutStockAtTheirSite) {
    const std::wstring file = writeCompany(kitCompany(true));
    open(file);
    IMsgSetRequestPtr set = newSet();
    // West has no widget entry, so its on-hand is 0 although the company holds ten.
    appendBuild(set, L"Kit", 10, L"West", nullptr, true);
    // Bin 2 has no widget entry, so the ten are taken in file order: Bin 1's 4, then the 6 without
    // a location.
    appendBuild(set, L"Kit", 10, L"East", L"East:Bin 2", true);
    appendBuild(set, L"Kit", 1, L"East", nullptr, true);
    appendBuild(set, L"Kit", 1, L"East", nullptr, false);
    EXPECT_EQ(outcomes(set),
              (std::vector<std::wstring>{
                  L"pending", // no widget at West, though ten in the company
                  L"built",
                  L"pending", // the build before took East's ten
                  L"There are not enough \"Widget\" to build \"Kit\": 1 needed, 0 on hand."}));

    // Taken from East's entries, the kits put at the build's location.
    const Quantities wide = {{L"Widget", L"0"}, {L"Kit", L"10"}};
    const Quantities sites = {
        {L"Widget@East:Bin 1", L"0"}, {L"Widget@East", L"0"}, {L"Kit@East:Bin 2", L"10"}};
    EXPECT_EQ(companyWide(), wide);
    EXPECT_EQ(atSites(), sites);

    // A later set of the session sees the stock as the builds left it.
    IMsgSetRequestPtr later = newSet();
    // The later build draws on Bin 1, which the earlier set emptied, so it is refused with 0 on
    // hand.
    appendBuild(later, L"Kit", 1, L"East", L"East:Bin 1", false);
    EXPECT_EQ(outcomes(later),
              std::vector<std::wstring>{
                  L"There are not enough \"Widget\" to build \"Kit\": 1 needed, 0 on hand."});

    // The file as saved holds the same figures the queries give.
    EXPECT_EQ(savedQuantities(file), std::make_pair(wide, sites));
}

TEST_F(QbfcBuildStock, WithoutSitesBuildsTakeStockCompanyWide) {
    const std::wstring file = writeCompany(kitCompany(false));
    open(file);
    IMsgSetRequestPtr set = newSet();
    appendBuild(set, L"Kit", 4, nullptr, nullptr, false);
    // The 4 leave 6 widgets, so the build of 6 takes exactly the rest, and the pending build of 1
    // finds 0.
    appendBuild(set, L"Kit", 6, nullptr, nullptr, false);
    appendBuild(set, L"Kit", 1, nullptr, nullptr, true);
    EXPECT_EQ(outcomes(set), (std::vector<std::wstring>{L"built", L"built", L"pending"}));

    const Quantities wide = {{L"Widget", L"0"}, {L"Kit", L"10"}};
    EXPECT_EQ(companyWide(), wide);
    // A company without sites gets no item-site entries from its builds.
    EXPECT_EQ(savedQuantities(file), std::make_pair(wide, Quantities{}));
}

TEST_F(QbfcBuildStock, AComponentOnSeveralLinesIsComparedInTotal) {
    for (const bool withSites : {true, false}) {
        SCOPED_TRACE(withSites ? "with sites" : "without sites");
        const std::wstring file = writeCompany(twoLineCompany(withSites));
        open(file);
        const wchar_t* site = withSites ? L"East" : nullptr;
        IMsgSetRequestPtr set = newSet();
        appendBuild(set, L"Pair", 1, site, nullptr, true);
        // Both lines name Widget, so the need is 12 against 10 in total, not 6 against 10 for each
        // line.
        appendBuild(set, L"Pair", 1, site, nullptr, false);
        // Fit takes all ten widgets, leaving 0 for the second Fit, which is pending.
        appendBuild(set, L"Fit", 1, site, nullptr, false);
        appendBuild(set, L"Fit", 1, site, nullptr, true);
        EXPECT_EQ(outcomes(set),
                  (std::vector<std::wstring>{
                      L"pending",
                      L"There are not enough \"Widget\" to build \"Pair\": 12 needed, 10 on hand.",
                      L"built", // exactly the ten
                      L"pending"}));

        const Quantities wide = {{L"Widget", L"0"}, {L"Pair", L"0"}, {L"Fit", L"1"}};
        // With sites, the fit goes into a new East entry without a location.
        const Quantities sites =
            withSites ? Quantities{{L"Widget@East", L"0"}, {L"Fit@East", L"1"}} : Quantities{};
        EXPECT_EQ(companyWide(), wide);
        EXPECT_EQ(savedQuantities(file), std::make_pair(wide, sites));
        // The connection is closed so that the second pass opens its own file.
        manager->CloseConnection();
    }
}

TEST_F(QbfcBuildStock, AQuantityToBuildNotAboveZeroIsRefusedAndMovesNoStock) {
    const std::wstring file = writeCompany(kitCompany(true));
    open(file);
    IMsgSetRequestPtr set = newSet();
    // Every one of these is refused even with MarkPendingIfRequired, since pending is not offered
    // for a quantity that is not above zero.
    for (const double quantity : {-5.0, 0.0, -0.5}) {
        appendBuild(set, L"Kit", quantity, L"East", L"East:Bin 2", true);
    }
    // The same refusal applies company-wide without a site.
    appendBuild(set, L"Kit", -5, nullptr, nullptr, false);
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    const wchar_t* const quantities[] = {L"-5", L"0", L"-0.5", L"-5"};
    for (long i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        IResponsePtr response = responses->GetAt(i);
        // 3020 is statusBadValue, and the message repeats the quantity as it was given, so -0.5
        // stays "-0.5".
        EXPECT_EQ(response->GetStatusCode(), 3020);
        EXPECT_EQ(text(response->GetStatusSeverity()), L"Error");
        EXPECT_EQ(text(response->GetStatusMessage()),
                  std::wstring(L"The quantity to build (QuantityToBuild) of the Build Assembly "
                               L"must be greater than zero, not ") +
                      quantities[i] + L".");
        EXPECT_FALSE(response->GetDetail());
    }

    const Quantities wide = {{L"Widget", L"10"}, {L"Kit", L"0"}};
    const Quantities sites = {{L"Widget@East:Bin 1", L"4"}, {L"Widget@East", L"6"}};
    EXPECT_EQ(companyWide(), wide);
    EXPECT_EQ(atSites(), sites);
    IMsgSetRequestPtr count = newSet();
    // A build query asking for a count returns 0, which shows that no refused build was recorded.
    count->AppendBuildAssemblyQueryRq()->GetmetaData()->SetValue(1);
    EXPECT_EQ(send(count)->GetretCount(), 0);
    EXPECT_EQ(savedQuantities(file), std::make_pair(wide, sites));
}

TEST_F(QbfcBuildStock, APendingOrRefusedBuildMovesNoStock) {
    const std::wstring file = writeCompany(kitCompany(true));
    open(file);
    IMsgSetRequestPtr set = newSet();
    // The 11 exceed East's 10, so with MarkPendingIfRequired the build becomes pending.
    appendBuild(set, L"Kit", 11, L"East", nullptr, true);
    // Without a site or pending, 11 against the company-wide 10 is refused.
    appendBuild(set, L"Kit", 11, nullptr, nullptr, false);
    outcomes(set);
    EXPECT_EQ(companyWide(), (Quantities{{L"Widget", L"10"}, {L"Kit", L"0"}}));
    EXPECT_EQ(atSites(), (Quantities{{L"Widget@East:Bin 1", L"4"}, {L"Widget@East", L"6"}}));
}

TEST_F(QbfcBuildStock, ASetThatCannotBeSavedPutsTheStockBack) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("qbfc_build_stock_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "kits.qbw";
    // The file is written here, with the format and version header merged before the kit company,
    // so that it sits in a folder the test can remove.
    nlohmann::json company = {{"format", "qbw-json"}, {"version", 1}};
    company.merge_patch(kitCompany(true));
    std::ofstream(file) << company.dump();
    open(file.wstring());
    // The folder is removed after the session has loaded the company, so any save of the set
    // fails.
    std::filesystem::remove_all(folder);

    IMsgSetRequestPtr set = newSet();
    appendBuild(set, L"Kit", 2, L"East", L"East:Bin 2", false);
    appendBuild(set, L"Kit", 3, nullptr, nullptr, false);
    const auto answers = outcomes(set);
    ASSERT_EQ(answers.size(), 2U);
    for (const std::wstring& answer : answers) {
        // Both builds carry the save failure, including the one without a site.
        EXPECT_TRUE(answer.starts_with(L"The company file could not be saved: ")) << answer;
    }
    // Stock is back to the file's starting figures, so neither build's change outlived the failed
    // save.
    EXPECT_EQ(companyWide(), (Quantities{{L"Widget", L"10"}, {L"Kit", L"0"}}));
    EXPECT_EQ(atSites(), (Quantities{{L"Widget@East:Bin 1", L"4"}, {L"Widget@East", L"6"}}));
}

} // namespace

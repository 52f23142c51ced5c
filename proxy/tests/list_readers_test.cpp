// The list readers and the item readers: what each list of the company becomes, which queries
// go out, and how odd answers are read.

#include "platform/qbfc/faults.h"
#include "platform/qbfc/simulation.h"
#include "proxy/tests/importer_fixture.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace importertest;
using qbfc::ElementFault;
using qbfc::StatusFault;
using Effect = ElementFault::Effect;

// Path of a company file under the folder given by the QBFC_TESTDATA_DIR macro, normalized.
std::wstring testCompany(const char* name) {
    return (std::filesystem::path(QBFC_TESTDATA_DIR) / name).lexically_normal().wstring();
}

class ListReaders : public ImporterTest {
protected:
    // Opens the file and reads its lists, sites in use or not.
    void readLists(const std::wstring& file, bool sites) {
        open(file);
        // This decides whether site queries go out: with it the first set has four requests and a
        // second set follows, and without it one set of three is sent.
        importer->sitesUsed = sites;
        importer->readItemsLocations(newSet());
    }
};

// Item codes in reading order, for comparing whole lists.
std::vector<std::wstring> codes(const std::vector<ItemInfo>& items) {
    std::vector<std::wstring> result;
    for (const auto& item : items) {
        result.push_back(item.itemCode);
    }
    return result;
}

TEST_F(ListReaders, CompanyWithSitesGivesEveryList) {
    readLists(testCompany("with_sites.qbw"), true);

    // Items, then the assembly.
    ASSERT_EQ(codes(importer->items),
              (std::vector<std::wstring>{L"Widget", L"Hammer", L"M4", L"Deluxe"}));
    const ItemInfo& widget = importer->items[0];
    EXPECT_EQ(widget.itemDesc, L"Plain widget");
    EXPECT_EQ(widget.salesPrice, 12.5);
    EXPECT_EQ(widget.buyPrice, 8);
    EXPECT_EQ(widget.averageBuyPrice, 7.75);
    EXPECT_EQ(widget.onHand, 40);
    EXPECT_EQ(widget.vendor, L"Bolt Supply");
    EXPECT_TRUE(widget.isActive);
    EXPECT_TRUE(widget.categoryHierarchy.empty());
    const ItemInfo& hammer = importer->items[1];
    // Hammer's full name gives two category levels before its own name; Widget has none.
    EXPECT_EQ(hammer.categoryHierarchy, (std::vector<std::wstring>{L"Tools", L"Hand"}));
    EXPECT_EQ(hammer.vendor, L"Acme:East");
    EXPECT_EQ(hammer.averageBuyPrice, 0);
    ASSERT_EQ(hammer.customFields.size(), 1U);
    // customFields is a map keyed by field name.
    EXPECT_EQ(hammer.customFields.at(L"Color"), L"red");
    EXPECT_EQ(importer->items[3].categoryHierarchy, std::vector<std::wstring>{L"Kits"});

    ASSERT_EQ(importer->boms.size(), 2U);
    // BOM rows name both the assembly and the component by the last part of their full names, so
    // Kits:Deluxe gives Deluxe.
    EXPECT_EQ(importer->boms[0].itemCode, L"Deluxe");
    EXPECT_TRUE(importer->boms[0].isActive);
    EXPECT_EQ(importer->boms[0].componentCode, L"Hammer");
    EXPECT_EQ(importer->boms[0].componentQty, 1);
    EXPECT_EQ(importer->boms[1].componentCode, L"M4");
    EXPECT_EQ(importer->boms[1].componentQty, 50);

    ASSERT_EQ(importer->currencies.size(), 1U);
    EXPECT_EQ(importer->currencies[0].name, L"US Dollar");
    EXPECT_EQ(importer->currencies[0].code, L"USD");
    EXPECT_TRUE(importer->currencies[0].isActive);

    // The site query keeps QuickBooks' default: active sites only.
    ASSERT_EQ(importer->locations.size(), 3U);
    EXPECT_EQ(importer->locations[0].name, L"Main");
    EXPECT_EQ(importer->locations[0].parentName, L"");
    EXPECT_EQ(importer->locations[1].parentName, L"Main");
    EXPECT_EQ(importer->locations[2].name, L"Annex Cage");
    EXPECT_EQ(importer->locations[2].parentName, L"Main Annex");
    EXPECT_TRUE(importer->locations[2].isActive);

    // Every item site, the inactive site's too.
    ASSERT_EQ(importer->onHands.size(), 6U);
    const OnHand& first = importer->onHands[0];
    EXPECT_EQ(first.regularItemCode, L"Widget");
    EXPECT_EQ(first.bomItemCode, L"");
    EXPECT_EQ(first.siteRef, L"Main");
    // Named as transactions and orders name the same location.
    EXPECT_EQ(first.siteLocationRef, L"Main:Bin A");
    EXPECT_EQ(first.qtyOnHand, 30);
    EXPECT_EQ(importer->onHands[2].regularItemCode, L"Hammer");
    // An item site without a location gives an empty location reference.
    EXPECT_EQ(importer->onHands[2].siteLocationRef, L"");
    const OnHand& kit = importer->onHands[3];
    // Unlike the items list, an on-hand row keeps the assembly's full name, with its Kits
    // category.
    EXPECT_EQ(kit.bomItemCode, L"Kits:Deluxe");
    EXPECT_EQ(kit.regularItemCode, L"");
    EXPECT_EQ(kit.siteRef, L"Main Annex");
    EXPECT_EQ(importer->onHands[4].qtyOnHand, 5000);
    EXPECT_EQ(importer->onHands[5].siteRef, L"Overflow");
    // A zero quantity is kept as a row, not dropped.
    EXPECT_EQ(importer->onHands[5].qtyOnHand, 0);
}

TEST_F(ListReaders, SitesTakeASecondSetForTheQuantitiesOnHand) {
    readLists(testCompany("with_sites.qbw"), true);
    const auto sends = calls("DoRequests");
    ASSERT_EQ(sends.size(), 2U);
    const auto& lists = sends[0].at("requests");
    ASSERT_EQ(lists.size(), 4U);
    // The item and assembly queries are both limited to owner id 0 and carry the same
    // active-status filter value.
    EXPECT_EQ(lists[0].at("type"), "ItemInventoryQueryRq");
    EXPECT_EQ(lists[0].at("OwnerIDList"), nlohmann::json::array({"0"}));
    EXPECT_EQ(lists[0].at("ORListQuery.ListFilter.ActiveStatus"), 2);
    EXPECT_EQ(lists[1].at("type"), "ItemInventoryAssemblyQueryRq");
    EXPECT_EQ(lists[1].at("OwnerIDList"), nlohmann::json::array({"0"}));
    EXPECT_EQ(lists[1].at("ORListQuery.ListFilter.ActiveStatus"), 2);
    // The currency and site queries carry no filters at all.
    EXPECT_EQ(lists[2], nlohmann::json({{"type", "CurrencyQueryRq"}}));
    EXPECT_EQ(lists[3], nlohmann::json({{"type", "InventorySiteQueryRq"}}));
    // Both sets continue on error, as newSet sets them.
    EXPECT_EQ(sends[0].at("onError"), 1);
    // The item-site query goes out alone, in a second DoRequests call.
    EXPECT_EQ(sends[1].at("requests"),
              nlohmann::json::array({{{"type", "ItemSitesQueryRq"},
                                      {"ORItemSitesQuery.ItemSitesFilter.ActiveStatus", 2}}}));
    EXPECT_EQ(sends[1].at("onError"), 1);
}

TEST_F(ListReaders, CompanyWithoutSitesGivesItemsBomsAndCurrenciesInOneSet) {
    readLists(testCompany("no_sites.qbw"), false);
    const auto sends = calls("DoRequests");
    ASSERT_EQ(sends.size(), 1U);
    // Without sites, the one set holds only the item, assembly and currency queries.
    EXPECT_EQ(sends[0].at("requests").size(), 3U);
    EXPECT_FALSE(importer->items.empty());
    EXPECT_FALSE(importer->boms.empty());
    EXPECT_FALSE(importer->currencies.empty());
    EXPECT_TRUE(importer->locations.empty());
    EXPECT_TRUE(importer->onHands.empty());
    // Inactive items and currencies are read as well.
    bool inactiveItem = false;
    for (const auto& item : importer->items) {
        // Records whether any item is inactive.
        inactiveItem = inactiveItem || !item.isActive;
    }
    EXPECT_TRUE(inactiveItem);
}

// A company with the odd entries the readers must pass over or read specially.
nlohmann::json oddLists() {
    // Names with spaces around their parts, an unreadable price, a line with a null quantity, an
    // assembly with no lines, a currency without a code, and an unreadable item-site quantity.
    return {
        {"items",
         {{{"fullName", "Hardware:Screws:M4"}},
          {{"fullName", "Hardware: M5 "}},
          {{"fullName", "Tools : Hand:Hammer"}, {"salesPrice", "abc"}},
          {{"fullName", "Bare"}}}},
        {"assemblies",
         {{{"fullName", "Kits:Two"},
           {"lines",
            {{{"item", "Hardware:Screws:M4"}, {"quantity", 2}},
             {{"item", "Hardware: M5 "}, {"quantity", nullptr}},
             {{"item", "Tools : Hand:Hammer"}, {"quantity", 3}}}}},
          {{"fullName", "Kits:Empty"}},
          {{"fullName", "Kits:NoFlag"}, {"lines", {{{"item", "Bare"}, {"quantity", 1}}}}}}},
        {"currencies", {{{"name", "Euro"}, {"code", "EUR"}}, {{"name", "Nocode"}}}},
        {"sites",
         {{{"name", "Main"}, {"locations", {"Bin 1"}}}, {{"name", "Sub"}, {"parent", "Main"}}}},
        {"itemSites",
         {{{"item", "Kits:Two"}, {"site", "Sub"}, {"quantityOnHand", "abc"}},
          {{"item", "Bare"}, {"site", "Main"}, {"location", "Bin 1"}}}},
    };
}

TEST_F(ListReaders, PassOverIncompleteEntriesAndTakeOwnNames) {
    // IsActive is removed only from the NoFlag assembly's answer.
    qbfc::faultPlan().add(
        ElementFault(Effect::Absent, "IsActive", "ItemInventoryAssemblyQueryRq", L"Kits:NoFlag"));
    readLists(writeCompany(oddLists()), true);

    // A line without quantity is passed over; blanks around the parts go.
    ASSERT_EQ(importer->boms.size(), 2U);
    // Only M4 and Hammer from Kits:Two make rows: the M5 line has a null quantity, Kits:Empty has
    // no lines, and Kits:NoFlag gives none despite its line.
    EXPECT_EQ(importer->boms[0].itemCode, L"Two");
    EXPECT_EQ(importer->boms[0].componentCode, L"M4");
    EXPECT_EQ(importer->boms[1].componentCode, L"Hammer");
    EXPECT_EQ(importer->boms[1].componentQty, 3);

    // Four items and three assemblies give seven entries; Tools : Hand:Hammer gives the categories
    // Tools and Hand without their spaces.
    ASSERT_EQ(importer->items.size(), 7U);
    EXPECT_EQ(importer->items[1].categoryHierarchy, std::vector<std::wstring>{L"Hardware"});
    EXPECT_EQ(importer->items[2].categoryHierarchy, (std::vector<std::wstring>{L"Tools", L"Hand"}));
    // A price text that is not a number reads as NaN, while the next item's missing price reads as
    // 0.
    EXPECT_TRUE(std::isnan(importer->items[2].salesPrice));
    EXPECT_EQ(importer->items[3].salesPrice, 0);
    EXPECT_EQ(importer->items[3].onHand, 0);
    // The assembly without IsActive still gives its item, as inactive.
    EXPECT_EQ(importer->items[6].itemCode, L"NoFlag");
    EXPECT_FALSE(importer->items[6].isActive);

    ASSERT_EQ(importer->currencies.size(), 1U);
    // The currency without a code is passed over.
    EXPECT_EQ(importer->currencies[0].code, L"EUR");

    ASSERT_EQ(importer->onHands.size(), 2U);
    EXPECT_EQ(importer->onHands[0].bomItemCode, L"Kits:Two");
    // The unreadable item-site quantity gives NaN; the Bare row, which has no quantity, gives 0.
    EXPECT_TRUE(std::isnan(importer->onHands[0].qtyOnHand));
    EXPECT_EQ(importer->onHands[1].regularItemCode, L"Bare");
    EXPECT_EQ(importer->onHands[1].qtyOnHand, 0);
}

TEST_F(ListReaders, SiteWithoutNameAndFailedListsGiveNothing) {
    // Only site Sub loses its Name.
    qbfc::faultPlan().add(ElementFault(Effect::Absent, "Name", "InventorySiteQueryRq", L"Sub"));
    // A failing status on the currency query empties only that list.
    qbfc::faultPlan().add(StatusFault("CurrencyQueryRq", qbfc::Status{500, L"Error", L"broken"}));
    readLists(writeCompany(oddLists()), true);
    ASSERT_EQ(importer->locations.size(), 1U);
    EXPECT_EQ(importer->locations[0].name, L"Main");
    EXPECT_TRUE(importer->currencies.empty());
    // The other lists of the same set are still read.
    EXPECT_EQ(importer->items.size(), 7U);
    EXPECT_EQ(importer->onHands.size(), 2U);
}

TEST_F(ListReaders, AFailedSiteQueryLeavesTheOtherListsRead) {
    qbfc::faultPlan().add(
        StatusFault("InventorySiteQueryRq", qbfc::Status{3250, L"Error", L"off"}));
    readLists(writeCompany(oddLists()), true);
    // Without the site list, the item sites are still read.
    EXPECT_TRUE(importer->locations.empty());
    EXPECT_EQ(importer->currencies.size(), 1U);
    EXPECT_EQ(importer->onHands.size(), 2U);
}

class ItemsReader : public ImporterTest {
protected:
    // The item query's response in a company of these items.
    IResponsePtr itemsResponse(const nlohmann::json& items) {
        open(writeCompany({{"vendors", {{{"name", "Acme:East"}}}}, {"items", items}}));
        IMsgSetRequestPtr set = newSet();
        // Owner id 0 is added, as on the item query the list reader sends.
        QbImporter::setItemsRequest(set->AppendItemInventoryQueryRq())->GetOwnerIDList()->Add(L"0");
        // The set has one request, so its answer is the first response.
        return importer->sessionManager->DoRequests(set)->GetResponseList()->GetAt(0);
    }
};

TEST_F(ItemsReader, ReadsEveryFieldAndKeepsTheLastCustomFieldOfAName) {
    // Plain's custom field loses its value.
    qbfc::faultPlan().add(
        ElementFault(Effect::Absent, "DataExtValue", "ItemInventoryQueryRq", L"Plain"));
    const auto response = itemsResponse(
        {{{"fullName", "Tools:Hand:Hammer"},
          {"isActive", false},
          {"salesDesc", "Claw"},
          {"salesPrice", "-1.50"},
          {"purchaseCost", 11},
          {"averageCost", "10.25"},
          {"quantityOnHand", -4},
          {"prefVendor", "Acme:East"},
          {"customFields",
           {{{"name", "Color"}, {"value", "red"}}, {{"name", "Color"}, {"value", "blue"}}}}},
         {{"fullName", "Plain"}, {"customFields", {{{"name", "Size"}, {"value", "L"}}}}}});
    // The template argument names the list type that readItemsInfo reads the response as.
    importer->readItemsInfo<IItemInventoryRetListPtr>(response);
    ASSERT_EQ(importer->items.size(), 2U);
    // A custom field without its value gives nothing; nothing present gives the defaults.
    EXPECT_TRUE(importer->items[1].customFields.empty());
    EXPECT_TRUE(importer->items[1].isActive);
    EXPECT_EQ(importer->items[1].salesPrice, 0);
    EXPECT_EQ(importer->items[1].averageBuyPrice, 0);
    EXPECT_EQ(importer->items[1].vendor, L"");
    const ItemInfo& item = importer->items[0];
    EXPECT_EQ(item.itemCode, L"Hammer");
    EXPECT_FALSE(item.isActive);
    EXPECT_EQ(item.itemDesc, L"Claw");
    // The sales price text -1.50 is read as a number.
    EXPECT_EQ(item.salesPrice, -1.5);
    EXPECT_EQ(item.buyPrice, 11);
    EXPECT_EQ(item.averageBuyPrice, 10.25);
    EXPECT_EQ(item.onHand, -4);
    EXPECT_EQ(item.vendor, L"Acme:East");
    // Tools:Hand:Hammer splits into its last part as the code and the rest as categories.
    EXPECT_EQ(item.categoryHierarchy, (std::vector<std::wstring>{L"Tools", L"Hand"}));
    // Of the two Color fields, the later value is kept.
    EXPECT_EQ(item.customFields,
              (std::unordered_map<std::wstring, std::wstring>{{L"Color", L"blue"}}));
}

TEST_F(ItemsReader, ResponsesThatAreNotOkOrOfAnotherKindGiveNothing) {
    // A status with code 0 but severity Warn yields no items.
    qbfc::faultPlan().add(StatusFault("ItemInventoryQueryRq", qbfc::Status{0, L"Warn", L"odd"}));
    auto response = itemsResponse({{{"fullName", "Widget"}}});
    importer->readItemsInfo<IItemInventoryRetListPtr>(response);
    EXPECT_TRUE(importer->items.empty());
    qbfc::resetSimulation();

    // An item list read as assemblies.
    importer->readItemsInfo<IItemInventoryAssemblyRetListPtr>(
        importer->sessionManager
            ->DoRequests([&] {
                // A plain item query whose answer is read with the assembly list type; the
                // mismatched answer yields no items.
                IMsgSetRequestPtr set = newSet();
                set->AppendItemInventoryQueryRq();
                return set;
            }())
            ->GetResponseList()
            ->GetAt(0));
    // items is not cleared between calls, so empty here means neither call added anything.
    EXPECT_TRUE(importer->items.empty());
}

TEST_F(ItemsReader, RequiredElementsRaiseAndKeepWhatWasRead) {
    // The second item's FullName is removed.
    qbfc::faultPlan().add(ElementFault(Effect::Absent, "FullName", "ItemInventoryQueryRq", L"B"));
    const auto response = itemsResponse({{{"fullName", "A"}}, {{"fullName", "B"}}});
    try {
        importer->readItemsInfo<IItemInventoryRetListPtr>(response);
        FAIL() << "no error";
    } catch (const _com_error& error) {
        // The missing required element surfaces as E_POINTER.
        EXPECT_EQ(error.Error(), E_POINTER);
    }
    // Items read before the failure stay in the list.
    EXPECT_EQ(codes(importer->items), std::vector<std::wstring>{L"A"});
}

TEST_F(ItemsReader, NullTextsOfNameAndFullNameDiffer) {
    // Name is present but its text is null.
    qbfc::faultPlan().add(ElementFault(Effect::NullText, "Name", "ItemInventoryQueryRq"));
    auto response = itemsResponse({{{"fullName", "Box:Widget"}}});
    importer->readItemsInfo<IItemInventoryRetListPtr>(response);
    ASSERT_EQ(importer->items.size(), 1U);
    // A null Name gives an empty code, while the categories still come from FullName.
    EXPECT_EQ(importer->items[0].itemCode, L"");
    EXPECT_EQ(importer->items[0].categoryHierarchy, std::vector<std::wstring>{L"Box"});

    qbfc::faultPlan().add(ElementFault(Effect::NullText, "FullName", "ItemInventoryQueryRq"));
    IMsgSetRequestPtr set = newSet();
    set->AppendItemInventoryQueryRq();
    response = importer->sessionManager->DoRequests(set)->GetResponseList()->GetAt(0);
    // A null FullName raises std::logic_error instead of reading as empty.
    EXPECT_THROW(importer->readItemsInfo<IItemInventoryRetListPtr>(response), std::logic_error);
}

} // namespace

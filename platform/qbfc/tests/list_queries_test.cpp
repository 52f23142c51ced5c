// The answers of the host, company and list queries, as a caller reads them through the
// interfaces.

#include "platform/qbfc/tests/qbfc_fixture.h"

#include <map>

namespace {

using namespace qbfctest;

// Exercises the host, company and list queries by opening a company, either a testdata file or one
// written from inline JSON, building a message set, running it through the session manager and
// reading the responses through the interface pointers. The helpers fullNames and customFields
// flatten returned lists into plain containers for comparison. The tests cover how ActiveStatus,
// OwnerID lists and metaData change what comes back. They also check how a failed request and the
// OnError setting affect the later requests in the same set.
class QbfcListQueries : public QbfcTest {};

// Full names of an item list, in order.
template <class ListPtr>
std::vector<std::wstring> fullNames(const ListPtr& list) {
    std::vector<std::wstring> names;
    for (long i = 0; i < list->GetCount(); ++i) {
        names.push_back(text(list->GetAt(i)->GetFullName()->GetValue()));
    }
    return names;
}

template <class ItemPtr>
std::map<std::wstring, std::wstring> customFields(const ItemPtr& item) {
    // A duplicate custom field name keeps the last value read.
    std::map<std::wstring, std::wstring> fields;
    IDataExtRetListPtr list = item->GetDataExtRetList();
    // The list pointer is null when no custom fields came back; the guard makes that case an empty
    // map.
    for (long i = 0; list && i < list->GetCount(); ++i) {
        IDataExtRetPtr field = list->GetAt(i);
        fields[text(field->GetDataExtName()->GetValue())] =
            text(field->GetDataExtValue()->GetValue());
    }
    return fields;
}

TEST_F(QbfcListQueries, HostReportsTheCompanysSupportedVersions) {
    open(testdata("no_sites.qbw"));
    // The set is created directly with country US and version 1.0. The host still reports the full
    // version list declared for the company.
    IMsgSetRequestPtr set = manager->CreateMsgSetRequest("US", 1, 0);
    set->AppendHostQueryRq();
    IResponsePtr response = send(set);
    EXPECT_EQ(response->GetStatusCode(), 0);
    EXPECT_EQ(text(response->GetStatusSeverity()), L"Info");
    IHostRetPtr host = response->GetDetail();
    ASSERT_TRUE(host);
    EXPECT_EQ(texts(host->GetSupportedQBXMLVersionList()),
              (std::vector<std::wstring>{L"1.0", L"2.0", L"2.1", L"3.0", L"10.0", L"13.0"}));
}

TEST_F(QbfcListQueries, HostWithAnEmptyVersionList) {
    // An empty supportedVersions array still yields a host return, with a zero-count list rather
    // than a null one.
    open(writeCompany({{"host", {{"supportedVersions", nlohmann::json::array()}}}}));
    IMsgSetRequestPtr set = manager->CreateMsgSetRequest("US", 1, 0);
    set->AppendHostQueryRq();
    IHostRetPtr host = send(set)->GetDetail();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->GetSupportedQBXMLVersionList()->GetCount(), 0);
}

TEST_F(QbfcListQueries, CompanySaysWhetherItIsASampleCompany) {
    for (const auto& [file, sample] :
         {std::pair{"no_sites.qbw", false}, {"with_sites.qbw", true}}) {
        SCOPED_TRACE(file);
        open(testdata(file));
        IMsgSetRequestPtr set = newSet();
        set->AppendCompanyQueryRq();
        ICompanyRetPtr company = send(set)->GetDetail();
        ASSERT_TRUE(company);
        EXPECT_EQ(company->GetIsSampleCompany()->GetValue() != 0, sample);
        // The session is ended and the connection closed so that the next iteration can open the
        // other file on the same manager.
        manager->EndSession();
        manager->CloseConnection();
    }
}

TEST_F(QbfcListQueries, InventoryItemsCarryTheirFields) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    IItemInventoryQueryPtr query = set->AppendItemInventoryQueryRq();
    // ActiveStatus 2 includes inactive items, which brings in the inactive Screwdriver.
    query->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(2);
    IResponsePtr response = send(set);
    ASSERT_EQ(response->GetStatusCode(), 0);
    EXPECT_EQ(response->GetretCount(), 4);
    IItemInventoryRetListPtr items = response->GetDetail();
    ASSERT_TRUE(items);
    EXPECT_EQ(fullNames(items),
              (std::vector<std::wstring>{L"Widget", L"Tools:Hand:Hammer", L"Tools:Hand:Screwdriver",
                                         L"Hardware:Screws:M4"}));

    IItemInventoryRetPtr widget = items->GetAt(0);
    EXPECT_EQ(text(widget->GetName()->GetValue()), L"Widget");
    EXPECT_EQ(text(widget->GetSalesDesc()->GetValue()), L"Plain widget");
    // GetAsString keeps the text as stored ("12.50"), while GetValue gives the number 12.5. The
    // "8" below shows that no decimals are added.
    EXPECT_EQ(text(widget->GetSalesPrice()->GetAsString()), L"12.50");
    EXPECT_EQ(widget->GetSalesPrice()->GetValue(), 12.5);
    EXPECT_EQ(text(widget->GetPurchaseCost()->GetAsString()), L"8");
    EXPECT_EQ(text(widget->GetAverageCost()->GetAsString()), L"7.75");
    EXPECT_EQ(text(widget->GetQuantityOnHand()->GetAsString()), L"40");
    EXPECT_EQ(widget->GetIsActive()->GetValue(), VARIANT_TRUE);
    EXPECT_EQ(text(widget->GetPrefVendorRef()->GetFullName()->GetValue()), L"Bolt Supply");
    EXPECT_EQ(text(widget->GetPrefVendorRef()->GetListID()->GetValue()), L"80000002-1600000000");
    EXPECT_FALSE(widget->GetDataExtRetList()); // custom fields were not asked for

    IItemInventoryRetPtr hammer = items->GetAt(1);
    EXPECT_EQ(text(hammer->GetName()->GetValue()), L"Hammer");
    // Absent fields come back as null pointers, not as empty values.
    EXPECT_FALSE(hammer->GetAverageCost());
    EXPECT_EQ(text(hammer->GetPrefVendorRef()->GetFullName()->GetValue()), L"Acme:East");

    IItemInventoryRetPtr screwdriver = items->GetAt(2);
    EXPECT_EQ(screwdriver->GetIsActive()->GetValue(), VARIANT_FALSE);
    EXPECT_FALSE(screwdriver->GetSalesDesc());
    EXPECT_FALSE(screwdriver->GetPrefVendorRef());
}

TEST_F(QbfcListQueries, ActiveStatusFiltersItemsAndDefaultsToActiveOnly) {
    open(testdata("no_sites.qbw"));
    const struct {
        std::optional<long> status;
        std::vector<std::wstring> names;
    } cases[] = {
        {std::nullopt, {L"Widget", L"Tools:Hand:Hammer", L"Hardware:Screws:M4"}},
        {0, {L"Widget", L"Tools:Hand:Hammer", L"Hardware:Screws:M4"}},
        {1, {L"Tools:Hand:Screwdriver"}},
        {2, {L"Widget", L"Tools:Hand:Hammer", L"Tools:Hand:Screwdriver", L"Hardware:Screws:M4"}},
    };
    for (const auto& c : cases) {
        IMsgSetRequestPtr set = newSet();
        IItemInventoryQueryPtr query = set->AppendItemInventoryQueryRq();
        if (c.status) {
            query->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(*c.status);
        }
        IItemInventoryRetListPtr items = send(set)->GetDetail();
        ASSERT_TRUE(items);
        // -1 marks the case where no status was set.
        EXPECT_EQ(fullNames(items), c.names) << c.status.value_or(-1);
    }
}

TEST_F(QbfcListQueries, CustomFieldsComeOnlyForTheRequestedOwnerIds) {
    open(testdata("no_sites.qbw"));
    const struct {
        std::vector<const wchar_t*> owners;
        std::map<std::wstring, std::wstring> hammerFields;
    } cases[] = {
        {{}, {}},
        {{L"0"}, {{L"Color", L"red"}, {L"Weight", L"1.2 kg"}}},
        {{L"{6B063959-81B0-4622-85D6-F548C8CCB517}"}, {{L"Private", L"x"}}},
        {{L"0", L"{6B063959-81B0-4622-85D6-F548C8CCB517}"},
         {{L"Color", L"red"}, {L"Weight", L"1.2 kg"}, {L"Private", L"x"}}},
    };
    for (const auto& c : cases) {
        IMsgSetRequestPtr set = newSet();
        IItemInventoryQueryPtr query = set->AppendItemInventoryQueryRq();
        for (const wchar_t* owner : c.owners) {
            query->GetOwnerIDList()->Add(owner);
        }
        IItemInventoryRetListPtr items = send(set)->GetDetail();
        ASSERT_TRUE(items);
        // In the default active-only list, index 1 is Tools:Hand:Hammer.
        EXPECT_EQ(customFields(items->GetAt(1)), c.hammerFields) << c.owners.size();
        // An item without custom fields of those owners has no list at all.
        EXPECT_FALSE(items->GetAt(0)->GetDataExtRetList());
    }
}

TEST_F(QbfcListQueries, AssembliesCarryComponentLinesAndCustomFields) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    IItemInventoryAssemblyQueryPtr query = set->AppendItemInventoryAssemblyQueryRq();
    query->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(2);
    // Owner "0" is requested so that Deluxe's Color field is returned.
    query->GetOwnerIDList()->Add(L"0");
    IItemInventoryAssemblyRetListPtr assemblies = send(set)->GetDetail();
    ASSERT_TRUE(assemblies);
    EXPECT_EQ(fullNames(assemblies), (std::vector<std::wstring>{L"Kits:Deluxe", L"Kits:Starter"}));

    IItemInventoryAssemblyRetPtr deluxe = assemblies->GetAt(0);
    EXPECT_EQ(text(deluxe->GetName()->GetValue()), L"Deluxe");
    EXPECT_EQ(text(deluxe->GetSalesPrice()->GetAsString()), L"49");
    EXPECT_EQ(customFields(deluxe), (std::map<std::wstring, std::wstring>{{L"Color", L"blue"}}));
    IItemInventoryAssemblyLineListPtr lines = deluxe->GetItemInventoryAssemblyLineList();
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->GetCount(), 2);
    IItemInventoryAssemblyLinePtr second = lines->GetAt(1);
    EXPECT_EQ(text(second->GetItemInventoryRef()->GetFullName()->GetValue()),
              L"Hardware:Screws:M4");
    EXPECT_EQ(text(second->GetQuantity()->GetAsString()), L"50");
    // The component's list id is the item's own.
    IMsgSetRequestPtr items = newSet();
    // The default query returns the active items Widget, Hammer and M4, so index 2 is M4, the
    // component checked above.
    items->AppendItemInventoryQueryRq();
    IItemInventoryRetListPtr itemList = send(items)->GetDetail();
    EXPECT_EQ(text(second->GetItemInventoryRef()->GetListID()->GetValue()),
              text(itemList->GetAt(2)->GetListID()->GetValue()));

    // Starter is inactive and appears only because status 2 was asked for.
    EXPECT_EQ(assemblies->GetAt(1)->GetIsActive()->GetValue(), VARIANT_FALSE);
}

TEST_F(QbfcListQueries, AssemblyWithoutLinesHasNoLineList) {
    // The assembly has only a fullName. With no lines, the line list is null rather than empty.
    open(writeCompany({{"assemblies", {{{"fullName", "Empty Kit"}}}}}));
    IMsgSetRequestPtr set = newSet();
    set->AppendItemInventoryAssemblyQueryRq();
    IItemInventoryAssemblyRetListPtr assemblies = send(set)->GetDetail();
    ASSERT_TRUE(assemblies);
    EXPECT_FALSE(assemblies->GetAt(0)->GetItemInventoryAssemblyLineList());
}

TEST_F(QbfcListQueries, CurrenciesAndVendors) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendCurrencyQueryRq();
    IVendorQueryPtr vendors = set->AppendVendorQueryRq();
    vendors->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(2);
    // DoRequests is called directly because both responses are needed, not only the first.
    IMsgSetResponsePtr answers = manager->DoRequests(set);
    IResponseListPtr list = answers->GetResponseList();
    ASSERT_EQ(list->GetCount(), 2);

    ICurrencyRetListPtr currencies = list->GetAt(0)->GetDetail();
    ASSERT_TRUE(currencies);
    ASSERT_EQ(currencies->GetCount(), 2); // the inactive one only with active status "all"
    ICurrencyRetPtr euro = currencies->GetAt(1);
    EXPECT_EQ(text(euro->GetName()->GetValue()), L"Euro");
    EXPECT_EQ(text(euro->GetCurrencyCode()->GetValue()), L"EUR");
    EXPECT_EQ(euro->GetIsActive()->GetValue(), VARIANT_TRUE);

    IVendorRetListPtr vendorList = list->GetAt(1)->GetDetail();
    ASSERT_TRUE(vendorList);
    // Status 2 returns all three vendors. A vendor Name can itself contain a colon, as "Acme:East"
    // shows.
    EXPECT_EQ(list->GetAt(1)->GetretCount(), 3);
    EXPECT_EQ(text(vendorList->GetAt(0)->GetName()->GetValue()), L"Acme:East");
}

TEST_F(QbfcListQueries, MetadataOnlyAnswersTheCountWithoutObjects) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    IItemInventoryQueryPtr items = set->AppendItemInventoryQueryRq();
    items->GetmetaData()->SetValue(1);
    items->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(2);
    IVendorQueryPtr vendors = set->AppendVendorQueryRq();
    vendors->GetmetaData()->SetValue(1);
    IItemInventoryAssemblyQueryPtr inactive = set->AppendItemInventoryAssemblyQueryRq();
    inactive->GetmetaData()->SetValue(1);
    inactive->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(1);
    ICurrencyQueryPtr both = set->AppendCurrencyQueryRq();
    both->GetmetaData()->SetValue(2);

    IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
    // These are 4 items of any status, 2 active vendors, 1 inactive assembly and 2 currencies.
    const long expected[] = {4, 2, 1, 2};
    // Only the first three responses are count-only; the fourth, with metaData 2, also carries
    // objects and is checked separately.
    for (long i = 0; i < 3; ++i) {
        IResponsePtr response = list->GetAt(i);
        EXPECT_EQ(response->GetStatusCode(), 0) << i;
        EXPECT_EQ(response->GetretCount(), expected[i]) << i;
        EXPECT_FALSE(response->GetDetail()) << i;
    }
    // Metadata and objects: both.
    EXPECT_EQ(list->GetAt(3)->GetretCount(), expected[3]);
    EXPECT_TRUE(list->GetAt(3)->GetDetail());
}

TEST_F(QbfcListQueries, NothingFoundIsCodeOneInfoWithoutDetailButACountIsZero) {
    // The only company content is an empty vendors array, so both queries have nothing to find.
    open(writeCompany({{"vendors", nlohmann::json::array()}}));
    IMsgSetRequestPtr set = newSet();
    set->AppendItemInventoryQueryRq();
    set->AppendVendorQueryRq()->GetmetaData()->SetValue(1);
    IResponseListPtr list = manager->DoRequests(set)->GetResponseList();

    IResponsePtr data = list->GetAt(0);
    EXPECT_EQ(data->GetStatusCode(), 1);
    EXPECT_EQ(text(data->GetStatusSeverity()), L"Info");
    EXPECT_EQ(text(data->GetStatusMessage()), L"The query found no matching object.");
    EXPECT_FALSE(data->GetDetail());
    // retCount is 0 even though the status is code 1 rather than OK.
    EXPECT_EQ(data->GetretCount(), 0);

    // A count-only query that finds nothing is still code 0 with "Status OK", unlike the object
    // query above.
    IResponsePtr count = list->GetAt(1);
    EXPECT_EQ(count->GetStatusCode(), 0);
    EXPECT_EQ(text(count->GetStatusMessage()), L"Status OK");
    EXPECT_EQ(count->GetretCount(), 0);
}

TEST_F(QbfcListQueries, SiteQueriesFailWithoutSites) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendInventorySiteQueryRq();
    set->AppendItemSitesQueryRq();
    set->AppendCurrencyQueryRq();
    IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
    // Both site queries fail the same way, and neither returns any detail.
    for (long i = 0; i < 2; ++i) {
        IResponsePtr response = list->GetAt(i);
        EXPECT_EQ(response->GetStatusCode(), 3250);
        EXPECT_EQ(text(response->GetStatusSeverity()), L"Error");
        EXPECT_EQ(text(response->GetStatusMessage()),
                  L"Inventory sites are not turned on in this company file.");
        EXPECT_FALSE(response->GetDetail());
    }
    // On-error continue: the request after them is answered.
    EXPECT_EQ(list->GetAt(2)->GetStatusCode(), 0);
}

TEST_F(QbfcListQueries, SitesWithParents) {
    open(testdata("with_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendInventorySiteQueryRq();
    IResponsePtr response = send(set);
    ASSERT_EQ(response->GetStatusCode(), 0);
    IInventorySiteRetListPtr sites = response->GetDetail();
    ASSERT_TRUE(sites);
    ASSERT_EQ(sites->GetCount(), 3); // "Overflow" is inactive
    // The first site has no parent. The next site's parent is the first, and the third site's
    // parent is the second.
    EXPECT_FALSE(sites->GetAt(0)->GetParentSiteRef());
    IInventorySiteRetPtr annex = sites->GetAt(1);
    EXPECT_EQ(text(annex->GetName()->GetValue()), L"Main Annex");
    EXPECT_EQ(text(annex->GetParentSiteRef()->GetFullName()->GetValue()), L"Main");
    // The parent ref carries the parent's own list id, not a copy with a different id.
    EXPECT_EQ(text(annex->GetParentSiteRef()->GetListID()->GetValue()),
              text(sites->GetAt(0)->GetListID()->GetValue()));
    EXPECT_EQ(text(sites->GetAt(2)->GetParentSiteRef()->GetFullName()->GetValue()), L"Main Annex");
}

TEST_F(QbfcListQueries, ItemSitesNameTheItemOrAssemblySiteAndLocation) {
    open(testdata("with_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    IItemSitesQueryPtr query = set->AppendItemSitesQueryRq();
    // Status 2 includes the entry at the inactive site, giving six entries.
    query->GetORItemSitesQuery()->GetItemSitesFilter()->GetActiveStatus()->SetValue(2);
    IItemSitesRetListPtr entries = send(set)->GetDetail();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->GetCount(), 6);

    IItemSitesRetPtr widgetAtMain = entries->GetAt(0);
    // Exactly one of the two refs is set: an item entry has a null assembly ref, and the assembly
    // entry below has a null item ref.
    IORItemAssemblyPtr choice = widgetAtMain->GetORItemAssembly();
    EXPECT_EQ(text(choice->GetItemInventoryRef()->GetFullName()->GetValue()), L"Widget");
    EXPECT_FALSE(choice->GetItemInventoryAssemblyRef());
    EXPECT_EQ(text(widgetAtMain->GetInventorySiteRef()->GetFullName()->GetValue()), L"Main");
    // The location's full name, as documents and adds name it.
    EXPECT_EQ(text(widgetAtMain->GetInventorySiteLocationRef()->GetFullName()->GetValue()),
              L"Main:Bin A");
    EXPECT_EQ(text(entries->GetAt(1)->GetInventorySiteLocationRef()->GetFullName()->GetValue()),
              L"Main Annex:Shelf 1");
    EXPECT_EQ(text(widgetAtMain->GetQuantityOnHand()->GetAsString()), L"30");

    IItemSitesRetPtr hammer = entries->GetAt(2);
    // An entry can have a site with no location, and the location ref is then null.
    EXPECT_FALSE(hammer->GetInventorySiteLocationRef());

    IItemSitesRetPtr kit = entries->GetAt(3);
    EXPECT_FALSE(kit->GetORItemAssembly()->GetItemInventoryRef());
    EXPECT_EQ(
        text(kit->GetORItemAssembly()->GetItemInventoryAssemblyRef()->GetFullName()->GetValue()),
        L"Kits:Deluxe");

    // An entry with no quantity on hand returns a null pointer rather than zero.
    EXPECT_FALSE(entries->GetAt(5)->GetQuantityOnHand());
}

TEST_F(QbfcListQueries, ItemSitesActiveOnlyLeavesOutInactiveSites) {
    open(testdata("with_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendItemSitesQueryRq();
    IItemSitesRetListPtr entries = send(set)->GetDetail();
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->GetCount(), 5); // the entry at "Overflow" is left out
}

TEST_F(QbfcListQueries, StopOnErrorLeavesLaterRequestsUnprocessed) {
    open(testdata("no_sites.qbw"));
    // Version 13 with OnError 0 makes the set stop at the first failure.
    IMsgSetRequestPtr set = manager->CreateMsgSetRequest("US", 13, 0); // OnError left at stop
    EXPECT_EQ(set->GetAttributes()->GetOnError(), 0);
    set->AppendCurrencyQueryRq();
    set->AppendInventorySiteQueryRq();
    set->AppendVendorQueryRq();
    IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetAt(0)->GetStatusCode(), 0);
    EXPECT_EQ(list->GetAt(1)->GetStatusCode(), 3250);
    // After the site query fails with 3250, the vendor query is not run. It still gets a response
    // slot, with code 3231, severity Error and no detail.
    IResponsePtr skipped = list->GetAt(2);
    EXPECT_EQ(skipped->GetStatusCode(), 3231);
    EXPECT_EQ(text(skipped->GetStatusSeverity()), L"Error");
    EXPECT_FALSE(skipped->GetDetail());
}

TEST_F(QbfcListQueries, ClearRequestsEmptiesTheSet) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    IItemInventoryQueryPtr stale = set->AppendItemInventoryQueryRq();
    // Clearing removes the item query already appended, so only the currency query below is sent.
    set->ClearRequests();
    set->AppendCurrencyQueryRq();
    stale->GetmetaData()->SetValue(1); // a query cleared away stays usable, unsent
    IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
    ASSERT_EQ(list->GetCount(), 1);
    // Wrapping the detail in a currency list pointer checks that the one answer is for the
    // currency query.
    EXPECT_TRUE(ICurrencyRetListPtr(list->GetAt(0)->GetDetail()));
}

TEST_F(QbfcListQueries, IteratorFieldsOfAListAnswer) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendCurrencyQueryRq();
    IResponsePtr response = send(set);
    // A query sent without an iterator reports 0 remaining and an empty iterator id.
    EXPECT_EQ(response->GetiteratorRemainingCount(), 0);
    EXPECT_EQ(text(response->GetiteratorID()), L"");
}

} // namespace

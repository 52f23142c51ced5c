// Purchase-order and assembly-build adds: what they check, what they answer, and that a later
// session finds what they saved.

#include "platform/qbfc/call_log.h"
#include "platform/qbfc/order_adds.h"
#include "platform/qbfc/simulation.h"
#include "platform/qbfc/tests/qbfc_fixture.h"

#include <cmath>
#include <functional>

namespace {

using namespace qbfctest;

// One line for appendOrder: an item's full name and a quantity. A null location leaves the line's
// InventorySiteLocationRef unset, and the second line of the first test relies on that.
struct Line {
    const wchar_t* item;
    double quantity;
    const wchar_t* location = nullptr;
};

// Adds the request builders and counters that the tests below share. appendOrder and appendBuild
// are public because the lambdas in EveryReferenceOfAPurchaseOrderIsChecked call them through a
// plain reference to the fixture.
class QbfcOrderAdds : public QbfcTest {
public:
    // Appends one PurchaseOrderAddRq to the set. A null vendor, class or site leaves that
    // reference unset, which is how the "no vendor" case is produced. The site fills the
    // InventorySiteRef branch of the site-or-ship-to choice, so the ship-to cases build their
    // requests by hand.
    void appendOrder(const IMsgSetRequestPtr& set, const wchar_t* vendor,
                     const std::vector<Line>& lines, const wchar_t* site = nullptr,
                     const wchar_t* trackingClass = nullptr) {
        IPurchaseOrderAddPtr order = set->AppendPurchaseOrderAddRq();
        if (vendor) {
            order->GetVendorRef()->GetFullName()->SetValue(vendor);
        }
        if (trackingClass) {
            order->GetClassRef()->GetFullName()->SetValue(trackingClass);
        }
        if (site) {
            order->GetORInventorySiteORShipToEntity()
                ->GetInventorySiteRef()
                ->GetFullName()
                ->SetValue(site);
        }
        // Each Line becomes one PurchaseOrderLineAdd, in the order given. An empty vector gives an
        // order with no lines, and the tests show that such an order is accepted.
        for (const Line& line : lines) {
            IPurchaseOrderLineAddPtr added =
                order->GetORPurchaseOrderLineAddList()->Append()->GetPurchaseOrderLineAdd();
            added->GetItemRef()->GetFullName()->SetValue(line.item);
            added->GetQuantity()->SetValue(line.quantity);
            if (line.location) {
                added->GetInventorySiteLocationRef()->GetFullName()->SetValue(line.location);
            }
            order->GetExpectedDate()->SetValue(day("2024-06-01"));
        }
    }

    // Appends one BuildAssemblyAddRq and returns it, so that the caller can set more fields such
    // as MarkPendingIfRequired. A null site or location leaves that reference unset, and the
    // build's components are then counted company-wide.
    IBuildAssemblyAddPtr appendBuild(const IMsgSetRequestPtr& set, const wchar_t* assembly,
                                     double quantity, const wchar_t* site = nullptr,
                                     const wchar_t* location = nullptr) {
        IBuildAssemblyAddPtr build = set->AppendBuildAssemblyAddRq();
        build->GetItemInventoryAssemblyRef()->GetFullName()->SetValue(assembly);
        build->GetQuantityToBuild()->SetValue(quantity);
        if (site) {
            build->GetInventorySiteRef()->GetFullName()->SetValue(site);
        }
        if (location) {
            build->GetInventorySiteLocationRef()->GetFullName()->SetValue(location);
        }
        return build;
    }

protected:
    // The response rejects its add: the code, severity "Error", the message and no Detail.
    static void expectRejected(const IResponsePtr& response, long code,
                               const std::wstring& message) {
        EXPECT_EQ(response->GetStatusCode(), code);
        EXPECT_EQ(text(response->GetStatusSeverity()), L"Error");
        EXPECT_EQ(text(response->GetStatusMessage()), message);
        // A rejected add never carries a Detail, so a caller cannot read a rejected document as if
        // it had been saved.
        EXPECT_FALSE(response->GetDetail());
    }

    // The documents of the kind that the session counts.
    long purchaseOrders() {
        // Each call builds and sends a set of its own, so the count reflects what the open session
        // holds at that moment. The count is read from the query response's retCount.
        IMsgSetRequestPtr set = newSet();
        set->AppendPurchaseOrderQueryRq()->GetmetaData()->SetValue(1);
        return send(set)->GetretCount();
    }
    long builds() {
        IMsgSetRequestPtr set = newSet();
        set->AppendBuildAssemblyQueryRq()->GetmetaData()->SetValue(1);
        return send(set)->GetretCount();
    }
};

// The with_sites sample starts with two purchase orders. So the add brings the count to 3, takes
// RefNumber 1, and after reopen is the third order the query returns.
TEST_F(QbfcOrderAdds, AnAcceptedPurchaseOrderIsTheDetailAndIsSaved) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    IMsgSetRequestPtr set = newSet();
    appendOrder(set, L"Bolt Supply", {{L"Widget", 5, L"Main:Bin A"}, {L"Tools:Hand:Hammer", 2}},
                L"Main", L"Retail");
    IResponsePtr response = send(set);
    // ASSERT is used here because the lines below dereference the detail. The streamed status
    // message shows why the add failed.
    ASSERT_EQ(response->GetStatusCode(), 0) << text(response->GetStatusMessage());
    EXPECT_EQ(text(response->GetStatusSeverity()), L"Info");
    EXPECT_EQ(response->GetretCount(), 1);
    IPurchaseOrderRetPtr order = response->GetDetail();
    ASSERT_TRUE(order);
    EXPECT_EQ(text(order->GetTxnID()->GetValue()), L"3-1700000008");
    // The request sets no TxnDate, so the saved date is compared with today within one day.
    EXPECT_NEAR(order->GetTxnDate()->GetValue(), qbfc::oleToday(), 1);
    EXPECT_EQ(text(order->GetRefNumber()->GetValue()), L"1"); // the file's numbers are not numeric
    EXPECT_EQ(fullName(order->GetVendorRef()), L"Bolt Supply");
    // The vendor was given only by full name. A non-empty ListID shows that the add resolved the
    // name against the company's vendors.
    EXPECT_FALSE(text(order->GetVendorRef()->GetListID()->GetValue()).empty());
    EXPECT_EQ(fullName(order->GetClassRef()), L"Retail");
    EXPECT_EQ(fullName(order->GetInventorySiteRef()), L"Main");
    EXPECT_EQ(order->GetExpectedDate()->GetValue(), day("2024-06-01"));
    IORPurchaseOrderLineRetListPtr lines = order->GetORPurchaseOrderLineRetList();
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->GetCount(), 2);
    IPurchaseOrderLineRetPtr first = lines->GetAt(0)->GetPurchaseOrderLineRet();
    EXPECT_EQ(fullName(first->GetItemRef()), L"Widget");
    EXPECT_EQ(text(first->GetQuantity()->GetAsString()), L"5");
    EXPECT_EQ(fullName(first->GetInventorySiteLocationRef()), L"Main:Bin A");
    // The second line named no location, so its reference is null, not empty.
    EXPECT_FALSE(lines->GetAt(1)->GetPurchaseOrderLineRet()->GetInventorySiteLocationRef());
    EXPECT_EQ(purchaseOrders(), 3); // this session sees it at once

    // Saved by replacing the file: nothing else is left in its folder.
    const auto folder = std::filesystem::path(file).parent_path();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);

    // reopen ends the session and begins a new one on the same file. The checks that follow
    // therefore see what was written to disk.
    reopen(file);
    EXPECT_EQ(purchaseOrders(), 3);
    IMsgSetRequestPtr query = newSet();
    // Line items are requested so that the saved location can be read from the first line below.
    query->AppendPurchaseOrderQueryRq()->GetIncludeLineItems()->SetValue(true);
    IPurchaseOrderRetListPtr orders = send(query)->GetDetail();
    ASSERT_TRUE(orders);
    IPurchaseOrderRetPtr saved = orders->GetAt(2);
    EXPECT_EQ(text(saved->GetRefNumber()->GetValue()), L"1");
    EXPECT_EQ(fullName(saved->GetVendorRef()), L"Bolt Supply");
    EXPECT_EQ(saved->GetExpectedDate()->GetValue(), day("2024-06-01"));
    EXPECT_EQ(fullName(saved->GetORPurchaseOrderLineRetList()
                           ->GetAt(0)
                           ->GetPurchaseOrderLineRet()
                           ->GetInventorySiteLocationRef()),
              L"Main:Bin A");

    // The next order takes the next number.
    IMsgSetRequestPtr next = newSet();
    // Acme:East serves as the vendor here. This add takes "2" because "1", given just before, is
    // now the highest numeric RefNumber.
    appendOrder(next, L"Acme:East", {{L"Widget", 1}});
    EXPECT_EQ(text(IPurchaseOrderRetPtr(send(next)->GetDetail())->GetRefNumber()->GetValue()),
              L"2");
}

TEST_F(QbfcOrderAdds, AnAddSavesDocumentsDatedBeyondTheCalendar) {
    // Day counts past what a 64-bit integer holds, past what an int year holds, and a year of
    // five digits: none reads back as a date text, so each is saved as its number.
    const double dates[][2] = {{1e300, -1e300}, {9.3e18, -9.3e18}, {1e12, 3e6}};
    nlohmann::json orders = nlohmann::json::array();
    for (const auto& pair : dates) {
        orders.push_back({{"txnDate", pair[0]},
                          {"expectedDate", pair[1]},
                          {"refNumber", "-1e300"},
                          {"vendor", "V"}});
    }
    const std::wstring file =
        writeCompany({{"vendors", {{{"name", "V"}}}}, {"purchaseOrders", orders}});
    open(file);
    IMsgSetRequestPtr set = newSet();
    // An order without lines is enough here. The point is that saving the file keeps the three
    // existing documents' dates.
    appendOrder(set, L"V", {});
    IResponsePtr added = send(set);
    ASSERT_EQ(added->GetStatusCode(), 0) << text(added->GetStatusMessage());
    EXPECT_EQ(text(IPurchaseOrderRetPtr(added->GetDetail())->GetRefNumber()->GetValue()), L"1");

    reopen(file);
    IMsgSetRequestPtr query = newSet();
    query->AppendPurchaseOrderQueryRq();
    IPurchaseOrderRetListPtr saved = send(query)->GetDetail();
    ASSERT_TRUE(saved);
    // The file's three documents plus the add. The loop checks only the first three, which are the
    // file's own in the order they were written.
    ASSERT_EQ(saved->GetCount(), 4);
    const wchar_t* const texts[][2] = {
        {L"1e+300", L"-1e+300"}, {L"9.3e+18", L"-9.3e+18"}, {L"1e+12", L"10113-09-19"}};
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        IPurchaseOrderRetPtr order = saved->GetAt(i);
        // Exact equality: each number must come back unchanged after the save and the reload.
        EXPECT_EQ(order->GetTxnDate()->GetValue(), dates[i][0]);
        EXPECT_EQ(order->GetExpectedDate()->GetValue(), dates[i][1]);
        EXPECT_EQ(text(order->GetTxnDate()->GetAsString()), texts[i][0]);
        EXPECT_EQ(text(order->GetExpectedDate()->GetAsString()), texts[i][1]);
    }
}

// Each case writes a new company and opens it. It then adds two orders in one set and one in a
// second set and compares all three RefNumbers, so numbering must count adds made earlier in the
// same set as well as saved documents.
TEST_F(QbfcOrderAdds, AddedDocumentsTakeNumbersNoDocumentOfTheKindHas) {
    struct Case {
        std::vector<const char*> numbers; // the file's RefNumbers of purchase orders
        std::vector<std::wstring> added;  // of two adds in one set and one in the next
    };
    // Worked numbers. In the first case "999999999999999" is highest, so the adds get
    // 1000000000000000, …001 and …002. The twenty nines of the third case carry over into 21
    // digits. In the fourth case "0099", "12.0" and "1e2" read as 99, 12 and 100, so numbering
    // starts at 101. In the fifth case the texts lead only to 1.
    const Case cases[] = {
        {{"999999999999998", "999999999999999"},
         {L"1000000000000000", L"1000000000000001", L"1000000000000002"}},
        {{"1000000000000000", "7"},
         {L"1000000000000001", L"1000000000000002", L"1000000000000003"}},
        {{"99999999999999999999"},
         {L"100000000000000000000", L"100000000000000000001", L"100000000000000000002"}},
        {{"0099", "12.0", "1e2"}, {L"101", L"102", L"103"}},
        {{"PO-1000", "abc", "-5", "2.5", "0"}, {L"1", L"2", L"3"}},
        // The highest text is no number; a number text beyond what a double holds exactly
        // counts as none.
        {{"5", "Z-99", "1e20"}, {L"6", L"7", L"8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.numbers));
        nlohmann::json orders = nlohmann::json::array();
        for (const char* number : c.numbers) {
            orders.push_back({{"refNumber", number}, {"vendor", "V"}});
        }
        const std::wstring file =
            writeCompany({{"vendors", {{{"name", "V"}}}}, {"purchaseOrders", orders}});
        open(file);
        std::vector<std::wstring> added;
        for (const int count : {2, 1}) {
            IMsgSetRequestPtr set = newSet();
            for (int i = 0; i < count; ++i) {
                appendOrder(set, L"V", {});
            }
            // DoRequests is called directly so that every response in the set can be read; send
            // returns only one.
            IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
            for (long i = 0; i < responses->GetCount(); ++i) {
                IPurchaseOrderRetPtr order = responses->GetAt(i)->GetDetail();
                ASSERT_TRUE(order) << text(responses->GetAt(i)->GetStatusMessage());
                added.push_back(text(order->GetRefNumber()->GetValue()));
            }
        }
        EXPECT_EQ(added, c.added);
        // Closing the connection ends the session, so the next case can connect again.
        // OpenConnection2 refuses a second open while a connection is open.
        ASSERT_EQ(manager->CloseConnection(), S_OK);
    }
}

// Each case puts one faulty add in a set of its own. All cases run in one session on one copy, so
// the final count and the byte comparison show that no rejected add was saved or written.
TEST_F(QbfcOrderAdds, EveryReferenceOfAPurchaseOrderIsChecked) {
    struct Case {
        const char* name;
        std::function<void(const IMsgSetRequestPtr&, QbfcOrderAdds&)> append;
        long code;
        std::wstring message;
    };
    const Case cases[] = {
        {"vendor",
         [](auto& set, auto& t) {
             t.appendOrder(set, L"Nobody", {{L"Widget", 1}});
         },
         3140, L"There is an invalid reference to Vendor \"Nobody\" in the Purchase Order."},
        {"no vendor",
         [](auto& set, auto& t) {
             t.appendOrder(set, nullptr, {{L"Widget", 1}});
         },
         3120, L"The Purchase Order needs a vendor (VendorRef)."},
        {"class",
         [](auto& set, auto& t) {
             t.appendOrder(set, L"Bolt Supply", {{L"Widget", 1}}, nullptr, L"Nope");
         },
         3140, L"There is an invalid reference to Class \"Nope\" in the Purchase Order."},
        {"site",
         [](auto& set, auto& t) {
             t.appendOrder(set, L"Bolt Supply", {{L"Widget", 1}}, L"Mars");
         },
         3140,
         L"There is an invalid reference to Inventory Site \"Mars\" in the Purchase "
         L"Order."},
        {"item",
         [](auto& set, auto& t) {
             // Widget is valid and Gadget is not, so the message names the item of the failing
             // line, not that of the first line.
             t.appendOrder(set, L"Bolt Supply", {{L"Widget", 1}, {L"Gadget", 2}});
         },
         3140, L"There is an invalid reference to Item \"Gadget\" in the Purchase Order."},
        {"location",
         [](auto& set, auto& t) {
             t.appendOrder(set, L"Bolt Supply", {{L"Widget", 1, L"Main:Bin Z"}}, L"Main");
         },
         3140,
         L"There is an invalid reference to Inventory Site Location \"Main:Bin Z\" in "
         L"the Purchase Order."},
        {"location of another site",
         [](auto& set, auto& t) {
             // The location belongs to the Main Annex site while the order's site is Main. It is
             // refused with the same message as an unknown location.
             t.appendOrder(set, L"Bolt Supply", {{L"Widget", 1, L"Main Annex:Shelf 1"}}, L"Main");
         },
         3140,
         L"There is an invalid reference to Inventory Site Location \"Main Annex:Shelf "
         L"1\" in the Purchase Order."},
        {"ship-to",
         [](auto& set, auto&) {
             IPurchaseOrderAddPtr order = set->AppendPurchaseOrderAddRq();
             order->GetVendorRef()->GetFullName()->SetValue(L"Bolt Supply");
             order->GetORInventorySiteORShipToEntity()
                 ->GetShipToEntityRef()
                 ->GetFullName()
                 ->SetValue(L"Stranger");
         },
         3140,
         L"There is an invalid reference to Ship To Entity \"Stranger\" in the Purchase "
         L"Order."},
        {"site and ship-to",
         [](auto& set, auto&) {
             // Both branches of the site-or-ship-to choice are filled on one object. This gets a
             // code of its own, 3020, rather than a reference error.
             IPurchaseOrderAddPtr order = set->AppendPurchaseOrderAddRq();
             order->GetVendorRef()->GetFullName()->SetValue(L"Bolt Supply");
             IORInventorySiteORShipToEntityPtr where = order->GetORInventorySiteORShipToEntity();
             where->GetInventorySiteRef()->GetFullName()->SetValue(L"Main");
             where->GetShipToEntityRef()->GetFullName()->SetValue(L"Acme");
         },
         3020, L"The Purchase Order takes an inventory site or a ship-to entity, not both."},
    };
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    // The bytes are read before the session opens, so the comparison at the end covers anything
    // the session writes.
    const std::string before = contents(file);
    open(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IMsgSetRequestPtr set = newSet();
        c.append(set, *this);
        expectRejected(send(set), c.code, c.message);
    }
    // 2 is the sample's own count, so none of the nine cases added an order.
    EXPECT_EQ(purchaseOrders(), 2);
    EXPECT_EQ(contents(file), before);
}

TEST_F(QbfcOrderAdds, AShipToEntityIsACustomerOrAVendor) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    IMsgSetRequestPtr set = newSet();
    // Acme:East is a vendor (it serves as one in AnAcceptedPurchaseOrderIsTheDetailAndIsSaved)
    // and, going by the test's name, Acme:Store 12 is a customer. Both are taken as ship-to
    // entities, and neither order has lines.
    for (const wchar_t* entity : {L"Acme:Store 12", L"Acme:East"}) {
        IPurchaseOrderAddPtr order = set->AppendPurchaseOrderAddRq();
        order->GetVendorRef()->GetFullName()->SetValue(L"Bolt Supply");
        order->GetORInventorySiteORShipToEntity()->GetShipToEntityRef()->GetFullName()->SetValue(
            entity);
    }
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    IPurchaseOrderRetPtr toCustomer = responses->GetAt(0)->GetDetail();
    ASSERT_TRUE(toCustomer);
    EXPECT_EQ(fullName(toCustomer->GetShipToEntityRef()), L"Acme:Store 12");
    EXPECT_FALSE(toCustomer->GetORPurchaseOrderLineRetList()); // an order without lines
    EXPECT_EQ(responses->GetAt(1)->GetStatusCode(), 0);
}

TEST_F(QbfcOrderAdds, AnAssemblyBuildIsPendingWhenItsComponentsAreShort) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    // Kits:Deluxe takes 1 hammer and 50 screws: 15 hammers at Main, 5000 screws at Annex Cage.
    IMsgSetRequestPtr set = newSet();
    appendBuild(set, L"Kits:Deluxe", 2, L"Main", L"Main:Bin B")
        ->GetMarkPendingIfRequired()
        ->SetValue(true);
    // With no site given, components are counted company-wide. So this build is complete and takes
    // 2 of the 15 hammers.
    appendBuild(set, L"Kits:Deluxe", 2);
    // Worked numbers: 20 builds need 20 hammers. The pending first build took none and the second
    // took 2 of 15, which leaves 13, so this build is rejected rather than marked pending.
    appendBuild(set, L"Kits:Deluxe", 20);
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();

    // No screws at Main.
    IBuildAssemblyRetPtr pending = responses->GetAt(0)->GetDetail();
    ASSERT_TRUE(pending);
    EXPECT_EQ(text(pending->GetTxnID()->GetValue()), L"2-1700000010");
    // Two builds need 100 screws and Main has none. MarkPendingIfRequired turns that shortage into
    // a pending build instead of a rejection.
    EXPECT_TRUE(pending->GetIsPending()->GetValue());
    EXPECT_EQ(fullName(pending->GetItemInventoryAssemblyRef()), L"Kits:Deluxe");
    EXPECT_EQ(fullName(pending->GetInventorySiteRef()), L"Main");
    EXPECT_EQ(fullName(pending->GetInventorySiteLocationRef()), L"Main:Bin B");
    EXPECT_EQ(text(pending->GetQuantityToBuild()->GetAsString()), L"2");
    IComponentItemLineRetListPtr components = pending->GetComponentItemLineRetList();
    ASSERT_TRUE(components);
    ASSERT_EQ(components->GetCount(), 2);
    EXPECT_EQ(fullName(components->GetAt(0)->GetItemRef()), L"Tools:Hand:Hammer");
    EXPECT_EQ(text(components->GetAt(0)->GetQuantityNeeded()->GetAsString()), L"2");
    EXPECT_EQ(text(components->GetAt(1)->GetQuantityNeeded()->GetAsString()), L"100");
    // The component line reports the build's site, which is where the shortage was counted.
    EXPECT_EQ(fullName(components->GetAt(1)->GetInventorySiteRef()), L"Main");

    // Company-wide there are enough, and the build takes two hammers.
    IBuildAssemblyRetPtr enough = responses->GetAt(1)->GetDetail();
    ASSERT_TRUE(enough);
    EXPECT_FALSE(enough->GetIsPending()->GetValue());
    // No site was given, so the reference is null and fullName gives "-".
    EXPECT_EQ(fullName(enough->GetInventorySiteRef()), L"-");

    expectRejected(responses->GetAt(2), 3370,
                   L"There are not enough \"Tools:Hand:Hammer\" to build \"Kits:Deluxe\": 20 "
                   L"needed, 13 on hand.");

    reopen(file);
    // The sample's one build plus the pending and the complete build. The rejected third build was
    // not saved.
    EXPECT_EQ(builds(), 3);
}

TEST_F(QbfcOrderAdds, EveryReferenceOfABuildIsChecked) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    IMsgSetRequestPtr set = newSet();
    appendBuild(set, L"Widget", 1); // an item, not an assembly
    appendBuild(set, L"Kits:Deluxe", 1, L"Nowhere");
    appendBuild(set, L"Kits:Deluxe", 1, L"Main", L"Main Annex:Shelf 1");
    // Sets only the assembly, so the request has no QuantityToBuild and is the fourth rejection.
    set->AppendBuildAssemblyAddRq()->GetItemInventoryAssemblyRef()->GetFullName()->SetValue(
        L"Kits:Deluxe");
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    const std::pair<long, std::wstring> rejections[] = {
        {3140, L"There is an invalid reference to Item Inventory Assembly \"Widget\" in the "
               L"Build Assembly."},
        {3140, L"There is an invalid reference to Inventory Site \"Nowhere\" in the Build "
               L"Assembly."},
        {3140, L"There is an invalid reference to Inventory Site Location \"Main Annex:Shelf "
               L"1\" in the Build Assembly."},
        {3120, L"The Build Assembly needs a quantity to build (QuantityToBuild)."},
    };
    for (long i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectRejected(responses->GetAt(i), rejections[i].first, rejections[i].second);
    }
    // Only the sample's own build remains, because all four adds were rejected.
    EXPECT_EQ(builds(), 1);
}

// In a company without sites, a site on the order, a location on a line and a location on a build
// are each refused with 3140. The fourth add, which is the same order without them, is accepted.
TEST_F(QbfcOrderAdds, SitesAreRejectedInACompanyWithoutThem) {
    const std::wstring file = copyOfTestdata("no_sites.qbw");
    open(file);
    IMsgSetRequestPtr set = newSet();
    appendOrder(set, L"Bolt Supply", {{L"Widget", 1}}, L"Main");
    appendOrder(set, L"Bolt Supply", {{L"Widget", 1, L"Main:Bin A"}});
    appendBuild(set, L"Kits:Deluxe", 1, nullptr, L"Main:Bin A");
    appendOrder(set, L"Bolt Supply", {{L"Widget", 1}});
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ(responses->GetAt(i)->GetStatusCode(), 3140) << i;
    }
    EXPECT_EQ(responses->GetAt(3)->GetStatusCode(), 0);
}

// Sets from newSet continue on error, so only the order with the unknown Gadget fails. The build
// at Main, pending since Main has no screws, is still saved. After reopen that gives 2 + 1 orders
// and 1 + 1 builds.
TEST_F(QbfcOrderAdds, ARejectedAddLeavesTheOthersOfTheSet) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    IMsgSetRequestPtr set = newSet();
    appendOrder(set, L"Bolt Supply", {{L"Widget", 3}}, L"Main");
    appendOrder(set, L"Bolt Supply", {{L"Gadget", 1}}, L"Main");
    appendBuild(set, L"Kits:Deluxe", 1, L"Main")->GetMarkPendingIfRequired()->SetValue(true);
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    EXPECT_EQ(responses->GetAt(0)->GetStatusCode(), 0);
    EXPECT_EQ(responses->GetAt(1)->GetStatusCode(), 3140);
    EXPECT_EQ(responses->GetAt(2)->GetStatusCode(), 0);
    reopen(file);
    EXPECT_EQ(purchaseOrders(), 3);
    EXPECT_EQ(builds(), 2);
}

// This set is made without newSet's PutOnError(1), so it stops at the first rejection. The second
// add, valid on its own, gets 3231 instead of being processed, and the count stays at 2.
TEST_F(QbfcOrderAdds, StopOnErrorLeavesTheAddsAfterARejectionUnprocessed) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    IMsgSetRequestPtr set = manager->CreateMsgSetRequest("US", 13, 0);
    appendOrder(set, L"Nobody", {{L"Widget", 3}});
    appendOrder(set, L"Bolt Supply", {{L"Widget", 3}});
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    EXPECT_EQ(responses->GetAt(0)->GetStatusCode(), 3140);
    EXPECT_EQ(responses->GetAt(1)->GetStatusCode(), 3231);
    EXPECT_EQ(purchaseOrders(), 2);
}

// The fault plan makes the PurchaseOrderAddRq answer with the given error status. The add is
// rejected just as a failed check would reject it, and the file's bytes are unchanged.
TEST_F(QbfcOrderAdds, AStatusFaultRejectsAnAddBeforeItIsSaved) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    const std::string before = contents(file);
    open(file);
    qbfc::faultPlan().add(qbfc::StatusFault("PurchaseOrderAddRq",
                                            qbfc::errorStatus(3100, L"The name is in use."), 1));
    IMsgSetRequestPtr set = newSet();
    appendOrder(set, L"Bolt Supply", {{L"Widget", 3}});
    expectRejected(send(set), 3100, L"The name is in use.");
    EXPECT_EQ(purchaseOrders(), 2);
    EXPECT_EQ(contents(file), before);
}

TEST_F(QbfcOrderAdds, AnAddThatCannotBeSavedFails) {
    const std::wstring file = copyOfTestdata("with_sites.qbw");
    open(file);
    // The session has already read the company. Removing the copy's folder makes every later save
    // fail.
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
    IMsgSetRequestPtr set = newSet();
    appendOrder(set, L"Bolt Supply", {{L"Widget", 3}});
    appendBuild(set, L"Kits:Deluxe", 1);
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    for (long i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        IResponsePtr response = responses->GetAt(i);
        // Both the order and the build report 3180 with the save-failure message. The counts below
        // show that the session does not keep either add.
        EXPECT_EQ(response->GetStatusCode(), 3180);
        EXPECT_EQ(text(response->GetStatusSeverity()), L"Error");
        EXPECT_TRUE(text(response->GetStatusMessage())
                        .starts_with(L"The company file could not be saved: "));
        EXPECT_FALSE(response->GetDetail());
    }
    EXPECT_EQ(purchaseOrders(), 2);
    EXPECT_EQ(builds(), 1);
}

TEST_F(QbfcOrderAdds, TheCallLogShowsTheAddsAndTheirLines) {
    // SetUp leaves recording off, so it is switched on before open. Each request is then logged as
    // one flat JSON object with dotted field paths, list entries as arrays of such objects, and
    // quantities as doubles.
    qbfc::callLog().setRecording(true);
    open(copyOfTestdata("with_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    appendOrder(set, L"Bolt Supply", {{L"Widget", 5, L"Main:Bin A"}}, L"Main");
    appendBuild(set, L"Kits:Deluxe", 1)->GetMarkPendingIfRequired()->SetValue(true);
    send(set);
    const auto requests = qbfc::callLog().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
              (nlohmann::json{
                  {"type", "PurchaseOrderAddRq"},
                  {"VendorRef.FullName", "Bolt Supply"},
                  {"ORInventorySiteORShipToEntity.InventorySiteRef.FullName", "Main"},
                  {"ORPurchaseOrderLineAddList",
                   {{{"PurchaseOrderLineAdd.ItemRef.FullName", "Widget"},
                     {"PurchaseOrderLineAdd.Quantity", 5.0},
                     {"PurchaseOrderLineAdd.InventorySiteLocationRef.FullName", "Main:Bin A"}}}},
                  {"ExpectedDate", day("2024-06-01")}}));
    EXPECT_EQ(requests[1], (nlohmann::json{{"type", "BuildAssemblyAddRq"},
                                           {"ItemInventoryAssemblyRef.FullName", "Kits:Deluxe"},
                                           {"QuantityToBuild", 1.0},
                                           {"MarkPendingIfRequired", true}}));
}

} // namespace

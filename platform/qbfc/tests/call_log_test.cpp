// The call log: the exact session calls and requests a caller made.

#include "platform/qbfc/call_log.h"
#include "platform/qbfc/hresults.h"
#include "platform/qbfc/tests/qbfc_fixture.h"

namespace {

using namespace qbfctest;
using nlohmann::json;

class QbfcCallLog : public QbfcTest {
protected:
    void SetUp() override {
        QbfcTest::SetUp();
        qbfc::callLog().setRecording(true);
    }
};

// The process-wide log as the program finds it, read before any fixture sets it.
const bool recordingAtStart = qbfc::callLog().recording();

// Collects the "call" field of each log entry in the log's order, so a test can compare the whole
// sequence of calls with one expected list.
std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const auto& entry : qbfc::callLog().entries()) {
        names.push_back(entry["call"]);
    }
    return names;
}

// Runs one full session with a probe set and then a three-request set, and checks both the order
// of the logged calls and what each entry captured.
TEST_F(QbfcCallLog, RecordsASessionAsTheProgramRunsIt) {
    const std::wstring file = testdata("no_sites.qbw");
    ASSERT_EQ(manager->OpenConnection2("Norvik", "Norvik Plandeck", 1), S_OK);
    // The flags are set on the preferences object, not on the manager, yet they get their own
    // entry, the second in the expected list; the GetQBAuthPreferences call itself adds none.
    manager->GetQBAuthPreferences()->PutAuthFlags(static_cast<long>(0x8000000FUL));
    ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);

    // Creating a set is logged, but the calls that fill it (Append, ClearRequests, PutOnError and
    // the value sets) are not logged on their own; they appear only in the DoRequests entry that
    // sends the set.
    IMsgSetRequestPtr probe = manager->CreateMsgSetRequest("US", 1, 0);
    probe->AppendHostQueryRq();
    // The probe never sets OnError, and its entry records onError 0. Its version "1.0" is built
    // from major 1 and minor 0.
    manager->DoRequests(probe);

    IMsgSetRequestPtr set = manager->CreateMsgSetRequest("US", 13, 0);
    set->ClearRequests();
    set->GetAttributes()->PutOnError(1);
    IItemInventoryQueryPtr items = set->AppendItemInventoryQueryRq();
    items->GetOwnerIDList()->Add(L"0");
    items->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(2);
    IVendorQueryPtr vendors = set->AppendVendorQueryRq();
    vendors->GetmetaData()->SetValue(1);
    set->AppendItemSitesQueryRq()
        ->GetORItemSitesQuery()
        ->GetItemSitesFilter()
        ->GetActiveStatus()
        ->SetValue(2);
    manager->DoRequests(set);

    manager->EndSession();
    manager->CloseConnection();

    // Nine entries. GetQBAuthPreferences, ClearRequests and every Append call are absent from
    // them.
    EXPECT_EQ(callNames(),
              (std::vector<std::string>{"OpenConnection2", "PutAuthFlags", "BeginSession",
                                        "CreateMsgSetRequest", "DoRequests", "CreateMsgSetRequest",
                                        "DoRequests", "EndSession", "CloseConnection"}));
    // A copy is taken once, so every index below refers to the same snapshot of the log.
    const auto entries = qbfc::callLog().entries();
    // The whole entry is compared, so it must hold exactly the call name, the hresult as an
    // integer and these argument keys; any extra key would fail the test.
    EXPECT_EQ(entries[0], (json{{"call", "OpenConnection2"},
                                {"hresult", 0},
                                {"appID", "Norvik"},
                                {"appName", "Norvik Plandeck"},
                                {"connectionType", 1}}));
    EXPECT_EQ(entries[1]["flags"], 0x8000000FL);
    EXPECT_EQ(entries[2]["openMode"], 2);
    // The wide path is recorded in the narrow form that std::filesystem::path gives for it.
    EXPECT_EQ(entries[2]["file"], std::filesystem::path(file).string());
    EXPECT_EQ(entries[3], (json{{"call", "CreateMsgSetRequest"},
                                {"hresult", 0},
                                {"country", "US"},
                                {"major", 1},
                                {"minor", 0}}));
    EXPECT_EQ(entries[4]["version"], "1.0");
    EXPECT_EQ(entries[4]["onError"], 0);
    // "requests" is an array with one object per request. A request with nothing set, like
    // HostQueryRq here, holds only its type.
    EXPECT_EQ(entries[4]["requests"], (json{{{"type", "HostQueryRq"}}}));

    EXPECT_EQ(entries[6]["version"], "13.0");
    EXPECT_EQ(entries[6]["country"], "US");
    EXPECT_EQ(entries[6]["onError"], 1);
    // Each setting is keyed by its chain of getters joined with dots, so
    // GetORListQuery()->GetListFilter()->GetActiveStatus() becomes
    // "ORListQuery.ListFilter.ActiveStatus". A list that had items added is kept as an array.
    EXPECT_EQ(entries[6]["requests"],
              (json{{{"type", "ItemInventoryQueryRq"},
                     {"OwnerIDList", {"0"}},
                     {"ORListQuery.ListFilter.ActiveStatus", 2}},
                    {{"type", "VendorQueryRq"}, {"metaData", 1}},
                    {{"type", "ItemSitesQueryRq"},
                     {"ORItemSitesQuery.ItemSitesFilter.ActiveStatus", 2}}}));
}

// requests() flattens the requests of every DoRequests entry in sending order. Here one set is
// cleared and reused, so the first send contributes one request and the second send contributes
// two.
TEST_F(QbfcCallLog, RequestsAcrossSetsInSendingOrder) {
    open(testdata("with_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendInventorySiteQueryRq();
    manager->DoRequests(set);
    set->ClearRequests();
    set->AppendCompanyQueryRq();
    set->AppendCurrencyQueryRq();
    manager->DoRequests(set);
    std::vector<std::string> types;
    for (const auto& request : qbfc::callLog().requests()) {
        types.push_back(request["type"]);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"InventorySiteQueryRq", "CompanyQueryRq",
                                               "CurrencyQueryRq"}));
}

// No OpenConnection2 is made in this test, so BeginSession fails with QB_E_NOT_CONNECTED; the log
// still keeps that call with its code.
TEST_F(QbfcCallLog, FailedCallsAreRecordedWithTheirCode) {
    EXPECT_EQ(manager->BeginSession(L"/nowhere.qbw", 2), qbfc::QB_E_NOT_CONNECTED);
    IMsgSetRequestPtr set = newSet();
    set->AppendHostQueryRq();
    // The set is sent without a session. The send fails too, but its entry still carries the one
    // request it was given.
    manager->DoRequests(set);
    const auto begin = qbfc::callLog().calls("BeginSession");
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0]["hresult"], qbfc::QB_E_NOT_CONNECTED);
    const auto sent = qbfc::callLog().calls("DoRequests");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["hresult"], qbfc::QB_E_NOT_CONNECTED);
    EXPECT_EQ(sent[0]["requests"].size(), 1u);
}

// A proxy never turns recording on: it must start off, in the process-wide log and in any other.
TEST(QbfcCallLogDefault, RecordingIsOffUntilTurnedOn) {
    // recordingAtStart was read during static initialisation, before any fixture ran, so it shows
    // the process-wide log's default state.
    EXPECT_FALSE(recordingAtStart);
    // A freshly constructed CallLog also starts with recording off.
    EXPECT_FALSE(qbfc::CallLog().recording());
}

TEST_F(QbfcCallLog, KeepsNothingWhileNotRecordingHoweverManySessionsRun) {
    qbfc::callLog().setRecording(false);
    const std::wstring file = copyOfTestdata("demo.qbw");
    // A session as the proxy runs one for an import or an export: queries, an order naming a
    // vendor of 64 KiB and an order that is saved.
    const std::wstring longVendor(1 << 16, L'V');
    // Each run opens and closes its own connection and session on the same copied file, so the
    // runs are independent repeats.
    const auto session = [&] {
        ASSERT_EQ(manager->OpenConnection2("", "Test", 1), S_OK);
        ASSERT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
        IMsgSetRequestPtr set = newSet();
        set->AppendItemInventoryQueryRq();
        set->AppendItemSitesQueryRq();
        // Two orders are added: the first names the 65,536-character vendor, the second a short
        // vendor name.
        for (const std::wstring& vendor : {longVendor, std::wstring(L"Harbor Supply 1")}) {
            set->AppendPurchaseOrderAddRq()->GetVendorRef()->GetFullName()->SetValue(
                vendor.c_str());
        }
        IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
        // Responses 0 and 1 belong to the two queries, 2 to the long-vendor order and 3 to the
        // short one. The long one is expected to fail with 3140, while the short one succeeds.
        ASSERT_EQ(responses->GetAt(2)->GetStatusCode(), 3140);
        ASSERT_EQ(responses->GetAt(3)->GetStatusCode(), 0);
        ASSERT_EQ(manager->EndSession(), S_OK);
        ASSERT_EQ(manager->CloseConnection(), S_OK);
    };
    // Fifty sessions run with recording off, each carrying the 64 KiB name, and afterwards the log
    // must hold nothing.
    for (int i = 0; i < 50; ++i) {
        session();
    }
    EXPECT_TRUE(qbfc::callLog().entries().empty());

    // The same session recorded: each entry of it, the vendor's name among them.
    qbfc::callLog().setRecording(true);
    session();
    EXPECT_EQ(callNames(),
              (std::vector<std::string>{"OpenConnection2", "BeginSession", "CreateMsgSetRequest",
                                        "DoRequests", "EndSession", "CloseConnection"}));
    const auto requests = qbfc::callLog().requests();
    // Four requests: the two queries first, then the two orders, so index 2 is the long-vendor
    // order.
    ASSERT_EQ(requests.size(), 4u);
    // The name's length equals that of the 65,536-character wide string, so the log kept the name
    // without cutting it.
    EXPECT_EQ(requests[2]["VendorRef.FullName"].get<std::string>().size(), longVendor.size());

    // Turned off, it forgets what it held.
    qbfc::callLog().setRecording(false);
    // Switching recording off also empties the entries already held.
    EXPECT_TRUE(qbfc::callLog().entries().empty());
}

} // namespace

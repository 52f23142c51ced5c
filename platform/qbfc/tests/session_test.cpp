// Creating the session manager, connections and sessions, message sets and their versions.

#include "platform/qbfc/call_log.h"
#include "platform/qbfc/faults.h"
#include "platform/qbfc/hresults.h"
#include "platform/qbfc/registration.h"
#include "platform/qbfc/tests/qbfc_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

using namespace qbfctest;

class QbfcSession : public QbfcTest {
protected:
    // The raw call, for its HRESULT; the answer, if any, goes to response.
    HRESULT doRequests(IMsgSetRequest* set, IMsgSetResponsePtr& response) {
        // Attach takes the returned reference without adding one, so response owns it. A failed
        // call leaves raw null and response empty.
        IMsgSetResponse* raw = nullptr;
        const HRESULT hr = manager->raw_DoRequests(set, &raw);
        response.Attach(raw);
        return hr;
    }
};

// Sets the "class unregistered" switch for the life of the object.
class UnregisteredSwitch {
public:
    // setenv overwrites any earlier value of the variable.
    explicit UnregisteredSwitch(const char* value) { setenv(qbfc::unregisteredVariable, value, 1); }
    ~UnregisteredSwitch() {
        unsetenv(qbfc::unregisteredVariable);
        // Registration fails while the switch is set, so the destructor registers the classes
        // again once it is cleared. That keeps them available for the rest of the test and for
        // TearDown.
        qbfc::registerClasses();
    }
};

TEST_F(QbfcSession, CreatedAsTheProgramDoesThroughIUnknown) {
    IUnknownPtr unknown;
    // Created through IUnknown with CLSCTX_ALL. The assignment below then queries for
    // IQBSessionManager.
    ASSERT_EQ(unknown.CreateInstance(CLSID_QBSessionManager, nullptr, CLSCTX_ALL), S_OK);
    IQBSessionManagerPtr asManager = unknown;
    EXPECT_TRUE(asManager);
}

TEST_F(QbfcSession, UnregisteredSwitchMakesCreationFail) {
    // Both "1" and "yes" count as the switch being on.
    for (const char* value : {"1", "yes"}) {
        UnregisteredSwitch unregistered(value);
        // Creation checks the switch even while the class is still registered.
        IQBSessionManagerPtr created;
        EXPECT_EQ(created.CreateInstance(CLSID_QBSessionManager), REGDB_E_CLASSNOTREG);
        // While the switch is on, registration fails too, and creation stays refused afterwards.
        EXPECT_FALSE(qbfc::registerClasses());
        EXPECT_EQ(created.CreateInstance(CLSID_QBSessionManager), REGDB_E_CLASSNOTREG);
        try {
            // The constructor that takes a CLSID throws a _com_error instead of returning the
            // HRESULT.
            IQBSessionManagerPtr thrown(CLSID_QBSessionManager);
            ADD_FAILURE() << "no _com_error";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), REGDB_E_CLASSNOTREG);
        }
    }
}

TEST_F(QbfcSession, SwitchSetToZeroOrEmptyLeavesTheClassRegistered) {
    // "0" and the empty string count as off.
    for (const char* value : {"0", ""}) {
        UnregisteredSwitch unregistered(value);
        EXPECT_TRUE(qbfc::registerClasses());
        IQBSessionManagerPtr created;
        EXPECT_EQ(created.CreateInstance(CLSID_QBSessionManager), S_OK);
    }
}

TEST_F(QbfcSession, CreationFaults) {
    qbfc::faultPlan().add(qbfc::CallFault{"IQBSessionManager.CreateInstance", E_OUTOFMEMORY, 1});
    IQBSessionManagerPtr created;
    EXPECT_EQ(created.CreateInstance(CLSID_QBSessionManager), E_OUTOFMEMORY);
    EXPECT_EQ(created.CreateInstance(CLSID_QBSessionManager), S_OK); // only the first

    // The object does not give IQBSessionManager: the counted pointer stays empty, no error.
    qbfc::faultPlan().add(qbfc::CallFault{"IQBSessionManager.QueryInterface", E_NOINTERFACE});
    IQBSessionManagerPtr empty(CLSID_QBSessionManager);
    EXPECT_FALSE(empty);
    try {
        // Calling through an empty _com_ptr_t throws E_POINTER without making any call.
        empty->EndSession();
        ADD_FAILURE() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

TEST_F(QbfcSession, ConnectionAndSessionOrder) {
    const std::wstring file = testdata("no_sites.qbw");
    // Order trace: a session needs a connection first, a second connection or a second session is
    // refused with QB_E_ALREADY_OPEN, and open mode 3 is refused while mode 2 is accepted.
    EXPECT_EQ(manager->BeginSession(file.c_str(), 2), qbfc::QB_E_NOT_CONNECTED);
    EXPECT_EQ(manager->OpenConnection2("", "Test", 1), S_OK);
    EXPECT_EQ(manager->OpenConnection2("", "Test", 1), qbfc::QB_E_ALREADY_OPEN);
    EXPECT_EQ(manager->BeginSession(file.c_str(), 3), E_INVALIDARG);
    EXPECT_EQ(manager->BeginSession(file.c_str(), 2), S_OK);
    EXPECT_EQ(manager->BeginSession(file.c_str(), 2), qbfc::QB_E_ALREADY_OPEN);
    EXPECT_EQ(manager->EndSession(), S_OK);

    IMsgSetRequestPtr set = manager->CreateMsgSetRequest("US", 13, 0);
    set->AppendHostQueryRq();
    // The wrapper reports the failure through _com_issue_errorex. The test hooks record it there
    // instead of throwing, so the wrapper returns an empty pointer.
    EXPECT_FALSE(manager->DoRequests(set)); // no session
    EXPECT_EQ(issuedErrors().back(), qbfc::QB_E_NOT_CONNECTED);

    // Mode 0 is also accepted.
    EXPECT_EQ(manager->BeginSession(file.c_str(), 0), S_OK);
    EXPECT_TRUE(manager->DoRequests(set));
    // Closing the connection ends the session with it; closing again does nothing.
    EXPECT_EQ(manager->CloseConnection(), S_OK);
    EXPECT_FALSE(manager->DoRequests(set));
    EXPECT_EQ(manager->EndSession(), S_OK);
    // Ending a session that is already gone succeeds, and so does closing a second time.
    EXPECT_EQ(manager->CloseConnection(), S_OK);
}

TEST_F(QbfcSession, CompanyFileThatCannotBeOpened) {
    qbfc::callLog().setRecording(true);
    ASSERT_EQ(manager->OpenConnection2("", "Test", 1), S_OK);
    // The item names a preferred vendor "B" that the company lacks, so this file cannot be opened.
    const std::wstring invalid =
        writeCompany({{"items", {{{"fullName", "A"}, {"prefVendor", "B"}}}}});
    // A folder and files that are no company, named as company files.
    const auto folder = std::filesystem::path(copyOfTestdata("no_sites.qbw")).parent_path();
    std::filesystem::create_directory(folder / "x.qbw");
    std::ofstream(folder / "notes.qbw") << "this is no company file";
    std::ofstream(folder / "empty.qbw");
    const std::pair<std::wstring, const char*> cases[] = {
        {L"/nonexistent/company.qbw", "cannot open"},
        {invalid, "no vendor \"B\""},
        {(folder / "x.qbw").wstring(), "is a folder, not a company file"},
        {(folder / "notes.qbw").wstring(), "is not a JSON document"},
        {(folder / "empty.qbw").wstring(), "is not a JSON document"},
    };
    for (const auto& [file, why] : cases) {
        EXPECT_EQ(manager->BeginSession(file.c_str(), 2), qbfc::QB_E_CANNOT_OPEN_FILE);
        // The reason is read from the "error" field of the last BeginSession entry in the call
        // log, which is why recording is turned on above.
        const auto error = qbfc::callLog().calls("BeginSession").back().value("error", "");
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
    EXPECT_EQ(std::wstring(_com_error(qbfc::QB_E_CANNOT_OPEN_FILE).ErrorMessage()),
              L"The company file could not be opened.");
    // Still connected, and a company file opens.
    EXPECT_EQ(manager->BeginSession(testdata("no_sites.qbw").c_str(), 2), S_OK);
}

TEST_F(QbfcSession, AuthorisationFlags) {
    IQBAuthPreferencesPtr preferences = manager->GetQBAuthPreferences();
    ASSERT_TRUE(preferences);
    // A fresh manager starts with no flags.
    EXPECT_EQ(preferences->GetAuthFlags(), 0);
    // The value has its high bit set. The cast keeps that bit pattern in the long that the
    // property takes.
    EXPECT_EQ(preferences->PutAuthFlags(static_cast<long>(0x8000000FUL)), S_OK);
    // A second preferences object sees the same manager's flags.
    EXPECT_EQ(manager->GetQBAuthPreferences()->GetAuthFlags(), static_cast<long>(0x8000000FUL));
}

TEST_F(QbfcSession, MessageSetArguments) {
    // 16.0 and 2.1 are accepted. An empty country, a major of 0 and a minor of 10 are refused.
    // Each refusal is recorded as E_INVALIDARG while the wrapper returns an empty pointer.
    EXPECT_TRUE(manager->CreateMsgSetRequest("US", 16, 0));
    EXPECT_TRUE(manager->CreateMsgSetRequest("US", 2, 1));
    EXPECT_FALSE(manager->CreateMsgSetRequest("", 16, 0));
    EXPECT_FALSE(manager->CreateMsgSetRequest("US", 0, 0));
    EXPECT_FALSE(manager->CreateMsgSetRequest("US", 2, 10));
    EXPECT_EQ(issuedErrors(), (std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG, E_INVALIDARG}));
}

TEST_F(QbfcSession, VersionsAboveTheHostsAreRefused) {
    open(testdata("no_sites.qbw")); // supports up to 13.0
    const struct {
        short major;
        short minor;
        HRESULT expected;
    } cases[] = {{1, 0, S_OK},
                 {2, 1, S_OK},
                 {13, 0, S_OK},
                 {13, 1, qbfc::QB_E_VERSION_NOT_SUPPORTED},
                 {16, 0, qbfc::QB_E_VERSION_NOT_SUPPORTED}};
    for (const auto& c : cases) {
        // Creating the set accepts all five versions. Only DoRequests applies the host's limit,
        // returning QB_E_VERSION_NOT_SUPPORTED and no response for 13.1 and 16.0.
        IMsgSetRequestPtr set = manager->CreateMsgSetRequest("US", c.major, c.minor);
        set->AppendHostQueryRq();
        IMsgSetResponsePtr response;
        EXPECT_EQ(doRequests(set, response), c.expected) << c.major << "." << c.minor;
        EXPECT_EQ(static_cast<bool>(response), c.expected == S_OK);
    }
}

TEST_F(QbfcSession, VersionOneIsAlwaysTaken) {
    // A host that lists no supported versions still takes 1.0.
    open(writeCompany({{"host", {{"supportedVersions", nlohmann::json::array()}}}}));
    IMsgSetRequestPtr set = manager->CreateMsgSetRequest("US", 1, 0);
    set->AppendHostQueryRq();
    EXPECT_TRUE(manager->DoRequests(set));
}

// A message set that is not the stand-in's own.
class ForeignSet final : public com::ComObject<IMsgSetRequest> {
public:
    // Every method but ClearRequests fails. DoRequests must refuse the object before it uses any
    // of them, which DoRequestsNeedsAMessageSetOfItsOwn checks.
    HRESULT raw_ClearRequests() override { return S_OK; }
    HRESULT get_Attributes(IAttributes**) override { return E_FAIL; }
    HRESULT raw_AppendHostQueryRq(IHostQuery**) override { return E_FAIL; }
    HRESULT raw_AppendCompanyQueryRq(ICompanyQuery**) override { return E_FAIL; }
    HRESULT raw_AppendItemInventoryQueryRq(IItemInventoryQuery**) override { return E_FAIL; }
    HRESULT raw_AppendItemInventoryAssemblyQueryRq(IItemInventoryAssemblyQuery**) override {
        return E_FAIL;
    }
    HRESULT raw_AppendCurrencyQueryRq(ICurrencyQuery**) override { return E_FAIL; }
    HRESULT raw_AppendVendorQueryRq(IVendorQuery**) override { return E_FAIL; }
    HRESULT raw_AppendInventorySiteQueryRq(IInventorySiteQuery**) override { return E_FAIL; }
    HRESULT raw_AppendItemSitesQueryRq(IItemSitesQuery**) override { return E_FAIL; }
    HRESULT raw_AppendInvoiceQueryRq(IInvoiceQuery**) override { return E_FAIL; }
    HRESULT raw_AppendSalesReceiptQueryRq(ISalesReceiptQuery**) override { return E_FAIL; }
    HRESULT raw_AppendBillQueryRq(IBillQuery**) override { return E_FAIL; }
    HRESULT raw_AppendItemReceiptQueryRq(IItemReceiptQuery**) override { return E_FAIL; }
    HRESULT raw_AppendCreditCardCreditQueryRq(ICreditCardCreditQuery**) override { return E_FAIL; }
    HRESULT raw_AppendCreditCardChargeQueryRq(ICreditCardChargeQuery**) override { return E_FAIL; }
    HRESULT raw_AppendCheckQueryRq(ICheckQuery**) override { return E_FAIL; }
    HRESULT raw_AppendCreditMemoQueryRq(ICreditMemoQuery**) override { return E_FAIL; }
    HRESULT raw_AppendPurchaseOrderQueryRq(IPurchaseOrderQuery**) override { return E_FAIL; }
    HRESULT raw_AppendSalesOrderQueryRq(ISalesOrderQuery**) override { return E_FAIL; }
    HRESULT raw_AppendBuildAssemblyQueryRq(IBuildAssemblyQuery**) override { return E_FAIL; }
    HRESULT raw_AppendInventoryAdjustmentQueryRq(IInventoryAdjustmentQuery**) override {
        return E_FAIL;
    }
    HRESULT raw_AppendTransferInventoryQueryRq(ITransferInventoryQuery**) override {
        return E_FAIL;
    }
    HRESULT raw_AppendEstimateQueryRq(IEstimateQuery**) override { return E_FAIL; }
    HRESULT raw_AppendPurchaseOrderAddRq(IPurchaseOrderAdd**) override { return E_FAIL; }
    HRESULT raw_AppendBuildAssemblyAddRq(IBuildAssemblyAdd**) override { return E_FAIL; }
};

TEST_F(QbfcSession, DoRequestsNeedsAMessageSetOfItsOwn) {
    open(testdata("no_sites.qbw"));
    IMsgSetResponsePtr response;
    // A null set gives E_POINTER. A set the manager did not create gives E_INVALIDARG and leaves
    // no response.
    EXPECT_EQ(doRequests(nullptr, response), E_POINTER);
    auto foreign = com::makeObject<ForeignSet>();
    EXPECT_EQ(doRequests(foreign.GetInterfacePtr(), response), E_INVALIDARG);
    EXPECT_FALSE(response);
    // A null out-pointer is refused even when the set is valid.
    EXPECT_EQ(manager->raw_DoRequests(newSet(), nullptr), E_POINTER);
}

TEST_F(QbfcSession, AnEmptySetGetsAnEmptyResponseList) {
    open(testdata("no_sites.qbw"));
    // A set without requests gets a response whose list has count 0, not a null response.
    IMsgSetResponsePtr answers = manager->DoRequests(newSet());
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->GetResponseList()->GetCount(), 0);
}

} // namespace

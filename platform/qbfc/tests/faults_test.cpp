// Faults from tests and from the company file.

#include "platform/qbfc/call_log.h"
#include "platform/qbfc/faults.h"
#include "platform/qbfc/simulation.h"
#include "platform/qbfc/tests/qbfc_fixture.h"

#include <chrono>
#include <vector>

namespace {

using namespace qbfctest;
using qbfc::faultPlan;

class QbfcFaults : public QbfcTest {
protected:
    // One inventory item query with ActiveStatus set to 2, which gives the fault tests a request
    // whose answer has a detail list.
    IMsgSetRequestPtr itemsSet() {
        IMsgSetRequestPtr set = newSet();
        set->AppendItemInventoryQueryRq()
            ->GetORListQuery()
            ->GetListFilter()
            ->GetActiveStatus()
            ->SetValue(2);
        return set;
    }
};

// The connection codes of the accounting program, and one that is not among them.
const HRESULT connectionCodes[] = {
    static_cast<HRESULT>(0x80040408), static_cast<HRESULT>(0x8004040A),
    static_cast<HRESULT>(0x80040410), static_cast<HRESULT>(0x80040414),
    static_cast<HRESULT>(0x8004041B), static_cast<HRESULT>(0x8004041D),
    static_cast<HRESULT>(0x80040422), static_cast<HRESULT>(0x80040421),
    static_cast<HRESULT>(0x80040430), static_cast<HRESULT>(0x80040418),
    static_cast<HRESULT>(0x8004041A), static_cast<HRESULT>(0x80040420),
    static_cast<HRESULT>(0x80040401),
};

// For each code and each of the three connection calls, resetSimulation drops the earlier rule
// before one CallFault is planted. The calls stop at the first result other than S_OK, so hr is
// the planted code whichever call carries it.
TEST_F(QbfcFaults, ConnectionCallsFailWithEachConnectionCode) {
    const std::wstring file = testdata("no_sites.qbw");
    for (const HRESULT code : connectionCodes) {
        SCOPED_TRACE(code);
        for (const char* call :
             {"IQBSessionManager.OpenConnection2", "IQBAuthPreferences.PutAuthFlags",
              "IQBSessionManager.BeginSession"}) {
            qbfc::resetSimulation();
            faultPlan().add(qbfc::CallFault{call, code});
            HRESULT hr = manager->OpenConnection2("", "Test", 1);
            if (hr == S_OK) {
                hr = manager->GetQBAuthPreferences()->PutAuthFlags(0xF);
            }
            if (hr == S_OK) {
                hr = manager->BeginSession(file.c_str(), 2);
            }
            EXPECT_EQ(hr, code) << call;
            // EndSession and CloseConnection run after every round, so the next round starts from
            // a closed manager.
            manager->EndSession();
            manager->CloseConnection();
        }
    }
}

TEST_F(QbfcFaults, AFailedBeginSessionOpensNothing) {
    faultPlan().add(
        qbfc::CallFault{"IQBSessionManager.BeginSession", static_cast<HRESULT>(0x80040408)});
    // The connection opens normally. Only BeginSession carries the fault, and the DoRequests after
    // it gets no response set.
    ASSERT_EQ(manager->OpenConnection2("", "Test", 1), S_OK);
    EXPECT_EQ(manager->BeginSession(testdata("no_sites.qbw").c_str(), 2),
              static_cast<HRESULT>(0x80040408));
    EXPECT_FALSE(manager->DoRequests(itemsSet()));
}

TEST_F(QbfcFaults, ASuccessCodeStillDoesTheCall) {
    // A planted S_FALSE is returned to the caller, yet the connection is made, since the
    // BeginSession that follows succeeds.
    faultPlan().add(qbfc::CallFault{"IQBSessionManager.OpenConnection2", S_FALSE});
    EXPECT_EQ(manager->OpenConnection2("", "Test", 1), S_FALSE);
    EXPECT_EQ(manager->BeginSession(testdata("no_sites.qbw").c_str(), 2), S_OK);
}

TEST_F(QbfcFaults, OnlyTheNthCallFails) {
    open(testdata("no_sites.qbw"));
    // With nth 2, only the second read of Detail fails. The first and third return the list, and
    // issuedErrors records the single E_FAIL.
    faultPlan().add(qbfc::CallFault{"IResponse.Detail", E_FAIL, 2});
    IResponsePtr response = send(itemsSet());
    EXPECT_TRUE(response->GetDetail());
    EXPECT_FALSE(response->GetDetail());
    EXPECT_TRUE(response->GetDetail());
    EXPECT_EQ(issuedErrors(), (std::vector<HRESULT>{E_FAIL}));
}

// The delayed call is answered as usual, and only the nth is held up.
TEST_F(QbfcFaults, ADelayedCallIsHeldUpThenDoesItsWork) {
    using namespace std::chrono_literals;
    open(testdata("no_sites.qbw"));
    // The second DoRequests is held up 400 ms and then answers as usual with S_OK. The test checks
    // only the lower bound of its time.
    faultPlan().add(qbfc::CallFault{"IQBSessionManager.DoRequests", S_OK, 2, 400ms});
    std::vector<std::chrono::steady_clock::duration> took;
    for (int call = 1; call <= 2; ++call) {
        const auto start = std::chrono::steady_clock::now();
        IResponsePtr response = send(itemsSet());
        took.push_back(std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->GetStatusCode(), 0);
        EXPECT_TRUE(response->GetDetail());
    }
    EXPECT_GE(took[1], 400ms);
    EXPECT_TRUE(issuedErrors().empty());
}

// Each entry plants one failing call in the chain from DoRequests down to a name's text, after
// resetSimulation clears the previous one.
TEST_F(QbfcFaults, AnyCallCanFail) {
    open(testdata("no_sites.qbw"));
    const struct {
        const char* call;
        HRESULT hr;
    } calls[] = {
        {"IQBSessionManager.DoRequests", static_cast<HRESULT>(0x80040408)},
        {"IMsgSetResponse.ResponseList", E_FAIL},
        {"IResponseList.GetAt", E_FAIL},
        {"IItemInventoryRetList.Count", E_FAIL},
        {"IItemInventoryRet.FullName", E_FAIL},
        {"IQBStringType.GetValue", E_OUTOFMEMORY},
    };
    for (const auto& c : calls) {
        qbfc::resetSimulation();
        faultPlan().add(qbfc::CallFault{c.call, c.hr});
        // The chain stops at the failed call: what follows sees no object, 0 or no text.
        _bstr_t name;
        long count = -1;
        IMsgSetResponsePtr answers = manager->DoRequests(itemsSet());
        if (answers) {
            IResponseListPtr list = answers->GetResponseList();
            if (list) {
                IResponsePtr response = list->GetAt(0);
                if (response) {
                    IItemInventoryRetListPtr items = response->GetDetail();
                    // items is used without a check. With the Count fault the list is present and
                    // its Count gives 0, which the check further down expects.
                    count = items->GetCount();
                    if (count > 0) {
                        IQBStringTypePtr fullName = items->GetAt(0)->GetFullName();
                        if (fullName) {
                            name = fullName->GetValue();
                        }
                    }
                }
            }
        }
        EXPECT_FALSE(issuedErrors().empty()) << c.call;
        // The last error recorded must be the planted code, whichever call in the chain carried
        // it.
        EXPECT_EQ(issuedErrors().back(), c.hr) << c.call;
        EXPECT_TRUE(!name) << c.call;
        if (std::string_view(c.call) == "IItemInventoryRetList.Count") {
            EXPECT_EQ(count, 0);
        }
    }
}

TEST_F(QbfcFaults, ChosenStatusOnAChosenRequest) {
    open(testdata("with_sites.qbw"));
    // With nth 2, the InventorySiteQueryRq status applies only to round 2, which then has no
    // detail. The CurrencyQueryRq status has no nth and shows in all three rounds.
    faultPlan().add(
        qbfc::StatusFault{"InventorySiteQueryRq", {500, L"Error", L"Site list locked"}, 2});
    faultPlan().add(qbfc::StatusFault{"CurrencyQueryRq", {0, L"Warn", std::nullopt}});
    for (int round = 1; round <= 3; ++round) {
        IMsgSetRequestPtr set = newSet();
        set->AppendInventorySiteQueryRq();
        set->AppendCurrencyQueryRq();
        IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
        IResponsePtr sites = list->GetAt(0);
        if (round == 2) {
            EXPECT_EQ(sites->GetStatusCode(), 500);
            EXPECT_EQ(text(sites->GetStatusSeverity()), L"Error");
            EXPECT_EQ(text(sites->GetStatusMessage()), L"Site list locked");
            EXPECT_FALSE(sites->GetDetail());
        } else {
            EXPECT_EQ(sites->GetStatusCode(), 0) << round;
            EXPECT_TRUE(sites->GetDetail()) << round;
        }
        // Code 0 with another severity keeps the answer; a null message stays null.
        IResponsePtr currencies = list->GetAt(1);
        EXPECT_EQ(currencies->GetStatusCode(), 0);
        EXPECT_EQ(text(currencies->GetStatusSeverity()), L"Warn");
        _bstr_t message = currencies->GetStatusMessage();
        EXPECT_TRUE(!message);
        EXPECT_TRUE(currencies->GetDetail());
    }
}

TEST_F(QbfcFaults, NullTexts) {
    open(testdata("no_sites.qbw"));
    // The FullName fault is narrowed to the element whose text is "Widget", so Hammer keeps its
    // name. The DataExtValue fault is narrowed to answers of ItemInventoryQueryRq.
    faultPlan().add(
        qbfc::ElementFault{qbfc::ElementFault::Effect::NullText, "FullName", {}, L"Widget"});
    faultPlan().add(qbfc::ElementFault{qbfc::ElementFault::Effect::NullText, "DataExtValue",
                                       "ItemInventoryQueryRq"});
    // The set holds, in order, the item query of itemsSet, an assembly query and a second item
    // query with OwnerIDList "0". These are answers 0, 1 and 2 below.
    IMsgSetRequestPtr set = itemsSet();
    set->AppendItemInventoryAssemblyQueryRq()->GetOwnerIDList()->Add(L"0");
    IItemInventoryQueryPtr(set->AppendItemInventoryQueryRq())->GetOwnerIDList()->Add(L"0");
    IResponseListPtr list = manager->DoRequests(set)->GetResponseList();

    IItemInventoryRetListPtr items = list->GetAt(0)->GetDetail();
    _bstr_t widget = items->GetAt(0)->GetFullName()->GetValue();
    EXPECT_TRUE(!widget);
    EXPECT_EQ(text(items->GetAt(1)->GetFullName()->GetValue()), L"Tools:Hand:Hammer");

    // Only the value of the Color field is nulled. Its name is still read.
    IItemInventoryRetListPtr withFields = list->GetAt(2)->GetDetail();
    IDataExtRetPtr field = withFields->GetAt(1)->GetDataExtRetList()->GetAt(0);
    _bstr_t value = field->GetDataExtValue()->GetValue();
    EXPECT_TRUE(!value);
    EXPECT_EQ(text(field->GetDataExtName()->GetValue()), L"Color");
    // Only in answers to item queries.
    IItemInventoryAssemblyRetListPtr assemblies = list->GetAt(1)->GetDetail();
    EXPECT_EQ(
        text(assemblies->GetAt(0)->GetDataExtRetList()->GetAt(0)->GetDataExtValue()->GetValue()),
        L"blue");
}

TEST_F(QbfcFaults, ElementNamedWithItsParent) {
    open(testdata("no_sites.qbw"));
    // A dotted name narrows the fault to the FullName under PrefVendorRef.
    faultPlan().add(qbfc::ElementFault{qbfc::ElementFault::Effect::NullText,
                                       "PrefVendorRef.FullName", "ItemInventoryQueryRq"});
    IMsgSetRequestPtr set = itemsSet();
    IItemInventoryRetListPtr items =
        manager->DoRequests(set)->GetResponseList()->GetAt(0)->GetDetail();
    IItemInventoryRetPtr widget = items->GetAt(0);
    _bstr_t vendor = widget->GetPrefVendorRef()->GetFullName()->GetValue();
    EXPECT_TRUE(!vendor);
    // The item's own FullName stays.
    EXPECT_EQ(text(widget->GetFullName()->GetValue()), L"Widget");
}

TEST_F(QbfcFaults, AbsentElements) {
    open(testdata("with_sites.qbw"));
    // IsActive is absent only in assembly answers, so items keep it. Name is absent only for the
    // site whose name is "Main", which is the first site, while the second keeps its name.
    faultPlan().add(qbfc::ElementFault{qbfc::ElementFault::Effect::Absent, "IsActive",
                                       "ItemInventoryAssemblyQueryRq"});
    faultPlan().add(qbfc::ElementFault{qbfc::ElementFault::Effect::Absent, "Name", {}, L"Main"});
    IMsgSetRequestPtr set = newSet();
    set->AppendItemInventoryAssemblyQueryRq();
    set->AppendInventorySiteQueryRq();
    set->AppendItemInventoryQueryRq();
    IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
    IItemInventoryAssemblyRetListPtr assemblies = list->GetAt(0)->GetDetail();
    EXPECT_FALSE(assemblies->GetAt(0)->GetIsActive());
    IInventorySiteRetListPtr sites = list->GetAt(1)->GetDetail();
    EXPECT_FALSE(sites->GetAt(0)->GetName());
    EXPECT_TRUE(sites->GetAt(1)->GetName());
    IItemInventoryRetListPtr items = list->GetAt(2)->GetDetail();
    EXPECT_TRUE(items->GetAt(0)->GetIsActive());
}

TEST_F(QbfcFaults, DetailMissingForTheFirstAnswers) {
    open(testdata("no_sites.qbw"));
    // Within ItemInventoryQueryRq, the first three answers carry status 0 but no detail, and the
    // fourth has it. The currency answer in the same set is never affected.
    faultPlan().add(qbfc::MissingDetailFault{3, "ItemInventoryQueryRq"});
    IMsgSetRequestPtr set = itemsSet();
    set->AppendCurrencyQueryRq();
    for (int round = 1; round <= 4; ++round) {
        IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
        IResponsePtr items = list->GetAt(0);
        EXPECT_EQ(items->GetStatusCode(), 0);
        EXPECT_EQ(static_cast<bool>(items->GetDetail()), round == 4) << round;
        EXPECT_TRUE(list->GetAt(1)->GetDetail()) << round;
    }
}

TEST_F(QbfcFaults, BrokenResponseSets) {
    open(testdata("no_sites.qbw"));
    // The numbers count DoRequests calls. The 1st returns no response set, the 2nd a set without a
    // list, the 3rd an empty list, and the 4th a normal answer with its one response.
    faultPlan().add(qbfc::ResponseSetFault{qbfc::ResponseSetFault::Shape::Missing, 1});
    faultPlan().add(qbfc::ResponseSetFault{qbfc::ResponseSetFault::Shape::NoList, 2});
    faultPlan().add(qbfc::ResponseSetFault{qbfc::ResponseSetFault::Shape::Empty, 3});
    const IMsgSetRequestPtr set = itemsSet();
    EXPECT_FALSE(manager->DoRequests(set));
    IMsgSetResponsePtr noList = manager->DoRequests(set);
    ASSERT_TRUE(noList);
    EXPECT_FALSE(noList->GetResponseList());
    IMsgSetResponsePtr empty = manager->DoRequests(set);
    EXPECT_EQ(empty->GetResponseList()->GetCount(), 0);
    EXPECT_EQ(manager->DoRequests(set)->GetResponseList()->GetCount(), 1);
    EXPECT_TRUE(issuedErrors().empty()); // none of them is a failed call
}

TEST_F(QbfcFaults, CompanyFileFaultsLastForTheSession) {
    // The company file plans faults of its own. Every VendorQueryRq answers 3100 "Broken", and the
    // second read of IResponse.retCount fails with the hresult given as a hex string.
    const std::wstring faulty = writeCompany(
        {{"items", {{{"fullName", "A"}}}},
         {"faults",
          {{{"request", "VendorQueryRq"}, {"statusCode", 3100}, {"statusMessage", "Broken"}},
           {{"call", "IResponse.retCount"}, {"hresult", "0x80004005"}, {"nth", 2}}}}});
    open(faulty);
    for (int round = 1; round <= 2; ++round) {
        IMsgSetRequestPtr set = itemsSet();
        set->AppendVendorQueryRq()->GetmetaData()->SetValue(1);
        IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
        // Counted from the session's start: the second read of a count fails.
        EXPECT_EQ(list->GetAt(0)->GetretCount(), round == 1 ? 1 : 0);
        IResponsePtr vendors = list->GetAt(1);
        EXPECT_EQ(vendors->GetStatusCode(), 3100);
        EXPECT_EQ(text(vendors->GetStatusMessage()), L"Broken");
    }
    EXPECT_EQ(issuedErrors(), (std::vector<HRESULT>{E_FAIL}));
    // A new session on a file without faults brings none of them along. retCount can be read
    // twice, and the vendor query answers 0.
    manager->EndSession();
    ASSERT_EQ(manager->BeginSession(testdata("no_sites.qbw").c_str(), 2), S_OK);
    IMsgSetRequestPtr set = itemsSet();
    set->AppendVendorQueryRq()->GetmetaData()->SetValue(1);
    IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
    EXPECT_EQ(list->GetAt(0)->GetretCount(), 4);
    EXPECT_EQ(list->GetAt(0)->GetretCount(), 4);
    EXPECT_EQ(list->GetAt(1)->GetStatusCode(), 0);
}

TEST_F(QbfcFaults, ResetForgetsTheTestsRules) {
    open(testdata("no_sites.qbw"));
    // resetSimulation drops this rule before any request, so StatusCode reads 0 and no error is
    // recorded.
    faultPlan().add(qbfc::CallFault{"IResponse.StatusCode", E_FAIL});
    qbfc::resetSimulation();
    EXPECT_EQ(send(itemsSet())->GetStatusCode(), 0);
    EXPECT_TRUE(issuedErrors().empty());
}

} // namespace

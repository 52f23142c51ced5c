// The importer's construction, its error reporting, the response checks and request sending.

#include "common/str_encoding.h"
#include "platform/qbfc/faults.h"
#include "platform/qbfc/registration.h"
#include "platform/qbfc/simulation.h"
#include "proxy/qb_errors.h"
#include "proxy/tests/importer_fixture.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace importertest;

HRESULT hr(std::uint32_t value) {
    return static_cast<HRESULT>(value);
}

// Returns the HRESULT of the _com_error thrown while building a QbImporter, or S_OK if nothing is
// thrown; an importer that does get built is destroyed at once.
HRESULT constructionError() {
    try {
        QbImporter importer;
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

// A fresh importer has a session manager and every other field at its empty or zero value.
TEST_F(ImporterTest, StartsEmptyWithASessionManager) {
    EXPECT_TRUE(importer->sessionManager);
    EXPECT_TRUE(importer->items.empty());
    EXPECT_TRUE(importer->transferOrders.empty());
    EXPECT_EQ(importer->lastErrorText, L"");
    EXPECT_EQ(importer->lastErrorCode, 0);
    EXPECT_EQ(importer->startDate, dt::Date::ZERO);
    EXPECT_FALSE(importer->forceDialog);
    EXPECT_EQ(importer->grouper, nullptr);
    EXPECT_FALSE(importer->sitesUsed);
    EXPECT_EQ(importer->totalTxns, (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_FALSE(importer->sampleCompany);
    EXPECT_EQ(importer->poClass, L"");
}

TEST_F(ImporterTest, CreationFailuresRaiseAllButNoInterface) {
    // Without the SDK's class, as on a machine where it is not installed.
    setenv(qbfc::unregisteredVariable, "1", 1);
    // While the variable is set, creation fails with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(constructionError(), REGDB_E_CLASSNOTREG);
    unsetenv(qbfc::unregisteredVariable);
    // The classes are registered again, so the rest of this test and later tests can create the
    // manager.
    ASSERT_TRUE(qbfc::registerClasses());

    // Each fault hits only the first matching call, so the first attempt gets E_OUTOFMEMORY and
    // the next gets E_FAIL.
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.CreateInstance", E_OUTOFMEMORY, 1));
    EXPECT_EQ(constructionError(), E_OUTOFMEMORY);
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.QueryInterface", E_FAIL, 1));
    EXPECT_EQ(constructionError(), E_FAIL);

    // The object is there but does not speak the interface: no error, a null manager.
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.QueryInterface", E_NOINTERFACE));
    // E_NOINTERFACE alone is tolerated: construction succeeds but sessionManager stays null.
    QbImporter withoutManager;
    EXPECT_FALSE(withoutManager.sessionManager);
    IResponsePtr response;
    try {
        // sendRequest on such an importer raises E_POINTER; the null request is never reached as a
        // cause.
        withoutManager.sendRequest(response, nullptr);
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

TEST_F(ImporterTest, CreationWithoutComOnTheThreadRaises) {
    // Removing the fixture's COM initialization makes creation fail with CO_E_NOTINITIALIZED. COM
    // is initialized again afterwards for the rest of the fixture.
    CoUninitialize();
    EXPECT_EQ(constructionError(), CO_E_NOTINITIALIZED);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
}

TEST_F(ImporterTest, SetErrorPrintsAndThrowsTheTableText) {
    // For each table code, setError prints the text and records the code and text. It throws EQb
    // with code() 0, so the HRESULT lives only in lastErrorCode.
    for (const auto& [code, text] : qbErrorsDescription) {
        testing::internal::CaptureStdout();
        try {
            importer->setError(code);
        } catch (const EQb& e) {
            EXPECT_EQ(std::wstring(e.wwhat()), text);
            EXPECT_EQ(e.code(), 0);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), str::w2u(text) + "\n");
        EXPECT_EQ(importer->lastErrorCode, code);
        EXPECT_EQ(importer->lastErrorText, text);
    }
    // Two entries are pinned by text, and 0x80040401 is pinned as absent, so the next test keeps
    // exercising the fallback.
    EXPECT_EQ(qbErrorsDescription.at(hr(0x80040408)), L"Cannot start QuickBooks.");
    EXPECT_EQ(qbErrorsDescription.at(hr(0x80040420)),
              L"You have just banned Plandeck's access to QuickBooks company file.");
    EXPECT_FALSE(qbErrorsDescription.contains(hr(0x80040401)));
}

TEST_F(ImporterTest, SetErrorNamesACodeWithoutText) {
    testing::internal::CaptureStdout();
    // A table code sets a text first. The code without text that follows must not reuse that text,
    // and what() gives the narrow form of the same message.
    EXPECT_THROW(importer->setError(hr(0x80040408)), EQb);
    try {
        importer->setError(hr(0x80040401));
    } catch (const EQb& e) {
        EXPECT_STREQ(e.wwhat(), L"QuickBooks error 0x80040401.");
        EXPECT_STREQ(e.what(), "QuickBooks error 0x80040401.");
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(importer->lastErrorCode, hr(0x80040401));
    EXPECT_EQ(importer->lastErrorText, L"QuickBooks error 0x80040401.");
}

TEST_F(ImporterTest, ReactToErrorThrowsTheCurrentText) {
    // reactToError throws whatever lastErrorText holds without looking up any code. Each é shows
    // that the wide text is printed as UTF-8, C3 A9.
    importer->lastErrorText = L"Stock \u00E9puis\u00E9";
    testing::internal::CaptureStdout();
    try {
        importer->reactToError();
    } catch (const EQb& e) {
        EXPECT_EQ(std::wstring(e.wwhat()), L"Stock \u00E9puis\u00E9");
        // Caught through its ClientError base, the exception reports the same wide text.
        const ClientError& asClient = e;
        EXPECT_STREQ(asClient.wwhat(), L"Stock \u00E9puis\u00E9");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stock \xC3\xA9puis\xC3\xA9\n");
}

// Responses with a chosen status: one company query per status.
class ResponseChecks : public ImporterTest {
protected:
    void SetUp() override {
        ImporterTest::SetUp();
        open(writeCompany({{"company", {{"name", "Harbor Tools"}}}}));
    }

    // Builds one set with a company query per entry. A non-empty entry plans a StatusFault at
    // position i + 1, counting from one, and an empty entry keeps the default status. The set goes
    // straight to DoRequests, bypassing sendRequest.
    IMsgSetResponsePtr answer(const std::vector<std::optional<qbfc::Status>>& statuses) {
        IMsgSetRequestPtr set = newSet();
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            if (statuses[i]) {
                qbfc::faultPlan().add(
                    qbfc::StatusFault("CompanyQueryRq", *statuses[i], static_cast<int>(i) + 1));
            }
            set->AppendCompanyQueryRq();
        }
        return importer->sessionManager->DoRequests(set);
    }
    // Sends a one-query set and returns its only response.
    IResponsePtr one(const qbfc::Status& status) {
        return answer({status})->GetResponseList()->GetAt(0);
    }
};

TEST_F(ResponseChecks, OkIsCodeZeroWithSeverityExactlyInfo) {
    struct StatusCase {
        long code;
        const wchar_t* severity;
        bool ok;
    };
    // Only code 0 with severity exactly "Info" is OK. Other case, a trailing space, an empty
    // severity, a warning with code 0, or a nonzero code of either sign all fail.
    const StatusCase cases[] = {
        {0, L"Info", true},      {0, L"Warn", false},  {1, L"Info", false},
        {0, L"info", false},     {0, L"INFO", false},  {0, L"Info ", false},
        {3250, L"Error", false}, {-1, L"Info", false}, {0, L"", false},
    };
    for (const auto& c : cases) {
        qbfc::Status status{c.code, c.severity, L"message"};
        EXPECT_EQ(QbImporter::responseOkNe(one(status)), c.ok)
            << c.code << " " << str::w2u(c.severity);
    }
    // A response with no planned status is OK.
    EXPECT_TRUE(QbImporter::responseOkNe(answer({std::nullopt})->GetResponseList()->GetAt(0)));
}

TEST_F(ResponseChecks, ResponseOkNeNeitherRecordsNorThrowsButNeedsAResponse) {
    qbfc::Status failure{3100, L"Error", L"The name is in use."};
    // The failure is only reported: lastErrorText and lastErrorCode stay untouched.
    EXPECT_FALSE(QbImporter::responseOkNe(one(failure)));
    EXPECT_EQ(importer->lastErrorText, L"");
    EXPECT_EQ(importer->lastErrorCode, 0);

    // An unreadable severity is an empty text: not OK, and only printed.
    qbfc::faultPlan().add(qbfc::CallFault("IResponse.StatusSeverity", E_FAIL, 1));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(QbImporter::responseOkNe(one(qbfc::okStatus())));
    // The unreadable severity shows up on stderr as E_FAIL in signed decimal.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("-2147467259"), std::string::npos);

    try {
        // A null response is not a failure but an E_POINTER error.
        QbImporter::responseOkNe(nullptr);
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

TEST_F(ResponseChecks, FailedResponsesGivePositionsAndTheFirstNonEmptyMessage) {
    using qbfc::Status;
    const auto failed = QbImporter::getFailedResponsesIds(
        answer({std::nullopt, Status{3100, L"Error", L""}, Status{3140, L"Error", L"Bad vendor"}}));
    // Ids are zero-based positions. Index 1 fails with an empty message, so the message comes from
    // index 2, "Bad vendor".
    EXPECT_EQ(failed.ids, (std::unordered_set<std::uint64_t>{1, 2}));
    EXPECT_EQ(failed.message, L"Bad vendor");

    // With every response OK, both the ids and the message are empty.
    const auto none = QbImporter::getFailedResponsesIds(answer({std::nullopt, std::nullopt}));
    EXPECT_TRUE(none.ids.empty());
    EXPECT_EQ(none.message, L"");

    // The first message wins over later ones; a warning is a failure too.
    const auto two = QbImporter::getFailedResponsesIds(
        answer({Status{0, L"Warn", L"First"}, Status{3140, L"Error", L"Second"}}));
    // The warning at index 0 counts as failed, and its message is kept over the later one.
    EXPECT_EQ(two.ids, (std::unordered_set<std::uint64_t>{0, 1}));
    EXPECT_EQ(two.message, L"First");
}

TEST_F(ResponseChecks, FailedResponsesNeverThrowOnWhatTheyCannotRead) {
    using qbfc::Status;
    // A failure without a message, then one whose response cannot be fetched at all.
    qbfc::faultPlan().add(qbfc::CallFault("IResponseList.GetAt", E_FAIL, 3));
    testing::internal::CaptureStderr();
    const auto failed = QbImporter::getFailedResponsesIds(
        answer({Status{3100, L"Error", std::nullopt}, std::nullopt, std::nullopt,
                Status{3140, L"Error", L"Later"}}));
    testing::internal::GetCapturedStderr();
    // Index 0 fails but has no message, so "Later" from index 3 becomes the message.
    EXPECT_EQ(failed.ids, (std::unordered_set<std::uint64_t>{0, 2, 3}));
    EXPECT_EQ(failed.message, L"Later");

    try {
        // A null response set raises E_POINTER rather than giving an empty result.
        QbImporter::getFailedResponsesIds(nullptr);
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

TEST_F(ResponseChecks, ResponseOkRecordsTheRefusalAndThrowsItsMessage) {
    // An OK response returns true and leaves lastErrorCode at 0.
    EXPECT_TRUE(importer->responseOK(one(qbfc::okStatus())));
    EXPECT_EQ(importer->lastErrorCode, 0);

    struct RefusalCase {
        qbfc::Status status;
        const wchar_t* text;
    };
    // A refusal records the status code and message and prints the message. A missing message
    // gives empty text, printed as a lone newline.
    const RefusalCase cases[] = {
        {{3140, L"Error", L"There is an invalid reference."}, L"There is an invalid reference."},
        {{0, L"Warn", L"Careful"}, L"Careful"},
        {{3100, L"Error", std::nullopt}, L""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        try {
            importer->responseOK(one(c.status));
            // ADD_FAILURE instead of FAIL, so a case without a throw still lets the remaining
            // cases run.
            ADD_FAILURE() << "no EQb for " << c.status.code;
        } catch (const EQb& e) {
            EXPECT_EQ(std::wstring(e.wwhat()), c.text);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), str::w2u(c.text) + "\n");
        EXPECT_EQ(importer->lastErrorCode, c.status.code);
        EXPECT_EQ(importer->lastErrorText, c.text);
    }
}

TEST_F(ResponseChecks, CheckResponsesStopsAtTheFirstRefusal) {
    using qbfc::Status;
    // When every response is OK, checkResponses returns true.
    EXPECT_TRUE(importer->checkResponses(answer({std::nullopt, std::nullopt})));

    testing::internal::CaptureStdout();
    EXPECT_THROW(importer->checkResponses(answer({std::nullopt, Status{3140, L"Error", L"First"},
                                                  Status{3150, L"Error", L"Second"}})),
                 EQb);
    testing::internal::GetCapturedStdout();
    // The recorded error is the first refusal's, 3140 and "First", not the later 3150.
    EXPECT_EQ(importer->lastErrorCode, 3140);
    EXPECT_EQ(importer->lastErrorText, L"First");
}

class SendRequest : public ImporterTest {
protected:
    // Each test starts with an open company, one company query set, and a cleared log, so sends()
    // counts only the test's own DoRequests calls.
    void SetUp() override {
        ImporterTest::SetUp();
        open(writeCompany({{"company", {{"name", "Harbor Tools"}}}}));
        set = newSet();
        set->AppendCompanyQueryRq();
        qbfc::callLog().clear();
    }

    std::size_t sends() const { return calls("DoRequests").size(); }

    IMsgSetRequestPtr set;
};

TEST_F(SendRequest, SendsOnceWhenTheAnswerHasAResult) {
    IResponsePtr response;
    importer->sendRequest(response, set);
    EXPECT_EQ(sends(), 1U);
    ASSERT_TRUE(response);
    const ICompanyRetPtr company = response->GetDetail();
    ASSERT_TRUE(company);
    EXPECT_EQ(text(company->GetCompanyName()->GetValue()), L"Harbor Tools");
}

TEST_F(SendRequest, SendsAgainWhileTheResultIsMissingUpToTenTimes) {
    struct RetryCase {
        int missing;
        std::size_t sends;
        bool detail;
    };
    // missing is how many answers in a row lack a detail. Sending repeats until a detail arrives,
    // capped at ten sends: 9 missing gives the detail on the tenth, while 10 or 25 stop at ten
    // with a response but no detail.
    for (const RetryCase c : {RetryCase{1, 2, true}, RetryCase{3, 4, true}, RetryCase{9, 10, true},
                              RetryCase{10, 10, false}, RetryCase{25, 10, false}}) {
        SCOPED_TRACE(c.missing);
        qbfc::resetSimulation();
        qbfc::faultPlan().add(qbfc::MissingDetailFault(c.missing));
        IResponsePtr response;
        importer->sendRequest(response, set);
        EXPECT_EQ(sends(), c.sends);
        ASSERT_TRUE(response);
        EXPECT_EQ(static_cast<bool>(response->GetDetail()), c.detail);
        // The same request every time, unchanged.
        const auto sent = qbfc::callLog().requests();
        for (const auto& request : sent) {
            EXPECT_EQ(request, sent.front());
        }
    }
}

TEST_F(SendRequest, AFailedDetailReadCountsAsMissing) {
    // A failed read of the first detail is printed and treated like a missing detail, so one more
    // send follows.
    qbfc::faultPlan().add(qbfc::CallFault("IResponse.Detail", E_FAIL, 1));
    testing::internal::CaptureStderr();
    IResponsePtr response;
    importer->sendRequest(response, set);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "_com_issue_error() called with parameter HRESULT = -2147467259\n");
    EXPECT_EQ(sends(), 2U);
}

TEST_F(SendRequest, ReleasesTheResponseItHeldBefore) {
    IResponsePtr response;
    importer->sendRequest(response, set);
    // An extra reference on the first response shows whether sendRequest let it go. After the
    // second send, dropping that reference must bring the count to zero.
    IResponse* previous = response.GetInterfacePtr();
    previous->AddRef();
    importer->sendRequest(response, set);
    EXPECT_NE(response.GetInterfacePtr(), previous);
    EXPECT_EQ(previous->Release(), 0U) << "the old response kept a reference";
}

TEST_F(SendRequest, MissingAnswersRaisePointerErrors) {
    using Shape = qbfc::ResponseSetFault::Shape;
    // A response set that is missing, has no list, or has an empty list raises E_POINTER after a
    // single send, with no retry.
    for (const Shape shape : {Shape::Missing, Shape::NoList, Shape::Empty}) {
        qbfc::resetSimulation();
        qbfc::faultPlan().add(qbfc::ResponseSetFault(shape, 1));
        testing::internal::CaptureStderr();
        IResponsePtr response;
        try {
            importer->sendRequest(response, set);
            ADD_FAILURE() << "no _com_error";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), E_POINTER);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(sends(), 1U);
    }
}

} // namespace

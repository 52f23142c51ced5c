// Opening and closing a connection and session, and what a refusal becomes.

#include "common/str_encoding.h"
#include "platform/qbfc/faults.h"
#include "platform/qbfc/simulation.h"
#include "proxy/qb_errors.h"
#include "proxy/tests/importer_fixture.h"

#include <cstdint>
#include <optional>

namespace {

using namespace importertest;

// Keeps the bit pattern of an unsigned literal such as 0x8004041A, so a code with the high bit set
// becomes the negative HRESULT that the SDK calls return and that qbErrorsDescription is keyed by.
HRESULT hr(std::uint32_t value) {
    return static_cast<HRESULT>(value);
}

// Each test gets ImporterTest's importer plus a company file from writeCompany; the path sits in
// company so a test can replace it before calling refused().
class QbConnection : public ImporterTest {
protected:
    void SetUp() override {
        ImporterTest::SetUp();
        company = writeCompany();
    }

    // Holds what one refused connection attempt leaves behind: the exception text and the two
    // captured output streams.
    struct Refusal {
        std::wstring message; // the EQb's
        std::string out;      // standard output
        std::string err;      // standard error
    };

    // Opens a connection that is expected to be refused.
    Refusal refused() {
        // The placeholder stays if no EQb escapes, so a connection that opens without error fails
        // the message comparison instead of passing silently.
        Refusal refusal{L"<no EQb>", {}, {}};
        // Both streams are captured before the constructor runs, so the printed error text on
        // stdout and the _com_issue_error line on stderr can be compared exactly.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            // Construction alone is the attempt; if it succeeds, the Connection is destroyed at
            // the end of the try block and closes the session again.
            QbImporter::Connection connection(*importer, company.c_str());
        } catch (const EQb& e) {
            refusal.message = e.wwhat();
        }
        refusal.err = testing::internal::GetCapturedStderr();
        refusal.out = testing::internal::GetCapturedStdout();
        return refusal;
    }

    std::wstring company;
};

TEST_F(QbConnection, OpensWithTheAuthFlagsAndClosesOnDestruction) {
    // The auth flags differ only in the top bit: 0x0000000F without forceDialog and 0x8000000F
    // with it.
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        // The log is cleared each round, so callNames() shows only this round's calls.
        qbfc::callLog().clear();
        importer->forceDialog = forced;
        {
            // The inner block bounds the Connection's life, so its destructor has run before the
            // check after the block.
            QbImporter::Connection connection(*importer, company.c_str());
            EXPECT_EQ(callNames(), (std::vector<std::string>{"OpenConnection2", "PutAuthFlags",
                                                             "BeginSession"}));
            const auto opened = calls("OpenConnection2").at(0);
            EXPECT_EQ(opened["appID"], "Norvik");
            EXPECT_EQ(opened["appName"], "Norvik Plandeck");
            EXPECT_EQ(opened["connectionType"], 1);
            const auto flags = calls("PutAuthFlags").at(0)["flags"].get<long>();
            EXPECT_EQ(static_cast<std::uint32_t>(flags), forced ? 0x8000000FU : 0x0000000FU);
            const auto begun = calls("BeginSession").at(0);
            EXPECT_EQ(begun["file"], str::w2u(company));
            EXPECT_EQ(begun["openMode"], 2);
            EXPECT_EQ(begun["hresult"], 0);
        }
        // Leaving the block appends EndSession and then CloseConnection after the three opening
        // calls, in that order.
        EXPECT_EQ(callNames(),
                  (std::vector<std::string>{"OpenConnection2", "PutAuthFlags", "BeginSession",
                                            "EndSession", "CloseConnection"}));
    }
}

// Two rounds on one importer show that a request goes through sessionManager while a Connection
// lives, and that closing leaves the manager able to open again.
TEST_F(QbConnection, SessionIsUsableWhileOpenAndTheManagerIsReusable) {
    for (int round = 0; round < 2; ++round) {
        QbImporter::Connection connection(*importer, company.c_str());
        IMsgSetRequestPtr set = newSet();
        set->AppendCompanyQueryRq();
        IResponsePtr response =
            importer->sessionManager->DoRequests(set)->GetResponseList()->GetAt(0);
        EXPECT_TRUE(QbImporter::responseOkNe(response));
    }
}

TEST_F(QbConnection, EveryRefusalOfTheTableGivesItsTextAndClosesAgain) {
    for (const auto& [code, text] : qbErrorsDescription) {
        SCOPED_TRACE(code);
        // The reset starts each code with no faults and an empty log; the expected call list below
        // relies on this.
        qbfc::resetSimulation();
        qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.OpenConnection2", code));
        const Refusal refusal = refused();
        EXPECT_EQ(refusal.message, text);
        // The table text goes to stdout as UTF-8 with a newline, while stderr gets the
        // _com_issue_error line with the code in signed decimal.
        EXPECT_EQ(refusal.out, str::w2u(text) + "\n");
        EXPECT_EQ(refusal.err, "_com_issue_error() called with parameter HRESULT = " +
                                   std::to_string(code) + "\n");
        EXPECT_EQ(importer->lastErrorCode, code);
        EXPECT_EQ(importer->lastErrorText, text);
        // A failed open still runs EndSession and CloseConnection, and it never reaches
        // PutAuthFlags or BeginSession.
        EXPECT_EQ(callNames(),
                  (std::vector<std::string>{"OpenConnection2", "EndSession", "CloseConnection"}));
    }
    // The count is pinned, so adding or dropping a table entry shows up here.
    EXPECT_EQ(qbErrorsDescription.size(), 12U);
}

TEST_F(QbConnection, EachStepsRefusalGoesToSetError) {
    struct StepCase {
        const char* call;
        HRESULT code;
        std::vector<std::string> names;
    };
    // A failure at any later step still runs EndSession and CloseConnection right after the
    // failing call.
    const StepCase cases[] = {
        {"IQBAuthPreferences.PutAuthFlags",
         hr(0x8004041A),
         {"OpenConnection2", "PutAuthFlags", "EndSession", "CloseConnection"}},
        {"IQBSessionManager.BeginSession",
         hr(0x80040410),
         {"OpenConnection2", "PutAuthFlags", "BeginSession", "EndSession", "CloseConnection"}},
        // A success code other than S_OK opened nothing usable either.
        {"IQBSessionManager.OpenConnection2",
         S_FALSE,
         {"OpenConnection2", "EndSession", "CloseConnection"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        qbfc::resetSimulation();
        qbfc::faultPlan().add(qbfc::CallFault(c.call, c.code));
        // A code missing from the table gets the generic form; S_FALSE is 1, so it reads
        // "QuickBooks error 0x00000001.".
        const auto expected = qbErrorsDescription.contains(c.code)
                                  ? std::wstring(qbErrorsDescription.at(c.code))
                                  : std::wstring(L"QuickBooks error 0x00000001.");
        const Refusal refusal = refused();
        EXPECT_EQ(refusal.message, expected);
        // S_FALSE does not count as a failure, so nothing reaches stderr, yet the connection is
        // still refused.
        EXPECT_EQ(refusal.err.empty(), c.code == S_FALSE) << "only failure codes are printed";
        EXPECT_EQ(importer->lastErrorCode, c.code);
        EXPECT_EQ(callNames(), c.names);
    }
}

TEST_F(QbConnection, AMissingCompanyFileCannotBeLoggedInto) {
    company = L"/nonexistent/folder/company.qbw";
    // With a path to no file, login fails with 0x8004041D, and that code's table text becomes the
    // message.
    EXPECT_EQ(refused().message, qbErrorsDescription.at(hr(0x8004041D)));
    EXPECT_EQ(importer->lastErrorCode, hr(0x8004041D));
}

TEST_F(QbConnection, ACodeOutsideTheTableIsNamedAndNeverRepeatsAnEarlierText) {
    // The trailing number picks which matching call, counting from one, gets the fault. 0x80040408
    // has a table text.
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.OpenConnection2", hr(0x80040408), 1));
    EXPECT_EQ(refused().message, L"Cannot start QuickBooks.");

    // 0x80040401 has no table text, so the message must be the generic hex form, not the text left
    // over from the first refusal.
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.BeginSession", hr(0x80040401), 1));
    const Refusal refusal = refused();
    EXPECT_EQ(refusal.message, L"QuickBooks error 0x80040401.");
    EXPECT_EQ(refusal.out, "QuickBooks error 0x80040401.\n");
    EXPECT_EQ(importer->lastErrorCode, hr(0x80040401));
}

TEST_F(QbConnection, ANewConnectionClearsTheLastErrorText) {
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.OpenConnection2", hr(0x80040408), 1));
    // The refusal leaves its text in lastErrorText, and a later Connection that succeeds must
    // reset it to empty.
    refused();
    ASSERT_EQ(importer->lastErrorText, L"Cannot start QuickBooks.");
    QbImporter::Connection connection(*importer, company.c_str());
    EXPECT_EQ(importer->lastErrorText, L"");
}

TEST_F(QbConnection, FailuresWhileClosingAreOnlyPrinted) {
    // The optional lets the test destroy the Connection at a chosen moment, after the fault is
    // planned and the log is cleared.
    std::optional<QbImporter::Connection> connection;
    connection.emplace(*importer, company.c_str());
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.EndSession", E_FAIL));
    qbfc::callLog().clear();
    testing::internal::CaptureStderr();
    // Destruction swallows the EndSession failure. It prints the failure to stderr (-2147467259 is
    // E_FAIL in signed decimal), and CloseConnection still runs and succeeds.
    EXPECT_NO_THROW(connection.reset());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "_com_issue_error() called with parameter HRESULT = -2147467259\n");
    EXPECT_EQ(callNames(), (std::vector<std::string>{"EndSession", "CloseConnection"}));
    EXPECT_EQ(calls("CloseConnection").at(0)["hresult"], 0);
}

TEST_F(QbConnection, NoAuthPreferencesObjectRaisesAndClosesAgain) {
    // Without an auth preferences object, PutAuthFlags is never called. The Connection raises
    // E_POINTER, and the open connection is still undone.
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.QBAuthPreferences", E_FAIL));
    testing::internal::CaptureStderr();
    try {
        QbImporter::Connection connection(*importer, company.c_str());
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    // Stderr is read only to end the capture; its content is not checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(callNames(),
              (std::vector<std::string>{"OpenConnection2", "EndSession", "CloseConnection"}));
}

TEST_F(QbConnection, WithoutASessionManagerEveryConnectionRaisesPointerErrors) {
    // The old importer is dropped first, so the QueryInterface fault hits the new one's
    // construction and leaves sessionManager null.
    importer.reset();
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.QueryInterface", E_NOINTERFACE));
    importer = std::make_unique<QbImporter>();
    ASSERT_FALSE(importer->sessionManager);
    try {
        QbImporter::Connection connection(*importer, company.c_str());
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    // The E_POINTER comes before any SDK call, so the call log stays empty.
    EXPECT_TRUE(qbfc::callLog().entries().empty());
}

} // namespace

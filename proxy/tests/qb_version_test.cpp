// The qbXML version ladder and the host query behind it.

#include "platform/qbfc/faults.h"
#include "platform/qbfc/simulation.h"
#include "proxy/qb_errors.h"
#include "proxy/qb_version.h"
#include "proxy/tests/importer_fixture.h"

#include <cmath>
#include <limits>

namespace {

using namespace importertest;

struct LadderCase {
    double host;
    QbXmlVersion expected;
};

TEST(VersionLadder, HostVersionsPickTheHighestRungNotAbove) {
    // The rungs are majors 1 to 16 plus 1.1 and 2.1. Those two are chosen here only for exactly
    // 1.1 and 2.1, while 2.15, 2.9 and 1.9 drop to the major's .0. Hosts above 16 give 16.0, and
    // anything below 1, negative or NaN gives 1.0.
    const LadderCase cases[] = {
        {99.0, {16, 0}},
        {16.5, {16, 0}},
        {16.0, {16, 0}},
        {15.9, {15, 0}},
        {13.0, {13, 0}},
        {4.1, {4, 0}},
        {3.0, {3, 0}},
        {2.9, {2, 0}},
        {2.1, {2, 1}},
        {2.15, {2, 0}},
        {2.0, {2, 0}},
        {1.9, {1, 0}},
        {1.1, {1, 1}},
        {1.0, {1, 0}},
        {0.0, {1, 0}},
        {-4.0, {1, 0}},
        {std::numeric_limits<double>::quiet_NaN(), {1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qbXmlVersionFor(c.host), c.expected) << c.host;
    }
    // Each major from 3 to 16 maps to itself, and a thousandth below it maps to the previous
    // major, so no rung is skipped.
    for (short major = 3; major <= 16; ++major) {
        EXPECT_EQ(qbXmlVersionFor(major), (QbXmlVersion{major, 0}));
        EXPECT_EQ(qbXmlVersionFor(major - 0.001).major, major - 1);
    }
    // value() renders the pair as major.minor in a float.
    EXPECT_FLOAT_EQ((QbXmlVersion{2, 1}.value()), 2.1F);
    EXPECT_FLOAT_EQ((QbXmlVersion{16, 0}.value()), 16.0F);
}

class LatestMsgSet : public ImporterTest {
protected:
    // Opens a company whose host reports these version texts, or the default list.
    void openWithVersions(const nlohmann::json& versions) {
        // A null versions argument leaves out "host", so the company keeps its default list, 1.0
        // to 16.0.
        nlohmann::json company = nlohmann::json::object();
        if (!versions.is_null()) {
            company["host"] = {{"supportedVersions", versions}};
        }
        open(writeCompany(company));
        // Clearing the log leaves calls() with only what GetLatestMsgSetRequest does.
        qbfc::callLog().clear();
    }
};

struct HostCase {
    nlohmann::json versions; // null: the stand-in's default list, 1.0 to 16.0
    short major;
    short minor;
};

TEST_F(LatestMsgSet, AsksTheHostAtVersionOneThenCreatesTheLadderVersion) {
    // The order of the texts does not matter, as {"16.0", "2.0", "13.0"} still gives 16.0.
    // "4.1beta" still yields a 4.x host value, so the result is 4.0, and an empty list falls to
    // 1.0.
    const HostCase cases[] = {
        {{"1.0", "2.0", "2.1"}, 2, 1},
        {{"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0", "9.0", "10.0", "11.0", "12.0",
          "13.0"},
         13,
         0},
        {{"16.0", "2.0", "13.0"}, 16, 0},
        {nullptr, 16, 0},
        {{"1.0", "1.1"}, 1, 1},
        {{"abc", "4.1beta", " 3.0"}, 4, 0},
        {nlohmann::json::array(), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.versions.dump());
        openWithVersions(c.versions);
        const auto [request, version] = GetLatestMsgSetRequest(importer->sessionManager);
        ASSERT_TRUE(request);
        EXPECT_FLOAT_EQ(version, (QbXmlVersion{c.major, c.minor}.value()));

        // Exactly two message sets are made, both for "US": one at 1.0 for the host query, then
        // one at the chosen rung.
        const auto created = calls("CreateMsgSetRequest");
        ASSERT_EQ(created.size(), 2U);
        EXPECT_EQ(created[0]["country"], "US");
        EXPECT_EQ(created[0]["major"], 1);
        EXPECT_EQ(created[0]["minor"], 0);
        EXPECT_EQ(created[1]["country"], "US");
        EXPECT_EQ(created[1]["major"], c.major);
        EXPECT_EQ(created[1]["minor"], c.minor);
        // One DoRequests call, at version 1.0, carrying only the HostQueryRq.
        const auto sent = calls("DoRequests");
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0]["version"], "1.0");
        ASSERT_EQ(sent[0]["requests"].size(), 1U);
        EXPECT_EQ(sent[0]["requests"][0]["type"], "HostQueryRq");

        // Closing here lets the next case's open start fresh.
        importer->sessionManager->CloseConnection();
    }
}

TEST_F(LatestMsgSet, AnAnswerWithoutAHostDescriptionMeansVersionOne) {
    openWithVersions({"13.0"});
    // A host answer with no detail reads as version 1.0.
    qbfc::faultPlan().add(qbfc::MissingDetailFault(1, "HostQueryRq"));
    EXPECT_EQ(QBFCLatestVersion(importer->sessionManager), 1.0);

    // An error status on the host query also yields 1.0, and the request is then created at major
    // 1.
    qbfc::faultPlan().add(qbfc::StatusFault("HostQueryRq", qbfc::errorStatus(500, L"Broken"), 1));
    const auto [request, version] = GetLatestMsgSetRequest(importer->sessionManager);
    EXPECT_TRUE(request);
    EXPECT_FLOAT_EQ(version, 1.0F);
    EXPECT_EQ(calls("CreateMsgSetRequest").back()["major"], 1);
}

TEST_F(LatestMsgSet, NoAnswerAtAllIsABadConnection) {
    openWithVersions({"13.0"});
    qbfc::faultPlan().add(qbfc::ResponseSetFault(qbfc::ResponseSetFault::Shape::Missing));
    try {
        // With no response set at all, the call throws EBadConnection, and only the version-1.0
        // set for the host query is ever created.
        GetLatestMsgSetRequest(importer->sessionManager);
        FAIL() << "no exception";
    } catch (const EBadConnection& e) {
        EXPECT_STREQ(e.what(), "Cannot connect to QuickBooks");
    }
    EXPECT_EQ(calls("CreateMsgSetRequest").size(), 1U) << "no message set after a failed query";
}

TEST_F(LatestMsgSet, FailedCallsArePrintedAndSurfaceAsNullObjects) {
    openWithVersions({"13.0"});
    // The second CreateMsgSetRequest fails: the pair holds no request but the ladder's version.
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.CreateMsgSetRequest",
                                          static_cast<HRESULT>(0x80040400), 2));
    testing::internal::CaptureStderr();
    const auto [request, version] = GetLatestMsgSetRequest(importer->sessionManager);
    // -2147220480 is 0x80040400 in signed decimal. The failure is printed, the request comes back
    // null, and the version still reports 13.0.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "_com_issue_error() called with parameter HRESULT = -2147220480\n");
    EXPECT_FALSE(request);
    EXPECT_FLOAT_EQ(version, 13.0F);

    // A response list that is missing leaves nothing to read: the null object raises.
    qbfc::faultPlan().add(qbfc::ResponseSetFault(qbfc::ResponseSetFault::Shape::NoList, 1));
    try {
        // QBFCLatestVersion reaches into the missing list and raises E_POINTER instead of
        // defaulting to 1.0.
        QBFCLatestVersion(importer->sessionManager);
        FAIL() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

} // namespace

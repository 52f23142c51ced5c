/*
 * Runs a real PlandeckServer against FakeProxy over loopback and checks whole sessions. The checks
 * cover the requests in order, each reply logged on a line of its own, the statistics, the
 * milestones, the failure reasons, the time-outs, the gate and the failure modes that hold
 * connections. The PlandeckSession fixture owns a temporary directory for the log and keeps the
 * server in an optional so that each case can rebuild it. It also records what finished reported;
 * loops reset finishedCount_ before each case so that waitFinished sees only the new server. The
 * raw-frame tests put the liveness bounds in the environment before the server starts.
 */
#include "peers/plandeck-server/plandeck_server.h"
#include "peers/plandeck-server/tests/fake_proxy.h"
#include "proxy/connection_bounds.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plandeck::test {
namespace {

using nlohmann::json;

// This is the default upper bound for a wait. The tests that must outlast a read time-out pass a
// longer wait themselves.
constexpr int waitMs = 5000;

// A page in the proxy's shape: records with an itemCode and a fractional qty under data, plus the
// entity type. For example, page("Items", 2) holds I0 with qty 0.5 and I1 with qty 1.5.
json page(const std::string& entityType, int records) {
    json data = json::array();
    for (int i = 0; i < records; ++i) {
        data.push_back({{"itemCode", "I" + std::to_string(i)}, {"qty", i + 0.5}});
    }
    return {{"data", data}, {"entityType", entityType}};
}

// Builds a request as the server is expected to send it, to compare with what the proxy recorded.
json request(const char* method, json data) {
    return {{"method", method}, {"data", std::move(data)}};
}

class PlandeckSession : public testing::Test {
protected:
    // Each server listens on a free port, logs into the fixture's directory and gives up after 10
    // s unless a test changes the timeout.
    ServerOptions options(SessionPlan plan) {
        ServerOptions result;
        result.port = 0;
        result.plan = std::move(plan);
        result.outputPath = dir_.filePath(QStringLiteral("messages.jsonl"));
        result.timeout = std::chrono::seconds{10};
        return result;
    }

    static SessionPlan plan() {
        SessionPlan result;
        // The path holds a space and a non-ASCII character, so the tests check that it reaches the
        // proxy as UTF-8 in the JSON.
        result.file = QStringLiteral("C:/Company Files/Norvik Caf\u00e9.qbw");
        return result;
    }

    // finished is connected before start(), so a session that ends at once is still counted. A
    // failed start is reported with the server's error text.
    void start(ServerOptions serverOptions) {
        // emplace destroys any earlier server first, so tests that loop reuse the same slot.
        server_.emplace(std::move(serverOptions));
        QObject::connect(&*server_, &PlandeckServer::finished, &*server_,
                         [this](bool completed, const QString& reason) {
                             ++finishedCount_;
                             completed_ = completed;
                             reason_ = reason;
                         });
        const auto started = server_->start();
        ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    }

    // A session that outlasts the test's waits, its "connect" at the proxy, which is left to
    // answer it by hand.
    void startAndAskConnect(FakeProxy& proxy) {
        ServerOptions patient = options(plan());
        patient.timeout = std::chrono::seconds{60};
        start(patient);
        proxy.open(server_->port());
        // Returns once the server's "connect" has arrived. The 60 s timeout keeps the session
        // alive through the test's own pauses.
        ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.requests.size() == 1; }, waitMs));
    }

    bool waitFinished() {
        return QTest::qWaitFor([this] { return finishedCount_ > 0; }, waitMs);
    }

    // Splits on newlines and drops empty pieces, so a trailing newline adds no line. A log that
    // cannot be opened fails the test.
    std::vector<QString> outputLines() const {
        QFile file(dir_.filePath(QStringLiteral("messages.jsonl")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        std::vector<QString> lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                lines.push_back(QString::fromUtf8(line));
            }
        }
        return lines;
    }

    QTemporaryDir dir_;
    std::optional<PlandeckServer> server_;
    // Counting every finished signal lets tests check that it fired exactly once; completed_ and
    // reason_ keep the last values.
    int finishedCount_ = 0;
    bool completed_ = false;
    QString reason_;
};

TEST_F(PlandeckSession, WalksTheImportToTheEndMarkerThenExports) {
    SessionPlan withAll = plan();
    withAll.date = QStringLiteral("2024-01-31");
    withAll.group = QStringLiteral("week");
    withAll.forceDialog = true;
    const json orders = json::array({{{"id", 7}, {"itemCode", "A"}, {"type", "Purchase"}},
                                     {{"id", 9}, {"itemCode", "B"}, {"type", "Manufacture"}}});
    withAll.orders = orders;
    start(options(withAll));

    // Three pages of 200, 1 and 3 records. Items arrives twice, which makes 201 in the stats.
    ResultQueue queue{page("Items", 200), page("Items", 1), page("Boms", 3)};
    FakeProxy proxy(FakeProxy::wellBehaved(queue));
    proxy.open(server_->port());
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(completed_) << reason_.toStdString();
    EXPECT_EQ(finishedCount_, 1);

    // The same path as plan() gives, as UTF-8 bytes, which is how nlohmann::json holds strings.
    const std::string file = "C:/Company Files/Norvik Caf\xC3\xA9.qbw";
    const json common = {{"file", file}, {"date", "2024-01-31"}};
    json start = common;
    start["group"] = "week";
    start["forcedialog"] = true;
    json exportData = common;
    exportData["orders"] = orders;
    // The walk opens with "resend" to fetch the first page, then sends one "continue" per page.
    // The third continue returns the end marker, and export_data follows with the orders. date
    // goes to connect and export_data, while group and forcedialog go only to start_import.
    const std::vector<json> expected = {
        request("connect", common),
        request("start_import", start),
        request("continue_import", {{"status", "resend"}}),
        request("continue_import", {{"status", "continue"}}),
        request("continue_import", {{"status", "continue"}}),
        request("continue_import", {{"status", "continue"}}),
        request("export_data", exportData),
    };
    EXPECT_EQ(proxy.requests, expected);

    // Every message as the proxy sent it, one a line.
    EXPECT_EQ(outputLines(), proxy.replies);

    const SessionStats stats = server_->stats();
    const std::vector<std::pair<std::string, std::uint64_t>> records = {{"Items", 201},
                                                                        {"Boms", 3}};
    EXPECT_EQ(stats.recordsByEntity, records);
    // Seven frames are received: connect, start_import, three pages, the marker and the export
    // reply.
    EXPECT_EQ(stats.messages, proxy.replies.size());
    // The expected byte count is the sum of each reply's size in UTF-8.
    std::uint64_t bytes = 0;
    for (const QString& reply : proxy.replies) {
        bytes += static_cast<std::uint64_t>(reply.toUtf8().size());
    }
    EXPECT_EQ(stats.bytesReceived, bytes);
    EXPECT_TRUE(stats.exported);
    EXPECT_EQ(stats.confirmedTransactions, 2u);
    // The import's time ends at the end marker, before the export.
    ASSERT_TRUE(stats.timeToEndMarker);
    EXPECT_LE(*stats.timeToEndMarker, stats.elapsed);

    // The server closes the connection once the session is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return proxy.disconnected; }, waitMs));
}

// Each moment is told before the server sends the request that follows it, so that a watcher
// measures the proxy before "connect" and "start_import" reach it and before "export_data".
TEST_F(PlandeckSession, TellsItsMilestonesBeforeTheRequestsThatFollowThem) {
    // The plan holds orders, so the session ends with export_data.
    SessionPlan withOrders = plan();
    withOrders.orders = json::array({{{"id", 1}}});
    start(options(withOrders));
    ResultQueue queue{page("Items", 200), page("Boms", 3)};
    FakeProxy proxy(FakeProxy::wellBehaved(queue));
    // Each milestone is paired with the number of requests the proxy had received when it was
    // emitted.
    std::vector<std::pair<Milestone, std::size_t>> seen; // with the requests sent by then
    QObject::connect(&*server_, &PlandeckServer::reached, &*server_, [&](Milestone milestone) {
        seen.emplace_back(milestone, proxy.requests.size());
    });
    proxy.open(server_->port());
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(completed_) << reason_.toStdString();

    // connect; start_import; resend, continue, continue; export_data.
    const std::vector<std::pair<Milestone, std::size_t>> expected = {
        {Milestone::Connecting, 0}, {Milestone::StartingImport, 1}, {Milestone::EndMarker, 5}};
    // Connecting comes before any request, and StartingImport after connect. EndMarker comes after
    // five requests (connect, start_import, resend, two continues), so before export_data.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(proxy.requests.size(), 6u);
}

TEST_F(PlandeckSession, SendsOnlyWhatThePlanHolds) {
    start(options(plan()));
    // An empty queue answers the first resend with the end marker at once.
    ResultQueue queue{};
    FakeProxy proxy(FakeProxy::wellBehaved(queue));
    proxy.open(server_->port());
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(completed_) << reason_.toStdString();

    // With no date in the plan, neither request has a date key. With no orders, no export_data is
    // sent.
    const json common = {{"file", "C:/Company Files/Norvik Caf\xC3\xA9.qbw"}};
    json start = common;
    start["group"] = "month";
    const std::vector<json> expected = {
        request("connect", common),
        request("start_import", start),
        request("continue_import", {{"status", "resend"}}),
    };
    EXPECT_EQ(proxy.requests, expected);
    EXPECT_EQ(server_->stats().totalRecords(), 0u);
    EXPECT_FALSE(server_->stats().exported);
    // Three lines are logged: the replies to connect and start_import, and the end marker.
    EXPECT_EQ(outputLines().size(), 3u);
}

TEST_F(PlandeckSession, AnUnexpectedReplyEndsTheSessionAsFailed) {
    struct Case {
        const char* name;
        std::string failingMethod;
        int failingCall; // of that method, from 1
        std::optional<QString> reply;
        const char* reason;
    };
    const QString qbErr =
        frame({{"connectionStatus", "QBERR"}, {"errorMessage", "QBERR:x"}, {"type", "client"}});
    // failingCall counts from 1 among calls of that method. In "error mid-walk", the first
    // continue_import (the resend) goes through and the second fails. Replies that are JSON but
    // neither a page nor the marker fail as "answered". A false marker fails as "not true", and a
    // frame that is not JSON fails as "not JSON".
    const Case cases[] = {
        {"connect refused", "connect", 1,
         frame({{"connectionStatus", "CONNECTION_ERROR"},
                {"errorMessage", ""},
                {"type", "internal"}}),
         "\"connect\" answered"},
        {"import error", "start_import", 1, qbErr, "\"start_import\" answered"},
        {"error mid-walk", "continue_import", 2, qbErr, "\"continue_import\" answered"},
        {"empty object", "continue_import", 1, frame(json::object()),
         "\"continue_import\" answered"},
        {"page without entityType", "continue_import", 1, frame({{"data", json::array()}}),
         "\"continue_import\" answered"},
        {"false end marker", "continue_import", 1, frame({{"importFinished", false}}), "not true"},
        {"not JSON", "start_import", 1, QStringLiteral("END"), "not JSON"},
        {"export error", "export_data", 1, qbErr, "\"export_data\" answered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives across loop iterations, so the count from the previous case is
        // cleared.
        finishedCount_ = 0;
        SessionPlan withOrders = plan();
        withOrders.orders = json::array({{{"id", 1}}});
        start(options(withOrders));

        ResultQueue queue{page("Items", 2), page("Boms", 1)};
        // The script holds queue by reference; both live until the end of this iteration, after
        // the proxy is done.
        const FakeProxy::Script normal = FakeProxy::wellBehaved(queue);
        int calls = 0;
        FakeProxy proxy([&](const json& request) -> std::optional<QString> {
            // && short-circuits, so calls counts only requests of the failing method.
            if (request.at("method") == c.failingMethod && ++calls == c.failingCall) {
                return c.reply;
            }
            return normal(request);
        });
        proxy.open(server_->port());
        ASSERT_TRUE(waitFinished());
        EXPECT_FALSE(completed_);
        EXPECT_TRUE(reason_.contains(QLatin1String(c.reason))) << reason_.toStdString();
        // Failing replies are logged too, so the log has a line for every frame the proxy sent.
        EXPECT_EQ(outputLines().size(), proxy.replies.size());
        EXPECT_EQ(proxy.requests.back().at("method"), c.failingMethod);
        // Only the export comes after the end marker.
        EXPECT_EQ(server_->stats().timeToEndMarker.has_value(), c.failingMethod == "export_data");
        EXPECT_TRUE(QTest::qWaitFor([&] { return proxy.disconnected; }, waitMs));
        server_.reset();
    }
}

TEST_F(PlandeckSession, LogsEachReplyOnALineOfItsOwn) {
    // The log keeps a one-line JSON reply exactly as it came, spacing and non-ASCII included. It
    // compacts a multi-line JSON reply onto one line, and stores a reply that is not JSON as a
    // JSON string with its newline escaped. Only that last case fails the session.
    const struct {
        const char* name;
        QString reply; // to "connect"
        QString line;
        bool completes;
    } cases[] = {
        {"JSON on one line, as it came", QStringLiteral(R"({ "connectionStatus" : "CONNECTED" })"),
         QStringLiteral(R"({ "connectionStatus" : "CONNECTED" })"), true},
        {"UTF-8 as it came",
         QStringLiteral("{\"connectionStatus\":\"CONNECTED\",\"note\":\"Caf\u00e9 \U0001F600\"}"),
         QStringLiteral("{\"connectionStatus\":\"CONNECTED\",\"note\":\"Caf\u00e9 \U0001F600\"}"),
         true},
        {"JSON over several lines, compacted",
         QStringLiteral("{\r\n  \"connectionStatus\": \"CONNECTED\"\n}"),
         QStringLiteral(R"({"connectionStatus":"CONNECTED"})"), true},
        {"not JSON, as a JSON string", QStringLiteral("no\nJSON"), QStringLiteral(R"("no\nJSON")"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        finishedCount_ = 0;
        // A 60 s timeout, so each case ends on its replies, not on the clock.
        ServerOptions patient = options(plan());
        patient.timeout = std::chrono::seconds{60};
        start(patient);
        ResultQueue queue{};
        const FakeProxy::Script normal = FakeProxy::wellBehaved(queue);
        FakeProxy proxy([&](const json& request) -> std::optional<QString> {
            if (request.at("method") == "connect") {
                return c.reply;
            }
            return normal(request);
        });
        proxy.open(server_->port());
        ASSERT_TRUE(waitFinished());
        EXPECT_EQ(completed_, c.completes) << reason_.toStdString();
        const std::vector<QString> lines = outputLines();
        ASSERT_EQ(lines.size(), proxy.replies.size());
        // Only the first line, the reply to connect, differs between cases.
        EXPECT_EQ(lines.front(), c.line);
        // The bytes counted are those of the frames as they came.
        std::uint64_t bytes = 0;
        for (const QString& reply : proxy.replies) {
            bytes += static_cast<std::uint64_t>(reply.toUtf8().size());
        }
        // Bytes are counted from the frames as sent, not from the compacted lines, so the
        // multi-line case also counts its CR LF and indentation.
        EXPECT_EQ(server_->stats().bytesReceived, bytes);
        server_.reset();
    }
}

TEST_F(PlandeckSession, TheProxyGoingAwayEndsTheSessionAsFailed) {
    start(options(plan()));
    ResultQueue queue{page("Items", 2)};
    const FakeProxy::Script normal = FakeProxy::wellBehaved(queue);
    // The proxy answers connect and start_import, then goes silent from the first continue_import,
    // so the session waits with three requests made.
    FakeProxy proxy([&](const json& request) -> std::optional<QString> {
        if (request.at("method") == "continue_import") {
            return std::nullopt;
        }
        return normal(request);
    });
    proxy.open(server_->port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.requests.size() == 3; }, waitMs));
    // Waiting on a silent proxy has not ended the session here.
    EXPECT_EQ(finishedCount_, 0);
    // A close from the proxy's side gives the fixed reason "the proxy disconnected".
    proxy.socket.close();
    ASSERT_TRUE(waitFinished());
    EXPECT_FALSE(completed_);
    EXPECT_EQ(reason_, QStringLiteral("the proxy disconnected"));
}

// A script that never replies, for tests that answer by hand or with raw bytes.
const FakeProxy::Script answersNothing = [](const json&) { return std::optional<QString>(); };

// A text frame of the proxy's as bytes: masked, with a mask of zeros that leaves the payload as
// it is; `first` is the byte of flags and opcode. Short payloads only.
QByteArray maskedFrame(const QByteArray& payload, char first = '\x81') {
    // A payload of 126 bytes or more needs an extended length field, which this helper does not
    // write.
    EXPECT_LT(payload.size(), 126) << "one length byte";
    // The default first byte, 0x81, sets FIN with the text opcode.
    QByteArray frame(1, first);
    // The mask bit 0x80 combined with the 7-bit length: a 40-byte payload gives 0xA8.
    frame.append(static_cast<char>(0x80 | payload.size()));
    frame.append(QByteArray(4, '\0'));
    return frame + payload;
}

// The proxy's liveness bounds, as the proxy and the server both read them, for the scope.
class BoundsInEnvironment {
public:
    // Sets the variable named by connectionBoundsVariable. The destructor unsets it, so later
    // tests run without bounds.
    explicit BoundsInEnvironment(const char* bounds) {
        qputenv(connectionBoundsVariable, QByteArray(bounds));
    }
    ~BoundsInEnvironment() { qunsetenv(connectionBoundsVariable); }
    // Not copyable, so no copy's destructor can unset the variable while the original is still in
    // scope.
    BoundsInEnvironment(const BoundsInEnvironment&) = delete;
    BoundsInEnvironment& operator=(const BoundsInEnvironment&) = delete;
};

// Silence and pong wait of 4 s each give the frame reader 10 s: a reply that pauses 7 s, beyond
// the 5 s of Qt's reader and beyond half of that, is read whole and the session goes on.
TEST_F(PlandeckSession, AReplyPausingWithinTheProxysBoundsIsReadWhole) {
    // 4000 and 4000 are the silence and pong waits named in the comment above.
    const BoundsInEnvironment bounds("30000,4000,4000");
    FakeProxy proxy(answersNothing);
    ASSERT_NO_FATAL_FAILURE(startAndAskConnect(proxy));

    const QByteArray reply = maskedFrame(frame({{"connectionStatus", "CONNECTED"}}).toUtf8());
    // The first 10 bytes are the 2-byte header, the 4-byte mask and 4 bytes of payload, so the
    // frame is cut mid-payload.
    proxy.writeRaw(reply.left(10));
    QElapsedTimer paused;
    paused.start();
    QTest::qWait(7000);
    proxy.writeRaw(reply.mid(10));
    // Waits for either the next request or a finish, so a server that closed during the pause
    // fails the checks below with its reason.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return proxy.requests.size() == 2 || finishedCount_ > 0; }, waitMs))
        << reason_.toStdString();
    EXPECT_GE(paused.elapsed(), 7000);
    ASSERT_EQ(proxy.requests.size(), 2u) << reason_.toStdString();
    EXPECT_EQ(proxy.requests[1].at("method"), "start_import");
    EXPECT_EQ(finishedCount_, 0) << reason_.toStdString();
}

// The server's own close ends the session with its code and reason, not as the proxy's going
// away: a frame that breaks the protocol, and one cut off for longer than the reader waits.
TEST_F(PlandeckSession, TheServersOwnCloseIsToldWithItsCodeAndReason) {
    // Waits of 1000 ms make the cut frame time out well inside the 20 s wait below.
    const BoundsInEnvironment bounds("30000,1000,1000");
    const QByteArray reply = maskedFrame(frame({{"connectionStatus", "CONNECTED"}}).toUtf8());
    struct Case {
        QByteArray bytes;
        QString reason;
    };
    // 0xC1 also sets RSV1, which the reader refuses with 1002. The cut frame whose remaining bytes
    // never arrive ends with 1001 once the read times out.
    const Case cases[] = {
        {maskedFrame("{}", '\xC1'),
         QStringLiteral("the server closed the connection with 1002 \"Rsv field is non-zero\"")},
        {reply.left(10), QStringLiteral("the server closed the connection with 1001 "
                                        "\"Timeout when reading data from socket.\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        finishedCount_ = 0;
        FakeProxy proxy(answersNothing);
        ASSERT_NO_FATAL_FAILURE(startAndAskConnect(proxy));
        proxy.writeRaw(c.bytes);
        // 20 s rather than waitMs, to leave room for the read time-out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finishedCount_ > 0; }, 20000));
        EXPECT_FALSE(completed_);
        EXPECT_EQ(reason_.toStdString(), c.reason.toStdString());
        server_.reset();
    }
}

TEST_F(PlandeckSession, TimesOutWithOrWithoutAProxy) {
    ServerOptions nobody = options(plan());
    // With no proxy, the reason gives the 100 ms as 0.1 s, and no session ever starts.
    nobody.timeout = std::chrono::milliseconds{100};
    start(nobody);
    ASSERT_TRUE(waitFinished());
    EXPECT_FALSE(completed_);
    EXPECT_EQ(reason_, QStringLiteral("no session: no proxy connected within 0.1 s"));
    EXPECT_FALSE(server_->sessionStarted());
    server_.reset();

    finishedCount_ = 0;
    ServerOptions silent = options(plan());
    silent.timeout = std::chrono::milliseconds{800};
    start(silent);
    // This proxy never answers connect, so the session starts, times out after 0.8 s, and the
    // server then closes the connection.
    FakeProxy proxy([](const json&) { return std::optional<QString>(); });
    proxy.open(server_->port());
    ASSERT_TRUE(waitFinished());
    EXPECT_FALSE(completed_);
    EXPECT_EQ(reason_, QStringLiteral("timed out after 0.8 s"));
    EXPECT_TRUE(server_->sessionStarted());
    EXPECT_EQ(proxy.requests.size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return proxy.disconnected; }, waitMs));
    // finished fires only once, even though the disconnect comes after it.
    EXPECT_EQ(finishedCount_, 1);
}

// A time-out that comes after the gate refused connections says so, and why, rather than that
// no proxy connected.
TEST_F(PlandeckSession, ATimeOutAfterRefusedConnectionsSaysHowManyAndWhy) {
    ServerOptions guarded = options(plan());
    guarded.authorization = QByteArray("aWQ=:c2VjcmV0");
    guarded.timeout = std::chrono::seconds{3};
    start(guarded);
    int refusedBeforeTheEnd = 0;
    // Rejections are counted only until finished, so the count picks which expected line applies.
    QObject::connect(&*server_, &PlandeckServer::rejected, &*server_, [&] {
        if (finishedCount_ == 0) {
            ++refusedBeforeTheEnd;
        }
    });
    // Each set of headers changes one field and keeps the other's default.
    const FakeProxy::Headers wrongAuthorization{.authorization = QByteArray("aWQ=:b3RoZXI=")};
    const FakeProxy::Headers noProxyType{.proxyType = std::nullopt};
    for (const FakeProxy::Headers& headers :
         {wrongAuthorization, wrongAuthorization, noProxyType}) {
        const int before = refusedBeforeTheEnd;
        FakeProxy proxy(answersNothing);
        proxy.open(server_->port(), headers);
        // Waits for this proxy's refusal before opening the next, which keeps the refusals in
        // order. The wait stops early if the 3 s time-out comes first.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return refusedBeforeTheEnd > before || finishedCount_ > 0; }, waitMs));
    }
    ASSERT_TRUE(waitFinished());
    EXPECT_FALSE(completed_);
    // The time-out counts from the start: where it comes first, the line says what came before.
    const char* const expected[] = {
        "no session: no proxy connected within 3 s",
        "no session within 3 s: 1 connection refused: wrong Authorization header (1)",
        "no session within 3 s: 2 connections refused: wrong Authorization header (2)",
        "no session within 3 s: 3 connections refused: wrong Authorization header (2), no "
        "X-Proxy-Type header (1)",
    };
    // Indexed by the refusals before the time-out. With all three, "wrong Authorization header
    // (2)" comes before "no X-Proxy-Type header (1)" because reasons keep the order they were
    // first met.
    EXPECT_EQ(reason_.toStdString(), expected[refusedBeforeTheEnd]);
    EXPECT_FALSE(server_->sessionStarted());
}

TEST_F(PlandeckSession, ASecondProxyIsTurnedAwayWhileASessionRuns) {
    start(options(plan()));
    ResultQueue queue{page("Items", 1)};
    const FakeProxy::Script normal = FakeProxy::wellBehaved(queue);
    bool release = false;
    std::vector<json> held;
    // While release is false, the first proxy holds every request unanswered, so its session waits
    // at connect.
    FakeProxy first([&](const json& request) -> std::optional<QString> {
        if (!release) {
            held.push_back(request);
            return std::nullopt;
        }
        return normal(request);
    });
    first.open(server_->port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, waitMs));

    FakeProxy second(FakeProxy::wellBehaved(queue));
    second.open(server_->port());
    // The second proxy is disconnected before it receives a single request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.disconnected; }, waitMs));
    EXPECT_TRUE(second.requests.empty());

    // The first session goes on.
    release = true;
    // Answers the held connect by hand; later requests go through normal.
    first.socket.sendTextMessage(normal(held[0]).value());
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(completed_) << reason_.toStdString();
    // The second proxy shares the queue but was sent nothing, so the one page is still there for
    // the first.
    EXPECT_EQ(server_->stats().totalRecords(), 1u);
}

// The failure modes hold the first connections: one whose handshake is never answered, one that
// opens and then hears nothing, pings included. The next proxy gets a session, whose server
// answers pings.
TEST_F(PlandeckSession, FailureModesHoldTheFirstConnectionsThenServe) {
    ServerOptions failing = options(plan());
    // One stalled handshake, then one silent connection, which apply to the first and second
    // connections.
    failing.failures = {.stallHandshakes = 1, .silentConnections = 1};
    start(failing);
    std::vector<QString> held;
    QObject::connect(&*server_, &PlandeckServer::held, &*server_,
                     [&](const QString& what) { held.push_back(what); });
    // The pong count lives in shared storage, so it stays readable after the lambda's copy is
    // stored in the connection.
    const auto pongs = [](FakeProxy& proxy) {
        auto count = std::make_shared<int>(0);
        QObject::connect(&proxy.socket, &QWebSocket::pong, &proxy.socket,
                         [count](quint64, const QByteArray&) { ++*count; });
        return count;
    };

    FakeProxy stalled([](const json&) { return std::optional<QString>(); });
    stalled.open(server_->port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, waitMs));

    ResultQueue queue{page("Items", 1)};
    FakeProxy silent(FakeProxy::wellBehaved(queue));
    const auto silentPongs = pongs(silent);
    silent.open(server_->port());
    // The second connection completes its handshake, but the server sends it nothing; it is the
    // second connection held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connected; }, waitMs));
    ASSERT_EQ(held.size(), 2u);
    // A ping and a reply, both of which the server must ignore on a silent connection.
    silent.socket.ping();
    silent.socket.sendTextMessage(frame({{"connectionStatus", "CONNECTED"}}));

    FakeProxy served(FakeProxy::wellBehaved(queue));
    const auto servedPongs = pongs(served);
    served.open(server_->port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return served.connected; }, waitMs));
    // The third connection gets a normal session, so its ping must be answered.
    served.socket.ping();
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(completed_) << reason_.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return *servedPongs == 1; }, waitMs));

    // Long after the served session's pong, the held connections still have heard nothing.
    EXPECT_FALSE(stalled.connected);
    EXPECT_TRUE(stalled.requests.empty());
    EXPECT_TRUE(silent.requests.empty());
    EXPECT_EQ(*silentPongs, 0);
    EXPECT_FALSE(silent.disconnected);
    // Only the served session's replies reach the log.
    EXPECT_EQ(outputLines(), served.replies);
    ASSERT_EQ(held.size(), 2u);
    // Each held line names the connection, counting from 1, and ends with its failure mode.
    EXPECT_TRUE(held[0].endsWith(QLatin1String(" s: connection 1: handshake left unanswered")))
        << held[0].toStdString();
    EXPECT_TRUE(held[1].endsWith(QLatin1String(" s: connection 2: silent after the handshake")))
        << held[1].toStdString();
}

// A fixed key with its known accept value: any change in how the accept header is derived shows up
// here.
TEST(WebSocketAccept, AnswersTheKeyAsTheProtocolDefines) {
    EXPECT_EQ(webSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="),
              QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
}

} // namespace
} // namespace plandeck::test

// The real qbd-remote-proxy executable driven frame by frame over its WebSocket: the opening
// request, frames that are no JSON or no valid message, wrong argument types, unknown methods
// and statuses, refused, missing and unreadable company files, each with its exact reply and the
// proxy still answering afterwards.

#include "proxy/tests/proxy_process.h"
#include "proxy/tests/scripted_server.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace e2etest {
namespace {

using nlohmann::json;

constexpr int replyWaitMs = 30000;

std::string errorReply(const std::string& status, const std::string& text,
                       const std::string& type) {
    return json{{"connectionStatus", status}, {"errorMessage", text}, {"type", type}}.dump();
}

std::string request(const std::string& method, const json& data) {
    return json{{"method", method}, {"data", data}}.dump();
}

// The path with backslashes, as the proxy reports it.
std::string withBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The path as the proxy reports it: a NUL shows as the symbol for NUL.
std::string shownPath(const std::string& path) {
    std::string shown;
    for (const char ch : withBackslashes(path)) {
        shown += ch == '\0' ? std::string("\u2400") : std::string(1, ch);
    }
    return shown;
}

std::string fileError(const std::string& path) {
    return errorReply("QBERR",
                      "QBERR:File \"" + shownPath(path) +
                          "\" does not exist or its extension is not .qbw",
                      "client");
}

const std::string invalidMessage =
    errorReply("QBERR", "Invalid message, no websocket method present", "internal");
const std::string emptyQueue = errorReply("QBERR", "QBERR:No import result is queued", "internal");
const std::string endMarker = R"({"importFinished":true})";

// A frame that the proxy must answer, to show that whatever came before it got no reply.
const std::string probe = request("probe", json::object());
const std::string probeReply = errorReply("QBERR", "Unknown webscoket method:probe", "internal");

class ProxyProtocol : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0);
        proxy.writeSettings(server.port());
        proxy.start();
        ASSERT_TRUE(server.waitForConnection(processWaitMs));
    }

    std::string path(const char* name) const {
        return proxy.filePath(QString::fromUtf8(name)).toStdString();
    }

    // Sends a frame that must get no reply; the probe after it gets the next one.
    void expectNoReply(const std::string& frame) {
        SCOPED_TRACE(frame);
        server.sendText(frame);
        EXPECT_EQ(server.ask(probe, replyWaitMs), probeReply);
    }

    ScriptedServer server;
    ProxyProcess proxy;
};

TEST_F(ProxyProtocol, OpeningRequestCarriesTheStoredCredentialsAndTheProxyType) {
    const QNetworkRequest opening = server.request();
    EXPECT_EQ(opening.rawHeader("Authorization"), QByteArray(expectedAuthorization));
    EXPECT_EQ(opening.rawHeader("X-Proxy-Type"), QByteArray("QBD"));
}

TEST_F(ProxyProtocol, FramesThatAreNoJsonOrNotTextGetNoReply) {
    for (const std::string frame :
         {"not json", "{\"method\":\"connect\",\"data\":{}}{\"method\":\"connect\",\"data\":{}}",
          "{\"method\":\"connect\",", "", "   "}) {
        expectNoReply(frame);
    }
    server.sendBinary(QByteArray(R"({"method":"connect","data":{}})"));
    EXPECT_EQ(server.ask(probe, replyWaitMs), probeReply);
    EXPECT_EQ(proxy.process().state(), QProcess::Running);
}

TEST_F(ProxyProtocol, EveryBadRequestGetsItsExactReplyAndTheProxyGoesOn) {
    const std::string company = path("company.qbw");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QBFC_TESTDATA_DIR "/no_sites.qbw"),
                            QString::fromStdString(company)));
    const std::string notes = path("notes.txt");
    const std::string unreadable = path("broken.qbw");
    for (const std::string& file : {notes, unreadable}) {
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("this is no company file");
    }
    const std::string missing = path("archive/Lagerbestand-\xC3\x9C.qbw");
    const std::string typeError = "QBERR:[json.exception.type_error.302] type must be string, "
                                  "but is number";

    struct Case {
        std::string frame;
        std::string reply;
    };
    const std::vector<Case> cases = {
        // Messages without a usable method.
        {"[]", invalidMessage},
        {"42", invalidMessage},
        {R"({"data":{"status":"resend"}})", invalidMessage},
        {R"({"method":7,"data":{}})", invalidMessage},
        {R"({"method":"connect","data":[]})", invalidMessage},
        {request("Connect", json::object()),
         errorReply("QBERR", "Unknown webscoket method:Connect", "internal")},
        // "continue_import" before any import, and with a wrong status.
        {request("continue_import", {{"status", "resend"}}), emptyQueue},
        {request("continue_import", {{"status", "next"}}),
         errorReply("QBERR", "QBERR:Unknown continue import status:next", "internal")},
        {request("continue_import", {{"status", 1}}), errorReply("QBERR", typeError, "internal")},
        // Company files that the check refuses, and one that QuickBooks cannot open.
        {request("connect", {{"file", missing}}), fileError(missing)},
        {request("connect", {{"file", notes}}), fileError(notes)},
        {request("connect", {{"file", ""}}), fileError("")},
        {request("connect", {{"file", unreadable}}),
         errorReply("CONNECTION_ERROR",
                    "Cannot log into QuickBooks file. Usually it happens when no permissions given "
                    "for our software, or the file is not open in QuickBooks.",
                    "internal")},
        {request("connect", {{"file", 5}}), errorReply("QBERR", typeError, "internal")},
        // The file is checked before the other arguments.
        {request("start_import", {{"file", company}, {"date", 5}, {"group", "month"}}),
         errorReply("QBERR", typeError, "internal")},
        {request("start_import", {{"file", missing}}), fileError(missing)},
        // The rejected import left a queue of the end marker alone.
        {request("continue_import", {{"status", "resend"}}), endMarker},
        {request("continue_import", {{"status", "continue"}}), emptyQueue},
        {request("export_data", {{"file", unreadable}, {"orders", "none"}}),
         errorReply("QBERR",
                    "QBERR:[json.exception.type_error.302] type must be array, but is string",
                    "internal")},
        // Still answering: a readable company connects and imports.
        {request("connect", {{"file", company}}), R"({"connectionStatus":"CONNECTED"})"},
        {request("start_import", {{"file", company}, {"group", "Week"}}),
         R"({"connectionStatus":"END"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server.ask(c.frame, replyWaitMs), c.reply) << c.frame;
    }

    const auto first = server.ask(request("continue_import", {{"status", "resend"}}), replyWaitMs);
    ASSERT_TRUE(first);
    EXPECT_EQ(json::parse(*first).value("entityType", ""), "Items");
    EXPECT_EQ(proxy.process().state(), QProcess::Running);
}

// A path is checked as it is opened: with a NUL in it, the file system would open the text
// before the NUL. A folder named as a company file and a company that refuses an order without
// a status message get replies that say why.
TEST_F(ProxyProtocol, CompanyPathsAreCheckedAsOpenedAndErrorsSayWhy) {
    QFile sample(QStringLiteral(QBFC_TESTDATA_DIR "/no_sites.qbw"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const json company = json::parse(sample.readAll().toStdString());
    const auto write = [&](const std::string& file, const json& content) {
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(content.dump()));
    };
    // A readable company whose name does not end in .qbw.
    const std::string secret = path("secret.txt");
    write(secret, company);
    const std::string behindNul = secret + std::string(1, '\0') + ".qbw";
    const std::string folder = path("x.qbw");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    json refusing = company;
    refusing["faults"] = {
        {{"request", "PurchaseOrderAddRq"}, {"statusCode", 3180}, {"statusMessage", nullptr}}};
    const std::string refusingFile = path("refusing.qbw");
    write(refusingFile, refusing);
    const json orders = {{{"id", 1},
                          {"type", "Purchase"},
                          {"itemCode", "Widget"},
                          {"location", ""},
                          {"vendorCode", "Bolt Supply"},
                          {"orderQty", 5},
                          {"arrivalDate", "2027-01-15"}},
                         {{"id", 2},
                          {"type", "Manufacture"},
                          {"itemCode", "Deluxe"},
                          {"location", ""},
                          {"vendorCode", ""},
                          {"orderQty", 1},
                          {"arrivalDate", "2027-01-10"}}};
    const std::string cannotOpen = "Cannot log into QuickBooks file. Usually it happens when no "
                                   "permissions given for our software, or the file is not open "
                                   "in QuickBooks.";

    struct Case {
        std::string frame;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {request("connect", {{"file", behindNul}}), fileError(behindNul)},
        {request("start_import", {{"file", behindNul}, {"group", "month"}}), fileError(behindNul)},
        {request("export_data", {{"file", behindNul}, {"orders", orders}}), fileError(behindNul)},
        // Nothing of the file before the NUL was read.
        {request("continue_import", {{"status", "resend"}}), endMarker},
        {request("connect", {{"file", folder}}),
         errorReply("CONNECTION_ERROR", cannotOpen, "internal")},
        {request("start_import", {{"file", folder}, {"group", "month"}}),
         errorReply("QBERR", "QBERR:" + cannotOpen, "client")},
        {request("export_data", {{"file", refusingFile}, {"orders", orders}}),
         json{{"confirmedTransactions", {2}},
              {"connectionStatus", "END"},
              {"errorMessage", "QuickBooks refused the purchase order for vendor \"Bolt Supply\" "
                               "without giving a reason."}}
             .dump()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server.ask(c.frame, replyWaitMs), c.reply) << c.frame;
    }
    EXPECT_EQ(proxy.process().state(), QProcess::Running);
}

} // namespace
} // namespace e2etest

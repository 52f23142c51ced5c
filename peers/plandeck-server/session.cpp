/*
 * Drives the proxy through a fixed request sequence, one reply at a time. Each received text frame
 * is counted and logged, then handled according to step_, which moves Connect, StartImport, Walk,
 * optionally Export, then Done. A reply that fits its step sends the next request; any other reply
 * calls finish, which acts once, closes the socket and emits finished. During the walk,
 * single-line frames are first offered to summarisePage, and anything it does not accept falls
 * back to a full JSON parse and walk. A disconnect also ends the session as failed, with the frame
 * reader's close reason when it gave one.
 */
#include "peers/plandeck-server/session.h"

#include "proxy/frame_reader.h"

#include <string>

namespace plandeck {

namespace {

// The dump is compact (no indentation), and the replace handler substitutes invalid UTF-8 instead
// of throwing. It is used both for error messages and to serialise outgoing requests.
QString describe(const nlohmann::json& reply) {
    return QString::fromStdString(
        reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// False for non-objects, a missing key or any other value. For example, {"connectionStatus":"END"}
// matches "END" but not "CONNECTED".
bool hasStatus(const nlohmann::json& reply, const char* status) {
    if (!reply.is_object()) {
        return false;
    }
    const auto found = reply.find("connectionStatus");
    return found != reply.end() && *found == status;
}

} // namespace

// frameReader may return null. Then closedOnItsOwn never runs, and a disconnect is reported as the
// proxy's. The string-based connect is used because only a QObject pointer to the reader is
// available here.
Session::Session(std::unique_ptr<QWebSocket> socket, SessionPlan plan, JsonLinesLog& log)
    : socket_(std::move(socket)), plan_(std::move(plan)), log_(log) {
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, &Session::receive);
    // Queued: the socket reports its own close's end before its reader tells why it closed.
    connect(socket_.get(), &QWebSocket::disconnected, this, &Session::disconnected,
            Qt::QueuedConnection);
    if (QObject* reader = frameReader(*socket_)) {
        connect(reader, SIGNAL(errorEncountered(QWebSocketProtocol::CloseCode, QString)), this,
                SLOT(closedOnItsOwn(QWebSocketProtocol::CloseCode, QString)));
    }
}

// Cuts the socket's connections to this session before socket_ is destroyed with the members, so
// nothing it emits then reaches a half-destroyed Session.
Session::~Session() {
    socket_->disconnect(this);
}

void Session::start() {
    // finish reads clock_ only if it is valid, so a session that never started reports 0 ms.
    clock_.start();
    emit reached(Milestone::Connecting);
    send("connect", commonData());
}

void Session::fail(const QString& reason) {
    finish(false, reason);
}

// Only stores the reason. The queued disconnected slot runs after this and reports it.
void Session::closedOnItsOwn(QWebSocketProtocol::CloseCode code, const QString& reason) {
    ownClose_ = QStringLiteral("the server closed the connection with %1 \"%2\"")
                    .arg(static_cast<int>(code))
                    .arg(reason);
}

void Session::disconnected() {
    fail(ownClose_.value_or(QStringLiteral("the proxy disconnected")));
}

// Frames arriving after the end are ignored. Every other frame is counted, including ones that
// fail to parse.
void Session::receive(const QString& text) {
    if (step_ == Step::Done) {
        return;
    }
    const std::string utf8 = text.toStdString();
    ++stats_.messages;
    stats_.bytesReceived += utf8.size();
    // Result pages, the bulk of an import, are read without building a tree.
    if (step_ == Step::Walk && utf8.find_first_of("\r\n") == std::string::npos) {
        if (const auto page = summarisePage(utf8)) {
            log_.writeJsonLine(utf8);
            advance(*page);
            return;
        }
    }
    // With exceptions off, malformed input gives a discarded value instead of throwing.
    nlohmann::json reply = nlohmann::json::parse(utf8, nullptr, false);
    const bool isJson = !reply.is_discarded();
    // Logged before the JSON check, so text that is not JSON is still recorded, without a tree.
    log_.write(utf8, isJson ? &reply : nullptr);
    if (!isJson) {
        // Only the first 200 characters are quoted.
        fail(QStringLiteral("a reply that is not JSON: %1").arg(text.left(200)));
        return;
    }
    answer(reply);
}

void Session::answer(const nlohmann::json& reply) {
    switch (step_) {
    case Step::Connect:
        if (!hasStatus(reply, "CONNECTED")) {
            fail(QStringLiteral("\"connect\" answered %1").arg(describe(reply)));
            return;
        }
        // step_ moves before the request goes out, so the next reply is matched against
        // "start_import".
        step_ = Step::StartImport;
        {
            nlohmann::json data = commonData();
            data["group"] = plan_.group.toStdString();
            if (plan_.forceDialog) {
                data["forcedialog"] = true;
            }
            emit reached(Milestone::StartingImport);
            // Started just before "start_import" is sent; advance measures timeToEndMarker from
            // here.
            importClock_.start();
            send("start_import", std::move(data));
        }
        return;
    case Step::StartImport:
        if (!hasStatus(reply, "END")) {
            fail(QStringLiteral("\"start_import\" answered %1").arg(describe(reply)));
            return;
        }
        step_ = Step::Walk;
        // The first "continue_import" asks for "resend"; advance sends "continue" after each page.
        send("continue_import", {{"status", "resend"}});
        return;
    case Step::Walk:
        walk(reply);
        return;
    case Step::Export:
        if (!hasStatus(reply, "END")) {
            fail(QStringLiteral("\"export_data\" answered %1").arg(describe(reply)));
            return;
        }
        stats_.exported = true;
        // Counted only when the field is an array; otherwise it stays 0.
        if (const auto ids = reply.find("confirmedTransactions");
            ids != reply.end() && ids->is_array()) {
            stats_.confirmedTransactions = ids->size();
        }
        if (const auto error = reply.find("errorMessage");
            error != reply.end() && error->is_string()) {
            stats_.exportErrorMessage = error->get<std::string>();
        }
        // Completes even when an errorMessage came back; the message only appears in the summary.
        finish(true, QString());
        return;
    case Step::Done:
        return;
    }
}

// Replies that are no well-formed page or end marker come this way, and pages over several lines.
void Session::walk(const nlohmann::json& reply) {
    // The marker must be the JSON value true; false or any other value fails the session.
    if (reply.is_object() && reply.contains("importFinished")) {
        if (reply["importFinished"] != true) {
            fail(QStringLiteral("an end marker that is not true: %1").arg(describe(reply)));
            return;
        }
        advance(PageSummary{.entityType = {}, .records = 0, .endMarker = true});
        return;
    }
    // A page is an object with an array "data" and a string "entityType"; its record count is the
    // array's length.
    const bool isPage = reply.is_object() && reply.contains("data") && reply["data"].is_array() &&
                        reply.contains("entityType") && reply["entityType"].is_string();
    if (!isPage) {
        fail(QStringLiteral("\"continue_import\" answered %1").arg(describe(reply)));
        return;
    }
    advance(PageSummary{reply["entityType"].get<std::string>(), reply["data"].size(), false});
}

// The end marker either sends "export_data" when orders are planned, or completes the session. A
// page adds its records and asks for the next one.
void Session::advance(const PageSummary& page) {
    if (page.endMarker) {
        stats_.timeToEndMarker = std::chrono::milliseconds{importClock_.elapsed()};
        emit reached(Milestone::EndMarker);
        if (plan_.orders) {
            step_ = Step::Export;
            nlohmann::json data = commonData();
            data["orders"] = *plan_.orders;
            send("export_data", std::move(data));
        } else {
            finish(true, QString());
        }
        return;
    }
    // An empty page still adds an entry for its entity type, with 0 records.
    stats_.addRecords(page.entityType, page.records);
    send("continue_import", {{"status", "continue"}});
}

// Every request carries "file"; "date" is added only when one was given.
nlohmann::json Session::commonData() const {
    nlohmann::json data = {{"file", plan_.file.toStdString()}};
    if (plan_.date) {
        data["date"] = plan_.date->toStdString();
    }
    return data;
}

// Each request is wrapped as {"method": ..., "data": ...}, sent as one text frame.
void Session::send(const char* method, nlohmann::json data) {
    const nlohmann::json request = {{"method", method}, {"data", std::move(data)}};
    socket_->sendTextMessage(describe(request));
}

// The guard makes repeated calls harmless. Signals are cut before close, so the close's own
// disconnected signal cannot re-enter fail. finished is emitted last, when stats_ is final.
// Protocol error is the close code for failure.
void Session::finish(bool completed, const QString& reason) {
    if (step_ == Step::Done) {
        return;
    }
    step_ = Step::Done;
    stats_.elapsed = std::chrono::milliseconds{clock_.isValid() ? clock_.elapsed() : 0};
    socket_->disconnect(this);
    socket_->close(completed ? QWebSocketProtocol::CloseCodeNormal
                             : QWebSocketProtocol::CloseCodeProtocolError);
    emit finished(completed, reason);
}

} // namespace plandeck

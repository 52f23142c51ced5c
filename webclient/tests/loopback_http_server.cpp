/*
 * Implements the loopback server: a QTcpServer subclass, moved to a dedicated QThread, accepts
 * each connection, optionally wraps it in server-side TLS, and buffers incoming bytes until
 * parseRequest finds a complete request, then records it and writes the canned reply for its path.
 * The test thread and the server thread share only State, guarded by its mutex: setReply writes
 * replies, answer reads them and appends requests, and requests() copies them out. The constructor
 * blocks until listen has run so that url() sees the chosen port.
 */
#include "webclient/tests/loopback_http_server.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cctype>
#include <stdexcept>

namespace {

// Lower-cases ASCII letters so header lookups ignore case; the cast to unsigned char keeps
// std::tolower defined for bytes above 127.
std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A complete request at the start of the buffer, or nothing yet.
std::optional<RecordedRequest> parseRequest(const std::string& buffer) {
    // Nothing is parsed until the blank line ending the headers has arrived; each later readyRead
    // appends bytes and the whole buffer is parsed again from its start.
    const std::size_t headerEnd = buffer.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        return std::nullopt;
    }
    RecordedRequest request;
    std::size_t lineStart = 0;
    std::size_t lineEnd = buffer.find("\r\n");
    // For "GET /a?b=1 HTTP/1.1", space1 is 3 and space2 is 10, giving method "GET" and target
    // "/a?b=1" (6 characters from index 4).
    const std::string requestLine = buffer.substr(0, lineEnd);
    const std::size_t space1 = requestLine.find(' ');
    const std::size_t space2 = requestLine.find(' ', space1 + 1);
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    // headerEnd is the CRLF that ends the last header line, so the loop stops right after reading
    // that line; lines without a colon are skipped.
    while (lineEnd < headerEnd) {
        lineStart = lineEnd + 2;
        lineEnd = buffer.find("\r\n", lineStart);
        const std::string line = buffer.substr(lineStart, lineEnd - lineStart);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::size_t valueStart = colon + 1;
        // Only leading spaces are stripped; trailing whitespace stays in the value, and a repeated
        // header name keeps its last value.
        while (valueStart < line.size() && line[valueStart] == ' ') {
            ++valueStart;
        }
        request.headers[lower(line.substr(0, colon))] = line.substr(valueStart);
    }
    // Without Content-Length the body is taken as empty.
    std::size_t length = 0;
    if (const auto it = request.headers.find("content-length"); it != request.headers.end()) {
        length = std::stoul(it->second);
    }
    // Waits for the whole announced body: with headerEnd 40 and Content-Length 7 it needs at least
    // 51 bytes; bytes beyond that are ignored.
    if (buffer.size() < headerEnd + 4 + length) {
        return std::nullopt;
    }
    request.body = buffer.substr(headerEnd + 4, length);
    return request;
}

QByteArray serialize(const CannedReply& reply) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    // A truncated reply announces 100 bytes more than it sends, and Connection: close ends the
    // transfer short, so the client gets the status but a failed read.
    const std::size_t announced = reply.body.size() + (reply.truncated ? 100 : 0);
    text += "Content-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n";
    // Canned headers follow the two generated ones, in the order they were added.
    for (const auto& [name, value] : reply.headers) {
        text += name + ": " + value + "\r\n";
    }
    text += "\r\n" + reply.body;
    return QByteArray::fromStdString(text);
}

} // namespace

class LoopbackHttpServer::Server : public QTcpServer {
public:
    Server(std::shared_ptr<State> state, std::optional<TestTlsIdentity> tls)
        : state_(std::move(state)), tls_(std::move(tls)) {}

protected:
    // Runs on the server thread for each accepted connection; sockets are children of the server.
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = nullptr;
        if (tls_) {
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(tls_->certificate);
            ssl->setPrivateKey(tls_->key);
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        auto buffer = std::make_shared<std::string>();
        // Each connection has its own buffer, kept alive by the lambda; with the socket as
        // context, the handler runs on the server thread and is dropped when the socket is
        // deleted.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            const QByteArray bytes = socket->readAll();
            buffer->append(bytes.constData(), std::size_t(bytes.size()));
            if (const std::optional<RecordedRequest> request = parseRequest(*buffer)) {
                answer(*socket, *request);
            }
        });
        // Sockets delete themselves once the connection closes, which the reply itself causes.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void answer(QTcpSocket& socket, const RecordedRequest& request) {
        // The query is cut off before lookup, so "/token?x=1" gets the reply set for "/token".
        const std::string path = request.target.substr(0, request.target.find('?'));
        CannedReply reply = CannedReply::withStatus(404, "Not Found", "no canned reply");
        {
            std::lock_guard lock(state_->mutex);
            state_->requests.push_back(request);
            if (const auto it = state_->replies.find(path); it != state_->replies.end()) {
                reply = it->second;
            }
        }
        // The bytes are serialized at once; closing right after writing gives one request per
        // connection.
        const auto send = [socket = &socket, bytes = serialize(reply)] {
            socket->write(bytes);
            socket->disconnectFromHost();
        };
        if (reply.delayMs > 0) {
            // With the socket as context, the timer is dropped if the socket goes away before it
            // fires.
            QTimer::singleShot(reply.delayMs, &socket, send);
        } else {
            send();
        }
    }

    std::shared_ptr<State> state_;
    std::optional<TestTlsIdentity> tls_;
};

void LoopbackHttpServer::DeleteLater::operator()(Server* server) const {
    server->deleteLater();
}

LoopbackHttpServer::LoopbackHttpServer(std::optional<TestTlsIdentity> tls)
    : state_(std::make_shared<State>()), tls_(tls.has_value()) {
    server_.reset(new Server(state_, std::move(tls)));
    // listen must then run on the server thread so that its socket notifications are handled
    // there.
    server_->moveToThread(&thread_);
    thread_.start();
    bool listening = false;
    // BlockingQueuedConnection makes the constructor wait until listen has run, so listening and
    // port_ are set before they are read; capturing them by reference relies on that wait.
    QMetaObject::invokeMethod(
        server_.get(),
        [&] {
            listening = server_->listen(QHostAddress::LocalHost, 0);
            port_ = server_->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        throw std::runtime_error("loopback server cannot listen");
    }
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Deferred deletions are carried out as the thread finishes.
    server_.reset();
    thread_.quit();
    thread_.wait();
}

void LoopbackHttpServer::setReply(const std::string& path, CannedReply reply) {
    std::lock_guard lock(state_->mutex);
    // A later call for the same path replaces the earlier reply; requests already answered have
    // copied theirs.
    state_->replies[path] = std::move(reply);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    // port_ is set once in the constructor, so the address stays the same for the server's
    // lifetime.
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    // Returns a copy taken under the lock, so the caller can read it while the server thread keeps
    // appending.
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

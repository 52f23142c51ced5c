/*
 * Runs a loopback HTTP proxy for tests. A QTcpServer gives each accepted connection to a Relay.
 * The Relay waits for the full request head and records the request in the shared State. It may
 * answer with a 407 as the ProxyChallenge directs; otherwise it connects to the target and relays
 * bytes both ways. CONNECT requests become tunnels after an established reply, while other
 * requests are rewritten to path-only form. The State is shared by shared_ptr and guarded by its
 * mutex. It counts connections opened and ended, and holds the recorded requests.
 */
#include "webclient/tests/forwarding_proxy.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <optional>
#include <stdexcept>

namespace webtest {

namespace {

// lineEnd is the offset of the first CRLF, so buffer.substr(lineEnd) is the rest of the head
// followed by any body.
struct Head {
    std::string method;
    std::string target;
    std::string version; // with the space before it
    std::size_t lineEnd = 0;
};

// The request line at the start of the buffer, once the whole head is there.
std::optional<Head> parseHead(const std::string& buffer) {
    // Nothing is parsed until the blank line ending the head has arrived, so a head split across
    // several reads waits for the rest.
    if (buffer.find("\r\n\r\n") == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t lineEnd = buffer.find("\r\n");
    const std::string line = buffer.substr(0, lineEnd);
    const std::size_t space1 = line.find(' ');
    const std::size_t space2 = line.find(' ', space1 + 1);
    return Head{line.substr(0, space1), line.substr(space1 + 1, space2 - space1 - 1),
                line.substr(space2), lineEnd};
}

// The value of a header of the request head at the start of the buffer, or "".
std::string headerValue(const std::string& buffer, std::string_view name) {
    // Only the head is searched, and the first matching line wins. Splitting on LF leaves a CR
    // that trimming removes. Names are lowered before comparing, so the name passed must be lower
    // case.
    const std::string head = buffer.substr(0, buffer.find("\r\n\r\n"));
    for (const QByteArray& line : QByteArray::fromStdString(head).split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower().toStdString() == name) {
            return line.mid(colon + 1).trimmed().toStdString();
        }
    }
    return {};
}

// An NTLM challenge message (type 2) as a proxy sends it in its second 407: no target name or
// information, Unicode and NTLM offered, a fixed challenge.
QByteArray ntlmChallenge() {
    // Every number after the signature is written as a 32-bit little-endian value.
    QByteArray message("NTLMSSP\0", 8);
    const auto add32 = [&message](quint32 value) {
        for (int i = 0; i < 4; ++i) {
            message.append(char((value >> (8 * i)) & 0xff));
        }
    };
    // A security buffer is written as two 32-bit words, so its 16-bit length and allocated length
    // are both zero. Offset 48 is the message's full length: 8+4+8+4+8+8+8.
    const auto addBuffer = [&](quint32 offset) {
        add32(0); // length and allocated length
        add32(offset);
    };
    add32(2);
    addBuffer(48);              // target name
    add32(0x00000001 | 0x0200); // Unicode, NTLM
    message.append("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
    message.append(QByteArray(8, '\0')); // context
    addBuffer(48);                       // target information
    return message;
}

// One client's connection and the one it opened to the server, relaying bytes both ways.
class Relay : public QObject {
public:
    // Each relay takes the next connection number under the lock, so requests can be matched to
    // their connection. Both sockets are children of the relay and go with it.
    Relay(qintptr descriptor, std::shared_ptr<ForwardingProxy::State> state, QObject& parent)
        : QObject(&parent), state_(std::move(state)), client_(new QTcpSocket(this)),
          upstream_(new QTcpSocket(this)) {
        {
            std::lock_guard lock(state_->mutex);
            connection_ = ++state_->connections;
        }
        client_->setSocketDescriptor(descriptor);
        connect(client_, &QTcpSocket::readyRead, this, [this] { fromClient(); });
        // The upstream's signals to this relay are cut before aborting it, so its disconnect
        // cannot call endClient on a relay already being deleted.
        connect(client_, &QTcpSocket::disconnected, this, [this] {
            upstream_->disconnect(this);
            upstream_->abort();
            deleteLater();
        });
        connect(upstream_, &QTcpSocket::connected, this, [this] { opened(); });
        connect(upstream_, &QTcpSocket::readyRead, this, [this] { toClient(); });
        // The server's end, or a failure to reach it, ends the client's connection.
        connect(upstream_, &QTcpSocket::disconnected, this, [this] { endClient(); });
        // Errors raised while the socket still counts as connected are left to the disconnected
        // handler. Otherwise, as when the server cannot be reached, the client is ended here.
        connect(upstream_, &QTcpSocket::errorOccurred, this, [this] {
            if (upstream_->state() != QAbstractSocket::ConnectedState) {
                endClient();
            }
        });
    }
    // Paired with the number taken in the constructor, so openConnections() counts relays not yet
    // deleted.
    ~Relay() override {
        std::lock_guard lock(state_->mutex);
        ++state_->connectionsEnded;
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

private:
    // Until the upstream opens, bytes gather in buffer_. Once a head is parsed, later bytes wait
    // there and leave with it in opened().
    void fromClient() {
        const QByteArray bytes = client_->readAll();
        if (open_) {
            upstream_->write(bytes);
            return;
        }
        buffer_.append(bytes.constData(), std::size_t(bytes.size()));
        if (head_) {
            return; // still connecting: sent on with the head
        }
        head_ = parseHead(buffer_);
        // After a 407 the buffer is emptied, so a retried request on the same connection is parsed
        // afresh on a later read.
        while (head_ && challenge()) {
            // The request and its body, if any, are dropped with the answer.
            buffer_.clear();
            head_ = std::nullopt;
        }
        if (!head_) {
            return;
        }
        QString host;
        int port = 0;
        // Prefixing "//" lets QUrl read the host:port target as an authority, so "h:443" gives
        // host "h" and port 443. tunnelsTo replaces only the host.
        if (head_->method == "CONNECT") {
            const QUrl authority(QStringLiteral("//") + QString::fromStdString(head_->target));
            host = authority.host();
            port = authority.port();
            std::lock_guard lock(state_->mutex);
            if (!state_->challenge.tunnelsTo.empty()) {
                host = QString::fromStdString(state_->challenge.tunnelsTo);
            }
        } else {
            const QUrl url(QString::fromStdString(head_->target));
            host = url.host();
            port = url.port(80);
            // The server is asked for the path alone, as a client without proxy asks.
            const QByteArray path =
                url.path(QUrl::FullyEncoded).toUtf8() +
                (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toUtf8() : QByteArray());
            buffer_ = head_->method + " " + path.toStdString() + head_->version +
                      buffer_.substr(head_->lineEnd);
        }
        // The buffered bytes reach the server only in opened(), once this connection succeeds.
        upstream_->connectToHost(host, quint16(port));
    }

    // Records the request; answers it with 407 while the proxy is to ask.
    bool challenge() {
        const std::string authorization = headerValue(buffer_, "proxy-authorization");
        std::vector<std::string> schemes;
        bool closes = false;
        std::size_t padding = 0;
        {
            std::lock_guard lock(state_->mutex);
            // Every request is recorded, whether challenged or passed, together with its
            // connection number.
            state_->requests.push_back({head_->method, head_->target, authorization, connection_});
            const ProxyChallenge& asked = state_->challenge;
            closes = asked.closesAfterChallenge;
            padding = asked.padding;
            schemes = askedFor(asked, authorization);
            if (schemes.empty()) {
                return false;
            }
            ++state_->challenged;
        }
        // With closesAfterChallenge, the answer is HTTP/1.0 and the connection is closed after it.
        // Otherwise it stays open for the retry.
        std::string answer = closes ? "HTTP/1.0 407 Proxy Authentication Required\r\n"
                                    : "HTTP/1.1 407 Proxy Authentication Required\r\n";
        for (const std::string& scheme : schemes) {
            answer += "Proxy-Authenticate: " + scheme + "\r\n";
        }
        // This lengthens the 407 head by exactly padding bytes of header value.
        if (padding > 0) {
            answer += "X-Padding: " + std::string(padding, 'p') + "\r\n";
        }
        // Content-Length 0 marks the 407 as bodiless, so the client can read the next answer on
        // the same connection.
        client_->write(QByteArray::fromStdString(answer + "Content-Length: 0\r\n\r\n"));
        if (closes) {
            client_->disconnectFromHost();
        }
        return true;
    }

    // The Proxy-Authenticate values the request is answered with; none when it passes. Called
    // with the state locked.
    std::vector<std::string> askedFor(const ProxyChallenge& asked,
                                      const std::string& authorization) const {
        // Only the exact header "Basic " plus the base64 of the configured credentials passes. Any
        // other request is challenged again, however often.
        if (asked.basic) {
            const QByteArray expected =
                "Basic " + QByteArray::fromStdString(*asked.basic).toBase64();
            if (authorization == expected.toStdString()) {
                return {};
            }
            return {"Basic realm=\"office\""};
        }
        // Byte 8 of the decoded message is the low byte of its type. Type 1 gets the type-2
        // challenge, and type 3 passes only when ntlmTakes is set. Anything else, including a
        // missing header, gets a bare "NTLM".
        if (asked.ntlm) {
            const QByteArray message =
                authorization.starts_with("NTLM ")
                    ? QByteArray::fromBase64(QByteArray::fromStdString(authorization.substr(5)))
                    : QByteArray();
            const char type = message.size() > 8 ? message[8] : 0;
            if (type == 1) {
                return {"NTLM " + ntlmChallenge().toBase64().toStdString()};
            }
            if (type == 3 && asked.ntlmTakes) {
                return {};
            }
            return {"NTLM"};
        }
        // A negative times never stops the challenges. With times 2, the first two requests get a
        // 407 and the third passes.
        if (asked.schemes.empty() || (asked.times >= 0 && state_->challenged >= asked.times)) {
            return {};
        }
        // With inTurn, schemes {A, B} and one earlier challenge, the order offered is B, then A.
        const std::size_t first =
            asked.inTurn ? std::size_t(state_->challenged) % asked.schemes.size() : 0;
        std::vector<std::string> schemes;
        for (std::size_t i = 0; i < asked.schemes.size(); ++i) {
            schemes.push_back(asked.schemes[(first + i) % asked.schemes.size()]);
        }
        return schemes;
    }

    void opened() {
        open_ = true;
        // For CONNECT, the client gets the established reply and the CONNECT head is cut from
        // buffer_. This leaves only the bytes sent after it for the server.
        if (head_->method == "CONNECT") {
            ProxyChallenge answer;
            {
                std::lock_guard lock(state_->mutex);
                answer = state_->challenge;
            }
            // The 200 status line is followed by header lines without the blank line that would
            // end the head.
            if (answer.endlessHead) {
                client_->write("HTTP/1.1 200 Connection established\r\n");
                connect(client_, &QTcpSocket::bytesWritten, this, [this] { moreHead(); });
                moreHead();
                return;
            }
            client_->write(QByteArray::fromStdString(answer.established));
            buffer_.erase(0, buffer_.find("\r\n\r\n") + 4);
        }
        upstream_->write(buffer_.data(), qint64(buffer_.size()));
        buffer_.clear();
    }

    // Header lines of a head that does not end, while the client takes them.
    void moreHead() {
        // Each line is 1012 bytes, so at most about four lines (4048 bytes) wait unsent.
        // bytesWritten refills them until the client leaves or endlessHeadCap bytes have gone out.
        const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
        while (client_->state() == QAbstractSocket::ConnectedState &&
               client_->bytesToWrite() < qint64(4 * line.size()) && headSent_ < endlessHeadCap) {
            client_->write(line.data(), qint64(line.size()));
            headSent_ += line.size();
        }
    }

    // What the server sent, while the client is there to take it.
    void toClient() {
        const QByteArray bytes = upstream_->readAll();
        // Bytes that arrive after the client has gone are read and dropped.
        if (client_->state() == QAbstractSocket::ConnectedState) {
            client_->write(bytes);
        }
    }

    void endClient() {
        // Whatever the server sent last is passed on before the client's side is closed.
        toClient();
        client_->disconnectFromHost();
    }

    std::shared_ptr<ForwardingProxy::State> state_;
    QTcpSocket* client_;
    QTcpSocket* upstream_;
    std::string buffer_;
    std::optional<Head> head_;
    std::size_t connection_ = 0;
    bool open_ = false;
    std::size_t headSent_ = 0;
};

std::shared_ptr<ForwardingProxy::State> stateWith(ProxyChallenge challenge) {
    auto state = std::make_shared<ForwardingProxy::State>();
    state->challenge = std::move(challenge);
    return state;
}

} // namespace

class ForwardingProxy::Server : public QTcpServer {
public:
    explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

protected:
    // Each relay is a child of the server, so relays still alive are deleted with it.
    void incomingConnection(qintptr descriptor) override { new Relay(descriptor, state_, *this); }

private:
    std::shared_ptr<State> state_;
};

ForwardingProxy::ForwardingProxy(ProxyChallenge challenge, Loopbacks loopbacks)
    : state_(stateWith(std::move(challenge))) {
    // Each listener gets its own Server, but all of them share state_, so requests and counts from
    // both addresses land in one place.
    const auto make = [this] { return new Server(state_); };
    if (loopbacks == Loopbacks::IPv4) {
        onIPv4_.emplace(make, QHostAddress::LocalHost, "the forwarding proxy");
        return;
    }
    // A port free on ::1 may be taken on 127.0.0.1: another is tried then.
    constexpr int tries = 20;
    // Each try makes the ::1 listener anew, so the next try may get another port. After the 20th
    // failure the error is rethrown.
    for (int tried = 1;; ++tried) {
        onIPv6_.emplace(make, QHostAddress::LocalHostIPv6, "the forwarding proxy on ::1");
        try {
            onIPv4_.emplace(make, QHostAddress::LocalHost, "the forwarding proxy on 127.0.0.1",
                            onIPv6_->port());
            return;
        } catch (const std::runtime_error&) {
            if (tried == tries) {
                throw;
            }
        }
    }
}

ForwardingProxy::~ForwardingProxy() = default;

QNetworkProxy ForwardingProxy::proxy() const {
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), onIPv4_->port());
}

// A copy is returned, so the caller can read it while relays keep appending.
std::vector<ProxiedRequest> ForwardingProxy::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t ForwardingProxy::openConnections() const {
    std::lock_guard lock(state_->mutex);
    // With 3 relays created and 2 deleted, this gives 1.
    return state_->connections - state_->connectionsEnded;
}

} // namespace webtest

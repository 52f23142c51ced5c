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

struct Head {
    std::string method;
    std::string target;
    std::string version; // with the space before it
    std::size_t lineEnd = 0;
};

// The request line at the start of the buffer, once the whole head is there.
std::optional<Head> parseHead(const std::string& buffer) {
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

// One client's connection and the one it opened to the server, relaying bytes both ways.
class Relay : public QObject {
public:
    Relay(qintptr descriptor, std::shared_ptr<ForwardingProxy::State> state, QObject& parent)
        : QObject(&parent), state_(std::move(state)), client_(new QTcpSocket(this)),
          upstream_(new QTcpSocket(this)) {
        client_->setSocketDescriptor(descriptor);
        connect(client_, &QTcpSocket::readyRead, this, [this] { fromClient(); });
        connect(client_, &QTcpSocket::disconnected, this, [this] {
            upstream_->disconnect(this);
            upstream_->abort();
            deleteLater();
        });
        connect(upstream_, &QTcpSocket::connected, this, [this] { opened(); });
        connect(upstream_, &QTcpSocket::readyRead, this, [this] { toClient(); });
        // The server's end, or a failure to reach it, ends the client's connection.
        connect(upstream_, &QTcpSocket::disconnected, this, [this] { endClient(); });
        connect(upstream_, &QTcpSocket::errorOccurred, this, [this] {
            if (upstream_->state() != QAbstractSocket::ConnectedState) {
                endClient();
            }
        });
    }

private:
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
        if (head_->method == "CONNECT") {
            const QUrl authority(QStringLiteral("//") + QString::fromStdString(head_->target));
            host = authority.host();
            port = authority.port();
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
        upstream_->connectToHost(host, quint16(port));
    }

    // Records the request; answers it with 407 while the proxy is to ask.
    bool challenge() {
        std::string answer = "HTTP/1.1 407 Proxy Authentication Required\r\n";
        {
            std::lock_guard lock(state_->mutex);
            state_->requests.push_back({head_->method, head_->target});
            const ProxyChallenge& asked = state_->challenge;
            if (asked.schemes.empty() || (asked.times >= 0 && state_->challenged >= asked.times)) {
                return false;
            }
            const std::size_t first =
                asked.inTurn ? std::size_t(state_->challenged) % asked.schemes.size() : 0;
            ++state_->challenged;
            for (std::size_t i = 0; i < asked.schemes.size(); ++i) {
                const std::string& scheme = asked.schemes[(first + i) % asked.schemes.size()];
                answer += "Proxy-Authenticate: " + scheme + "\r\n";
            }
        }
        client_->write(QByteArray::fromStdString(answer + "Content-Length: 0\r\n\r\n"));
        return true;
    }

    void opened() {
        open_ = true;
        if (head_->method == "CONNECT") {
            client_->write("HTTP/1.1 200 Connection established\r\n\r\n");
            buffer_.erase(0, buffer_.find("\r\n\r\n") + 4);
        }
        upstream_->write(buffer_.data(), qint64(buffer_.size()));
        buffer_.clear();
    }

    // What the server sent, while the client is there to take it.
    void toClient() {
        const QByteArray bytes = upstream_->readAll();
        if (client_->state() == QAbstractSocket::ConnectedState) {
            client_->write(bytes);
        }
    }

    void endClient() {
        toClient();
        client_->disconnectFromHost();
    }

    std::shared_ptr<ForwardingProxy::State> state_;
    QTcpSocket* client_;
    QTcpSocket* upstream_;
    std::string buffer_;
    std::optional<Head> head_;
    bool open_ = false;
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
    void incomingConnection(qintptr descriptor) override { new Relay(descriptor, state_, *this); }

private:
    std::shared_ptr<State> state_;
};

ForwardingProxy::ForwardingProxy(ProxyChallenge challenge)
    : state_(stateWith(std::move(challenge))),
      thread_([this] { return new Server(state_); }, QHostAddress::LocalHost,
              "the forwarding proxy") {}

ForwardingProxy::~ForwardingProxy() = default;

QNetworkProxy ForwardingProxy::proxy() const {
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), thread_.port());
}

std::vector<ProxiedRequest> ForwardingProxy::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

} // namespace webtest

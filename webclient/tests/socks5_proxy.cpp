/*
 * Runs a SOCKS5 proxy on loopback, on a server thread of its own, for tests. Each accepted
 * connection becomes a Tunnel that takes the client through the greeting, a user and password
 * login when the rules ask for one, and a request. It records what the client sent in the shared
 * State, then connects upstream and relays bytes both ways. The rules decide which login is
 * required and can send every CONNECT to one fixed host. The test's thread reads the records back
 * through clients(), under the State's mutex.
 */
#include "webclient/tests/socks5_proxy.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace webtest {

namespace {

constexpr char version = 5;
constexpr char noLogin = 0;
constexpr char userPassword = 2;
constexpr unsigned char noAcceptableMethod = 0xff;
constexpr char loginVersion = 1;
constexpr char connectCommand = 1;
constexpr char byIPv4 = 1;
constexpr char byName = 3;
constexpr char byIPv6 = 4;
constexpr char succeeded = 0;
constexpr char refused = 1;
constexpr char connectionRefused = 5;
constexpr char commandNotSupported = 7;

// Values above 127 must be cast to char by the caller, as noAcceptableMethod is.
QByteArray bytes(std::initializer_list<char> values) {
    return QByteArray(values.begin(), int(values.size()));
}

// The answer to a CONNECT, naming 127.0.0.1 as the address the proxy connects from.
QByteArray connectAnswer(char status) {
    return bytes({version, status, 0, byIPv4, 127, 0, 0, 1, 0, 0});
}

// One client's connection and, once its CONNECT came, the one to the server, carrying bytes both
// ways.
class Tunnel : public QObject {
public:
    Tunnel(qintptr descriptor, std::shared_ptr<Socks5Proxy::State> state, QObject& parent)
        : QObject(&parent), state_(std::move(state)), client_(new QTcpSocket(this)),
          upstream_(new QTcpSocket(this)) {
        {
            std::lock_guard lock(state_->mutex);
            // index_ is this client's slot in State::clients, added in the order connections are
            // accepted; the rules are copied once and used for the whole tunnel.
            index_ = state_->clients.size();
            state_->clients.emplace_back();
            rules_ = state_->rules;
        }
        client_->setSocketDescriptor(descriptor);
        connect(client_, &QTcpSocket::readyRead, this, [this] { fromClient(); });
        // Upstream's signals to this tunnel are cut before the abort, so its disconnected and
        // error handlers cannot run on a tunnel that is being deleted.
        connect(client_, &QTcpSocket::disconnected, this, [this] {
            upstream_->disconnect(this);
            upstream_->abort();
            deleteLater();
        });
        connect(upstream_, &QTcpSocket::connected, this, [this] { opened(); });
        connect(upstream_, &QTcpSocket::readyRead, this, [this] { toClient(); });
        connect(upstream_, &QTcpSocket::disconnected, this, [this] { endClient(); });
        // An error while connecting answers the CONNECT as refused; later, an error that leaves
        // upstream unconnected ends the client's side.
        connect(upstream_, &QTcpSocket::errorOccurred, this, [this] {
            if (step_ == Step::Connecting) {
                end(connectAnswer(connectionRefused));
            } else if (upstream_->state() != QAbstractSocket::ConnectedState) {
                endClient();
            }
        });
    }
    Tunnel(const Tunnel&) = delete;
    Tunnel& operator=(const Tunnel&) = delete;

private:
    enum class Step { Greeting, Login, Request, Connecting, Open, Ended };

    void fromClient() {
        buffer_.append(client_->readAll());
        // Once the tunnel is open, client bytes go straight upstream without parsing.
        if (step_ == Step::Open) {
            upstream_->write(buffer_);
            buffer_.clear();
            return;
        }
        // One read may carry several messages, so advance runs until a message is incomplete or
        // the step takes no more.
        while (advance()) {
        }
    }

    // Takes the client's next message when it is whole; false when there is none to take.
    bool advance() {
        const auto byte = [this](int at) { return int(static_cast<unsigned char>(buffer_[at])); };
        switch (step_) {
        case Step::Greeting: {
            // A greeting is the version, a count n and n method bytes, so a count of 2 needs 4
            // bytes in all.
            if (buffer_.size() < 2 || buffer_.size() < 2 + byte(1)) {
                return false;
            }
            std::vector<int> methods;
            for (int i = 0; i < byte(1); ++i) {
                methods.push_back(byte(2 + i));
            }
            buffer_.remove(0, 2 + byte(1));
            record([&](Socks5Client& client) { client.methods = methods; });
            // Only the one method the rules call for is accepted: user and password when a login
            // is set, otherwise no login.
            const char method = rules_.login ? userPassword : noLogin;
            if (std::ranges::find(methods, method) == methods.end()) {
                end(bytes({version, char(noAcceptableMethod)}));
                return false;
            }
            reply(bytes({version, method}));
            step_ = rules_.login ? Step::Login : Step::Request;
            return true;
        }
        case Step::Login: {
            // Three bytes past the user name must be present first, because the password's length
            // is read from the byte right after the name.
            if (buffer_.size() < 2 || buffer_.size() < 3 + byte(1)) {
                return false;
            }
            const int userLength = byte(1);
            const int passwordLength = byte(2 + userLength);
            if (buffer_.size() < 3 + userLength + passwordLength) {
                return false;
            }
            // Kept as "user:password", the same form in which rules_.login is compared.
            const std::string login = buffer_.mid(2, userLength).toStdString() + ':' +
                                      buffer_.mid(3 + userLength, passwordLength).toStdString();
            buffer_.remove(0, 3 + userLength + passwordLength);
            record([&](Socks5Client& client) { client.login = login; });
            if (login != *rules_.login) {
                end(bytes({loginVersion, refused}));
                return false;
            }
            reply(bytes({loginVersion, succeeded}));
            step_ = Step::Request;
            return true;
        }
        case Step::Request: {
            if (buffer_.size() < 5) {
                return false;
            }
            const int type = byte(3);
            // The address takes 4 bytes for IPv4, 16 for IPv6, and otherwise one length byte plus
            // that many name bytes; the size check above makes byte(4) readable.
            const int addressLength = type == byIPv4 ? 4 : type == byIPv6 ? 16 : 1 + byte(4);
            if (buffer_.size() < 4 + addressLength + 2) {
                return false;
            }
            const QByteArray address = buffer_.mid(4, addressLength);
            // The port follows the address in big-endian order: bytes 0x1F 0x90 give 8080.
            const quint16 port = quint16(byte(4 + addressLength) << 8 | byte(5 + addressLength));
            const int command = byte(1);
            buffer_.remove(0, 4 + addressLength + 2);
            QString host;
            if (type == byName) {
                // A name drops its leading length byte.
                host = QString::fromLatin1(address.mid(1));
            } else {
                host = (type == byIPv4
                            ? QHostAddress(qFromBigEndian<quint32>(address.constData()))
                            : QHostAddress(reinterpret_cast<const quint8*>(address.constData())))
                           .toString();
            }
            record([&](Socks5Client& client) {
                client.target = host.toStdString() + ':' + std::to_string(port);
                client.targetByName = type == byName;
            });
            if (command != connectCommand) {
                end(connectAnswer(commandNotSupported));
                return false;
            }
            // While connecting, advance takes nothing more, so client bytes stay buffered until
            // opened() sends them upstream.
            step_ = Step::Connecting;
            upstream_->connectToHost(
                rules_.connectsTo.empty() ? host : QString::fromStdString(rules_.connectsTo), port);
            return false;
        }
        case Step::Connecting:
        case Step::Open:
        case Step::Ended:
            return false;
        }
        return false;
    }

    template <typename Change>
    void record(Change change) {
        std::lock_guard lock(state_->mutex);
        // Taken under the mutex, since clients() copies the records from the test's thread.
        change(state_->clients[index_]);
    }

    void reply(const QByteArray& bytes) { client_->write(bytes); }

    // The last answer; the client's connection ends once it has left.
    void end(const QByteArray& bytes) {
        // In the Ended step, advance takes nothing more from the client.
        step_ = Step::Ended;
        client_->write(bytes);
        client_->disconnectFromHost();
    }

    void opened() {
        step_ = Step::Open;
        // The success answer goes to the client before any buffered client bytes go upstream.
        reply(connectAnswer(succeeded));
        if (!buffer_.isEmpty()) {
            upstream_->write(buffer_);
            buffer_.clear();
        }
    }

    void toClient() {
        const QByteArray bytes = upstream_->readAll();
        // Upstream bytes are dropped once the client has gone.
        if (client_->state() == QAbstractSocket::ConnectedState) {
            client_->write(bytes);
        }
    }

    void endClient() {
        // Passes on what upstream still has before closing, so the end of the server's answer
        // reaches the client.
        toClient();
        client_->disconnectFromHost();
    }

    std::shared_ptr<Socks5Proxy::State> state_;
    Socks5Rules rules_;
    QTcpSocket* client_;
    QTcpSocket* upstream_;
    QByteArray buffer_;
    std::size_t index_ = 0;
    Step step_ = Step::Greeting;
};

std::shared_ptr<Socks5Proxy::State> stateWith(Socks5Rules rules) {
    auto state = std::make_shared<Socks5Proxy::State>();
    state->rules = std::move(rules);
    return state;
}

} // namespace

class Socks5Proxy::Server : public QTcpServer {
public:
    explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

protected:
    // Each Tunnel is parented to the server, so deleting the server deletes the tunnels still
    // open.
    void incomingConnection(qintptr descriptor) override { new Tunnel(descriptor, state_, *this); }

private:
    std::shared_ptr<State> state_;
};

Socks5Proxy::Socks5Proxy(Socks5Rules rules) : state_(stateWith(std::move(rules))) {
    // thread_ is filled in the body, after state_ is set, so the Server made on the thread
    // receives the state.
    thread_.emplace([this] { return new Server(state_); }, QHostAddress::LocalHost,
                    "the SOCKS5 proxy");
}

Socks5Proxy::~Socks5Proxy() = default;

quint16 Socks5Proxy::port() const {
    return thread_->port();
}

std::string Socks5Proxy::address(const std::string& scheme,
                                 const std::optional<std::string>& credentials) const {
    return scheme + "://" + (credentials ? *credentials + "@" : "") +
           "127.0.0.1:" + std::to_string(port());
}

std::vector<Socks5Client> Socks5Proxy::clients() const {
    std::lock_guard lock(state_->mutex);
    return state_->clients;
}

} // namespace webtest

#include "webclient/proxy_challenge_gate.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QSslSocket>
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
// The proxy's connection of a tunnel is reachable only through Qt's private headers.
#include <QtCore/private/qobject_p.h>
#include <QtNetwork/private/qabstractsocket_p.h>
#include <QtNetwork/private/qabstractsocketengine_p.h>
#include <QtNetwork/private/qhttpsocketengine_p.h>
#include <QtNetwork/private/qsslsocket_p.h>

namespace net {

namespace {

constexpr char gateName[] = "proxy challenge gate";
// An NTLM handshake takes two 407s; a third is the proxy refusing.
constexpr int mostChallenges = 2;
// A proxy's answer to CONNECT is a few lines. One whose head does not end within this is not
// taken: Qt would gather it without bound, and looking for its end, from its start at each read,
// costs no more than this however it arrives.
constexpr qint64 mostHeadBytes = 16 * 1024;

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

// Where the head ends, past its empty line, as Qt reads a head: a line feed ends each line, with
// or without a carriage return before it. Nothing while it has not ended.
std::optional<qsizetype> headEnd(const QByteArray& held) {
    for (qsizetype at = held.indexOf('\n'); at >= 0; at = held.indexOf('\n', at + 1)) {
        if (held.mid(at + 1, 1) == "\n") {
            return at + 2;
        }
        if (held.mid(at + 1, 2) == "\r\n") {
            return at + 3;
        }
    }
    return std::nullopt;
}

bool isChallenge(const QByteArray& head) {
    return head.left(head.indexOf('\n')).simplified().split(' ').value(1) == "407";
}

struct Challenge {
    std::string lines; // its Proxy-Authenticate lines, lowered, in one text
    bool bare = true;  // none carries more than its scheme's name: no handshake goes on
    // The scheme Qt answers it with needs a user name (Basic, Digest): Qt takes Digest before
    // NTLM before Negotiate before Basic, and answers NTLM and Negotiate without one.
    bool needsUser = false;
};

// The challenge of a 407 head; nothing for another status.
std::optional<Challenge> challengeOf(const QByteArray& head) {
    if (!isChallenge(head)) {
        return std::nullopt;
    }
    Challenge challenge;
    constexpr std::string_view name = "proxy-authenticate:";
    std::set<std::string> schemes;
    for (const QByteArray& line : head.split('\n')) {
        const std::string text = lower(line.trimmed().toStdString());
        if (text.starts_with(name)) {
            challenge.lines += text + "\n";
            const QByteArray value = line.trimmed().mid(int(name.size())).trimmed();
            challenge.bare = challenge.bare && !value.contains(' ');
            schemes.insert(lower(value.left(value.indexOf(' ')).toStdString()));
        }
    }
    challenge.needsUser =
        schemes.contains("digest") ||
        (!schemes.contains("ntlm") && !schemes.contains("negotiate") && schemes.contains("basic"));
    return challenge;
}

class Gate : public QObject {
public:
    Gate(QHttpSocketEngine& engine, QTcpSocket& toProxy) : QObject(&engine), engine_(engine) {
        setObjectName(QLatin1String(gateName));
        // Qt's own reading, which the gate now passes the proxy's answers on to.
        QObject::disconnect(&toProxy, SIGNAL(readyRead()), &engine,
                            SLOT(slotSocketReadNotification()));
        connect(
            &toProxy, &QTcpSocket::readyRead, this, [this, &toProxy] { readyRead(toProxy); },
            Qt::DirectConnection);
    }

private:
    QHttpSocketEnginePrivate& engineState() const {
        return *static_cast<QHttpSocketEnginePrivate*>(QObjectPrivate::get(&engine_));
    }

    void readyRead(QTcpSocket& toProxy) {
        if (ended_) {
            return;
        }
        const QHttpSocketEnginePrivate& d = engineState();
        if (d.state == QHttpSocketEngine::ConnectSent ||
            d.state == QHttpSocketEngine::SendAuthentication) {
            // An answer's head is handed on whole, once it is there.
            const qint64 available = toProxy.bytesAvailable();
            const QByteArray held = toProxy.peek(std::min(available, mostHeadBytes));
            const std::optional<qsizetype> stop = headEnd(held);
            if (!stop && available < mostHeadBytes) {
                return;
            }
            if (!stop) {
                if (isChallenge(held)) {
                    refuse(toProxy);
                } else {
                    endTunnel(toProxy, QAbstractSocket::ProxyProtocolError,
                              QStringLiteral("the network proxy's answer to CONNECT does not end "
                                             "within %1 bytes")
                                  .arg(mostHeadBytes));
                }
                return;
            }
            if (const auto challenge = challengeOf(held.left(int(*stop)))) {
                // Asked afresh once Qt has answered: Qt's answer was refused. Seen from Qt's
                // state, so that a gate placed after the first challenge still ends the loop.
                const bool answerRefused = d.credentialsSent && challenge->bare;
                // Qt would hand the challenge to the connection's current request to answer,
                // taking a queued one onto this channel before its tunnel stands, and then end
                // the tunnel: a request stopped meanwhile leaves the connection waiting for
                // nothing, or has Qt read for it on a channel that cannot read yet.
                const bool nothingToAnswerWith = challenge->needsUser &&
                                                 d.authenticator.user().isEmpty() &&
                                                 d.authenticator.password().isEmpty();
                if (answerRefused || nothingToAnswerWith ||
                    !seen_.insert(challenge->lines).second || ++challenges_ > mostChallenges) {
                    refuse(toProxy);
                    return;
                }
            }
        }
        // A slot Qt does not export: reached through its meta-object.
        QMetaObject::invokeMethod(&engine_, "slotSocketReadNotification", Qt::DirectConnection);
    }

    // Told apart by whether Qt has sent a user name: one from the proxy's address.
    void refuse(QTcpSocket& toProxy) {
        const QHttpSocketEnginePrivate& d = engineState();
        const bool userSent = d.credentialsSent && !d.authenticator.user().isEmpty();
        endTunnel(toProxy, QAbstractSocket::ProxyAuthenticationRequiredError,
                  QLatin1String(userSent ? proxyRefusesText : proxyAsksText));
    }

    // Ends the tunnel as Qt ends one it cannot authenticate: the proxy's connection closed, the
    // error on the engine, and the socket told on the next pass of the event loop, never inside
    // the proxy connection's own signal. The socket then fails its connection with the error,
    // and its user (Qt's HTTP channel, a WebSocket) takes it down its own error path.
    void endTunnel(QTcpSocket& toProxy, QAbstractSocket::SocketError error, const QString& text) {
        ended_ = true;
        toProxy.abort();
        QHttpSocketEnginePrivate& d = engineState();
        d.socketError = error;
        d.hasSetSocketError = true;
        d.socketErrorString = text;
        d.socketState = QAbstractSocket::UnconnectedState;
        d.connectionNotificationPending = true;
        QMetaObject::invokeMethod(&engine_, "emitPendingConnectionNotification",
                                  Qt::QueuedConnection);
    }

    QHttpSocketEngine& engine_;
    std::set<std::string> seen_;
    int challenges_ = 0;
    bool ended_ = false;
};

} // namespace

void gateProxyChallenges(QTcpSocket& socket) {
    auto* ssl = qobject_cast<QSslSocket*>(&socket);
    QTcpSocket* plain = &socket;
    if (ssl != nullptr) {
        plain = static_cast<QSslSocketPrivate*>(QObjectPrivate::get(ssl))->plainSocket;
        if (plain == nullptr) {
            return;
        }
    }
    auto* engine = static_cast<QAbstractSocketPrivate*>(QObjectPrivate::get(plain))->socketEngine;
    if (engine == nullptr ||
        std::strcmp(engine->metaObject()->className(), "QHttpSocketEngine") != 0) {
        return;
    }
    auto* httpEngine = static_cast<QHttpSocketEngine*>(engine);
    if (httpEngine->findChild<QObject*>(QLatin1String(gateName), Qt::FindDirectChildrenOnly) !=
        nullptr) {
        return;
    }
    auto* d = static_cast<QHttpSocketEnginePrivate*>(QObjectPrivate::get(httpEngine));
    if (d->socket != nullptr) {
        new Gate(*httpEngine, *d->socket);
    }
}

} // namespace net

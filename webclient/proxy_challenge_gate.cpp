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
#include <QtNetwork/private/qhttpsocketengine_p.h>
#include <QtNetwork/private/qsslsocket_p.h>

namespace net {

namespace {

constexpr char gateName[] = "proxy challenge gate";
// An NTLM handshake takes two 407s; a third is the proxy refusing.
constexpr int mostChallenges = 2;
// A challenge's head is a few lines. One longer is handed on to Qt unlooked at, so that looking
// for a head's end, from its start at each read, costs no more than this however it arrives.
constexpr qint64 mostHeadBytes = 16 * 1024;

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

struct Challenge {
    std::string lines; // its Proxy-Authenticate lines, lowered, in one text
    bool bare = true;  // none carries more than its scheme's name: no handshake goes on
};

// The challenge of a 407 head; nothing for another status.
std::optional<Challenge> challengeOf(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty() || lines.front().split(' ').value(1) != "407") {
        return std::nullopt;
    }
    Challenge challenge;
    constexpr std::string_view name = "proxy-authenticate:";
    for (const QByteArray& line : lines) {
        const std::string text = lower(line.trimmed().toStdString());
        if (text.starts_with(name)) {
            challenge.lines += text + "\n";
            const QByteArray value = line.trimmed().mid(int(name.size())).trimmed();
            challenge.bare = challenge.bare && !value.contains(' ');
        }
    }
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

    bool refused() const { return refused_; }

private:
    void readyRead(QTcpSocket& toProxy) {
        if (refused_) {
            return;
        }
        const auto* d = static_cast<const QHttpSocketEnginePrivate*>(QObjectPrivate::get(&engine_));
        if (d->state == QHttpSocketEngine::ConnectSent ||
            d->state == QHttpSocketEngine::SendAuthentication) {
            // An answer's head is handed on whole, once it is there.
            const qint64 available = toProxy.bytesAvailable();
            const QByteArray held = toProxy.peek(std::min(available, mostHeadBytes));
            const int end = held.indexOf("\r\n\r\n");
            if (end < 0 && available < mostHeadBytes) {
                return;
            }
            if (const auto challenge = end < 0 ? std::nullopt : challengeOf(held.left(end))) {
                // Asked afresh once Qt has answered: Qt's answer was refused. Seen from Qt's
                // state, so that a gate placed after the first challenge still ends the loop.
                const bool answerRefused = d->credentialsSent && challenge->bare;
                if (answerRefused || !seen_.insert(challenge->lines).second ||
                    ++challenges_ > mostChallenges) {
                    refused_ = true;
                    return;
                }
            }
        }
        // A slot Qt does not export: reached through its meta-object.
        QMetaObject::invokeMethod(&engine_, "slotSocketReadNotification", Qt::DirectConnection);
    }

    QHttpSocketEngine& engine_;
    std::set<std::string> seen_;
    int challenges_ = 0;
    bool refused_ = false;
};

} // namespace

bool gateProxyChallenges(QTcpSocket& socket) {
    auto* ssl = qobject_cast<QSslSocket*>(&socket);
    QTcpSocket* plain = &socket;
    if (ssl != nullptr) {
        plain = static_cast<QSslSocketPrivate*>(QObjectPrivate::get(ssl))->plainSocket;
        if (plain == nullptr) {
            return false;
        }
    }
    auto* engine = static_cast<QAbstractSocketPrivate*>(QObjectPrivate::get(plain))->socketEngine;
    if (engine == nullptr ||
        std::strcmp(engine->metaObject()->className(), "QHttpSocketEngine") != 0) {
        return false;
    }
    auto* httpEngine = static_cast<QHttpSocketEngine*>(engine);
    if (auto* gate = static_cast<Gate*>(
            httpEngine->findChild<QObject*>(QLatin1String(gateName), Qt::FindDirectChildrenOnly))) {
        return gate->refused();
    }
    auto* d = static_cast<QHttpSocketEnginePrivate*>(QObjectPrivate::get(httpEngine));
    if (d->socket != nullptr) {
        new Gate(*httpEngine, *d->socket);
    }
    return false;
}

} // namespace net

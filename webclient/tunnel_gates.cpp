#include "webclient/tunnel_gates.h"

#include "webclient/http_delegate.h"
#include "webclient/proxy_challenge_gate.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <vector>
// A connection's channels are reachable only through Qt's private headers.
#include <QtCore/private/qobject_p.h>
#include <QtNetwork/private/qhttpnetworkconnection_p.h>
#include <QtNetwork/private/qhttpnetworkreply_p.h>

namespace net {

namespace {

void gateChannels(QHttpNetworkConnection& connection) {
    auto* d = static_cast<QHttpNetworkConnectionPrivate*>(QObjectPrivate::get(&connection));
    for (int i = 0; i < d->channelCount; ++i) {
        if (auto* tcp = qobject_cast<QTcpSocket*>(d->channels[i].socket)) {
            gateProxyChallenges(*tcp);
        }
    }
}

// The connections of one HTTP thread that carry requests of ours, living there as a child of its
// event dispatcher. Each pass of that thread's event loop gates their channels: a channel that
// began to connect in the pass before has its gate before the proxy's answer can be read.
class TunnelWatch : public QObject {
public:
    explicit TunnelWatch(QAbstractEventDispatcher& dispatcher) : QObject(&dispatcher) {
        // Each pass of the loop emits one or both, whichever dispatcher Qt uses.
        for (auto signal :
             {&QAbstractEventDispatcher::aboutToBlock, &QAbstractEventDispatcher::awake}) {
            connect(
                &dispatcher, signal, this, [this] { check(); }, Qt::DirectConnection);
        }
    }

    static TunnelWatch& ofThisThread() {
        thread_local QPointer<TunnelWatch> watch;
        if (watch.isNull()) {
            watch = new TunnelWatch(*QAbstractEventDispatcher::instance());
        }
        return *watch;
    }

    // The delegate's connection is learnt once its request has started, before the pass after
    // that: the delegate ends no sooner than a later pass, with or without its request.
    void add(QObject& delegate) {
        delegates_.emplace_back(&delegate);
        check();
    }

private:
    void check() {
        std::erase_if(delegates_, [this](const QPointer<QObject>& delegate) {
            if (delegate.isNull()) {
                return true;
            }
            const QHttpNetworkReply* reply = httpReplyOf(*delegate);
            if (reply == nullptr) {
                return false; // not started yet: kept until it has, or is gone
            }
            const auto* held =
                static_cast<const QHttpNetworkReplyPrivate*>(QObjectPrivate::get(reply));
            if (QHttpNetworkConnection* connection = held->connection.data();
                connection != nullptr &&
                std::ranges::none_of(connections_, [connection](const auto& known) {
                    return known.data() == connection;
                })) {
                connections_.emplace_back(connection);
            }
            return true;
        });
        std::erase_if(connections_, [](const QPointer<QHttpNetworkConnection>& connection) {
            return connection.isNull();
        });
        for (const QPointer<QHttpNetworkConnection>& connection : connections_) {
            gateChannels(*connection);
        }
    }

    std::vector<QPointer<QObject>> delegates_;
    std::vector<QPointer<QHttpNetworkConnection>> connections_;
};

} // namespace

void gateTunnelsOfConnection(QNetworkReply& reply) {
    QObject* delegate = httpDelegateOf(reply);
    if (delegate == nullptr) {
        return;
    }
    // Runs after the request's start, posted before this, and before anything that start posts
    // in turn.
    QMetaObject::invokeMethod(
        delegate, [delegate] { TunnelWatch::ofThisThread().add(*delegate); }, Qt::QueuedConnection);
}

} // namespace net

#include "webclient/challenge_reply_cut.h"

#include "webclient/http_delegate.h"

#include <QAbstractEventDispatcher>
#include <QAbstractSocket>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>
#include <vector>
// The HTTP thread's record of a reply is reachable only through Qt's private headers.
#include <QtCore/private/qobject_p.h>
#include <QtNetwork/private/qabstractsocket_p.h>
#include <QtNetwork/private/qhttpnetworkconnection_p.h>
#include <QtNetwork/private/qhttpnetworkreply_p.h>

namespace net {

namespace {

// What a buffered socket takes off the kernel at once: Qt's size for a proxied connection's.
constexpr qint64 socketReadBufferBytes = 64 * 1024;

struct Watched {
    QPointer<QObject> delegate;
    std::size_t limit = 0;
    std::shared_ptr<std::atomic<bool>> cut;
};

// Qt reads a plain connection without network proxy straight from the kernel, in a loop that ends
// only once nothing more has arrived: on a fast link, nothing runs between its reads. Buffered, as
// Qt reads a proxied connection, each read takes at most the socket's read buffer. A socket is
// made unbuffered again by each connect, after which the event loop runs before any reply is read.
void bufferPlainSockets(const QHttpNetworkReplyPrivate& held) {
    if (held.connection.isNull()) {
        return;
    }
    auto* connection =
        static_cast<QHttpNetworkConnectionPrivate*>(QObjectPrivate::get(held.connection.data()));
    for (int i = 0; i < connection->channelCount; ++i) {
        QAbstractSocket* socket = connection->channels[i].socket;
        if (socket == nullptr || connection->channels[i].ssl) {
            continue;
        }
        auto* socketState = static_cast<QAbstractSocketPrivate*>(QObjectPrivate::get(socket));
        if (!socketState->isBuffered) {
            socketState->isBuffered = true;
            socket->setReadBufferSize(socketReadBufferBytes);
        }
    }
}

// Ends the request as Qt ends an aborted one, with the error given.
void end(QObject& delegate, QNetworkReply::NetworkError error, const QString& text) {
    QMetaObject::invokeMethod(&delegate, "error", Qt::DirectConnection,
                              Q_ARG(QNetworkReply::NetworkError, error), Q_ARG(QString, text));
    QMetaObject::invokeMethod(&delegate, "downloadFinished", Qt::DirectConnection);
    // Closes the connection and drops what was held of the reply.
    QMetaObject::invokeMethod(&delegate, "abortRequest", Qt::DirectConnection);
}

// Qt gathers a reply's status line, then its header lines, in the reply's fragment, a byte at a
// time, until the line or the head ends: nothing bounds it.
bool headPastLimit(const QHttpNetworkReplyPrivate& held, qint64 limit) {
    return (held.state == QHttpNetworkReplyPrivate::ReadingStatusState ||
            held.state == QHttpNetworkReplyPrivate::ReadingHeaderState) &&
           held.fragment.size() > limit;
}

// Whether the request is over, or ended here: a status line or head longer than the limit, and a
// 401 or 407 that announces more than the limit, or is held past it, are ended as Qt ends an
// aborted request, and the reply told so.
bool settle(const Watched& watched) {
    if (watched.delegate.isNull()) {
        return true;
    }
    QObject& delegate = *watched.delegate;
    const QHttpNetworkReply* reply = httpReplyOf(delegate);
    if (reply == nullptr) {
        return true; // finished, aborted or never started
    }
    const auto* held = static_cast<const QHttpNetworkReplyPrivate*>(QObjectPrivate::get(reply));
    const auto limit = qint64(watched.limit);
    const bool challengePastLimit =
        (held->statusCode == 401 || held->statusCode == 407) &&
        held->state == QHttpNetworkReplyPrivate::ReadingDataState &&
        (held->bodyLength > limit || held->responseData.byteAmount() > limit);
    if (!challengePastLimit && !headPastLimit(*held, limit)) {
        bufferPlainSockets(*held);
        return false;
    }
    // Set before the reply's thread can learn that its reply finished.
    watched.cut->store(true, std::memory_order_release);
    end(delegate, QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    return true;
}

// The watched requests of one HTTP thread, living there as a child of its event dispatcher. That
// thread's event loop tells each pass over what was ready; in one pass Qt takes at most a
// socket's read buffer off each connection.
class ChallengeWatch : public QObject {
public:
    explicit ChallengeWatch(QAbstractEventDispatcher& dispatcher) : QObject(&dispatcher) {
        // Each pass of the loop emits one or both, whichever dispatcher Qt uses.
        for (auto signal :
             {&QAbstractEventDispatcher::aboutToBlock, &QAbstractEventDispatcher::awake}) {
            connect(
                &dispatcher, signal, this, [this] { check(); }, Qt::DirectConnection);
        }
    }

    static ChallengeWatch& ofThisThread() {
        thread_local QPointer<ChallengeWatch> watch;
        if (watch.isNull()) {
            watch = new ChallengeWatch(*QAbstractEventDispatcher::instance());
        }
        return *watch;
    }

    void add(Watched watched) { watched_.push_back(std::move(watched)); }

private:
    void check() {
        if (watched_.empty()) {
            return;
        }
        std::vector<Watched> open;
        for (Watched& watched : watched_) {
            if (!settle(watched)) {
                open.push_back(std::move(watched));
            }
        }
        watched_ = std::move(open);
    }

    std::vector<Watched> watched_;
};

} // namespace

std::shared_ptr<const std::atomic<bool>> cutChallengePastLimit(QNetworkReply& reply,
                                                               std::size_t limit) {
    auto cut = std::make_shared<std::atomic<bool>>(false);
    if (QObject* receiver = httpDelegateOf(reply)) {
        QPointer<QObject> delegate(receiver);
        QMetaObject::invokeMethod(
            receiver,
            [delegate, limit, cut] {
                ChallengeWatch::ofThisThread().add({delegate, limit, cut});
            },
            Qt::QueuedConnection);
    }
    return cut;
}

} // namespace net

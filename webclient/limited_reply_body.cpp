#include "webclient/limited_reply_body.h"

#include "webclient/challenge_reply_cut.h"

#include <QByteArray>
#include <QMetaObject>
#include <QNetworkRequest>
#include <QObject>
#include <QVariant>

namespace net {

std::shared_ptr<LimitedReplyBody> LimitedReplyBody::attach(QNetworkReply& reply,
                                                           std::size_t limit) {
    auto body = std::make_shared<LimitedReplyBody>(limit);
    // NetworkAccessManager holds Qt's HTTP thread until this size has followed the request's
    // start there, so it is in force before a byte of the reply is read.
    reply.setReadBufferSize(readBufferBytes);
    QObject::connect(
        &reply, &QNetworkReply::metaDataChanged, &reply,
        [body, reply = &reply] { body->checkAnnouncedLength(*reply); }, Qt::DirectConnection);
    QObject::connect(
        &reply, &QNetworkReply::readyRead, &reply,
        [body, reply = &reply] { body->readFrom(*reply); }, Qt::DirectConnection);
    // Connected before the caller's own wait for it: whatever is left is read first.
    QObject::connect(
        &reply, &QNetworkReply::finished, &reply, [body, reply = &reply] { body->finish(*reply); },
        Qt::DirectConnection);
    // Queued behind the start of a request with a body, which Qt posts at its creation and which
    // makes the HTTP thread's record of the request that is watched; and ahead of
    // NetworkAccessManager's release of that thread, posted once the reply's creation is done.
    QMetaObject::invokeMethod(
        &reply, [body, reply = &reply] { body->watchChallenge(*reply); }, Qt::QueuedConnection);
    return body;
}

void LimitedReplyBody::watchChallenge(QNetworkReply& reply) {
    if (!reply.isFinished()) {
        challengeCut_ = cutChallengePastLimit(reply, limit_);
    }
}

void LimitedReplyBody::readFrom(QNetworkReply& reply) {
    // An aborted reply is closed: nothing is readable, and reading would warn. What a reply
    // past the limit holds is never read: it goes with the reply.
    if (passed_ || !reply.isOpen()) {
        return;
    }
    const qint64 available = reply.bytesAvailable();
    if (available <= 0) {
        return;
    }
    if (bytes_.size() + std::size_t(available) > limit_) {
        pass(reply);
        return;
    }
    const QByteArray chunk = reply.read(available);
    bytes_.append(chunk.constData(), std::size_t(chunk.size()));
}

void LimitedReplyBody::finish(QNetworkReply& reply) {
    if (challengeCut_ && challengeCut_->load(std::memory_order_acquire)) {
        passed_ = true;
        aborted_ = true;
        bytes_ = std::string();
        return;
    }
    readFrom(reply);
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!passed_ && (status == 401 || status == 407) &&
        reply.error() != QNetworkReply::OperationCanceledError && length.isValid() &&
        length.toULongLong() > bytes_.size()) {
        announcedBeyondRead_ = length.toULongLong();
    }
}

void LimitedReplyBody::checkAnnouncedLength(QNetworkReply& reply) {
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!passed_ && length.isValid() && length.toULongLong() > limit_) {
        pass(reply);
    }
}

void LimitedReplyBody::pass(QNetworkReply& reply) {
    passed_ = true;
    bytes_ = std::string();
    // A finished reply is not aborted: it keeps what it ended with.
    if (!reply.isFinished()) {
        aborted_ = true;
        reply.abort();
    }
}

} // namespace net

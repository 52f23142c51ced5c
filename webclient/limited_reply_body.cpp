#include "webclient/limited_reply_body.h"

#include "webclient/net_utils.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QVariant>

namespace net {

std::shared_ptr<LimitedReplyBody> LimitedReplyBody::attach(QNetworkReply& reply,
                                                           std::size_t limit) {
    auto body = std::make_shared<LimitedReplyBody>(limit);
    reply.setReadBufferSize(readBufferBytes);
    QObject::connect(
        &reply, &QNetworkReply::metaDataChanged, &reply,
        [body, reply = &reply] { body->checkAnnouncedLength(*reply); }, Qt::DirectConnection);
    QObject::connect(
        &reply, &QNetworkReply::readyRead, &reply,
        [body, reply = &reply] { body->readFrom(*reply); }, Qt::DirectConnection);
    // Connected before the caller's own wait for it: whatever is left is read first.
    QObject::connect(
        &reply, &QNetworkReply::finished, &reply,
        [body, reply = &reply] { body->readFrom(*reply); }, Qt::DirectConnection);
    return body;
}

void LimitedReplyBody::readFrom(QNetworkReply& reply) {
    // An aborted reply is closed: nothing is readable, and reading would warn.
    while (reply.isOpen() && reply.bytesAvailable() > 0) {
        const QByteArray chunk = reply.read(readBufferBytes);
        if (chunk.isEmpty()) {
            return;
        }
        if (passed_) {
            continue;
        }
        if (bytes_.size() + std::size_t(chunk.size()) > limit_) {
            pass(reply);
            continue;
        }
        bytes_.append(chunk.constData(), std::size_t(chunk.size()));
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
    const int status = getCode(reply);
    if (status != 401 && status != 407) {
        aborted_ = true;
        reply.abort();
    }
}

} // namespace net

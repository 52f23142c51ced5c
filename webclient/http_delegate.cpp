#include "webclient/http_delegate.h"

#include <cstring>
// The HTTP thread's record of a request is reachable only through Qt's private headers.
#include <QtCore/private/qobject_p.h>
#include <QtNetwork/private/qhttpthreaddelegate_p.h>

namespace net {

namespace {

// Qt keeps the HTTP thread's reply to a request in a protected member of the request's delegate.
struct DelegateAccess : QHttpThreadDelegate {
    static constexpr QHttpNetworkReply* QHttpThreadDelegate::*httpReplyMember =
        &DelegateAccess::httpReply;
};

} // namespace

QObject* httpDelegateOf(QNetworkReply& reply) {
    // Qt's HTTP reply connects its abort to the request's delegate on the HTTP thread.
    for (QObject* receiver : QObjectPrivate::get(&reply)->receiverList("abortHttpRequest()")) {
        if (std::strcmp(receiver->metaObject()->className(), "QHttpThreadDelegate") == 0) {
            return receiver;
        }
    }
    return nullptr;
}

QHttpNetworkReply* httpReplyOf(QObject& delegate) {
    return static_cast<QHttpThreadDelegate&>(delegate).*DelegateAccess::httpReplyMember;
}

} // namespace net

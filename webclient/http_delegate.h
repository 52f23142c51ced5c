#pragma once
// Qt 5.15's HTTP thread carries a reply's request in a delegate of its own, which keeps the HTTP
// thread's reply to it; neither is reachable through Qt's public API. For the files built with
// Qt's private headers (CMakeLists.txt).

#include <QNetworkReply>
#include <QObject>

class QHttpNetworkReply;

namespace net {

// The delegate of the reply's request on Qt's HTTP thread; null for a reply not made by Qt's
// HTTP layer, or one whose request Qt has not posted yet. Call on the reply's thread while the
// delegate cannot end: NetworkAccessManager holds Qt's HTTP thread, or the reply has not
// finished.
QObject* httpDelegateOf(QNetworkReply& reply);

// The HTTP thread's reply to the delegate's request: null before the request has started there,
// and once it has finished or been aborted. Call on the HTTP thread.
QHttpNetworkReply* httpReplyOf(QObject& delegate);

} // namespace net

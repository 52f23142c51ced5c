#pragma once
// Qt 5.15's HTTP layer keeps the body of a 401 or 407 in its own thread until the whole of it has
// arrived, and hands nothing of it on before: no reader of the reply can end one that has no end.
// This looks at what that thread holds of such a reply each time its event loop has run, and ends
// the request there once it announces or holds more than the limit. The status line and the
// header lines of any reply, which Qt gathers without bound, are held to the limit the same way.

#include <QNetworkReply>
#include <atomic>
#include <cstddef>
#include <memory>

namespace net {

// Call on the reply's thread once Qt has posted the request's start (at the reply's creation for
// a request without body, from that thread's event loop for one with a body), while
// NetworkAccessManager still holds Qt's HTTP thread. The flag is set, before the reply finishes
// with OperationCanceledError, when the reply was ended for passing the limit (each of the status
// line and the head in all is held to it). Nothing is
// watched, and the flag never set, for a reply not made by Qt's HTTP layer.
std::shared_ptr<const std::atomic<bool>> cutChallengePastLimit(QNetworkReply& reply,
                                                               std::size_t limit);

} // namespace net

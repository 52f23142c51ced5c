#pragma once
// Qt 5.15's HTTP layer connects a channel for a queued request without pairing the two until the
// channel stands, a tunnel through a network proxy included, and goes on setting that tunnel up
// after the request has been stopped, aborted or timed out; it connects channels anew on its own
// too (after a host lookup, a second address family's channel on a timer). Behind a proxy that
// refuses, each such tunnel answers the proxy's challenge again and again. So a gate
// (proxy_challenge_gate.h) is placed on every tunnel of each connection that carries a request
// of ours, for as long as the connection lives, whatever became of the request.

#include <QNetworkReply>

namespace net {

// Call on the reply's thread once Qt has posted the request's start, while NetworkAccessManager
// still holds Qt's HTTP thread. From then on each pass of the HTTP thread's event loop gates each
// tunnel of the connection that carries the request, before the proxy's first answer to it is
// read. Nothing is done for a reply not made by Qt's HTTP layer.
void gateTunnelsOfConnection(QNetworkReply& reply);

} // namespace net

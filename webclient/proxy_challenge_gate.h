#pragma once
// Qt answers a network proxy's 407 to a CONNECT by itself, and for a scheme it answers without a
// user name (Negotiate, NTLM) sends CONNECT again for as long as the proxy keeps asking, without
// telling anyone. This stands between the proxy's connection and Qt's reading of the proxy's
// answers: a challenge the proxy has made before on that connection, or a third in all, is held
// back from Qt and the tunnel marked refused.

#include <QTcpSocket>

namespace net {

// Call on Qt's HTTP thread for a socket Qt opened to a server: places the gate when the socket
// reaches its server through an HTTP proxy's tunnel and has none yet. Whether that tunnel was
// refused.
bool gateProxyChallenges(QTcpSocket& socket);

} // namespace net

#pragma once
// Qt answers a network proxy's 407 to a CONNECT by itself, and for a scheme it answers without a
// user name (Negotiate, NTLM) sends CONNECT again for as long as the proxy keeps asking, without
// telling anyone; it gathers the proxy's answer without bound. This stands between the proxy's
// connection and Qt's reading of the proxy's answers: a challenge the proxy has made before on
// that connection, a third in all, and an answer whose head does not end within a bound end the
// tunnel as Qt ends one it cannot authenticate, with the socket's error.

#include <QTcpSocket>

namespace net {

// The socket's error text when the proxy asks again after Qt answered without a user name, and
// when it asks again after the user name and password of its address were sent.
inline constexpr const char* proxyAsksText = "the network proxy asks for a user name and password";
inline constexpr const char* proxyRefusesText =
    "the network proxy refuses the user name and password given";

// Call on the socket's thread, for a socket that connects to a server, once its connection has
// been started: places the gate when the socket reaches its server through an HTTP proxy's
// tunnel and has none yet. A refused tunnel ends with ProxyAuthenticationRequiredError, and an
// answer whose head does not end within the bound, not a challenge, with ProxyProtocolError.
void gateProxyChallenges(QTcpSocket& socket);

} // namespace net

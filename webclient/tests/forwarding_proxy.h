#pragma once
// A network proxy on 127.0.0.1, and on request on ::1 too at the same port (chosen by the system),
// on a thread of its own for each address: it forwards a plain HTTP request sent to it with an
// absolute address to the server named there, one request per connection, and tunnels a CONNECT
// to the server named; it records each request it took.

#include "webclient/tests/server_thread.h"

#include <QNetworkProxy>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace webtest {

struct ProxiedRequest {
    std::string method;
    std::string target; // as sent to the proxy: an absolute address, or host:port of a CONNECT
    std::string authorization; // its Proxy-Authorization value, if any
    // The client's connection it came on, numbered from 1 in the order the proxy took them: the
    // requests of one tunnel's set-up share it.
    std::size_t connection = 0;
};

// How the proxy answers its clients. The first `times` requests (all while times is negative)
// are answered with 407 and these Proxy-Authenticate values, on a connection kept open; in turn,
// each answer lists them from the next one on, as a proxy whose list changes its order.
struct ProxyChallenge {
    std::vector<std::string> schemes;
    int times = -1;
    bool inTurn = false;
    // Basic: a request that carries this user:password passes, any other is asked again.
    std::optional<std::string> basic;
    // NTLM's three steps: a request without NTLM is asked for it, the client's first message is
    // answered with a 407 that carries a challenge token, and its answer to that passes when the
    // proxy takes it, and is asked for NTLM again otherwise.
    bool ntlm = false;
    bool ntlmTakes = false;
    // Each 407 is an HTTP/1.0 answer after which the proxy closes the connection.
    bool closesAfterChallenge = false;
    // Bytes of a header line added to each 407's head.
    std::size_t padding = 0;
    // The host a tunnel goes on to in place of the one its CONNECT names, as an office proxy's
    // own name service finds a server that the client cannot; empty: the one named.
    std::string tunnelsTo;
    // The head of its answer to a CONNECT it lets through.
    std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    // That head's status line is followed by header lines that never end, as long as the client
    // takes them (up to endlessHeadCap bytes).
    bool endlessHead = false;
};

// More than any bound a client may hold a proxy's answer head to.
inline constexpr std::size_t endlessHeadCap = 8 * 1024 * 1024;

enum class Loopbacks { IPv4, IPv4AndIPv6 };

class ForwardingProxy {
public:
    // Throws when it cannot listen on each of the loopbacks.
    explicit ForwardingProxy(ProxyChallenge challenge = {}, Loopbacks loopbacks = Loopbacks::IPv4);
    ~ForwardingProxy();
    ForwardingProxy(const ForwardingProxy&) = delete;
    ForwardingProxy& operator=(const ForwardingProxy&) = delete;

    // An HTTP proxy at its address.
    QNetworkProxy proxy() const;
    std::vector<ProxiedRequest> requests() const;
    // The clients' connections taken and not yet ended, by either side.
    std::size_t openConnections() const;

    struct State {
        mutable std::mutex mutex;
        std::vector<ProxiedRequest> requests;
        ProxyChallenge challenge;
        int challenged = 0;
        std::size_t connections = 0;
        std::size_t connectionsEnded = 0;
    };

private:
    class Server;

    std::shared_ptr<State> state_;
    std::optional<ServerThread> onIPv6_;
    std::optional<ServerThread> onIPv4_;
};

} // namespace webtest

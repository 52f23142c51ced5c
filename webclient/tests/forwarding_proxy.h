#pragma once
// A network proxy on 127.0.0.1 (port chosen by the system), on a thread of its own: it forwards a
// plain HTTP request sent to it with an absolute address to the server named there, one request
// per connection, and tunnels a CONNECT to the server named; it records each request it took.

#include "webclient/tests/server_thread.h"

#include <QNetworkProxy>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace webtest {

struct ProxiedRequest {
    std::string method;
    std::string target; // as sent to the proxy: an absolute address, or host:port of a CONNECT
};

// What the proxy asks of its clients: the first `times` requests (all while times is negative)
// are answered with 407 and these Proxy-Authenticate values, on a connection kept open; in turn,
// each answer lists them from the next one on, as a proxy whose list changes its order.
struct ProxyChallenge {
    std::vector<std::string> schemes;
    int times = -1;
    bool inTurn = false;
};

class ForwardingProxy {
public:
    explicit ForwardingProxy(ProxyChallenge challenge = {});
    ~ForwardingProxy();
    ForwardingProxy(const ForwardingProxy&) = delete;
    ForwardingProxy& operator=(const ForwardingProxy&) = delete;

    // An HTTP proxy at its address.
    QNetworkProxy proxy() const;
    std::vector<ProxiedRequest> requests() const;

    struct State {
        mutable std::mutex mutex;
        std::vector<ProxiedRequest> requests;
        ProxyChallenge challenge;
        int challenged = 0;
    };

private:
    class Server;

    std::shared_ptr<State> state_;
    ServerThread thread_;
};

} // namespace webtest

#pragma once
// A SOCKS5 proxy on 127.0.0.1, on a thread of its own, at a port the system chooses: it carries a
// client's connection to the server its CONNECT names, asking for a user name and password
// first when told to; it records what each client sent.

#include "webclient/tests/server_thread.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace webtest {

struct Socks5Rules {
    // The user:password it takes, asked for alone; none: it asks for no login. A client that does
    // not offer the method asked for is told that none of its methods is acceptable.
    std::optional<std::string> login;
    // The host it connects to in place of the one a CONNECT names, as an office proxy's own name
    // service finds a server that the client cannot; empty: the one named.
    std::string connectsTo;
};

// What one client sent.
struct Socks5Client {
    std::vector<int> methods;         // of authentication it offered
    std::optional<std::string> login; // user:password it sent
    std::string target;               // host:port its CONNECT named; empty when none came
    bool targetByName = false;        // named by host name, for the proxy to look up
};

class Socks5Proxy {
public:
    // Throws when it cannot listen.
    explicit Socks5Proxy(Socks5Rules rules = {});
    ~Socks5Proxy();
    Socks5Proxy(const Socks5Proxy&) = delete;
    Socks5Proxy& operator=(const Socks5Proxy&) = delete;

    quint16 port() const;
    // "scheme://[credentials@]127.0.0.1:port", as a proxy variable holds it.
    std::string address(const std::string& scheme,
                        const std::optional<std::string>& credentials = std::nullopt) const;
    std::vector<Socks5Client> clients() const;

    struct State {
        mutable std::mutex mutex;
        Socks5Rules rules;
        std::vector<Socks5Client> clients;
    };

private:
    class Server;

    std::shared_ptr<State> state_;
    std::optional<ServerThread> thread_;
};

} // namespace webtest

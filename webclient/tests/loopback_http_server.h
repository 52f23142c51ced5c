#pragma once
// An HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that answers every request with
// a canned reply chosen by path and records what it received. It runs on a thread of its own,
// so that it answers while the test thread or the network thread is blocked. One request per
// connection; the reply closes it.

#include "webclient/tests/test_certificates.h"

#include <QThread>
#include <QUrl>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CannedReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Announces more body than it sends, then closes: the client sees the status and a
    // network error.
    bool truncated = false;
    // The reply is sent this long after the request arrived.
    int delayMs = 0;

    static CannedReply ok(std::string body = {}) { return withStatus(200, "OK", std::move(body)); }
    static CannedReply withStatus(int code, std::string reason, std::string body = {}) {
        CannedReply reply;
        reply.status = code;
        reply.reason = std::move(reason);
        reply.body = std::move(body);
        return reply;
    }
    CannedReply& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    CannedReply& cut() {
        truncated = true;
        return *this;
    }
    CannedReply& delayed(int ms) {
        delayMs = ms;
        return *this;
    }
};

struct RecordedRequest {
    std::string method;
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

class LoopbackHttpServer {
public:
    // With an identity the server speaks TLS with it.
    explicit LoopbackHttpServer(std::optional<TestTlsIdentity> tls = std::nullopt);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // The reply for a path (without query); other paths get 404.
    void setReply(const std::string& path, CannedReply reply);
    // "http://127.0.0.1:<port><path>", or https with TLS.
    std::string url(const std::string& path) const;
    std::vector<RecordedRequest> requests() const;

    struct State {
        std::mutex mutex;
        std::map<std::string, CannedReply> replies;
        std::vector<RecordedRequest> requests;
    };

private:
    class Server;
    struct DeleteLater {
        void operator()(Server* server) const;
    };

    std::shared_ptr<State> state_;
    QThread thread_;
    std::unique_ptr<Server, DeleteLater> server_;
    bool tls_;
    quint16 port_ = 0;
};

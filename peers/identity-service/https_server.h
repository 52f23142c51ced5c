#pragma once
// The service over HTTPS on 127.0.0.1 with POCO: every request is recorded, then answered as
// the failure script says (a status, a delay, a hang) or by the service. Stopping releases
// the requests that hang or wait and waits for every connection to end.

#include "peers/identity-service/failure_script.h"
#include "peers/identity-service/identity_service.h"
#include "peers/identity-service/request_record.h"

#include <Poco/Net/HTTPServer.h>
#include <Poco/ThreadPool.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace idsvc {

struct TlsFiles {
    std::string certificate; // PEM: the server's certificate, then any intermediates
    std::string key;         // PEM private key
};

// What the request handlers share; outlives none of the server's threads.
class Exchange {
public:
    Exchange(IdentityService& service, FailureScript& script, RequestRecord* record)
        : service_(service), script_(script), record_(record) {}

    // The reply, or nothing when the request hangs until stop.
    std::optional<HttpReply> answer(const HttpRequest& request);
    // Wakes every hanging or delayed request, and from then on such requests end at once; all
    // of them end without reply.
    void stop();
    // Waits between two bytes of a trickled answer; false when stopped meanwhile.
    bool pause(std::chrono::milliseconds time) { return wait(time); }

private:
    // False when stopped before the time was up; without a time, waits for stop.
    bool wait(std::optional<std::chrono::milliseconds> time);

    IdentityService& service_;
    FailureScript& script_;
    RequestRecord* record_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
};

class HttpsServer {
public:
    // Listens on 127.0.0.1 at the port (0: a free one) and serves at once. Throws POCO's
    // exceptions when the files cannot be used or the port cannot be bound.
    HttpsServer(std::uint16_t port, const TlsFiles& tls, Exchange& exchange);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    Exchange& exchange_;
    Poco::ThreadPool pool_;
    std::unique_ptr<Poco::Net::HTTPServer> server_;
    std::uint16_t port_ = 0;
};

} // namespace idsvc

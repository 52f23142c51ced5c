/*
 * Serves the identity service over TLS on the loopback address. Each POCO request is turned into
 * an HttpRequest and passed to Exchange::answer, which records it, applies any scripted rule, or
 * asks the service for the reply. The handler then sends that reply whole, a byte at a time,
 * repeated, or not at all. Exchange::stop wakes every wait, and the destructor calls it before
 * stopping the server, so that handlers blocked in a hang or a delay return.
 */
#include "peers/identity-service/https_server.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/String.h>
#include <algorithm>
#include <iterator>

namespace idsvc {

namespace {

HttpRequest toRequest(Poco::Net::HTTPServerRequest& in) {
    HttpRequest request;
    request.method = in.getMethod();
    const std::string& target = in.getURI();
    // For "/a?b=1" the path is "/a" and the query "b=1". Without '?', substr(0, npos) keeps the
    // whole target and the query is empty.
    const std::size_t query = target.find('?');
    request.path = target.substr(0, query);
    request.query = query == std::string::npos ? std::string() : target.substr(query + 1);
    for (const auto& [name, value] : in) {
        // When a header name is repeated, the last value overwrites the earlier ones.
        request.headers[Poco::toLower(name)] = value;
    }
    // The whole body is read before the exchange sees the request.
    request.body.assign(std::istreambuf_iterator<char>(in.stream()),
                        std::istreambuf_iterator<char>());
    return request;
}

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    explicit Handler(Exchange& exchange) : exchange_(exchange) {}

    void handleRequest(Poco::Net::HTTPServerRequest& in,
                       Poco::Net::HTTPServerResponse& out) override {
        const std::optional<HttpReply> reply = exchange_.answer(toRequest(in));
        if (!reply) {
            out.setKeepAlive(false); // the connection closes without an answer
            return;
        }
        out.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(reply->status));
        // This is set before the reply's headers, so a scripted Content-Type header replaces it.
        out.setContentType("application/json");
        for (const auto& [name, value] : reply->headers) {
            out.set(name, value);
        }
        // endless takes precedence over repeatTo, and a repeated body ignores byteInterval.
        if (reply->endless || reply->repeatTo > 0) {
            repeat(out, reply->body, reply->endless ? 0 : reply->repeatTo);
            return;
        }
        // The full length is announced before any trickling, so the client waits for every byte.
        out.setContentLength64(static_cast<Poco::Int64>(reply->body.size()));
        std::ostream& body = out.send();
        if (reply->byteInterval.count() == 0) {
            body << reply->body;
            return;
        }
        trickle(body, reply->body, reply->byteInterval);
    }

private:
    // The body over and over, up to the length (announced) or, for 0, until the peer leaves or
    // the server stops.
    void repeat(Poco::Net::HTTPServerResponse& out, const std::string& piece, std::size_t length) {
        if (length > 0) {
            out.setContentLength64(static_cast<Poco::Int64>(length));
        } else {
            out.setKeepAlive(false);
        }
        std::ostream& body = out.send();
        // An empty piece becomes a single space so that the doubling ends.
        std::string chunk = piece.empty() ? std::string(1, ' ') : piece;
        // Doubling reaches at least 64 KiB; a 10-byte piece grows to 81920 bytes.
        while (chunk.size() < 64 * 1024) {
            chunk += chunk;
        }
        for (std::size_t sent = 0; length == 0 || sent < length;) {
            // The last write is cut to what remains: for 100000 bytes and an 81920-byte chunk,
            // 81920 bytes and then 18080.
            const std::size_t size =
                length == 0 ? chunk.size() : std::min(chunk.size(), length - sent);
            body.write(chunk.data(), static_cast<std::streamsize>(size));
            sent += size;
            // A zero-length pause serves as a stop check between chunks; a failed stream, such as
            // a departed peer, also ends the loop.
            if (!body || !exchange_.pause(std::chrono::milliseconds(0))) {
                return;
            }
        }
    }

    // A byte, a pause, the next byte; stopping the server ends it.
    void trickle(std::ostream& out, const std::string& body, std::chrono::milliseconds interval) {
        for (const char byte : body) {
            out.put(byte);
            // Flushing every byte makes each one leave at once instead of waiting in the stream's
            // buffer.
            out.flush();
            if (!out || !exchange_.pause(interval)) {
                return;
            }
        }
    }

    Exchange& exchange_;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(Exchange& exchange) : exchange_(exchange) {}

    Poco::Net::HTTPRequestHandler*
    createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        // A handler per request, which POCO's server deletes once the request is done.
        return new Handler(exchange_);
    }

private:
    Exchange& exchange_;
};

} // namespace

std::optional<HttpReply> Exchange::answer(const HttpRequest& request) {
    if (record_ != nullptr) {
        // Recording comes first, so calls that later hang or are delayed are recorded too.
        record_->write(request);
    }
    const std::optional<FailureRule> rule = script_.take(request.path);
    if (rule && rule->hang) {
        // Blocks until stop; no reply is made.
        wait(std::nullopt);
        return std::nullopt;
    }
    // A false return means the server stopped during the delay, and then no reply is made.
    if (rule && rule->delay.count() > 0 && !wait(rule->delay)) {
        return std::nullopt;
    }
    // Without a status, as for a delay-only or trickle-only rule, the service still makes the real
    // reply.
    HttpReply reply = rule && rule->status ? HttpReply{*rule->status, rule->body, rule->headers}
                                           : service_.handle(request);
    if (rule) {
        // Trickling also applies to a reply from the service; repeatBytes and endless are set only
        // for scripted replies, because parsing requires a status for them.
        reply.byteInterval = rule->trickle;
        reply.repeatTo = rule->repeatBytes;
        reply.endless = rule->endless;
    }
    return reply;
}

void Exchange::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The flag is set under the lock and the notification comes after the lock is released; the
    // wait predicates read the flag, so a waiter cannot miss the stop.
    stopped_.notify_all();
}

bool Exchange::wait(std::optional<std::chrono::milliseconds> time) {
    std::unique_lock lock(mutex_);
    if (!time) {
        stopped_.wait(lock, [&] { return stopping_; });
        return false;
    }
    // wait_for with a predicate returns that predicate's value, so this is true when the full time
    // passed without a stop, and false when stop ended the wait early.
    return !stopped_.wait_for(lock, *time, [&] { return stopping_; });
}

HttpsServer::HttpsServer(std::uint16_t port, const TlsFiles& tls, Exchange& exchange)
    : exchange_(exchange), pool_(2, 32) {
    Poco::Net::Context::Params params;
    params.privateKeyFile = tls.key;
    params.certificateFile = tls.certificate;
    params.verificationMode = Poco::Net::Context::VERIFY_NONE; // no client certificates
    const Poco::Net::Context::Ptr context(
        new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, params));
    const Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", port), 64,
                                               context);
    port_ = socket.address().port();

    Poco::Net::HTTPServerParams::Ptr serverParams(new Poco::Net::HTTPServerParams);
    serverParams->setMaxThreads(32);
    serverParams->setMaxQueued(64);
    // The server takes ownership of the factory created here.
    server_ = std::make_unique<Poco::Net::HTTPServer>(new Factory(exchange_), pool_, socket,
                                                      serverParams);
    server_->start();
}

HttpsServer::~HttpsServer() {
    // Stopping the exchange first releases handlers blocked in a hang, a delay or a pause. Then
    // stopAll(true) ends the open connections, and joinAll waits for the pool's threads.
    exchange_.stop();
    server_->stopAll(true);
    pool_.joinAll();
}

} // namespace idsvc

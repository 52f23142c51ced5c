#pragma once
// An HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that answers each path from a
// script: a sequence of steps taken one per request, the last one repeated. A step answers
// (at once or after a delay, whole or cut short, or its body a byte at a time), hangs (never
// answers) or closes the connection without answer.
// It runs on a thread of its own and records every request, with the connection it came on. A
// connection serves one request, unless its answer keeps it open for the next.

#include "webclient/tests/server_thread.h"
#include "webclient/tests/test_certificates.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webtest {

struct Step {
    // truncated: announces more body than it sends, then closes. trickle: sends the status
    // and headers, then one byte of the body every interval. stream: sends the body repeated
    // to `length` bytes (announced), or when length is 0 without announcing an end, as fast as
    // the peer reads it. Such a body still ends after endlessStreamBytes (or the end given),
    // so that a client that reads it all ends its call instead of hanging the test.
    // endlessHead: streams the piece as stream does, in place of the end of the status line
    // (statusLineOpen) or of the head, which then never end.
    enum class Kind { answer, truncated, hang, close, trickle, stream, endlessHead };

    Kind kind = Kind::answer;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::string body = {};
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds interval{0};           // trickle: between two bytes
    std::size_t length = 0;                          // stream: bytes in all; 0: no end announced
    std::size_t unannouncedEnd = endlessStreamBytes; // stream without length: where it ends
    // answer: the connection stays open for another request (no "Connection: close").
    bool keepOpen = false;
    // answer: the body is sent chunked, in chunks of this size; 0: with its length.
    std::size_t chunkBytes = 0;
    // chunked answer: the wait between the body's last chunk and the chunk that ends it.
    std::chrono::milliseconds endChunkDelay{0};
    // endlessHead: the piece goes on the status line instead of after the header lines.
    bool statusLineOpen = false;
    // answer: held until the server has received this many requests in all.
    std::size_t afterRequests = 0;

    static constexpr std::size_t endlessStreamBytes = 64u * 1024 * 1024;
    // A stream step hands its socket another piece while the socket has less than this left
    // to write: the server's own share of what a stalled reader leaves in flight, less a piece.
    static constexpr std::size_t streamBacklogBytes = 256u * 1024;

    static Step answer(int status, std::string body = {},
                       std::vector<std::pair<std::string, std::string>> headers = {}) {
        return {Kind::answer, status, std::move(headers), std::move(body)};
    }
    static Step truncated(int status, std::string body) {
        return {Kind::truncated, status, {}, std::move(body)};
    }
    static Step trickle(int status, std::string body, std::chrono::milliseconds interval) {
        Step step{Kind::trickle, status, {}, std::move(body)};
        step.interval = interval;
        return step;
    }
    static Step stream(int status, std::string piece, std::size_t length) {
        Step step{Kind::stream, status, {}, std::move(piece)};
        step.length = length;
        return step;
    }
    // The status line and the headers given, then the piece over and over: a header line that
    // never ends, or many, as the piece has line ends or not.
    static Step endlessHead(int status, std::string piece,
                            std::vector<std::pair<std::string, std::string>> headers = {}) {
        return {Kind::endlessHead, status, std::move(headers), std::move(piece)};
    }
    // A status line that never ends: the piece follows the status code.
    static Step endlessStatusLine(int status, std::string piece) {
        Step step{Kind::endlessHead, status, {}, std::move(piece)};
        step.statusLineOpen = true;
        return step;
    }
    static Step hang() { return {Kind::hang}; }
    static Step close() { return {Kind::close}; }
    Step endingAfter(std::size_t bytes) && {
        unannouncedEnd = bytes;
        return std::move(*this);
    }
    Step after(std::chrono::milliseconds wait) && {
        delay = wait;
        return std::move(*this);
    }
    Step keptOpen() && {
        keepOpen = true;
        return std::move(*this);
    }
    Step chunked(std::size_t bytes, std::chrono::milliseconds endDelay = {}) && {
        chunkBytes = bytes;
        endChunkDelay = endDelay;
        return std::move(*this);
    }
    // Held until the server has received that many requests, on any path.
    Step heldUntilRequests(std::size_t requests) && {
        afterRequests = requests;
        return std::move(*this);
    }
};

struct ReceivedRequest {
    std::string method;
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::size_t connection =
        0; // the server's count of connections when it arrived: 1 for the first
};

class ScriptedHttpServer {
public:
    // With an identity the server speaks TLS with it. It listens on the loopback address
    // given (any of 127.0.0.0/8).
    explicit ScriptedHttpServer(std::optional<TestTlsIdentity> tls = std::nullopt,
                                std::string address = "127.0.0.1");
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // The steps for a path (without query); a path without script answers 404.
    void script(const std::string& path, std::vector<Step> steps);
    // "http://<address>:<port><path>", or https with TLS.
    std::string url(const std::string& path) const;
    std::vector<ReceivedRequest> requests() const;
    std::size_t requestCount(const std::string& path) const;
    // Body bytes that stream steps for the path (without query) handed to their sockets so far.
    std::size_t streamedBytes(const std::string& path) const;

    struct State {
        mutable std::mutex mutex;
        std::map<std::string, std::deque<Step>> scripts;
        std::vector<ReceivedRequest> requests;
        std::map<std::string, std::size_t> streamed; // by path
        std::size_t connections = 0;
    };

private:
    class Server;

    std::shared_ptr<State> state_;
    bool tls_;
    std::string address_;
    ServerThread thread_; // last: it serves with all of the above
};

} // namespace webtest

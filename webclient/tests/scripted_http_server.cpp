/*
 * Serves scripted HTTP/1.1 answers, plain or over TLS, from a server that lives on its own thread.
 * Each accepted socket gets a ScriptedConnection that buffers what arrives. parseRequest cuts one
 * whole request off the front of that buffer, nextStep records it in the shared State and takes
 * the path's next Step, and act answers as the step's kind calls for. The test's thread scripts
 * paths and reads back requests and streamed byte counts through the same State, always under its
 * mutex. A connection answers one request at a time, and ended either closes it or serves the next
 * buffered request.
 */
#include "webclient/tests/scripted_http_server.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <stdexcept>

namespace webtest {

namespace {

// Only ASCII A to Z change, which is enough for header names, since the headers map keeps them in
// lower case for lookups.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

struct Parsed {
    ReceivedRequest request;
    // How many bytes of the buffer the request took, head and body together, so the caller can
    // erase exactly that many.
    std::size_t bytes = 0; // of the buffer
};

// A complete request at the start of the buffer, or nothing yet.
std::optional<Parsed> parseRequest(const std::string& buffer) {
    // Nothing is parsed until the blank line that ends the head has arrived.
    const std::size_t headerEnd = buffer.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        return std::nullopt;
    }
    ReceivedRequest request;
    std::size_t lineEnd = buffer.find("\r\n");
    const std::string requestLine = buffer.substr(0, lineEnd);
    // A request line "GET /a?x=1 HTTP/1.1" gives method "GET" and target "/a?x=1"; the version is
    // not kept.
    const std::size_t space1 = requestLine.find(' ');
    const std::size_t space2 = requestLine.find(' ', space1 + 1);
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    // Each pass reads the line after the previous one and stops once a line ends at headerEnd;
    // with no header lines, lineEnd already equals headerEnd and the loop never runs.
    while (lineEnd < headerEnd) {
        const std::size_t lineStart = lineEnd + 2;
        lineEnd = buffer.find("\r\n", lineStart);
        const std::string line = buffer.substr(lineStart, lineEnd - lineStart);
        const std::size_t colon = line.find(':');
        // A line without a colon is skipped rather than failing the request.
        if (colon == std::string::npos) {
            continue;
        }
        std::size_t valueStart = colon + 1;
        // Only spaces right after the colon are trimmed; trailing spaces stay in the value.
        while (valueStart < line.size() && line[valueStart] == ' ') {
            ++valueStart;
        }
        // When a header name is repeated, only its last value is kept.
        request.headers[lower(line.substr(0, colon))] = line.substr(valueStart);
    }
    std::size_t length = 0;
    if (const auto it = request.headers.find("content-length"); it != request.headers.end()) {
        length = std::stoul(it->second);
    }
    // The body of content-length bytes (0 when the header is absent) must also be whole, or the
    // request waits for more reads.
    if (buffer.size() < headerEnd + 4 + length) {
        return std::nullopt;
    }
    request.body = buffer.substr(headerEnd + 4, length);
    // With headerEnd at 16 and Content-Length 5, the request takes 16 + 4 + 5 = 25 bytes; anything
    // after that stays in the buffer for the next request.
    return Parsed{std::move(request), headerEnd + 4 + length};
}

// announced: nothing for a body that ends with the connection or is chunked.
QByteArray head(const Step& step, std::optional<std::size_t> announced) {
    // The reason phrase is always "Scripted"; only the code varies.
    std::string text = "HTTP/1.1 " + std::to_string(step.status) + " Scripted\r\n";
    if (announced) {
        text += "Content-Length: " + std::to_string(*announced) + "\r\n";
    }
    if (step.chunkBytes > 0) {
        text += "Transfer-Encoding: chunked\r\n";
    }
    // Without keepOpen, the client is told the connection closes after this answer, which matches
    // ended() disconnecting.
    if (!step.keepOpen) {
        text += "Connection: close\r\n";
    }
    for (const auto& [name, value] : step.headers) {
        text += name + ": " + value + "\r\n";
    }
    return QByteArray::fromStdString(text + "\r\n");
}

// The head and the body; of a chunked body, all but the chunk that ends it.
QByteArray serialize(const Step& step) {
    if (step.chunkBytes == 0) {
        // A truncated step announces 100 bytes more than its body: a 10-byte body is announced as
        // 110, so the client is still waiting for body when the connection closes.
        const std::size_t announced =
            step.body.size() + (step.kind == Step::Kind::truncated ? 100 : 0);
        return head(step, announced) + QByteArray::fromStdString(step.body);
    }
    QByteArray bytes = head(step, std::nullopt);
    // Chunk sizes are written in hex: a 20-byte body with chunkBytes 8 gives chunks of 8, 8 and 4
    // bytes.
    for (std::size_t at = 0; at < step.body.size(); at += step.chunkBytes) {
        const std::size_t size = std::min(step.chunkBytes, step.body.size() - at);
        bytes += QByteArray::number(qulonglong(size), 16) + "\r\n";
        bytes += QByteArray(step.body.data() + at, int(size)) + "\r\n";
    }
    return bytes;
}

// The zero-size chunk that ends a chunked body; act writes it separately so that endChunkDelay can
// hold it back.
constexpr char endChunk[] = "0\r\n\r\n";

// The head at once, then a byte of the body each interval; the socket's end stops it.
void trickle(QTcpSocket& socket, const Step& step) {
    // The head announces the whole body's length, so the client keeps waiting for every trickled
    // byte.
    socket.write(head(step, step.body.size()));
    // The timer is a child of the socket, so it is deleted with the socket and stops ticking once
    // the connection goes.
    auto* timer = new QTimer(&socket);
    QObject::connect(timer, &QTimer::timeout, &socket,
                     [socket = &socket, timer, body = step.body, sent = std::size_t(0)]() mutable {
                         // After the last byte, the next tick stops the timer and closes the
                         // connection instead of writing.
                         if (sent == body.size()) {
                             timer->stop();
                             socket->disconnectFromHost();
                             return;
                         }
                         socket->write(&body[sent++], 1);
                     });
    timer->start(step.interval);
}

// The head, then the piece over and over while the socket has little left to write; the count
// of body bytes handed to the socket goes to the state, under the request's path.
void stream(QTcpSocket& socket, const Step& step,
            const std::shared_ptr<ScriptedHttpServer::State>& state, const std::string& path) {
    // A stream step announces its length when it has one; with length 0 the head carries no
    // length, and the body ends only when the connection closes.
    if (step.kind != Step::Kind::endlessHead) {
        socket.write(head(step, step.length > 0 ? std::optional(step.length) : std::nullopt));
    } else if (step.statusLineOpen) {
        // Only "HTTP/1.1 <status> " is written, so the pieces that follow become a status line
        // that never ends.
        socket.write(QByteArray::fromStdString("HTTP/1.1 " + std::to_string(step.status) + " "));
    } else {
        QByteArray open = head(step, std::nullopt);
        // Once the blank line is gone, the pieces that follow extend the header lines.
        open.chop(2); // the blank line that would end the head
        socket.write(open);
    }
    constexpr auto backlog = qint64(Step::streamBacklogBytes);
    // The count is shared by every copy of fill connected to the signals, so all of them add to
    // one total.
    auto sent = std::make_shared<std::size_t>(0);
    auto* ssl = qobject_cast<QSslSocket*>(&socket);
    // What the socket has yet to write, encrypted or not.
    const auto pending = [socket = &socket, ssl] {
        // On a TLS socket, bytes still waiting to be encrypted and sent count as well, so a
        // stalled reader also stops the refilling there.
        return socket->bytesToWrite() + (ssl != nullptr ? ssl->encryptedBytesToWrite() : 0);
    };
    const auto fill = [socket = &socket, pending, piece = QByteArray::fromStdString(step.body),
                       end = step.length != 0 ? step.length : step.unannouncedEnd, sent, state,
                       path] {
        // Writes until the socket leaves the connected state, the backlog is reached or the end is
        // reached; the signals connected below run it again as bytes leave.
        while (socket->state() == QAbstractSocket::ConnectedState && pending() < backlog &&
               *sent < end) {
            // The last write is cut to fit: with a 1000-byte piece and an end of 2500, the writes
            // are 1000, 1000 and 500 bytes.
            const std::size_t size = std::min(std::size_t(piece.size()), end - *sent);
            socket->write(piece.constData(), qint64(size));
            *sent += size;
            // The lock is taken on each write so that streamedBytes on the test's thread sees the
            // count grow while the stream runs.
            std::lock_guard lock(state->mutex);
            state->streamed[path] += size;
        }
        if (*sent == end) {
            socket->disconnectFromHost();
        }
    };
    // bytesWritten refills a plain socket, and encryptedBytesWritten a TLS one, as their pending
    // bytes drain.
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, fill);
    if (ssl != nullptr) {
        QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, &socket, fill);
    }
    // The first fill runs now; later fills run only from the signals.
    fill();
}

} // namespace

// What a connection has received and not yet served.
class ScriptedConnection : public QObject {
public:
    // Parented to the socket, so the connection's buffer and flags are deleted together with it.
    ScriptedConnection(QTcpSocket& socket, std::size_t number) : QObject(&socket), number(number) {}

    std::string buffer;
    // True while an answer is under way, so requests that arrive meanwhile wait in the buffer.
    bool answering = false;
    // The value of State::connections when this socket was accepted; each request on the
    // connection is stamped with it.
    const std::size_t number;
};

class ScriptedHttpServer::Server : public QTcpServer {
public:
    Server(std::shared_ptr<State> state, std::optional<TestTlsIdentity> tls)
        : state_(std::move(state)), tls_(std::move(tls)) {}

protected:
    // Runs on the server thread for each accepted connection.
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = nullptr;
        if (tls_) {
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            // Without issuers only the leaf certificate is presented; with issuers the chain is
            // sent leaf first.
            if (tls_->issuers.isEmpty()) {
                ssl->setLocalCertificate(tls_->certificate);
            } else {
                ssl->setLocalCertificateChain(QList<QSslCertificate>{tls_->certificate} +
                                              tls_->issuers);
            }
            ssl->setPrivateKey(tls_->key);
            // The handshake starts before any request arrives; readyRead then delivers decrypted
            // bytes.
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        std::size_t number = 0;
        {
            std::lock_guard lock(state_->mutex);
            // Counted under the mutex, since the test's thread reads State at any time.
            number = ++state_->connections;
        }
        auto* connection = new ScriptedConnection(*socket, number);
        // The connection is the handler's context, so the handler stops once the connection and
        // its socket are deleted.
        connect(socket, &QTcpSocket::readyRead, connection, [this, socket, connection] {
            const QByteArray bytes = socket->readAll();
            connection->buffer.append(bytes.constData(), std::size_t(bytes.size()));
            serve(*socket, *connection);
        });
        // Deleting the socket later also deletes its children: the connection and any trickle
        // timer.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    static std::string pathOf(const ReceivedRequest& request) {
        // Drops the query, so "/a?x=1" gives "/a"; scripts and request counts are kept by path.
        return request.target.substr(0, request.target.find('?'));
    }

    // Answers the request at the start of the connection's buffer, unless one is being answered.
    void serve(QTcpSocket& socket, ScriptedConnection& connection) {
        // A request that arrives while another is being answered stays buffered until ended()
        // clears the flag and calls serve again.
        if (connection.answering) {
            return;
        }
        std::optional<Parsed> parsed = parseRequest(connection.buffer);
        if (!parsed) {
            return;
        }
        // Only the bytes of the parsed request are erased, so any following request stays in the
        // buffer.
        connection.buffer.erase(0, parsed->bytes);
        parsed->request.connection = connection.number;
        connection.answering = true;
        act(socket, connection, std::move(parsed->request));
    }

    Step nextStep(ReceivedRequest request) {
        const std::string path = pathOf(request);
        std::lock_guard lock(state_->mutex);
        // Every request is recorded before its step is chosen, including those for paths without a
        // script.
        state_->requests.push_back(std::move(request));
        const auto it = state_->scripts.find(path);
        if (it == state_->scripts.end() || it->second.empty()) {
            return Step::answer(404, "no script");
        }
        Step step = it->second.front();
        // The last step is never popped, so it repeats: steps A and B answer A, then B, then B for
        // every later request.
        if (it->second.size() > 1) {
            it->second.pop_front();
        }
        return step;
    }

    std::size_t received() const {
        std::lock_guard lock(state_->mutex);
        return state_->requests.size();
    }

    void act(QTcpSocket& socket, ScriptedConnection& connection, ReceivedRequest request) {
        const std::string path = pathOf(request);
        const Step step = nextStep(std::move(request));
        // The request just recorded may be the one that held answers wait for, so they are sent
        // before this step is acted on.
        releaseHeld();
        switch (step.kind) {
        // A hanging step never clears answering, so nothing more is served on this connection.
        case Step::Kind::hang:
            return;
        case Step::Kind::close:
            socket.abort();
            socket.deleteLater();
            return;
        case Step::Kind::trickle:
            trickle(socket, step);
            return;
        case Step::Kind::stream:
        case Step::Kind::endlessHead:
            stream(socket, step, state_, path);
            return;
        case Step::Kind::answer:
        case Step::Kind::truncated:
            break;
        }
        const auto send = [this, socket = &socket, connection = &connection, step] {
            socket->write(serialize(step));
            if (step.chunkBytes == 0) {
                ended(*socket, *connection, step);
                return;
            }
            QTimer::singleShot(step.endChunkDelay, connection, [this, socket, connection, step] {
                socket->write(endChunk);
                ended(*socket, *connection, step);
            });
        };
        // afterRequests counts requests on every path: with 3 required and 2 received, the answer
        // waits until releaseHeld sees a third.
        if (step.afterRequests > received()) {
            // The client may have gone meanwhile.
            held_.push_back(
                {step.afterRequests, [alive = QPointer<ScriptedConnection>(&connection), send] {
                     if (alive) {
                         send();
                     }
                 }});
        } else if (step.delay.count() > 0) {
            // The connection is the timer's context, so the delayed answer is dropped if the
            // connection is gone first.
            QTimer::singleShot(step.delay, &connection, send);
        } else {
            send();
        }
    }

    // Closes the connection after an answer, or serves the next request on it.
    void ended(QTcpSocket& socket, ScriptedConnection& connection, const Step& step) {
        // Closes once pending writes are flushed; answering stays set, so nothing more is parsed
        // here.
        if (!step.keepOpen) {
            socket.disconnectFromHost();
            return;
        }
        // Clears the flag and serves any request that is already buffered.
        connection.answering = false;
        serve(socket, connection);
    }

    // Sends the held answers whose count of requests has come.
    void releaseHeld() {
        const std::size_t count = received();
        std::vector<std::function<void()>> due;
        // The due answers are collected first and sent only after erase_if has finished, because a
        // send can lead back through act into releaseHeld, which changes held_.
        std::erase_if(held_, [&](const Held& held) {
            if (held.afterRequests > count) {
                return false;
            }
            due.push_back(held.send);
            return true;
        });
        for (const auto& send : due) {
            send();
        }
    }

    struct Held {
        std::size_t afterRequests;
        std::function<void()> send;
    };

    // Shared with the ScriptedHttpServer on the test's thread; every access to it takes its mutex.
    std::shared_ptr<State> state_;
    std::optional<TestTlsIdentity> tls_;
    std::vector<Held> held_;
};

// tls_ keeps only whether TLS is on, while the identity moves into the Server made on the server
// thread. thread_ is constructed last, so state_ and address_ are already set when it makes the
// server. The capture of tls by reference holds, because ServerThread makes the server through a
// blocking call.
ScriptedHttpServer::ScriptedHttpServer(std::optional<TestTlsIdentity> tls, std::string address)
    : state_(std::make_shared<State>()), tls_(tls.has_value()), address_(std::move(address)),
      thread_([&] { return new Server(state_, std::move(tls)); },
              QHostAddress(QString::fromStdString(address_)), "the scripted server") {}

ScriptedHttpServer::~ScriptedHttpServer() = default;

// Replacing a path's script starts it again from its first step.
void ScriptedHttpServer::script(const std::string& path, std::vector<Step> steps) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[path] = std::deque<Step>(steps.begin(), steps.end());
}

std::string ScriptedHttpServer::url(const std::string& path) const {
    // The port is the one the server was given when it began listening on its thread.
    return (tls_ ? "https://" : "http://") + address_ + ":" + std::to_string(thread_.port()) + path;
}

std::vector<ReceivedRequest> ScriptedHttpServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t ScriptedHttpServer::streamedBytes(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->streamed.find(path);
    // A path that nothing streamed for gives 0.
    return it != state_->streamed.end() ? it->second : 0;
}

std::size_t ScriptedHttpServer::requestCount(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    std::size_t count = 0;
    for (const ReceivedRequest& request : state_->requests) {
        // The query is dropped here in the same way pathOf drops it, so the count goes by path.
        if (request.target.substr(0, request.target.find('?')) == path) {
            ++count;
        }
    }
    return count;
}

} // namespace webtest

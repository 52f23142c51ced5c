#pragma once
// A reply's body read on the reply's own thread as it arrives, up to a limit. The reply's read
// buffer gives back-pressure: Qt's HTTP thread stops taking bytes off the socket while a
// buffer's worth waits to be read here, so a reply that passes the limit ends having been read
// at most that far past it, however fast its bytes come and however late this thread runs.

#include <QNetworkReply>
#include <QtGlobal>
#include <cstddef>
#include <memory>
#include <string>

namespace net {

class LimitedReplyBody {
public:
    // The most bytes Qt's HTTP thread hands on ahead of this reading.
    static constexpr qint64 readBufferBytes = 64 * 1024;

    // Reads the reply from now on: call on the reply's thread, before that thread's event loop
    // runs again. A reply that announces more than the limit is aborted before its body is
    // read; one whose body passes it is aborted there. Qt's HTTP layer reads a 401 or 407 whole
    // before it hands any of it on, and must not be aborted then: its body is drained and
    // dropped.
    static std::shared_ptr<LimitedReplyBody> attach(QNetworkReply& reply, std::size_t limit);

    explicit LimitedReplyBody(std::size_t limit) : limit_(limit) {}

    // The rest once the reply has finished.
    bool passedLimit() const { return passed_; }
    // Whether the reply was aborted for it (not a 401 or 407).
    bool abortedAtLimit() const { return aborted_; }
    // The body read; nothing once the limit was passed.
    std::string take() { return std::move(bytes_); }

private:
    void readFrom(QNetworkReply& reply);
    void checkAnnouncedLength(QNetworkReply& reply);
    void pass(QNetworkReply& reply);

    std::size_t limit_;
    std::string bytes_;
    bool passed_ = false;
    bool aborted_ = false;
};

} // namespace net

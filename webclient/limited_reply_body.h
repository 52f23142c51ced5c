#pragma once
// A reply's body read on the reply's own thread as it arrives, up to a limit. The reply's read
// buffer gives back-pressure: Qt's HTTP thread stops handing bytes
// on while a buffer's worth waits to be read here, and stops taking them off the socket while it
// holds any itself. What it may take off a plain socket at once is what the kernel holds for it;
// a TLS socket holds at most its own small read buffer.

#include <QNetworkReply>
#include <QtGlobal>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace net {

class LimitedReplyBody {
public:
    // The most bytes Qt's HTTP thread hands on ahead of this reading.
    static constexpr qint64 readBufferBytes = 64 * 1024;

    // Reads the reply from now on: call on the reply's thread, before that thread's event loop
    // runs again. A reply that announces more than the limit is aborted before its body is
    // read; one whose body passes it is aborted there. Qt's HTTP layer holds the body of a 401
    // or 407 until it has arrived whole, then hands on a read buffer of it: such a reply is
    // ended there once it announces or holds more than the limit (cutChallengePastLimit), and
    // is never read further; of one within the limit, Qt drops what lies beyond that read
    // buffer.
    static std::shared_ptr<LimitedReplyBody> attach(QNetworkReply& reply, std::size_t limit);

    explicit LimitedReplyBody(std::size_t limit) : limit_(limit) {}

    // The rest once the reply has finished.
    bool passedLimit() const { return passed_; }
    // Whether the reply was still arriving when it was ended for it.
    bool abortedAtLimit() const { return aborted_; }
    // The body read; nothing once the limit was passed.
    std::string take() { return std::move(bytes_); }
    // For a finished 401 or 407 of which Qt's HTTP layer handed on only a read buffer: the
    // length it announced. Nothing for any other reply.
    std::optional<std::uint64_t> announcedBeyondRead() const { return announcedBeyondRead_; }

    // Reads what the reply holds; a reply past the limit is ended and its bytes left unread,
    // to be dropped with the reply at once.
    void readFrom(QNetworkReply& reply);
    // Ends a reply whose announced length is past the limit.
    void checkAnnouncedLength(QNetworkReply& reply);
    // Reads the rest of a finished reply and notes a 401 or 407 handed on in part.
    void finish(QNetworkReply& reply);

private:
    void pass(QNetworkReply& reply);
    void watchChallenge(QNetworkReply& reply);

    std::size_t limit_;
    std::string bytes_;
    bool passed_ = false;
    bool aborted_ = false;
    std::optional<std::uint64_t> announcedBeyondRead_;
    // Set on Qt's HTTP thread when it ended a 401 or 407 past the limit.
    std::shared_ptr<const std::atomic<bool>> challengeCut_;
};

} // namespace net

#include "fake_reply.h"
#include "webclient/limited_reply_body.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// A reply whose body arrives piece by piece, as Qt hands it on; records whether it was aborted
// and how much of it was read.
class ArrivingReply : public webtest::MemoryBodyReply {
public:
    explicit ArrivingReply(int status) {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        open(ReadOnly);
    }

    void announce(qint64 length) {
        setHeader(QNetworkRequest::ContentLengthHeader, length);
        emit metaDataChanged();
    }
    void arrive(const std::string& piece) {
        appendBody(piece);
        emit readyRead();
    }
    void finish() {
        setFinished(true);
        emit finished();
    }

    void abort() override {
        aborted = true;
        close();
    }

    bool aborted = false;
};

constexpr std::size_t limit = 1000;

TEST(LimitedReplyBody, BodyWithinTheLimitIsReadWhole) {
    ArrivingReply reply(200);
    const auto body = net::LimitedReplyBody::attach(reply, limit);
    reply.arrive(std::string(600, 'a'));
    reply.arrive(std::string(400, 'b'));
    reply.finish();
    EXPECT_FALSE(body->passedLimit());
    EXPECT_FALSE(reply.aborted);
    EXPECT_EQ(body->take(), std::string(600, 'a') + std::string(400, 'b'));
}

// Cut as soon as what has arrived passes the limit; nothing past it is read, nor anything
// that comes later.
TEST(LimitedReplyBody, BodyPassingTheLimitIsCutUnread) {
    for (const int status : {200, 503, 401, 407}) {
        SCOPED_TRACE(status);
        ArrivingReply reply(status);
        const auto body = net::LimitedReplyBody::attach(reply, limit);
        reply.arrive(std::string(900, 'a'));
        EXPECT_EQ(reply.bytesRead(), 900u);
        reply.arrive(std::string(101, 'b'));
        EXPECT_TRUE(body->passedLimit());
        EXPECT_TRUE(body->abortedAtLimit());
        EXPECT_TRUE(reply.aborted);
        reply.arrive(std::string(5000, 'c'));
        reply.finish();
        EXPECT_EQ(reply.bytesRead(), 900u);
        EXPECT_EQ(body->take(), "");
    }
}

TEST(LimitedReplyBody, AnnouncedLengthBeyondTheLimitEndsTheReplyBeforeItsBody) {
    ArrivingReply reply(200);
    const auto body = net::LimitedReplyBody::attach(reply, limit);
    reply.announce(qint64(limit) + 1);
    EXPECT_TRUE(body->passedLimit());
    EXPECT_TRUE(reply.aborted);
    EXPECT_EQ(reply.bytesRead(), 0u);

    ArrivingReply exact(200);
    const auto whole = net::LimitedReplyBody::attach(exact, limit);
    exact.announce(qint64(limit));
    exact.arrive(std::string(limit, 'e'));
    exact.finish();
    EXPECT_FALSE(whole->passedLimit());
    EXPECT_EQ(whole->take().size(), limit);
}

// A 401 or 407 that announces the limit is read; one byte more ends it before its body.
TEST(LimitedReplyBody, ChallengeAnnouncingTheLimitIsReadAndOneByteMoreIsNot) {
    for (const int status : {401, 407}) {
        SCOPED_TRACE(status);
        ArrivingReply atLimit(status);
        const auto whole = net::LimitedReplyBody::attach(atLimit, limit);
        atLimit.announce(qint64(limit));
        atLimit.arrive(std::string(limit, 'w'));
        atLimit.finish();
        EXPECT_FALSE(whole->passedLimit());
        EXPECT_FALSE(atLimit.aborted);
        EXPECT_EQ(whole->take(), std::string(limit, 'w'));

        ArrivingReply beyond(status);
        const auto cut = net::LimitedReplyBody::attach(beyond, limit);
        beyond.announce(qint64(limit) + 1);
        EXPECT_TRUE(cut->passedLimit());
        EXPECT_TRUE(beyond.aborted);
        EXPECT_EQ(beyond.bytesRead(), 0u);
    }
}

// Only a finished 401 or 407 of which less arrived than it announced is told as handed on in
// part; one that arrived whole, or without a length, is not.
TEST(LimitedReplyBody, ChallengeHandedOnInPartIsToldAndAWholeOneIsNot) {
    struct Case {
        int status;
        std::optional<qint64> announced;
        std::size_t arrived;
        std::optional<std::uint64_t> told;
    };
    const Case cases[] = {
        {401, 600, 600, std::nullopt}, {407, 600, 600, std::nullopt},
        {401, 0, 0, std::nullopt},     {401, std::nullopt, 600, std::nullopt},
        {401, 600, 599, 600u},         {407, 900, 64, 900u},
        {200, 600, 64, std::nullopt},  {503, 600, 64, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " announcing "
                                        << (c.announced ? std::to_string(*c.announced) : "nothing")
                                        << ", " << c.arrived << " arrived");
        ArrivingReply reply(c.status);
        const auto body = net::LimitedReplyBody::attach(reply, limit);
        if (c.announced) {
            reply.announce(*c.announced);
        }
        reply.arrive(std::string(c.arrived, 'h'));
        reply.finish();
        EXPECT_FALSE(body->passedLimit());
        EXPECT_EQ(body->announcedBeyondRead(), c.told);
        EXPECT_EQ(body->take().size(), c.arrived);
    }
}

// A reply that arrived whole (as Qt hands on a 401) is judged by its size without reading any
// of it, however large: dropping it costs what freeing it does. It is not aborted, having
// ended.
TEST(LimitedReplyBody, FinishedReplyBeyondTheLimitIsNotRead) {
    for (const int status : {401, 407, 200}) {
        SCOPED_TRACE(status);
        webtest::FakeReply reply({status, std::string(16u * 1024 * 1024, 'z')});
        net::LimitedReplyBody body(4u * 1024 * 1024);
        body.readFrom(reply);
        EXPECT_TRUE(body.passedLimit());
        EXPECT_FALSE(body.abortedAtLimit());
        EXPECT_EQ(reply.bytesAvailable(), 16 * 1024 * 1024);
        EXPECT_EQ(body.take(), "");
    }
}

} // namespace

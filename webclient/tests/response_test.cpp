#include "webclient/response.h"
#include "webclient/signal_awaiter.h"
#include "webclient/tests/loopback_http_server.h"
#include "webclient/tests/manager_on_thread.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class ResponseTest : public testing::Test {
protected:
    webNew::Response fetch(const std::string& path) {
        const net::RequestData data{QNetworkRequest(QUrl(QString::fromStdString(server.url(path)))),
                                    net::RequestMethod::Get,
                                    std::string_view(),
                                    {}};
        EnhancedSignalAwaiter awaiter;
        net::NetworkReplyPtr reply = network.manager().makeRequest(data, awaiter);
        awaiter.await();
        return webNew::Response(std::move(reply));
    }

    LoopbackHttpServer server;
    ManagerOnThread network;
};

TEST_F(ResponseTest, HoldsTheWholeBodyAndTheStatus) {
    const std::string body(100000, 'x');
    server.setReply("/big", CannedReply::withStatus(201, "Created", body));
    const webNew::Response response = fetch("/big");
    EXPECT_EQ(response.data(), body);
    EXPECT_EQ(response.httpCode(), 201);
    EXPECT_TRUE(response.hasReply());
}

TEST_F(ResponseTest, HeaderLookupTellsAbsentFromEmpty) {
    server.setReply("/h", CannedReply::ok().header("Retry-After", "7").header("X-Empty", ""));
    const webNew::Response response = fetch("/h");
    EXPECT_EQ(response.getHeader("Retry-After"), std::optional<std::string>("7"));
    EXPECT_EQ(response.getHeader("X-Empty"), std::optional<std::string>(""));
    EXPECT_EQ(response.getHeader("X-Missing"), std::nullopt);
}

TEST_F(ResponseTest, CodeIsTheNetworkErrorWhenThereIsNoStatus) {
    const net::RequestData data{QNetworkRequest(QUrl("http://127.0.0.1:1/")),
                                net::RequestMethod::Get,
                                std::string_view(),
                                {}};
    EnhancedSignalAwaiter awaiter;
    net::NetworkReplyPtr reply = network.manager().makeRequest(data, awaiter);
    awaiter.await();
    const webNew::Response response(std::move(reply));
    EXPECT_EQ(response.httpCode(), int(QNetworkReply::ConnectionRefusedError));
    EXPECT_EQ(response.data(), "");
}

TEST_F(ResponseTest, AssigningANewResponseReleasesTheOldReplyOnItsThread) {
    server.setReply("/a", CannedReply::ok("a"));
    server.setReply("/b", CannedReply::ok("b"));
    webNew::Response response = fetch("/a");
    const QPointer<QNetworkReply> first = &response.reply();

    response = fetch("/b");
    EXPECT_EQ(response.data(), "b");
    network.runThere([] {}); // lets the deferred deletion run
    EXPECT_TRUE(first.isNull());
}

TEST(ResponseWithoutReplyTest, ReplyReadersThrow) {
    const webNew::Response empty;
    EXPECT_FALSE(empty.hasReply());
    EXPECT_EQ(empty.data(), "");
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [&] { (void)empty.reply(); }, [&] { (void)empty.httpCode(); },
             [&] { (void)empty.getHeader("Retry-After"); }}) {
        try {
            read();
            ADD_FAILURE() << "expected std::logic_error";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Reply is nullptr.");
        }
    }
}

} // namespace

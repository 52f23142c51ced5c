/*
 * Tests webNew::Response against real replies: a ScriptedHttpServer answers on its own thread
 * while ManagerOnThread runs the network calls. Each test scripts a path, fetches it and checks
 * the body, status code, headers or how the old reply is released. A default-made Response, which
 * holds no reply, is checked to give an empty body and to throw logic_error from its other
 * readers.
 */
#include "webclient/response.h"
#include "webclient/tests/logic_error_of.h"
#include "webclient/tests/manager_on_thread.h"
#include "webclient/tests/scripted_http_server.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class ResponseTest : public testing::Test {
protected:
    // Wraps the reply that the network thread returns for a GET of the server's URL for the path;
    // the path must be scripted first, or the server answers 404.
    webNew::Response fetch(const std::string& path) {
        return webNew::Response(network.fetch(getRequest(server.url(path))));
    }

    webtest::ScriptedHttpServer server;
    ManagerOnThread network;
};

TEST_F(ResponseTest, HoldsTheWholeBodyAndTheStatus) {
    // A body of 100000 bytes is larger than any single read, so data() must hold every piece of
    // the body gathered across reads.
    const std::string body(100000, 'x');
    server.script("/big", {webtest::Step::answer(201, body)});
    const webNew::Response response = fetch("/big");
    EXPECT_EQ(response.data(), body);
    EXPECT_EQ(response.httpCode(), 201);
    EXPECT_TRUE(response.hasReply());
}

TEST_F(ResponseTest, HeaderLookupTellsAbsentFromEmpty) {
    // X-Empty is sent with an empty value, so that an empty optional string can be told apart from
    // nullopt.
    server.script("/h", {webtest::Step::answer(200, "", {{"Retry-After", "7"}, {"X-Empty", ""}})});
    const webNew::Response response = fetch("/h");
    EXPECT_EQ(response.getHeader("Retry-After"), std::optional<std::string>("7"));
    EXPECT_EQ(response.getHeader("X-Empty"), std::optional<std::string>(""));
    EXPECT_EQ(response.getHeader("X-Missing"), std::nullopt);
}

TEST_F(ResponseTest, CodeIsTheNetworkErrorWhenThereIsNoStatus) {
    // The test expects nothing to listen on this loopback port, so the reply ends refused and
    // carries no HTTP status; httpCode then gives the network error's number instead.
    const webNew::Response response(network.fetch(getRequest("http://127.0.0.1:1/")));
    EXPECT_EQ(response.httpCode(), int(QNetworkReply::ConnectionRefusedError));
    EXPECT_EQ(response.data(), "");
}

TEST_F(ResponseTest, AssigningANewResponseReleasesTheOldReplyOnItsThread) {
    server.script("/a", {webtest::Step::answer(200, "a")});
    server.script("/b", {webtest::Step::answer(200, "b")});
    webNew::Response response = fetch("/a");
    // The QPointer turns null once the first reply object is deleted, so it watches that deletion
    // without owning the reply.
    const QPointer<QNetworkReply> first = &response.reply();

    response = fetch("/b");
    EXPECT_EQ(response.data(), "b");
    network.runThere([] {}); // lets the deferred deletion run
    EXPECT_TRUE(first.isNull());
}

TEST(ResponseWithoutReplyTest, ReplyReadersThrow) {
    // data() gives an empty string without a reply, while reply(), httpCode() and getHeader()
    // throw.
    const webNew::Response empty;
    EXPECT_FALSE(empty.hasReply());
    EXPECT_EQ(empty.data(), "");
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [&] { (void)empty.reply(); }, [&] { (void)empty.httpCode(); },
             [&] { (void)empty.getHeader("Retry-After"); }}) {
        EXPECT_EQ(webtest::logicErrorOf(read), "Reply is nullptr.");
    }
}

} // namespace

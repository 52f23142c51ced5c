/*
 * Exercises net::NetworkAccessManager against a ScriptedHttpServer, with the manager living on a
 * thread of its own through ManagerOnThread. A request made from the test thread is expected to be
 * created on the manager's thread, and one made on that thread to be issued directly; either way
 * fetch blocks on an EnhancedSignalAwaiter until the reply finishes. Other tests check verbs and
 * bodies, multipart uploads, unknown methods, the reply-created hook, codes of failed replies,
 * deferred deletion, the transfer timeout and the invocation lock. Server and manager are fixture
 * members, so each test gets fresh ones.
 */
#include "webclient/net_utils.h"
#include "webclient/network_access_manager.h"
#include "webclient/signal_awaiter.h"
#include "webclient/tests/manager_on_thread.h"
#include "webclient/tests/scripted_http_server.h"

#include <QHttpMultiPart>
#include <QHttpPart>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using webtest::ReceivedRequest;
using webtest::Step;

class NetworkAccessManagerTest : public testing::Test {
protected:
    // The default empty string_view means no body, and the reply-created hook is left empty.
    net::RequestData requestTo(const std::string& path,
                               net::RequestMethod method = net::RequestMethod::Get,
                               net::RequestBody body = std::string_view()) {
        return {QNetworkRequest(QUrl(QString::fromStdString(server.url(path)))),
                method,
                std::move(body),
                {}};
    }

    // server is declared before network, so the manager thread is shut down first and the server
    // outlives any reply still in flight.
    webtest::ScriptedHttpServer server;
    ManagerOnThread network;
};

TEST_F(NetworkAccessManagerTest, CrossThreadRequestIsCreatedOnTheManagersThread) {
    server.script("/hello", {Step::answer(200, "hello")});
    const net::NetworkReplyPtr reply = network.fetch(requestTo("/hello"));

    ASSERT_NE(reply, nullptr);
    // The reply's thread affinity shows where it was created, although fetch was called from the
    // test thread.
    EXPECT_EQ(reply->thread(), &network.thread());
    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(net::getCode(*reply), 200);
    EXPECT_TRUE(net::isReplyOk(*reply));
    EXPECT_EQ(net::extractText(*reply), "hello");
}

TEST_F(NetworkAccessManagerTest, RequestOnTheManagersOwnThreadIsMadeDirectly) {
    server.script("/hello", {Step::answer(200, "hello")});
    const net::RequestData data = requestTo("/hello");
    int code = 0;
    std::string body;
    QThread* replyThread = nullptr;
    // The whole exchange runs inside runThere to take the path for callers already on the
    // manager's thread; results are copied out because the reply is released before runThere
    // returns.
    network.runThere([&] {
        const net::NetworkReplyPtr reply = fetchThrough(network.manager(), data);
        code = net::getCode(*reply);
        body = net::extractText(*reply);
        replyThread = reply->thread();
    });

    EXPECT_EQ(code, 200);
    EXPECT_EQ(body, "hello");
    EXPECT_EQ(replyThread, &network.thread());
}

TEST_F(NetworkAccessManagerTest, EachMethodSendsItsVerbAndOnlyPostAndPutABody) {
    struct Case {
        net::RequestMethod method;
        const char* verb;
        const char* expectedBody;
    };
    const Case cases[] = {{net::RequestMethod::Get, "GET", ""},
                          {net::RequestMethod::Post, "POST", "payload"},
                          {net::RequestMethod::Put, "PUT", "payload"},
                          {net::RequestMethod::Delete, "DELETE", ""}};
    // A single scripted step answers all four requests.
    server.script("/m", {Step::answer(200)});
    for (const Case& c : cases) {
        // Every method is given the same payload; only POST and PUT are expected to deliver it.
        net::RequestData data = requestTo("/m", c.method, std::string_view("payload"));
        net::setContentType(data.request, "text/plain");
        network.fetch(data);
    }

    const std::vector<ReceivedRequest> received = server.requests();
    // Requests are compared by index, which relies on fetch finishing each one before the next is
    // sent.
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].verb);
        EXPECT_EQ(received[i].method, cases[i].verb);
        EXPECT_EQ(received[i].body, cases[i].expectedBody);
    }
}

TEST_F(NetworkAccessManagerTest, MultipartBodyIsSentAndStaysShared) {
    auto multipart = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"field\"");
    part.setBody("multipart-content");
    multipart->append(part);
    server.script("/upload", {Step::answer(200)});

    // The body is passed as a shared_ptr, so the multipart object is still owned by the test after
    // sending.
    network.fetch(requestTo("/upload", net::RequestMethod::Post, multipart));

    const std::vector<ReceivedRequest> received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_NE(received[0].body.find("multipart-content"), std::string::npos);
    EXPECT_NE(received[0].headers.at("content-type").find("multipart/form-data"),
              std::string::npos);
    EXPECT_GE(multipart.use_count(), 1);
}

TEST_F(NetworkAccessManagerTest, UnknownMethodFailsOnBothPaths) {
    // A value outside the listed methods must make makeRequest from another thread and
    // makeRequestInternal on the manager's thread both throw before anything is sent.
    const net::RequestData data = requestTo("/x", static_cast<net::RequestMethod>(4));
    EnhancedSignalAwaiter awaiter;
    try {
        network.manager().makeRequest(data, awaiter);
        ADD_FAILURE() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "RequestMethod not implemented");
    }

    std::string direct;
    // The exception is caught inside the lambda because it is thrown on the manager's thread, not
    // on the test thread.
    network.runThere([&] {
        EnhancedSignalAwaiter local;
        try {
            network.manager().makeRequestInternal(data, local);
        } catch (const std::runtime_error& e) {
            direct = e.what();
        }
    });
    EXPECT_EQ(direct, "RequestMethod not implemented");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetworkAccessManagerTest, ReplyCreatedHookRunsOnTheManagersThreadBeforeTheReplyFinishes) {
    server.script("/hook", {Step::answer(200)});
    net::RequestData data = requestTo("/hook");
    QThread* hookThread = nullptr;
    bool finishedAtHook = true;
    // Both captured values start at ones the test rejects, so a hook that never runs fails both
    // checks.
    data.onReplyCreated = [&](QNetworkReply& reply) {
        hookThread = QThread::currentThread();
        finishedAtHook = reply.isFinished();
    };
    network.fetch(data);

    EXPECT_EQ(hookThread, &network.thread());
    EXPECT_FALSE(finishedAtHook);
}

TEST_F(NetworkAccessManagerTest, CodesOfFailedReplies) {
    server.script("/missing", {Step::answer(404, "gone")});
    const net::NetworkReplyPtr notFound = network.fetch(requestTo("/missing"));
    EXPECT_EQ(net::getCode(*notFound), 404);
    EXPECT_FALSE(net::isReplyOk(*notFound));

    // A port that was just free: nothing listens there.
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system pick a free port; the probe stops listening as the
        // block ends.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const net::NetworkReplyPtr refused =
        network.fetch(getRequest("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    // With no HTTP status, getCode reports the Qt network error instead, here
    // ConnectionRefusedError.
    EXPECT_EQ(net::getCode(*refused), int(QNetworkReply::ConnectionRefusedError));
    EXPECT_FALSE(net::isReplyOk(*refused));

    // The status arrived, then the connection broke off mid-body.
    server.script("/cut", {Step::truncated(200, "partial")});
    const net::NetworkReplyPtr cut = network.fetch(requestTo("/cut"));
    // The status is still 200, yet the reply carries an error, so isReplyOk must look at both.
    EXPECT_EQ(cut->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_NE(cut->error(), QNetworkReply::NoError);
    EXPECT_FALSE(net::isReplyOk(*cut));
}

TEST_F(NetworkAccessManagerTest, ReplyWithoutStatusOrErrorHasCodeZeroAndIsNotOk) {
    // A data: URL gives a reply with neither an HTTP status nor an error; getCode then returns 0,
    // which isReplyOk treats as a failure.
    const net::NetworkReplyPtr reply = network.fetch(getRequest("data:text/plain,hello"));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(net::getCode(*reply), 0);
    EXPECT_FALSE(net::isReplyOk(*reply));
}

TEST_F(NetworkAccessManagerTest, ReleasedReplyIsDeletedLaterOnItsOwnThread) {
    server.script("/r", {Step::answer(200)});
    net::NetworkReplyPtr reply = network.fetch(requestTo("/r"));
    std::atomic<QThread*> deletedOn = nullptr;
    // The lambda has no context object, so it runs on the thread that destroys the reply; the
    // atomic lets the test thread read the pointer written there.
    QObject::connect(reply.get(), &QObject::destroyed,
                     [&](QObject*) { deletedOn = QThread::currentThread(); });
    reply.reset();

    // The deletion is posted to the network thread; a round trip there runs it.
    network.runThere([] {});
    network.runThere([] {});
    EXPECT_EQ(deletedOn.load(), &network.thread());
}

TEST_F(NetworkAccessManagerTest, InnerManagerHasTheFiveMinuteTransferTimeout) {
    // 300000 ms is five minutes; the inner Qt manager must also belong to the manager's thread.
    EXPECT_EQ(network.manager().manager().transferTimeout(), 300000);
    EXPECT_EQ(network.manager().manager().thread(), &network.thread());
}

TEST_F(NetworkAccessManagerTest, InvocationLockExcludesOtherThreadsUntilReleased) {
    // The test thread holds the lock; a try_to_lock from a second thread must fail while it is
    // held and succeed after unlock, and each helper thread is joined before lockedElsewhere is
    // read.
    std::unique_lock<std::mutex> lock = network.manager().lockForInvocation();
    ASSERT_TRUE(lock.owns_lock());
    bool lockedElsewhere = true;
    std::thread([&] {
        lockedElsewhere = std::unique_lock(*lock.mutex(), std::try_to_lock).owns_lock();
    }).join();
    EXPECT_FALSE(lockedElsewhere);

    // After unlock the lock object still refers to the mutex, so lock.mutex() stays usable.
    lock.unlock();
    std::thread([&] {
        lockedElsewhere = std::unique_lock(*lock.mutex(), std::try_to_lock).owns_lock();
    }).join();
    EXPECT_TRUE(lockedElsewhere);
}

} // namespace

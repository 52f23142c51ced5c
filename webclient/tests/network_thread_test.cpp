#include "webclient/net_utils.h"
#include "webclient/network_access_manager.h"
#include "webclient/network_thread.h"
#include "webclient/request_executor.h"
#include "webclient/signal_awaiter.h"
#include "webclient/tests/loopback_http_server.h"

#include <QMetaObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

net::NetworkAccessManager& processManager() {
    return webNew::RequestExecutor::getInstance().networkAccessManager();
}

TEST(NetworkThreadTest, InitStartsOneThreadThatOwnsTheManager) {
    utils::NetworkAccessManagerThread::init();
    QThread* networkThread = processManager().manager().thread();
    EXPECT_NE(networkThread, QThread::currentThread());
    EXPECT_TRUE(networkThread->isRunning());

    utils::NetworkAccessManagerThread::init();
    EXPECT_EQ(processManager().manager().thread(), networkThread);
    EXPECT_TRUE(networkThread->isRunning());
}

TEST(NetworkThreadTest, CallerWaitsInALocalLoopThatKeepsItsOwnEventsRunning) {
    utils::NetworkAccessManagerThread::init();
    LoopbackHttpServer server;
    server.setReply("/slow", CannedReply::ok("late").delayed(200));
    bool timerFired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
    timer.start(10);

    const net::RequestData data{QNetworkRequest(QUrl(QString::fromStdString(server.url("/slow")))),
                                net::RequestMethod::Get,
                                std::string_view(),
                                {}};
    EnhancedSignalAwaiter awaiter;
    const net::NetworkReplyPtr reply = processManager().makeRequest(data, awaiter);
    awaiter.await();

    EXPECT_TRUE(timerFired);
    EXPECT_EQ(reply->thread(), processManager().manager().thread());
    EXPECT_EQ(net::extractText(*reply), "late");
}

TEST(NetworkThreadTest, RequestFromTheNetworkThreadItselfDoesNotBlock) {
    utils::NetworkAccessManagerThread::init();
    LoopbackHttpServer server;
    server.setReply("/here", CannedReply::ok("here"));
    const net::RequestData data{QNetworkRequest(QUrl(QString::fromStdString(server.url("/here")))),
                                net::RequestMethod::Get,
                                std::string_view(),
                                {}};
    std::string body;
    QMetaObject::invokeMethod(
        &processManager().manager(),
        [&] {
            EnhancedSignalAwaiter awaiter;
            const net::NetworkReplyPtr reply = processManager().makeRequest(data, awaiter);
            awaiter.await();
            body = net::extractText(*reply);
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(body, "here");
}

TEST(SignalAwaiterTest, SignalEmittedBeforeTheWaitIsNotLost) {
    utils::Signaller source;
    EnhancedSignalAwaiter awaiter;
    awaiter.init(&source, &utils::Signaller::signalEmitted);
    emit source.signalEmitted(); // same thread: delivered at once, before await()

    // Should the wait miss it, this ends it and the test fails instead of hanging.
    bool watchdogFired = false;
    QTimer::singleShot(2000, &source, [&] {
        watchdogFired = true;
        emit source.signalEmitted();
    });
    awaiter.await();
    EXPECT_FALSE(watchdogFired);
}

TEST(SignalAwaiterTest, RearmedAwaiterWaitsForTheNewSignal) {
    utils::Signaller first;
    EnhancedSignalAwaiter awaiter;
    awaiter.init(&first, &utils::Signaller::signalEmitted);
    emit first.signalEmitted();
    awaiter.await();

    // The earlier arrival must not end the next wait.
    QTimer second;
    second.setSingleShot(true);
    bool secondFired = false;
    QObject::connect(&second, &QTimer::timeout, [&] { secondFired = true; });
    awaiter.init(&second, &QTimer::timeout);
    second.start(20);
    awaiter.await();
    EXPECT_TRUE(secondFired);
}

TEST(SignalAwaiterTest, SignalFromAnotherThreadIsQueuedToTheWaitingThread) {
    QThread worker;
    QObject context;
    context.moveToThread(&worker);
    utils::Signaller source;
    EnhancedSignalAwaiter awaiter;
    awaiter.init(&source, &utils::Signaller::signalEmitted);

    worker.start();
    QMetaObject::invokeMethod(
        &context, [&] { emit source.signalEmitted(); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();

    // The emission is over; the queued relay event must still end the wait. Should it be
    // lost, the watchdog ends the wait and the test fails instead of hanging.
    bool watchdogFired = false;
    QTimer::singleShot(2000, &source, [&] {
        watchdogFired = true;
        emit source.signalEmitted();
    });
    awaiter.await();
    EXPECT_FALSE(watchdogFired);
}

} // namespace

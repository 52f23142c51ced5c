/*
 * Checks that the network access manager lives on one running thread of its own, that a caller
 * waiting for a reply keeps handling its own events, that a fetch made from that network thread
 * itself still completes, and that EnhancedSignalAwaiter never loses a signal. An awaiter must be
 * armed with init() before its signal can arrive: an emission made after init() but before
 * await(), or queued from another thread, still ends the wait. The watchdog helper turns a missed
 * signal into a failed expectation instead of a hang.
 */
#include "webclient/net_utils.h"
#include "webclient/network_access_manager.h"
#include "webclient/network_thread.h"
#include "webclient/request_executor.h"
#include "webclient/signal_awaiter.h"
#include "webclient/tests/manager_on_thread.h"
#include "webclient/tests/scripted_http_server.h"

#include <QMetaObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using webtest::Step;

net::NetworkAccessManager& processManager() {
    return webNew::RequestExecutor::getInstance().networkAccessManager();
}

// Waits for the source's signal; should the wait miss it, a watchdog emits it after two
// seconds so that the test fails instead of hanging. Whether the watchdog had to.
bool watchdogEndedTheWait(EnhancedSignalAwaiter& awaiter, utils::Signaller& source) {
    bool watchdogFired = false;
    // The source is the timer's context, so the watchdog is dropped once the source is destroyed.
    QTimer::singleShot(2000, &source, [&] {
        watchdogFired = true;
        // Emitting the awaited signal ends await() exactly as a real arrival would, with
        // watchdogFired set first.
        emit source.signalEmitted();
    });
    awaiter.await();
    return watchdogFired;
}

TEST(NetworkThreadTest, InitStartsOneThreadThatOwnsTheManager) {
    // The network thread is found through the thread affinity of the process manager's
    // QNetworkAccessManager.
    utils::NetworkAccessManagerThread::init();
    QThread* networkThread = processManager().manager().thread();
    EXPECT_NE(networkThread, QThread::currentThread());
    EXPECT_TRUE(networkThread->isRunning());

    // A second init() must keep the same running thread instead of starting another.
    utils::NetworkAccessManagerThread::init();
    EXPECT_EQ(processManager().manager().thread(), networkThread);
    EXPECT_TRUE(networkThread->isRunning());
}

TEST(NetworkThreadTest, CallerWaitsInALocalLoopThatKeepsItsOwnEventsRunning) {
    utils::NetworkAccessManagerThread::init();
    webtest::ScriptedHttpServer server;
    server.script("/slow", {Step::answer(200, "late").after(std::chrono::milliseconds(200))});
    bool timerFired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
    // The 10 ms timer fires well inside the reply's 200 ms delay, and only if the caller's own
    // event loop runs while it waits.
    timer.start(10);

    const net::NetworkReplyPtr reply =
        fetchThrough(processManager(), getRequest(server.url("/slow")));

    EXPECT_TRUE(timerFired);
    // The reply belongs to the network thread, not to the waiting test thread.
    EXPECT_EQ(reply->thread(), processManager().manager().thread());
    EXPECT_EQ(net::extractText(*reply), "late");
}

TEST(NetworkThreadTest, RequestFromTheNetworkThreadItselfDoesNotBlock) {
    utils::NetworkAccessManagerThread::init();
    webtest::ScriptedHttpServer server;
    server.script("/here", {Step::answer(200, "here")});
    const net::RequestData data = getRequest(server.url("/here"));
    std::string body;
    // The blocking queued connection runs the lambda on the manager's thread and holds the test
    // thread until it returns, so the fetch is made from the network thread itself and body is set
    // before the check.
    QMetaObject::invokeMethod(
        &processManager().manager(),
        [&] { body = net::extractText(*fetchThrough(processManager(), data)); },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(body, "here");
}

TEST(SignalAwaiterTest, SignalEmittedBeforeTheWaitIsNotLost) {
    utils::Signaller source;
    EnhancedSignalAwaiter awaiter;
    awaiter.init(&source, &utils::Signaller::signalEmitted);
    // Arming comes first; the emission is recorded even though await() has not started.
    emit source.signalEmitted(); // same thread: delivered at once, before await()

    EXPECT_FALSE(watchdogEndedTheWait(awaiter, source));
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
    // The timer starts only after the awaiter is armed for it, so its timeout cannot slip past.
    second.start(20);
    awaiter.await();
    EXPECT_TRUE(secondFired);
}

TEST(SignalAwaiterTest, SignalFromAnotherThreadIsQueuedToTheWaitingThread) {
    QThread worker;
    QObject context;
    // Moving the context to the worker makes the invoked lambda run there, so the signal is
    // emitted off the waiting thread.
    context.moveToThread(&worker);
    utils::Signaller source;
    EnhancedSignalAwaiter awaiter;
    awaiter.init(&source, &utils::Signaller::signalEmitted);

    worker.start();
    QMetaObject::invokeMethod(
        &context, [&] { emit source.signalEmitted(); }, Qt::BlockingQueuedConnection);
    // The worker is stopped and joined before the wait, so only the event already queued to this
    // thread can end it.
    worker.quit();
    worker.wait();

    // The emission is over; the queued relay event must still end the wait.
    EXPECT_FALSE(watchdogEndedTheWait(awaiter, source));
}

} // namespace

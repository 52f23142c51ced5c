#include "webclient/http_thread_hold.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
// The manager's HTTP thread is not reachable through Qt's public API.
#include <QtNetwork/private/qnetworkaccessmanager_p.h>

namespace net {

namespace {

QThread& httpThreadOf(QNetworkAccessManager& manager) {
    auto* d = static_cast<QNetworkAccessManagerPrivate*>(QObjectPrivate::get(&manager));
    // Made here as Qt makes it for the manager's first request, which then uses this one.
    if (d->thread == nullptr) {
        d->thread = new QThread;
        d->thread->setObjectName(QStringLiteral("QNetworkAccessManager thread"));
        d->thread->start();
    }
    return *d->thread;
}

} // namespace

HttpThreadHold::HttpThreadHold(QNetworkAccessManager& manager)
    : released_(std::make_shared<QSemaphore>()) {
    auto* waiter = new QObject;
    waiter->moveToThread(&httpThreadOf(manager));
    QMetaObject::invokeMethod(
        waiter,
        [released = released_, waiter] {
            released->acquire();
            delete waiter;
        },
        Qt::QueuedConnection);
}

HttpThreadHold::~HttpThreadHold() {
    release();
}

void HttpThreadHold::release() {
    if (holding_) {
        holding_ = false;
        released_->release();
    }
}

} // namespace net

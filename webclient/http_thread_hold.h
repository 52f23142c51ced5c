#pragma once
// Keeps a QNetworkAccessManager's HTTP thread waiting in its event loop. Qt 5.15's HTTP thread
// learns a reply's read buffer size only from a signal the reply sends it, and ignores one that
// arrives before the request is there; a request started first is read without limit for as
// long as the reply's thread is off the CPU. Held from before the reply exists until the size
// has followed the start, the HTTP thread meets the two in that order before it touches the
// socket.

#include <QNetworkAccessManager>
#include <QSemaphore>
#include <memory>

namespace net {

class HttpThreadHold {
public:
    // Call on the manager's thread. What is posted to the HTTP thread from now on waits until
    // release() or destruction; the caller never waits for that thread.
    explicit HttpThreadHold(QNetworkAccessManager& manager);
    ~HttpThreadHold();
    HttpThreadHold(const HttpThreadHold&) = delete;
    HttpThreadHold& operator=(const HttpThreadHold&) = delete;

    void release();

private:
    std::shared_ptr<QSemaphore> released_;
    bool holding_ = true;
};

} // namespace net

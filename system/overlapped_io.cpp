#include "system/overlapped_io.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace st {

namespace {

// The most one read or write call moves on Linux.
constexpr std::size_t maxTransfer = 0x7ffff000;

} // namespace

OverlappedIo::~OverlappedIo() {
    // The caller's buffer must outlive the request: settle it before the worker stops.
    OverlappedIo::cancel();
    OverlappedIo::wait();
}

void OverlappedIo::startRead(int fd, void* data, std::size_t n, std::uint64_t offset) {
    start(Kind::read, fd, data, n, offset);
}

void OverlappedIo::startWrite(int fd, const void* data, std::size_t n, std::uint64_t offset) {
    // Only read from: the worker writes the bytes to the file.
    start(Kind::write, fd, const_cast<void*>(data), n, offset);
}

void OverlappedIo::start(Kind kind, int fd, void* data, std::size_t n, std::uint64_t offset) {
    std::lock_guard lock(mutex_);
    kind_ = kind;
    fd_ = fd;
    data_ = data;
    length_ = n;
    offset_ = offset;
    pending_ = true;
    busy_ = true;
    complete_ = false;
    result_ = {};
    if (!worker_.joinable()) {
        worker_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    }
    changed_.notify_all();
}

OverlappedIo::Result OverlappedIo::wait() {
    std::unique_lock lock(mutex_);
    if (!busy_) {
        return {};
    }
    changed_.wait(lock, [this] { return complete_; });
    busy_ = false;
    complete_ = false;
    return result_;
}

void OverlappedIo::cancel() {
    std::lock_guard lock(mutex_);
    if (pending_) {
        pending_ = false;
        result_ = {0, ECANCELED};
        complete_ = true;
        changed_.notify_all();
    }
}

void OverlappedIo::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!changed_.wait(lock, stop, [this] { return pending_; })) {
            return;
        }
        pending_ = false;
        lock.unlock();
        const Result result = perform();
        lock.lock();
        result_ = result;
        complete_ = true;
        changed_.notify_all();
    }
}

// Runs with the request's fields stable: start() is not called again before wait().
OverlappedIo::Result OverlappedIo::perform() const {
    Result result;
    auto* bytes = static_cast<char*>(data_);
    while (result.bytes < length_) {
        const std::size_t step = std::min(length_ - result.bytes, maxTransfer);
        const auto at = static_cast<off_t>(offset_ + result.bytes);
        const ssize_t moved = kind_ == Kind::read ? ::pread(fd_, bytes + result.bytes, step, at)
                                                  : ::pwrite(fd_, bytes + result.bytes, step, at);
        if (moved < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errno;
            break;
        }
        if (moved == 0) {
            // The end of the file for a read; a write that moves nothing has failed.
            if (kind_ == Kind::write) {
                result.error = EIO;
            }
            break;
        }
        result.bytes += static_cast<std::size_t>(moved);
    }
    return result;
}

} // namespace st

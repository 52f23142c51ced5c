#pragma once
// One asynchronous read or write at a time on a file descriptor, run on a worker thread so that
// the caller's work overlaps the disk's. A request reads or writes its whole length unless the
// file ends or the system fails, as an overlapped request does.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace st {

class OverlappedIo {
public:
    struct Result {
        std::size_t bytes = 0; // bytes moved
        int error = 0;         // errno of the failure that cut the request short, else 0
    };

    OverlappedIo() = default;
    OverlappedIo(const OverlappedIo&) = delete;
    OverlappedIo& operator=(const OverlappedIo&) = delete;
    // Waits for a request in progress.
    virtual ~OverlappedIo();

    // Start a request; the previous one must have been waited for. The buffer stays untouched
    // by the caller until wait() returns.
    virtual void startRead(int fd, void* data, std::size_t n, std::uint64_t offset);
    virtual void startWrite(int fd, const void* data, std::size_t n, std::uint64_t offset);
    // Waits for the started request; a zero result when none was started.
    virtual Result wait();
    // A request that has not begun ends with 0 bytes and ECANCELED; one under way completes.
    virtual void cancel();

private:
    enum class Kind { none, read, write };

    void start(Kind kind, int fd, void* data, std::size_t n, std::uint64_t offset);
    void run(std::stop_token stop);
    Result perform() const;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    Kind kind_ = Kind::none;
    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t length_ = 0;
    std::uint64_t offset_ = 0;
    bool pending_ = false;  // started, not yet taken by the worker
    bool busy_ = false;     // started, not yet waited for
    bool complete_ = false; // finished, result valid
    Result result_;
    std::jthread worker_; // last: joins before the state above goes
};

} // namespace st

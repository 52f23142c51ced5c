#pragma once
// Scans for a process writing to a file on a thread of its own, so that whoever asks never waits
// for /proc to be read through: a request starts a scan, and what the last finished scan found
// is there to take at any time.

#include "system/program_file_writers.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

class WriterScanThread {
public:
    // Numbers the requests, rising from 1.
    using Ticket = std::uint64_t;

    struct Found {
        WrittenFile file;
        Ticket ticket = 0; // the request that the last finished scan of the file answered
        std::optional<pid_t> writer;
        // The latest request for the file whose scan found a writer; 0 for none.
        Ticket lastWithWriter = 0;
    };

    // `scan`: processWritingTo unless given.
    explicit WriterScanThread(WriterScan scan = {});
    // A scan going on ends at the next process it comes to; the thread is joined.
    ~WriterScanThread() = default;
    WriterScanThread(const WriterScanThread&) = delete;
    WriterScanThread& operator=(const WriterScanThread&) = delete;

    // Asks for a scan of the file. At most one scan runs and one waits: a request made while one
    // waits takes its place.
    Ticket request(const WrittenFile& file);

    // What the scans of the file found so far; nothing before the first has finished, or once a
    // scan of another file has.
    std::optional<Found> found(const WrittenFile& file) const;

    // Waits until the scan for `ticket`, or one asked for after it, has finished; false when
    // that takes longer than `guard`.
    bool waitFor(Ticket ticket, std::chrono::steady_clock::duration guard) const;

    // How long the last finished scan took; zero before the first.
    std::chrono::steady_clock::duration lastScanTook() const;

private:
    void run(std::stop_token stop);

    const WriterScan scan_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    Ticket lastTicket_ = 0;
    std::optional<std::pair<Ticket, WrittenFile>> waiting_;
    Ticket finishedUpTo_ = 0;
    std::optional<Found> found_;
    std::chrono::steady_clock::duration lastScanTook_{};
    // Last, so that it is stopped and joined before what it uses goes.
    std::jthread thread_;
};

/*
 * Runs the writer scan on the member jthread. request() puts the file in the single waiting slot
 * under the mutex and wakes run(). run() takes the file, scans with the lock released, then
 * publishes a Found, advances finishedUpTo_ and wakes every waiter. found(), waitFor() and
 * lastScanTook() only read that state under the same mutex. Tickets only rise, so finishedUpTo_ >=
 * ticket in waitFor also holds when a later request replaced the one waited for.
 */
#include "system/writer_scan_thread.h"

// An empty scan falls back to processWritingTo. scan_ is built before thread_ starts, because
// members are initialised in declaration order.
WriterScanThread::WriterScanThread(WriterScan scan)
    : scan_(scan ? std::move(scan) : WriterScan([](const WrittenFile& file, std::stop_token stop) {
          return processWritingTo(file, std::move(stop));
      })),
      thread_([this](std::stop_token stop) { run(stop); }) {}

WriterScanThread::Ticket WriterScanThread::request(const WrittenFile& file) {
    const std::scoped_lock lock(mutex_);
    waiting_.emplace(++lastTicket_, file);
    changed_.notify_all();
    return lastTicket_;
}

std::optional<WriterScanThread::Found> WriterScanThread::found(const WrittenFile& file) const {
    const std::scoped_lock lock(mutex_);
    if (!found_ || !found_->file.sameFile(file)) {
        return std::nullopt;
    }
    return found_;
}

bool WriterScanThread::waitFor(Ticket ticket, std::chrono::steady_clock::duration guard) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, guard, [&] { return finishedUpTo_ >= ticket; });
}

std::chrono::steady_clock::duration WriterScanThread::lastScanTook() const {
    const std::scoped_lock lock(mutex_);
    return lastScanTook_;
}

void WriterScanThread::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The stop-token wait returns false once stop is requested, which ends the loop. The predicate
    // keeps a spurious wake-up from taking an empty slot.
    while (changed_.wait(lock, stop, [&] { return waiting_.has_value(); })) {
        const auto [ticket, file] = *std::exchange(waiting_, std::nullopt);
        // The slot is already cleared, so a request made during the scan queues the next one.
        lock.unlock();
        const auto start = std::chrono::steady_clock::now();
        const std::optional<pid_t> writer = scan_(file, stop);
        const auto took = std::chrono::steady_clock::now() - start;
        lock.lock();
        if (stop.stop_requested()) {
            return; // cut short: what it found is not the whole answer
        }
        // What was found of another file no longer counts.
        const Ticket lastWithWriter =
            writer ? ticket : (found_ && found_->file.sameFile(file) ? found_->lastWithWriter : 0);
        found_ = Found{
            .file = file, .ticket = ticket, .writer = writer, .lastWithWriter = lastWithWriter};
        finishedUpTo_ = ticket;
        lastScanTook_ = took;
        changed_.notify_all();
    }
}

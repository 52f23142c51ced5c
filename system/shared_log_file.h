#pragma once
// A rotating log file that the controllers of several users append to at once.

#include "system/unique_fd.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>
#include <string>
#include <string_view>

namespace utils {

// Called once the name has been checked and before the file is opened (tests put another file
// there then).
using LogFileCheckedHook = std::function<void()>;
// Called each time the lock is found taken, before it is tried again or given up (tests move the
// log on then, as another process's rotation would).
using LogLockTakenHook = std::function<void()>;

// How long a line waits to have the log's lock on the file at its name: a holder keeps it for a
// size check, a write and a rotation's renames only.
inline constexpr std::chrono::milliseconds sharedLogLockWait{1000};

// Appends each line, in one write, to the file at the log's name. The file is never reached
// through a symbolic link that another user can have put there, is opened without waiting
// however it was swapped, and must be a regular file; one made here gets sharedLogMode of its
// folder. Rotation goes by the file's size on disk, under a lock on the file that every sink of
// every process takes for its size check and write: a line that would take the file past
// maxSize first moves "<name>" to "<name before the last dot>.1.<the rest>", the .1 to .2 and so
// on, maxFiles of them kept, and starts a new file at the name. A sink whose file was moved away
// (by another process's rotation) writes its next line to the file at the name.
//
// A line that has not had the lock on the file at the name within sharedLogLockWait of its start
// (the others' rotations followed meanwhile), or that finds it taken while the last lock tried was
// not had, is written without the lock to the file at the name as it is then, and may land in
// the copy that a rotation has just made. Only such lines take a file past maxSize (by their
// length), besides a line longer than maxSize, which gets a file to itself. Each line thus goes
// to a file that was at the name just before it was written (the one held while the name is
// refused), so that a sink's lines kept are all it wrote since the oldest of them, in order.
class SharedRotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Throws spdlog::spdlog_ex saying why the file cannot be opened.
    SharedRotatingFileSink(std::string name, std::size_t maxSize, std::size_t maxFiles,
                           LogFileCheckedHook checked = {}, LogLockTakenHook lockTaken = {});

    // The log's name: the file that this sink opened.
    const std::string& filename() const { return name_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    // True once written under the lock; false when the line is to be written without it.
    bool writeUnderLock(std::string_view line);
    bool reopen();
    bool nameLeadsToOpenFile() const;
    void rotate();

    std::string name_;
    std::size_t maxSize_;
    std::size_t maxFiles_;
    LogFileCheckedHook checked_;
    LogLockTakenHook lockTaken_;
    sys::UniqueFd fd_;
    // After a lock that was not had, the next ones are tried without waiting until one is had.
    bool lockBusy_ = false;
};

// The name of the index'th rotated copy of the log (the log's own name for 0).
std::string rotatedLogName(const std::string& name, std::size_t index);

} // namespace utils

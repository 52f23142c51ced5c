#pragma once
// Test support: holds the scans for a process writing to a file (processWritingTo) that the
// calling thread, and the threads that it starts from then on, make, for as long as a test wants:
// as a scan of many processes holding many files open for writing takes longer than a look waits,
// whatever the machine's speed. A scan first reads this process's mountinfo: the thread gets a
// mount namespace of its own, given up again at the end, in which a pipe is bound over that file,
// and a scan goes on once the pipe ends (a scan may open it more than once, each time held). The
// scan then knows no mount from this process's mountinfo: a writer in this process is not found.
// Needs the right to mount.

#include "system/tests/thread_mount_namespace.h"
#include "system/unique_fd.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <stop_token>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace testsupport {

class HeldWriterScans {
public:
    // `guard`: how long a scan is held at most, a guard against a hang only.
    explicit HeldWriterScans(std::chrono::steady_clock::duration guard) : guard_(guard) {
        if (!namespace_.entered()) {
            failure_ = namespace_.failure();
            return;
        }
        std::string folder =
            (std::filesystem::temp_directory_path() / "held-scans-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            const int error = errno;
            fail(error, "a folder for the pipe cannot be made");
            return;
        }
        folder_ = folder;
        pipe_ = folder_ / "mountinfo";
        if (::mkfifo(pipe_.c_str(), 0600) != 0) {
            const int error = errno;
            fail(error, "the pipe cannot be made");
            return;
        }
        target_ = "/proc/" + std::to_string(::getpid()) + "/mountinfo";
        if (::mount(pipe_.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            const int error = errno;
            fail(error, "the pipe cannot be bound over " + target_);
            return;
        }
        mounted_ = true;
        feeder_ = std::jthread([this](std::stop_token stop) { feed(stop); });
    }
    ~HeldWriterScans() {
        if (feeder_.joinable()) {
            hold(false);
            feeder_.request_stop();
            // The feeder may wait for a scan to open the pipe: this end stands for one until the
            // feeder has ended.
            const sys::UniqueFd reader(::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            feeder_.join();
        }
        if (mounted_) {
            ::umount2(target_.c_str(), MNT_DETACH);
        }
        if (!folder_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(folder_, error);
        }
    }
    HeldWriterScans(const HeldWriterScans&) = delete;
    HeldWriterScans& operator=(const HeldWriterScans&) = delete;

    // Whether the scans can be held here.
    bool ready() const { return mounted_; }
    // Why they cannot, in words: what failed, and the system's words.
    const std::string& failure() const { return failure_; }
    // Whether that is for want of the right to mount: a test then skips, where any other failure
    // fails it.
    bool lacksTheRight() const { return namespace_.lacksTheRight(); }

    // Scans are held (a scan going on too, if it has not read the file yet), or go on at once.
    void hold(bool held) {
        {
            const std::scoped_lock lock(mutex_);
            held_ = held;
        }
        changed_.notify_all();
    }

private:
    // `what` failed with `error`, an errno value read at once, before putting words together can
    // change errno.
    void fail(int error, const std::string& what) {
        failure_ =
            what + ": " + (error != 0 ? std::strerror(error) : "the system gave no error number");
    }

    // Ends the pipe for the scans that have opened it, once they are no longer held. Nothing is
    // written: a write could wait for ever on a reader that reads no more (a copy of a scan's
    // descriptor in a child of this process that has not ended yet).
    void feed(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            // Waits for a scan, or for the end's own reader.
            const sys::UniqueFd writer(::open(pipe_.c_str(), O_WRONLY | O_CLOEXEC));
            if (!writer) {
                if (errno == EINTR) {
                    continue;
                }
                ADD_FAILURE() << "the held scans' pipe cannot be opened: " << std::strerror(errno);
                return;
            }
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, stop, guard_, [&] { return !held_; });
        }
    }

    // First, so that it is left last.
    ThreadMountNamespace namespace_;
    std::chrono::steady_clock::duration guard_;
    std::filesystem::path folder_;
    std::filesystem::path pipe_;
    std::string target_;
    bool mounted_ = false;
    std::string failure_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool held_ = true;
    // Last, so that it ends before what it uses goes.
    std::jthread feeder_;
};

} // namespace testsupport

#pragma once
// Test and benchmark support: processes that hold files open, as those of a busy machine do, so
// that a scan of /proc for a file's writer reads many descriptors through. Each is a `sleep`
// started with the files open on its descriptors from 3 on (a start that copies no memory, as a
// fork of a large test process would); they are killed and reaped with the object, and die with
// the thread that started them however it ends.

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

class DescriptorHolders {
public:
    // `count` processes, each holding every one of `files` open with `mode` (O_RDWR, say); fewer
    // when one cannot be started or cannot open a file: holding() tells how many hold them all.
    DescriptorHolders(std::size_t count, const std::vector<std::filesystem::path>& files,
                      int mode) {
        posix_spawn_file_actions_t actions;
        if (::posix_spawn_file_actions_init(&actions) != 0) {
            return;
        }
        int fd = STDERR_FILENO;
        for (const auto& file : files) {
            ::posix_spawn_file_actions_addopen(&actions, ++fd, file.c_str(), mode, 0);
        }
        const char* const argv[] = {"setpriv", "--pdeathsig", "KILL", "--",
                                    "sleep",   "3600",        nullptr};
        for (std::size_t i = 0; i < count; ++i) {
            pid_t pid = 0;
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): posix_spawn's own signature
            if (::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv),
                               environ) != 0) {
                break;
            }
            pids_.push_back(pid);
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    DescriptorHolders(const DescriptorHolders&) = delete;
    DescriptorHolders& operator=(const DescriptorHolders&) = delete;
    ~DescriptorHolders() {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
        }
        for (const pid_t pid : pids_) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // Their ids, in the order they were started.
    const std::vector<pid_t>& pids() const { return pids_; }
    // How many hold all the files: a start fails when a file cannot be opened.
    std::size_t holding() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

} // namespace testing_support

#include "system/output_drain.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>

namespace sys {

namespace {

// Wait of one round when there is no eventfd to wake the thread.
constexpr int stopCheckMs = 100;

} // namespace

OutputDrain::OutputDrain(UniqueFd source)
    : source_(std::move(source)), wakeUp_(::eventfd(0, EFD_CLOEXEC)),
      thread_([this](const std::stop_token& stop) { run(stop); }) {}

OutputDrain::~OutputDrain() {
    thread_.request_stop();
    if (wakeUp_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeUp_.get(), &one, sizeof one);
    }
    thread_.join();
}

void OutputDrain::run(const std::stop_token& stop) const {
    std::array<pollfd, 2> fds{};
    fds[0] = {source_.get(), POLLIN, 0};
    fds[1] = {wakeUp_.get(), POLLIN, 0}; // a negative fd is ignored by poll
    std::array<char, 65536> buffer{};
    while (!stop.stop_requested()) {
        const int ready = ::poll(fds.data(), fds.size(), wakeUp_ ? -1 : stopCheckMs);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (ready <= 0 || fds[1].revents != 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(source_.get(), buffer.data(), buffer.size());
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                return; // every writer has gone
            }
        }
    }
}

} // namespace sys

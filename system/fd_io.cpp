/*
 * Loops the POSIX read and write calls until every byte has moved or end of file arrives, retries
 * whenever a signal cuts a call short, and turns errno values into the system's text.
 */
#include "system/fd_io.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace sys {

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A short write is not an error: the rest goes in the next round, so 10 of 25 bytes
        // written leaves 15 for the next call.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::expected<std::string, int> readAll(int fd) {
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return text;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string errorText(int error) {
    return std::system_category().message(error);
}

} // namespace sys

#pragma once
// Whole reads and writes on a file descriptor, retried when a signal interrupts them, and what
// an errno says.

#include <expected>
#include <string>
#include <string_view>

namespace sys {

// False, with errno set, when a write fails.
bool writeAll(int fd, std::string_view text);

// Everything up to the end of the file, or errno: a read error is never an end.
std::expected<std::string, int> readAll(int fd);

// The system's text for the errno value.
std::string errorText(int error);

} // namespace sys

#pragma once
// Process descriptors through the system calls themselves: the C library's wrappers of this
// Debian release lack C linkage in C++.

#include <csignal>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace sys {

// A descriptor that refers to the process `pid` for as long as it is open, even after the
// process has ended and its pid has gone to another; -1 on failure (errno set).
inline int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}

// Sends a signal to the process of a pidfd; 0 on success, -1 otherwise (errno set).
inline int pidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U));
}

} // namespace sys

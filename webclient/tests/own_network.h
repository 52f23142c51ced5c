#pragma once
// Runs a piece of a test on a thread of its own, in a network namespace of its own whose TCP
// buffer maxima the test sets, where the process may make one (as root); elsewhere in the
// system's network, with the system's maxima. Threads that the work starts (a server's, Qt's
// HTTP thread) share its network; so the kernel's buffers between the two ends are known.

#include <cstddef>
#include <functional>

namespace webtest {

struct TcpBufferMaxima {
    std::size_t receive = 0; // tcp_rmem's largest
    std::size_t send = 0;    // tcp_wmem's largest
    bool ownNetwork = false;
};

// Returns once the work has run, with the maxima in force for it.
TcpBufferMaxima runInOwnNetwork(std::size_t receiveMost, std::size_t sendMost,
                                const std::function<void(const TcpBufferMaxima&)>& work);

} // namespace webtest

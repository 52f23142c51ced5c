#include "webclient/tests/own_network.h"

#include <QThread>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace webtest {

namespace {

// The largest of a tcp_rmem or tcp_wmem triple, in the calling thread's network.
std::size_t largest(const char* path) {
    std::ifstream file(path);
    std::size_t least = 0;
    std::size_t initial = 0;
    std::size_t most = 0;
    file >> least >> initial >> most;
    EXPECT_TRUE(file) << "cannot read " << path;
    return most;
}

bool write(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return bool(file);
}

bool bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::snprintf(request.ifr_name, IFNAMSIZ, "lo");
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// Moves the calling thread alone into a new network namespace with the maxima; false where
// the process may not.
bool enterOwnNetwork(std::size_t receiveMost, std::size_t sendMost) {
    if (::unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    // The files under /proc/sys/net are those of the network of the thread that opens them.
    const bool set =
        bringLoopbackUp() &&
        write("/proc/sys/net/ipv4/tcp_rmem", "4096 65536 " + std::to_string(receiveMost)) &&
        write("/proc/sys/net/ipv4/tcp_wmem", "4096 16384 " + std::to_string(sendMost));
    EXPECT_TRUE(set) << "a network namespace of its own, but its loopback or buffers not set";
    return set;
}

} // namespace

TcpBufferMaxima runInOwnNetwork(std::size_t receiveMost, std::size_t sendMost,
                                const std::function<void(const TcpBufferMaxima&)>& work) {
    TcpBufferMaxima maxima;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        maxima.ownNetwork = enterOwnNetwork(receiveMost, sendMost);
        maxima.receive = largest("/proc/sys/net/ipv4/tcp_rmem");
        maxima.send = largest("/proc/sys/net/ipv4/tcp_wmem");
        work(maxima);
    }));
    thread->start();
    thread->wait();
    return maxima;
}

} // namespace webtest

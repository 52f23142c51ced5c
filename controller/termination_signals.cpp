/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal received() through a socket pair. The
 * handler writes the signal number as one byte to one end. A QSocketNotifier on the other end
 * wakes the event loop, where readPending() drains the bytes and emits one received() per byte.
 * The ends live in file-scope variables because a handler cannot reach an object, so only one
 * object may exist at a time.
 */
#include "controller/termination_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::array terminationSignalNumbers{SIGTERM, SIGINT, SIGHUP};

// The handler's end of the pair and ours; a handler may only write.
int signalWriteEnd = -1;
int signalReadEnd = -1;

extern "C" void onTerminationSignal(int signalNumber) {
    // write() may change errno while the interrupted code is about to read it, so it is saved here
    // and put back at the end.
    const int savedErrno = errno;
    // The three caught numbers fit in one byte, so the byte read back is the number itself.
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Full or gone: the signals already waiting end the program all the same.
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

void closeSignalEnds() {
    for (int* end : {&signalWriteEnd, &signalReadEnd}) {
        if (*end >= 0) {
            ::close(*end);
            *end = -1;
        }
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    // Non-blocking ends keep the handler from blocking when the buffer is full, and let
    // readPending()'s loop stop once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        throw std::system_error(errno, std::generic_category(), "socketpair");
    }
    signalReadEnd = ends[0];
    signalWriteEnd = ends[1];
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : terminationSignalNumbers) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            const int error = errno;
            // Every handler goes back to the default before the ends are closed, so no handler
            // installed earlier in the loop writes to a closed descriptor.
            for (const int restored : terminationSignalNumbers) {
                ::signal(restored, SIG_DFL);
            }
            closeSignalEnds();
            throw std::system_error(error, std::generic_category(), "sigaction");
        }
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalReadEnd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

TerminationSignals::~TerminationSignals() {
    for (const int signalNumber : terminationSignalNumbers) {
        ::signal(signalNumber, SIG_DFL);
    }
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    closeSignalEnds();
}

void TerminationSignals::readPending() {
    unsigned char byte = 0;
    while (::read(signalReadEnd, &byte, 1) == 1) {
        emit received(byte);
    }
}

std::string_view TerminationSignals::name(int signalNumber) {
    switch (signalNumber) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

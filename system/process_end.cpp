/*
 * Classifies a ProcessEnd and words it for the log. isCrash decides from the signal number alone,
 * and describeEnd chooses one of three phrasings, naming the signal through signalText.
 */
#include "system/process_end.h"

#include <csignal>
#include <cstring>
#include <fmt/format.h>

namespace {

std::string signalText(int signal) {
    // These return null for signal numbers the C library does not know, and the text then falls
    // back to the bare number.
    const char* abbreviation = ::sigabbrev_np(signal);
    const char* description = ::sigdescr_np(signal);
    if (abbreviation == nullptr || description == nullptr) {
        return fmt::format("signal {}", signal);
    }
    return fmt::format("signal {} (SIG{}: {})", signal, abbreviation, description);
}

} // namespace

bool isCrash(const ProcessEnd& end) {
    // An exit never counts as a crash, whatever its code. A killed or core-dumping end counts only
    // for the fault signals listed here, so SIGKILL or SIGTERM never does.
    if (end.way == ProcessEnd::Way::exited) {
        return false;
    }
    switch (end.code) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
        return true;
    default:
        return false;
    }
}

std::string describeEnd(const ProcessEnd& end) {
    if (end.way == ProcessEnd::Way::exited) {
        return fmt::format("ended with exit code {}", end.code);
    }
    // A crash always reports whether a core was dumped. A signal that is not a crash mentions the
    // core only when one was dumped.
    const char* core =
        end.way == ProcessEnd::Way::dumpedCore ? ", core dumped" : ", no core dumped";
    if (isCrash(end)) {
        return fmt::format("crashed: {}{}", signalText(end.code), core);
    }
    return fmt::format("was ended by {}{}; it did not crash", signalText(end.code),
                       end.way == ProcessEnd::Way::dumpedCore ? ", core dumped" : "");
}

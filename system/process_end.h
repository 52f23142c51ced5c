#pragma once
// How a process ended: by itself with an exit code, or by a signal, which either another
// program sent it or a fault of its own raised (a crash).

#include <cstdint>
#include <string>

struct ProcessEnd {
    enum class Way : std::uint8_t { exited, killed, dumpedCore };
    Way way = Way::exited;
    int code = 0; // the exit code, or the number of the signal

    bool operator==(const ProcessEnd&) const = default;
};

// Whether the signal that ended the process comes from a fault of its own: a bad memory access,
// an illegal or failed instruction, an abort.
bool isCrash(const ProcessEnd& end);

// For the log, after "The proxy ": "ended with exit code 3", "was ended by signal 15 (SIGTERM:
// Terminated); it did not crash", "crashed: signal 11 (SIGSEGV: Segmentation fault), core
// dumped".
std::string describeEnd(const ProcessEnd& end);

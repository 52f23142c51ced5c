#pragma once
// What /proc tells about a process: its memory, its processor time, the program it runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace bench {

// A field of /proc/<pid>/status text in kilobytes ("VmHWM:\t  586772 kB"); nothing when the
// field is missing or holds no number.
std::optional<std::uint64_t> kilobytesIn(std::string_view status, std::string_view field);
// User and system time in /proc/<pid>/stat text, whose times count ticksPerSecond ticks.
std::optional<std::chrono::milliseconds> processorTimeIn(std::string_view stat,
                                                         long ticksPerSecond);

// A field of /proc/<pid>/status in kilobytes ("VmHWM", "VmRSS"); nothing when the process or
// the field is gone.
std::optional<std::uint64_t> statusKilobytes(pid_t pid, std::string_view field);
// The same for this process.
std::optional<std::uint64_t> ownStatusKilobytes(std::string_view field);

// User and system time the process has used so far.
std::optional<std::chrono::milliseconds> processorTime(pid_t pid);
// The same for this process, to the nanosecond.
std::chrono::duration<double> ownProcessorTime();

// The program file the process runs (/proc/<pid>/exe); nothing when it cannot be read.
std::optional<std::filesystem::path> executableOf(pid_t pid);
// Starts the process's peak resident size (VmHWM) again from its resident size now; false when
// the system does not allow it.
bool resetPeakMemory(pid_t pid);

} // namespace bench

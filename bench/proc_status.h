#pragma once
// What /proc tells about a process: its memory, its processor time, the program it runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <sys/types.h>

namespace bench {

// A field of /proc/<pid>/status text in kilobytes ("VmHWM:\t  586772 kB"); nothing when the
// field is missing or holds no number.
std::optional<std::uint64_t> kilobytesIn(std::string_view status, std::string_view field);
// A field of /proc/<pid>/status that holds a plain count ("voluntary_ctxt_switches:\t42").
std::optional<std::uint64_t> countIn(std::string_view status, std::string_view field);

// What a process has used so far: /proc/<pid>/stat gives the times and faults of all its
// threads; the context switches are the sum of its threads' /proc/<pid>/task/*/status.
struct ProcessCounters {
    std::chrono::milliseconds user{0};
    std::chrono::milliseconds system{0};
    std::uint64_t minorFaults = 0;
    std::uint64_t majorFaults = 0;
    std::uint64_t voluntarySwitches = 0;
    std::uint64_t involuntarySwitches = 0;

    std::chrono::milliseconds processorTime() const { return user + system; }
};
// What was used from `before` to `after`.
ProcessCounters operator-(const ProcessCounters& after, const ProcessCounters& before);

// The /proc/<pid>/stat fields: times counting ticksPerSecond ticks, faults, the core it last
// ran on. The context switches are left 0.
struct StatFields {
    ProcessCounters counters;
    int core = -1;
};
std::optional<StatFields> statFieldsIn(std::string_view stat, long ticksPerSecond);
// User and system time in /proc/<pid>/stat text.
std::optional<std::chrono::milliseconds> processorTimeIn(std::string_view stat,
                                                         long ticksPerSecond);

// A field of /proc/<pid>/status in kilobytes ("VmHWM", "VmRSS"); nothing when the process or
// the field is gone.
std::optional<std::uint64_t> statusKilobytes(pid_t pid, std::string_view field);
// The same for this process.
std::optional<std::uint64_t> ownStatusKilobytes(std::string_view field);

// User and system time the process has used so far.
std::optional<std::chrono::milliseconds> processorTime(pid_t pid);
// Times, faults and context switches of the process so far; nothing when it is gone.
std::optional<ProcessCounters> processCounters(pid_t pid);
// The cores its threads last ran on.
std::set<int> coresOf(pid_t pid);
// The same for this process, to the nanosecond.
std::chrono::duration<double> ownProcessorTime();
// The same for the calling thread alone.
std::chrono::duration<double> ownThreadProcessorTime();

// The program file the process runs (/proc/<pid>/exe); nothing when it cannot be read.
std::optional<std::filesystem::path> executableOf(pid_t pid);
// Starts the process's peak resident size (VmHWM) again from its resident size now; false when
// the system does not allow it.
bool resetPeakMemory(pid_t pid);

} // namespace bench

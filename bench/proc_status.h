#pragma once
// What /proc tells about a process's memory and processor time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace bench {

// A field of /proc/<pid>/status in kilobytes ("VmHWM", "VmRSS"); nothing when the process or
// the field is gone.
std::optional<std::uint64_t> statusKilobytes(pid_t pid, std::string_view field);
// The same for this process.
std::optional<std::uint64_t> ownStatusKilobytes(std::string_view field);

// User and system time the process has used so far.
std::optional<std::chrono::milliseconds> processorTime(pid_t pid);

} // namespace bench

#pragma once
// Running processes as /proc shows them, looked up by the base name of the program file each
// one runs. /proc/<pid>/exe is used rather than comm, which the kernel cuts at 15 characters.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace sys {

// Base name of the program file that the process runs, as stored (bytes); a file replaced or
// removed while it runs keeps its name. Nothing for kernel threads, processes that are gone
// or ended, and processes that we may not inspect.
std::optional<std::string> executableName(pid_t pid);

// True for a process that has ended and waits to be reaped, or is being removed.
bool isZombie(pid_t pid);

// Live processes whose executable's base name equals `name` byte for byte, in the order of
// /proc (rising pids). An empty name matches nothing.
std::vector<pid_t> findProcessesByExecutableName(std::string_view name);

} // namespace sys

#pragma once
// Running processes as /proc shows them, looked up by the program file each one runs: by its
// base name, or by its full path and the user it runs as, the path it was started as counting
// too. /proc/<pid>/exe is used rather than comm, which the kernel cuts at 15 characters.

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

// Full name of the program file that the process runs, links resolved, as the kernel gives it
// (a removed or replaced file ends in " (deleted)"). Nothing as for executableName.
std::optional<std::string> executablePath(pid_t pid);

// The path of the program file that the process was started as: its first argument, made
// absolute against its working folder. Nothing for a bare name (a search of PATH found the
// file), an empty command line (kernel threads, ended processes), and processes that we may not
// inspect.
std::optional<std::string> startedAs(pid_t pid);

// The effective user id of the process; nothing when it is gone or cannot be read.
std::optional<uid_t> effectiveUser(pid_t pid);

// True for a process that has ended and waits to be reaped, or is being removed.
bool isZombie(pid_t pid);

// Live processes whose executable's base name equals `name` byte for byte, in the order of
// /proc (rising pids). An empty name matches nothing.
std::vector<pid_t> findProcessesByExecutableName(std::string_view name);

// Live processes running as `user` that are the program at `path` (links resolved): whose
// executable is that file, or was until the file was removed or replaced while the process ran
// (an update renames a new build over it), or that were started as that path and run a file
// renamed since (an update moves a running program aside, to "<name>.old" say). A program of
// another folder, one that only has the path among its arguments, or a file really named
// "<name> (deleted)", is not. Nothing for a bare file name or a folder that does not exist.
std::vector<pid_t> findProcessesByExecutablePath(std::string_view path, uid_t user);

} // namespace sys

#pragma once
// The controller's log file logger, the process-wide discarding logger and the switch that adds
// standard output to every logger made afterwards.

#include <memory>
#include <spdlog/logger.h>
#include <string>

namespace utils {

// An asynchronous logger named `name` on a SharedRotatingFileSink at `path` (appended to across
// runs), registered in spdlog's registry in place of any logger of that name, with the
// registry's level, flush level and pattern. Each file is made with sharedLogMode of its folder,
// so that the controllers of all the users of a shared folder write one log, is reached through
// no symbolic link that another user can have put there, and must be a regular file (whatever
// else is at its name is refused without waiting). A file that cannot be opened gives
// the same logger on "<path before its last dot>_fallback.<the rest>", and when that fails too,
// a logger on the terminal alone (standard output with writeToStdout, else standard error);
// the default logger of the moment says which file could not be opened and why. Never returns
// null.
std::shared_ptr<spdlog::logger> createFileLogger(const std::string& name, std::wstring path,
                                                 unsigned long long maxFileSize,
                                                 unsigned long long maxFiles, bool writeToStdout);

// The file a logger for this path writes when the path cannot be opened.
std::wstring fallbackLogPath(const std::wstring& path);

// The file that a logger made by createFileLogger writes (the path or its fallback); empty for
// the logger on the terminal alone.
std::string logFileOf(const spdlog::logger& logger);

// The registered logger "nullLogger" with one discarding sink, made on first use.
std::shared_ptr<spdlog::logger> getNullLogger();

// True for a logger without sinks (not for getNullLogger(), which has one).
bool isNullLogger(const spdlog::logger& logger);

bool shouldAllLoggersWriteToStdout();
void setAllLoggersWriteToStdout(bool value);

} // namespace utils

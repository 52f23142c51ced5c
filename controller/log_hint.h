#pragma once
// The line of an error box that sends the user to the controller's log.

#include <QString>
#include <spdlog/logger.h>

// The name under which the controller's logger is registered.
inline constexpr char controllerLoggerName[] = "controller";

// "\nSee logs (files with .log extension) for more details: \n<file>", naming the file that the
// logger really writes (the log or its fallback); "\nSee the controller's terminal output for
// more details." for a logger that writes the terminal alone. Empty without a logger.
QString logHint(const spdlog::logger* controllerLog);

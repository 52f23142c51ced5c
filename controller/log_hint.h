#pragma once
// The line of an error box that sends the user to the controller's log.

#include <QString>
#include <string>

// "\nSee logs (files with .log extension) for more details: \n<file>", naming the log file the
// controller can write: the one at the path, else its fallback. Empty when neither is there to
// be read (its folder could not be made, say), so that no box names a log that does not exist.
QString logHint(const std::string& logPath);

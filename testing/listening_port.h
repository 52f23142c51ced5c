#pragma once
// The port that a stand-in server started by a test prints: its first line of standard output
// is "listening on 127.0.0.1:<port>".

#include <QProcess>

namespace testing_support {

// Waits for the started process to print its first line and returns the port in it. Adds a test
// failure and returns 0 when the process does not start, prints no line within waitMs (or ends
// first), or prints another line.
quint16 waitForListeningPort(QProcess& process, int waitMs);

} // namespace testing_support

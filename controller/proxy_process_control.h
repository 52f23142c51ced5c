#pragma once
// How the tray handler finds, starts and holds the proxy: the system's processes in the
// program, a fake in tests.

#include <memory>
#include <string_view>

// A held proxy; releasing it stops the process (waiting, then terminating).
class ProxyProcess {
public:
    virtual ~ProxyProcess() = default;
    // Whether this very process has not ended; another process with its name does not count.
    virtual bool isRunning() const = 0;
    // -1 when it cannot be read, Process::stillActive while running, else the exit code; a
    // proxy started here that no longer runs gives its exit code.
    virtual int exitCode() const = 0;
};

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Adopts a live process of this user that runs the program file at exePath itself (not a
    // copy elsewhere with its name), or ran it before an update replaced or removed the file;
    // null when there is none.
    virtual std::unique_ptr<ProxyProcess> findProcess(std::wstring_view exePath) = 0;
    // Adopts one, else starts the program without arguments; throws std::runtime_error when
    // the start fails.
    virtual std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view exePath) = 0;
    // Whether the program file is there to be started (an update may have removed it).
    virtual bool programExists(std::wstring_view exePath) = 0;
};

std::unique_ptr<ProcessControl> systemProcessControl();

#pragma once
// How the tray handler finds, starts and holds the proxy: the system's processes in the
// program, a fake in tests.

#include <memory>
#include <string_view>

// A held proxy; releasing it stops the process (waiting, then terminating).
class ProxyProcess {
public:
    virtual ~ProxyProcess() = default;
    // -1 when it cannot be read, Process::stillActive while running, else the exit code.
    virtual int exitCode() const = 0;
};

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Whether any live process runs an executable of that file name.
    virtual bool isProcessRunning(std::wstring_view exeName) = 0;
    // Adopts a live process of that executable file name; null when there is none.
    virtual std::unique_ptr<ProxyProcess> findProcess(std::wstring_view exeName) = 0;
    // Adopts one, else starts the executable without arguments; throws std::runtime_error
    // when the start fails.
    virtual std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view exeName,
                                                              std::wstring_view exePath) = 0;
};

std::unique_ptr<ProcessControl> systemProcessControl();

#pragma once
// How the tray handler finds, starts and holds the proxy: the system's processes in the
// program, a fake in tests.

#include "system/process_end.h"
#include "system/program_file.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

// A held proxy; releasing it stops the process (waiting, then terminating).
class ProxyProcess {
public:
    virtual ~ProxyProcess() = default;
    // Whether this very process has not ended; another process with its name does not count.
    virtual bool isRunning() const = 0;
    // -1 when it cannot be read, Process::stillActive while running, else the exit code; a
    // proxy started here that no longer runs gives its exit code.
    virtual int exitCode() const = 0;
    // How it ended; nothing while it runs, and for an adopted proxy, whose end cannot be read.
    virtual std::optional<ProcessEnd> end() const = 0;
    // Its process id, for the log.
    virtual pid_t pid() const = 0;
};

// A start that started nothing, with what the program file told of it at that start (its fault
// none when the file showed nothing).
class ProxyStartError : public std::runtime_error {
public:
    ProxyStartError(const std::string& what, ProgramFileState cause)
        : std::runtime_error(what), cause_(std::move(cause)) {}
    const ProgramFileState& cause() const { return cause_; }

private:
    ProgramFileState cause_;
};

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Adopts a live process of this user that runs the program file at exePath itself (not a
    // copy elsewhere with its name), or ran it before an update replaced, removed or moved the
    // file aside; null when there is none.
    virtual std::unique_ptr<ProxyProcess> findProcess(std::wstring_view exePath) = 0;
    // Adopts one, else starts the program without arguments, unless its file is still being
    // copied in or was left incomplete; throws ProxyStartError saying why when it starts none.
    virtual std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view exePath) = 0;
    // Whether the program file at exePath can be started, as far as looking at it tells, and why
    // not. A file that has changed since the last look is still being copied in; a whole one
    // not where a proxy was started or adopted, or the looks were forgotten, since.
    virtual ProgramFileState programFile(std::wstring_view exePath) = 0;
    // Forgets the last look at the program file, as a start or an adoption does: the next look
    // takes a whole file that has changed since as it is. One that a process holds open for
    // writing, or that is not executable before a scan for a writer has ended or while it changes
    // between the looks, is still being copied in, and a file left incomplete is told so at once.
    virtual void forgetLooks() = 0;
};

// `watch` looks at the program file (a test's gives its clock, or a longer wait for the scan).
std::unique_ptr<ProcessControl> systemProcessControl(ProgramFileWatch watch = ProgramFileWatch());

#pragma once
// A child program started hidden with its standard input and output on pipes, or a running
// program adopted by the file name or the path of its executable. The process is held through a
// pidfd, so a pid that the system hands to a new process is never mistaken for it. Destroying the
// handle stops the process.

#include "system/AsyncFile.h"
#include "system/output_drain.h"
#include "system/process_end.h"
#include "system/program_file.h"
#include "system/unique_fd.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class Process {
public:
    // Exit code of a process that has not ended.
    static constexpr int stillActive = 259;

    // How long destruction waits for the process: to end by itself, then after SIGTERM in all;
    // within that second wait SIGKILL follows when SIGTERM has not ended it after `killAfter`.
    struct StopTimeouts {
        std::chrono::milliseconds endWait{2000};
        std::chrono::milliseconds terminateWait{10000};
        std::chrono::milliseconds killAfter{5000};
    };

    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the program at exePath with the arguments of the command-line text `args` (split
    // as the Microsoft C runtime splits a command line); false when this object already holds
    // a process or the start fails, and startFailure() then says why. There is no window to
    // hide here: noWindow changes nothing. A non-empty outputFile is created (or emptied) and
    // held open until destruction; the child's output is discarded.
    bool open(std::wstring_view exePath, std::wstring_view args, std::wstring_view outputFile,
              bool noWindow);
    // Why the last open failed, in words for the log; empty when it did not.
    const std::string& startFailure() const { return startFailure_; }
    // What the program file told of the last failed start (its fault none when it showed
    // nothing, or the start did not fail).
    const ProgramFileState& startFailureCause() const { return startFailureCause_; }
    // Tells the cause of a start the system refused with `error` (an errno value):
    // startFailureCause of program_file.h unless set, a watch's that has looked at the file before
    // where one has.
    using StartFailureJudge =
        std::function<ProgramFileState(const fsys::NativeName& path, int error)>;
    void judgeStartFailuresWith(StartFailureJudge judge) { judge_ = std::move(judge); }

    // open on a new object; a failed start throws std::runtime_error with errorText in UTF-8,
    // a colon and why it failed (why alone without errorText).
    static std::unique_ptr<Process> create(std::wstring_view exePath, std::wstring_view args,
                                           std::wstring_view outputFile,
                                           std::wstring_view errorText, bool noWindow);
    static std::unique_ptr<const Process> createConst(std::wstring_view exePath,
                                                      std::wstring_view args,
                                                      std::wstring_view outputFile,
                                                      std::wstring_view errorText, bool noWindow);

    // Adopts the first live process whose executable's file name equals exeName exactly (case
    // matters); null when there is none or it cannot be held.
    static std::unique_ptr<Process> findProcess(std::wstring_view exeName);
    // Adopts the first live process of this user (effective id) that runs the program file at
    // exePath itself: links resolved on both sides, so a copy elsewhere with the same name is
    // not taken. One whose file has since been removed or replaced there is taken too. Null
    // when there is none or it cannot be held.
    static std::unique_ptr<Process> findProcessAt(std::wstring_view exePath);
    // findProcess, else create with no output file, no error text and noWindow; a failed start
    // throws std::runtime_error saying why.
    static std::unique_ptr<Process> findOrCreateProcess(std::wstring_view exeName,
                                                        std::wstring_view exePath,
                                                        std::wstring_view args);
    // Whether a live process runs an executable of that file name; nothing is held. A process
    // that is ending leaves this list before its end can be read: ask a held process instead.
    static bool isProcessRunning(std::wstring_view exeName);
    // Starts the program, waits for its end without a time limit and returns its exit code; a
    // failed start throws std::runtime_error saying why.
    static int simpleExec(std::wstring_view exePath, std::wstring_view args, bool noWindow);

    // Whether the held process has not ended, as its pidfd tells; false without one. Once this
    // is false, exitCode gives the exit code of a child started here.
    bool isRunning() const;

    // -1 without a process or when the code cannot be read, stillActive while it runs, else
    // the exit code; a child killed by a signal gives 128 + the signal number. A process that
    // was adopted, not started, has no readable code once it has ended: -1.
    int exitCode() const;

    // How the process ended; nothing while it runs, without a process, and for a process that
    // was adopted, not started (its end cannot be read).
    std::optional<ProcessEnd> end() const;

    // The process's id when it was started or adopted; 0 without one.
    pid_t pid() const { return pid_; }

    // Closes our end of the child's standard input: the child reads the end of its input.
    void endInput();

    // The pidfd that holds the process; -1 without one.
    int processHandle() const { return pidfd_.get(); }
    // When set, destruction leaves the pidfd open for whoever took it.
    void setProcessHandleClosureInAnotherPlace(bool value) { handleClosedElsewhere_ = value; }

    void setStopTimeouts(const StopTimeouts& timeouts) { stopTimeouts_ = timeouts; }

private:
    // Holds the first of the candidates that can be held and, once held, still passes
    // `stillMatches` (its pid may have gone to another program since the search).
    template <typename StillMatches>
    bool adoptFirst(const std::vector<pid_t>& candidates, StillMatches stillMatches);
    // Why the start failed, when it did.
    std::optional<std::string> spawn(std::wstring_view exePath, std::wstring_view args);
    // Whether the process ends within the timeout (none: no limit); false also when it cannot
    // be watched.
    bool waitForEnd(std::optional<std::chrono::milliseconds> timeout) const;
    void stop();
    bool hasEnded() const;
    // Collects the exit status of our own child once it has ended (which also reaps it); with
    // `block`, waits for it, for a child whose pidfd has already reported the end.
    void collectExitStatus(bool block) const;

    std::wstring name_;
    std::string startFailure_;
    ProgramFileState startFailureCause_;
    StartFailureJudge judge_;
    st::AsyncFile outputFile_;
    bool running_ = false;
    sys::UniqueFd pidfd_;
    bool ownChild_ = false; // started here, so its exit status can be collected
    pid_t pid_ = 0;
    mutable std::optional<ProcessEnd> end_;
    bool handleClosedElsewhere_ = false;
    sys::UniqueFd inputWrite_; // our end of the child's standard input
    std::optional<sys::OutputDrain> outputDrain_;
    StopTimeouts stopTimeouts_;
};

/*
 * Starts programs with posix_spawn, or adopts running ones found by executable name or path, and
 * holds each through a pidfd. spawn builds argv and two close-on-exec pipes moved above
 * descriptors 0 to 2. Its file actions put the pipes on the child's standard input and output and
 * close everything above standard error. Its attributes reset the child's signals. After the spawn
 * it opens a pidfd and keeps our pipe ends. The end is seen by polling the pidfd; only children
 * started here are reaped with waitid, which fills end_ and gives exitCode. Destruction runs stop,
 * then a non-blocking reap.
 */
#include "system/u_Process.h"

#include "common/str_encoding.h"
#include "system/command_line.h"
#include "system/fd_io.h"
#include "system/file_system.h"
#include "system/path_text.h"
#include "system/pidfd.h"
#include "system/process_table.h"
#include "system/program_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <ranges>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using std::chrono::milliseconds;

struct Pipe {
    sys::UniqueFd read;
    sys::UniqueFd write;
};

// Moves a descriptor above the standard ones, so that placing a pipe end on 0 or 1 in the
// child never meets a descriptor that is already there.
sys::UniqueFd aboveStandard(sys::UniqueFd fd) {
    // Otherwise the descriptor is copied to the lowest free number of at least 3 with
    // close-on-exec, and the original closes when the parameter is destroyed on return. A failed
    // fcntl gives -1, an empty UniqueFd.
    if (fd.get() > STDERR_FILENO) {
        return fd;
    }
    return sys::UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

std::optional<Pipe> makePipe() {
    int fds[2];
    // O_CLOEXEC keeps these ends out of every other program we start; dup2 in the child clears
    // close-on-exec on the copy it makes on 0 or 1.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    Pipe pipe{aboveStandard(sys::UniqueFd(fds[0])), aboveStandard(sys::UniqueFd(fds[1]))};
    // When only one end could be moved, the other is closed with the discarded Pipe.
    if (!pipe.read || !pipe.write) {
        return std::nullopt;
    }
    return pipe;
}

class SpawnFileActions {
public:
    SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    // The child's descriptor `target` on `source`, or on /dev/null without a pipe end.
    void place(const sys::UniqueFd* source, int target, int nullFlags) {
        if (source) {
            ::posix_spawn_file_actions_adddup2(&actions_, source->get(), target);
        } else {
            ::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", nullFlags, 0);
        }
    }
    // Actions run in the order added, so the pipe ends, all above 2, are closed only after they
    // have been copied onto 0 and 1.
    void closeFrom(int first) { ::posix_spawn_file_actions_addclosefrom_np(&actions_, first); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    // The child starts with no blocked signals and every signal at its default action, not
    // with what the parent ignores or handles.
    SpawnAttributes() {
        ::posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

ProcessEnd decodeExitStatus(const siginfo_t& info) {
    // si_status carries the exit code for CLD_EXITED and the signal number otherwise; CLD_KILLED
    // and any other code count as killed.
    switch (info.si_code) {
    case CLD_EXITED:
        return {ProcessEnd::Way::exited, info.si_status};
    case CLD_DUMPED:
        return {ProcessEnd::Way::dumpedCore, info.si_status};
    default:
        return {ProcessEnd::Way::killed, info.si_status};
    }
}

} // namespace

Process::~Process() {
    // Stopping comes first, so the reap below finds an ended child when stop succeeded; the pidfd
    // is released only after the reap, which still needs it.
    stop();
    if (ownChild_) {
        collectExitStatus(false); // reaps the child when it has ended
    }
    if (handleClosedElsewhere_) {
        pidfd_.release();
    }
}

bool Process::open(std::wstring_view exePath, std::wstring_view args, std::wstring_view outputFile,
                   bool /*noWindow*/) {
    // Set even for a failed open; stop's log messages use it.
    name_ = path::extractFileNameWoExt(exePath);
    // Cleared so that startFailureCause reflects this call alone.
    startFailureCause_ = {};
    // running_ is set by open and adoptFirst and never cleared, so a handle that has ever held a
    // process refuses every later open.
    if (running_) {
        startFailure_ = "Cannot start \"" + fsys::NativeName(exePath).str() +
                        "\": this handle holds a process already";
        return false;
    }
    if (auto failure = spawn(exePath, args)) {
        startFailure_ = std::move(*failure);
        return false;
    }
    startFailure_.clear();
    running_ = true;
    if (!outputFile.empty()) {
        outputFile_.open(outputFile, st::File::writeCreate);
    }
    return true;
}

std::optional<std::string> Process::spawn(std::wstring_view exePath, std::wstring_view args) {
    const fsys::NativeName program(exePath);
    std::vector<std::string> arguments = sys::splitCommandLine(args);
    // The program's native name becomes argv[0], ahead of the split arguments.
    arguments.insert(arguments.begin(), program.str());
    std::vector<char*> argv;
    // One extra slot for the terminating null; the pointers point into `arguments`, which outlives
    // the posix_spawn call.
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // A pipe that cannot be made leaves the child's stream on /dev/null rather than on ours.
    auto input = makePipe();
    auto output = makePipe();
    SpawnFileActions actions;
    actions.place(input ? &input->read : nullptr, STDIN_FILENO, O_RDONLY);
    actions.place(output ? &output->write : nullptr, STDOUT_FILENO, O_WRONLY);
    actions.closeFrom(STDERR_FILENO + 1); // standard error stays shared with us
    const SpawnAttributes attributes;

    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno, and uses the path as given,
    // without searching PATH.
    if (const int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(),
                                        argv.data(), environ);
        error != 0) {
        // A judge set through judgeStartFailuresWith takes the place of the program_file.h
        // function.
        startFailureCause_ = judge_ ? judge_(program, error) : ::startFailureCause(program, error);
        return "Cannot start \"" + program.str() + "\": " + startFailureCause_.why;
    }
    // The child is not reaped yet, so its pid cannot have passed to another process.
    sys::UniqueFd pidfd(sys::pidfdOpen(pid));
    // errno is read first because kill and waitpid can overwrite it; waitpid reaps the killed
    // child so that no zombie is left.
    if (!pidfd) {
        // A child that cannot be held could be neither watched nor stopped.
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return "Cannot hold the started \"" + program.str() + "\": " + sys::errorText(error);
    }
    // Members change only after everything has succeeded, so a failed spawn leaves the handle as
    // it was.
    pidfd_ = std::move(pidfd);
    pid_ = pid;
    ownChild_ = true;
    if (input) {
        inputWrite_ = std::move(input->write);
    }
    if (output) {
        outputDrain_.emplace(std::move(output->read));
    }
    return std::nullopt; // the child's pipe ends close here: only the child holds them
}

std::unique_ptr<Process> Process::create(std::wstring_view exePath, std::wstring_view args,
                                         std::wstring_view outputFile, std::wstring_view errorText,
                                         bool noWindow) {
    auto process = std::make_unique<Process>();
    if (!process->open(exePath, args, outputFile, noWindow)) {
        const std::string& why = process->startFailure();
        throw std::runtime_error(errorText.empty() ? why : str::w2u(errorText) + ": " + why);
    }
    return process;
}

std::unique_ptr<const Process> Process::createConst(std::wstring_view exePath,
                                                    std::wstring_view args,
                                                    std::wstring_view outputFile,
                                                    std::wstring_view errorText, bool noWindow) {
    // The unique_ptr<Process> converts implicitly to unique_ptr<const Process>.
    return create(exePath, args, outputFile, errorText, noWindow);
}

std::unique_ptr<Process> Process::findProcess(std::wstring_view exeName) {
    auto process = std::make_unique<Process>();
    process->name_ = path::extractFileNameWoExt(exeName);
    const std::string name = str::w2u(exeName);
    auto found = sys::findProcessesByExecutableName(name);
    found.resize(std::min<std::size_t>(found.size(), 1)); // only the first one is tried
    // The name is checked again after the pidfd is opened, so a pid reused by another program is
    // skipped.
    if (!process->adoptFirst(found, [&](pid_t pid) { return sys::executableName(pid) == name; })) {
        return nullptr;
    }
    return process;
}

std::unique_ptr<Process> Process::findProcessAt(std::wstring_view exePath) {
    auto process = std::make_unique<Process>();
    process->name_ = path::extractFileNameWoExt(exePath);
    const fsys::NativeName program(exePath);
    const uid_t user = ::geteuid();
    // Each call repeats the whole search, so stillMatches costs one full search per candidate
    // tried.
    const auto matches = [&] { return sys::findProcessesByExecutablePath(program.str(), user); };
    const auto stillMatches = [&](pid_t pid) {
        const auto now = matches();
        return std::ranges::find(now, pid) != now.end();
    };
    if (!process->adoptFirst(matches(), stillMatches)) {
        return nullptr;
    }
    return process;
}

template <typename StillMatches>
bool Process::adoptFirst(const std::vector<pid_t>& candidates, StillMatches stillMatches) {
    for (const pid_t pid : candidates) {
        sys::UniqueFd pidfd(sys::pidfdOpen(pid));
        // The pidfd holds whichever process had the pid when it was opened; when that one still
        // lives after it was checked again, the check was about it.
        if (!pidfd || !stillMatches(pid)) {
            continue;
        }
        pollfd watch{pidfd.get(), POLLIN, 0};
        // A non-zero result means the process has already ended (pidfd readable) or poll failed;
        // either way it is not adopted.
        if (::poll(&watch, 1, 0) != 0) {
            continue;
        }
        pidfd_ = std::move(pidfd);
        pid_ = pid;
        // Not our child, so waitid cannot collect it and end() stays empty.
        ownChild_ = false;
        running_ = true;
        return true;
    }
    return false;
}

std::unique_ptr<Process> Process::findOrCreateProcess(std::wstring_view exeName,
                                                      std::wstring_view exePath,
                                                      std::wstring_view args) {
    if (auto found = findProcess(exeName)) {
        return found;
    }
    return create(exePath, args, {}, {}, true);
}

bool Process::isProcessRunning(std::wstring_view exeName) {
    return !sys::findProcessesByExecutableName(str::w2u(exeName)).empty();
}

int Process::simpleExec(std::wstring_view exePath, std::wstring_view args, bool noWindow) {
    const auto process = create(exePath, args, {}, {}, noWindow);
    // exitCode then reaps the ended child through end(), which blocks only briefly because the
    // pidfd has already reported the end.
    process->waitForEnd(std::nullopt);
    return process->exitCode();
}

bool Process::isRunning() const {
    return running_ && pidfd_ && !hasEnded();
}

int Process::exitCode() const {
    if (!running_ || !pidfd_) {
        return -1;
    }
    if (!end_ && !hasEnded()) {
        return stillActive;
    }
    // For example, exit(3) gives 3 and SIGKILL (9) gives 137; a core dump counts as a signal too,
    // since its way is not exited.
    const auto how = end();
    if (!how) {
        return -1; // ended, but not our child, or its status could not be collected
    }
    // A signal as shells report it.
    return how->way == ProcessEnd::Way::exited ? how->code : 128 + how->code;
}

std::optional<ProcessEnd> Process::end() const {
    if (!running_ || !pidfd_) {
        return std::nullopt;
    }
    // The end is asked of the pidfd first: a child whose end has been seen there can be
    // collected, while one collected too early reads as running for a moment longer.
    if (!end_ && ownChild_ && hasEnded()) {
        collectExitStatus(true);
    }
    return end_;
}

bool Process::hasEnded() const {
    pollfd watch{pidfd_.get(), POLLIN, 0};
    return ::poll(&watch, 1, 0) != 0;
}

void Process::collectExitStatus(bool block) const {
    // Once end_ is set the child has been reaped, and its pid must not be waited on again.
    if (end_ || !pidfd_) {
        return;
    }
    siginfo_t info{};
    int result = 0;
    do {
        result = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info,
                          WEXITED | (block ? 0 : WNOHANG));
    } while (result != 0 && errno == EINTR);
    // With WNOHANG and no ended child, waitid returns 0 and leaves si_pid at 0, which is why info
    // starts zeroed.
    if (result == 0 && info.si_pid != 0) {
        end_ = decodeExitStatus(info);
    }
}

void Process::endInput() {
    inputWrite_.reset();
}

bool Process::waitForEnd(std::optional<milliseconds> timeout) const {
    if (!pidfd_) {
        return false;
    }
    // Without a timeout the deadline goes unused: waitMs stays -1, and an unlimited poll never
    // returns 0.
    const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(milliseconds(0));
    while (true) {
        int waitMs = -1;
        if (timeout) {
            // Rounded up: a wait cut to whole milliseconds downwards would end early.
            const auto left =
                std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
            // Negative time left, once the deadline has passed, becomes 0, and the cap keeps the
            // value within int. For example, 1.2 ms left rounds up to 2.
            waitMs = static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, 1 << 30));
        }
        pollfd watch{pidfd_.get(), POLLIN, 0};
        const int ready = ::poll(&watch, 1, waitMs);
        if (ready > 0) {
            return true;
        }
        // A zero return before the deadline loops again with the time that is left.
        if (ready == 0 && std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // EINTR loops and recomputes the remaining time; any other poll error ends the wait as not
        // ended.
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

void Process::stop() {
    // A process that ends within endWait is never signalled.
    if (!running_ || !pidfd_ || waitForEnd(stopTimeouts_.endWait)) {
        return;
    }
    const std::string name = str::w2u(name_);
    // When SIGTERM cannot be sent, SIGKILL is not tried either.
    if (sys::pidfdSendSignal(pidfd_.get(), SIGTERM) != 0) {
        const int error = errno;
        spdlog::error("Process '{}' termination fail. GetLastError {}", name, error);
        return;
    }
    spdlog::debug("Process '{}' terminated successfully", name);
    // Capped so that SIGKILL never comes after the total wait. With the defaults: wait 2000 ms,
    // send SIGTERM, wait 5000 ms, send SIGKILL, wait 5000 ms more; a killAfter of 20000 with a
    // terminateWait of 10000 becomes 10000 and leaves 0 for the second wait.
    const auto killAfter = std::min(stopTimeouts_.killAfter, stopTimeouts_.terminateWait);
    bool ended = waitForEnd(killAfter);
    if (!ended) {
        sys::pidfdSendSignal(pidfd_.get(), SIGKILL);
        ended = waitForEnd(stopTimeouts_.terminateWait - killAfter);
    }
    if (ended) {
        spdlog::debug("Process '{}' closed successfully", name);
    } else {
        spdlog::error("Wait timeout expired, process '{}' not ended yet", name);
    }
}

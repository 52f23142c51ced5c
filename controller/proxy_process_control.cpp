/*
 * Backs ProcessControl with the system's processes and a ProgramFileWatch. Finding wraps an
 * adopted process, and starting first asks the watch whether the program file is still being
 * copied or incomplete. Both adoption and start then make the watch forget its looks. Start
 * failures are judged by that same watch and come back as ProxyStartError.
 */
#include "controller/proxy_process_control.h"

#include "system/u_Process.h"

#include <utility>

namespace {

// Forwards each query to the held Process; releasing it releases that Process.
class SystemProxyProcess : public ProxyProcess {
public:
    explicit SystemProxyProcess(std::unique_ptr<Process> process) : process_(std::move(process)) {}
    bool isRunning() const override { return process_->isRunning(); }
    int exitCode() const override { return process_->exitCode(); }
    std::optional<ProcessEnd> end() const override { return process_->end(); }
    pid_t pid() const override { return process_->pid(); }

private:
    std::unique_ptr<Process> process_;
};

// A missing Process stays null, so "none found" reaches the caller as a null ProxyProcess.
std::unique_ptr<ProxyProcess> wrap(std::unique_ptr<Process> process) {
    if (!process) {
        return nullptr;
    }
    return std::make_unique<SystemProxyProcess>(std::move(process));
}

class SystemProcessControl : public ProcessControl {
public:
    explicit SystemProcessControl(ProgramFileWatch watch) : watch_(std::move(watch)) {}
    std::unique_ptr<ProxyProcess> findProcess(std::wstring_view exePath) override {
        return wrap(Process::findProcessAt(exePath));
    }
    // forgetLooks runs only when a process was adopted or started, because start throws otherwise.
    // After that, the next look takes the file as it is now.
    std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view exePath) override {
        auto process = findProcess(exePath);
        if (!process) {
            process = start(exePath);
        }
        forgetLooks();
        return process;
    }
    ProgramFileState programFile(std::wstring_view exePath) override {
        return watch_.look(exePath);
    }
    void forgetLooks() override { watch_.forget(); }

private:
    // The watch is asked first, so a half-copied file is refused before any process is created.
    // The refusal carries the watch's state as its cause.
    std::unique_ptr<ProxyProcess> start(std::wstring_view exePath) {
        const fsys::NativeName path(exePath);
        // A program cut short may start, then crash on what is not there yet.
        if (ProgramFileState file = watch_.look(path);
            file.fault == ProgramFault::beingCopied || file.fault == ProgramFault::leftIncomplete) {
            std::string what = "Cannot start \"" + path.str() + "\": " + file.why;
            throw ProxyStartError(what, std::move(file));
        }
        auto process = std::make_unique<Process>();
        // The refusal is judged against this watch's looks: a file new or changed since the last
        // one, or held open for writing, is still being copied in.
        process->judgeStartFailuresWith([this](const fsys::NativeName& file, int error) {
            return watch_.startFailureCause(file, error);
        });
        const bool started = process->open(exePath, {}, {}, true);
        // The judge is cleared before the process is handed out, so the returned process keeps no
        // callback into this control's watch.
        process->judgeStartFailuresWith({});
        if (!started) {
            // The Process's own failure text and cause become the error, so the caller gets the
            // same type for both refusals.
            throw ProxyStartError(process->startFailure(), process->startFailureCause());
        }
        return wrap(std::move(process));
    }

    ProgramFileWatch watch_;
};

} // namespace

std::unique_ptr<ProcessControl> systemProcessControl(ProgramFileWatch watch) {
    return std::make_unique<SystemProcessControl>(std::move(watch));
}

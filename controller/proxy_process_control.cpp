#include "controller/proxy_process_control.h"

#include "system/u_Process.h"

namespace {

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

std::unique_ptr<ProxyProcess> wrap(std::unique_ptr<Process> process) {
    if (!process) {
        return nullptr;
    }
    return std::make_unique<SystemProxyProcess>(std::move(process));
}

class SystemProcessControl : public ProcessControl {
public:
    std::unique_ptr<ProxyProcess> findProcess(std::wstring_view exePath) override {
        return wrap(Process::findProcessAt(exePath));
    }
    std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view exePath) override {
        if (auto found = findProcess(exePath)) {
            return found;
        }
        return wrap(Process::create(exePath, {}, {}, {}, true));
    }
    ProgramFileState programFile(std::wstring_view exePath) override {
        return programFileState(exePath);
    }
};

} // namespace

std::unique_ptr<ProcessControl> systemProcessControl() {
    return std::make_unique<SystemProcessControl>();
}

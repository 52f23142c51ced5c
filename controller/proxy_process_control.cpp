#include "controller/proxy_process_control.h"

#include "system/u_Process.h"

namespace {

class SystemProxyProcess : public ProxyProcess {
public:
    explicit SystemProxyProcess(std::unique_ptr<Process> process) : process_(std::move(process)) {}
    int exitCode() const override { return process_->exitCode(); }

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
    bool isProcessRunning(std::wstring_view exeName) override {
        return Process::isProcessRunning(exeName);
    }
    std::unique_ptr<ProxyProcess> findProcess(std::wstring_view exeName) override {
        return wrap(Process::findProcess(exeName));
    }
    std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view exeName,
                                                      std::wstring_view exePath) override {
        return wrap(Process::findOrCreateProcess(exeName, exePath, {}));
    }
};

} // namespace

std::unique_ptr<ProcessControl> systemProcessControl() {
    return std::make_unique<SystemProcessControl>();
}

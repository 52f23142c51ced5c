#include "controller/proxy_process_control.h"

#include "system/file_system.h"
#include "system/u_Process.h"

#include <unistd.h>

namespace {

class SystemProxyProcess : public ProxyProcess {
public:
    explicit SystemProxyProcess(std::unique_ptr<Process> process) : process_(std::move(process)) {}
    bool isRunning() const override { return process_->isRunning(); }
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
    std::unique_ptr<ProxyProcess> findProcess(std::wstring_view exePath) override {
        return wrap(Process::findProcessAt(exePath));
    }
    std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view exePath) override {
        if (auto found = findProcess(exePath)) {
            return found;
        }
        return wrap(Process::create(exePath, {}, {}, {}, true));
    }
    bool programExists(std::wstring_view exePath) override {
        return ::access(fsys::NativeName(exePath).c_str(), X_OK) == 0;
    }
};

} // namespace

std::unique_ptr<ProcessControl> systemProcessControl() {
    return std::make_unique<SystemProcessControl>();
}

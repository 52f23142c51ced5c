#pragma once
// Test support for process tests: a copy of /bin/sleep under a unique name longer than the 15
// characters that the kernel keeps of a process's name (or under a name given), and bounded
// waiting.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace testsupport {

class SleeperCopy {
public:
    SleeperCopy() : SleeperCopy(uniqueName()) {}
    // In a folder of its own, so the name need not be unique.
    explicit SleeperCopy(std::string name) : name_(std::move(name)) {
        path_ = QDir(dir_.path()).filePath(QString::fromStdString(name_)).toStdString();
        ok_ = dir_.isValid() && QFile::copy("/bin/sleep", QString::fromStdString(path_));
    }

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    std::wstring wname() const { return std::wstring(name_.begin(), name_.end()); }
    std::wstring wpath() const { return std::wstring(path_.begin(), path_.end()); }

private:
    static std::string uniqueName() {
        static std::atomic<int> counter{0};
        return "qbd-sleeper-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
               "-long-name";
    }

    QTemporaryDir dir_;
    std::string name_;
    std::string path_;
    bool ok_ = false;
};

// Polls until the condition holds; false when it still does not after the limit.
template <typename Condition>
bool waitUntil(Condition condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testsupport

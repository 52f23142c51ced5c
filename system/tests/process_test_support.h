#pragma once
// Test support for process tests: a copy of /bin/sleep under a unique name longer than the 15
// characters that the kernel keeps of a process's name (or under a name given), the processes of
// one program file, and bounded waiting.

#include "system/process_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Live processes of any user that run the program file at `path`, or ran it until it was removed
// or replaced, found by the file's name and then its folder: not by the lookup by path that the
// tests judge.
inline std::vector<pid_t> processesOfFile(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    const std::string folder = QFileInfo(file.absolutePath()).canonicalFilePath().toStdString();
    const std::string program = folder + "/" + file.fileName().toStdString();
    std::vector<pid_t> found;
    for (const pid_t pid : sys::findProcessesByExecutableName(file.fileName().toStdString())) {
        const auto exe = sys::executablePath(pid);
        if (exe && (*exe == program || *exe == program + " (deleted)")) {
            found.push_back(pid);
        }
    }
    return found;
}

// Polls until the condition holds; false when it still does not after the limit. The default
// limit only cuts a wait for what never comes: far beyond any start or end of a process on a
// loaded machine.
template <typename Condition>
bool waitUntil(Condition condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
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

#include "system/process_table.h"

#include "system/fd_io.h"
#include "system/file_system.h"
#include "system/unique_fd.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

// What the kernel adds to the name of a program file that was removed or replaced (renamed
// over) after the start.
constexpr std::string_view deletedMark = " (deleted)";

std::string procPath(pid_t pid, std::string_view entry) {
    return "/proc/" + std::to_string(pid) + "/" + std::string(entry);
}

std::optional<pid_t> parsePid(std::string_view text) {
    pid_t pid = 0;
    const auto* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(text.data(), last, pid);
    if (ec != std::errc() || end != last || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

std::optional<std::string> resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(path.c_str(), nullptr),
                                                                &std::free);
    if (!canonical) {
        return std::nullopt;
    }
    return std::string(canonical.get());
}

// The program file's name with links resolved; when the file is gone, its folder's resolved
// name and the file name. Nothing for a bare file name or a folder that cannot be resolved.
std::optional<std::string> resolvedProgramPath(std::string_view path) {
    if (auto whole = resolved(std::string(path))) {
        return whole;
    }
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    const auto folder =
        resolved(slash == 0 ? std::string("/") : std::string(path.substr(0, slash)));
    if (!folder) {
        return std::nullopt;
    }
    return (*folder == "/" ? std::string() : *folder) + "/" + std::string(name);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<std::string> readLink(const std::string& path) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Whether the process was started as the program at `wanted` (resolved), whatever file it runs
// now: a running program renamed aside keeps the path it was started as.
bool startedAsProgramAt(pid_t pid, std::string_view wanted) {
    const auto path = startedAs(pid);
    if (!path) {
        return false;
    }
    const auto program = resolvedProgramPath(*path);
    return program && *program == wanted;
}

// Whether the process whose executable reads `exe` runs the file at `wanted` (resolved), or ran
// it until that file was removed or replaced. A live file that is really named "<wanted>
// (deleted)" is another program: it is the very file that the process runs.
bool runsFileAt(pid_t pid, std::string_view exe, std::string_view wanted) {
    if (exe == wanted) {
        return true;
    }
    if (!exe.ends_with(deletedMark) || exe.substr(0, exe.size() - deletedMark.size()) != wanted) {
        return false;
    }
    struct stat runningFile {};
    if (::stat(procPath(pid, "exe").c_str(), &runningFile) != 0) {
        return false;
    }
    struct stat named {};
    return ::stat(std::string(exe).c_str(), &named) != 0 || !sameFile(named, runningFile);
}

// Whether the process is the program at `wanted` (resolved): by the file it runs, or by the path
// it was started as.
bool runsProgramAt(pid_t pid, std::string_view wanted) {
    const auto exe = executablePath(pid);
    return exe && (runsFileAt(pid, *exe, wanted) || startedAsProgramAt(pid, wanted));
}

} // namespace

std::optional<std::string> executablePath(pid_t pid) {
    return readLink(procPath(pid, "exe"));
}

std::optional<std::string> startedAs(pid_t pid) {
    std::ifstream file(procPath(pid, "cmdline"));
    std::string first;
    // The arguments, each ended by a zero byte.
    if (!std::getline(file, first, '\0') || first.find('/') == std::string::npos) {
        return std::nullopt;
    }
    if (first.starts_with('/')) {
        return first;
    }
    const auto folder = readLink(procPath(pid, "cwd"));
    if (!folder || !folder->starts_with('/') || folder->ends_with(deletedMark)) {
        return std::nullopt;
    }
    return (*folder == "/" ? std::string() : *folder) + "/" + first;
}

std::optional<std::string> executableName(pid_t pid) {
    const auto path = executablePath(pid);
    if (!path) {
        return std::nullopt;
    }
    std::string_view target = *path;
    if (target.ends_with(deletedMark)) {
        target.remove_suffix(deletedMark.size());
    }
    const auto slash = target.rfind('/');
    if (slash != std::string_view::npos) {
        target.remove_prefix(slash + 1);
    }
    if (target.empty()) {
        return std::nullopt;
    }
    return std::string(target);
}

std::optional<uid_t> effectiveUser(pid_t pid) {
    std::ifstream file(procPath(pid, "status"));
    std::string line;
    while (std::getline(file, line)) {
        // "Uid:" then the real, effective, saved and file-system user ids.
        if (!line.starts_with("Uid:")) {
            continue;
        }
        std::istringstream ids(line.substr(4));
        uid_t real = 0;
        uid_t effective = 0;
        if (ids >> real >> effective) {
            return effective;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool isZombie(pid_t pid) {
    // A process reaped after the open fails the read (ESRCH): it is gone, not an error to throw,
    // as a stream's iterator would.
    const UniqueFd file(::open(procPath(pid, "stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return false;
    }
    const auto read = readAll(file.get());
    if (!read) {
        return false;
    }
    const std::string& stat = *read;
    // "pid (comm) S ...": comm may hold any byte, ')' included, so the state follows the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return false;
    }
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X' || state == 'x';
}

std::vector<pid_t> findProcessesByExecutableName(std::string_view name) {
    std::vector<pid_t> found;
    if (name.empty()) {
        return found;
    }
    fsys::DirectoryReader proc("/proc");
    while (auto entry = proc.next()) {
        const auto pid = parsePid(*entry);
        if (!pid) {
            continue;
        }
        const auto exe = executableName(*pid);
        if (exe && *exe == name && !isZombie(*pid)) {
            found.push_back(*pid);
        }
    }
    return found;
}

std::vector<pid_t> findProcessesByExecutablePath(std::string_view path, uid_t user) {
    std::vector<pid_t> found;
    const auto wanted = resolvedProgramPath(path);
    if (!wanted) {
        return found;
    }
    fsys::DirectoryReader proc("/proc");
    while (auto entry = proc.next()) {
        const auto pid = parsePid(*entry);
        if (!pid) {
            continue;
        }
        if (effectiveUser(*pid) == user && runsProgramAt(*pid, *wanted) && !isZombie(*pid)) {
            found.push_back(*pid);
        }
    }
    return found;
}

} // namespace sys

#include "system/program_file.h"

#include "system/fd_io.h"
#include "system/program_file_writers.h"
#include "system/program_starter.h"
#include "system/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// How deep the system lets interpreters name interpreters.
constexpr int maxInterpreterDepth = 4;

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The first folder on the path that is a file instead, when there is one.
std::string fileOnThePath(std::string path) {
    for (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/')) {
        path.resize(slash);
        struct stat file {};
        if (::stat(path.c_str(), &file) == 0) {
            return S_ISDIR(file.st_mode) ? std::string() : path;
        }
    }
    return {};
}

ProgramFileState fault(ProgramFault what, const std::string& subject, const std::string& said) {
    return {what, FaultyFile::program, subject + " " + said};
}

ProgramFileState beingCopied(const std::string& subject, const std::string& sign) {
    return fault(ProgramFault::beingCopied, subject, "is still being copied in (" + sign + ")");
}

// The file as the system would take it to start it: `subject` names it in the words said.
// `readIt`: whether what its first bytes name is looked at too (not for a program loader, which
// the system starts as it is).
ProgramFileState look(const std::string& path, const std::string& subject, bool readIt, int depth) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            return fault(ProgramFault::missing, subject, "is missing");
        }
        if (error == ENOTDIR) {
            const std::string file = fileOnThePath(path);
            return fault(ProgramFault::missing, subject,
                         file.empty() ? "is missing"
                                      : "is missing: " + quoted(file) +
                                            " on its path is a file, not a folder");
        }
        return fault(ProgramFault::notExecutable, subject,
                     "cannot be looked at (" + sys::errorText(error) + ")");
    }
    if (S_ISDIR(file.st_mode)) {
        return fault(ProgramFault::notAFile, subject, "is a folder");
    }
    if (!S_ISREG(file.st_mode)) {
        return fault(ProgramFault::notAFile, subject, "is not a regular file");
    }
    // Looked at first: the execute permission is refused on such a file system too.
    struct statvfs fileSystem {};
    if (::statvfs(path.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_NOEXEC) != 0) {
        return fault(ProgramFault::noExecution, subject,
                     "lies on a file system mounted without execution (noexec)");
    }
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
        return fault(ProgramFault::notExecutable, subject, "is not executable for this user");
    }
    // What looks like a copy still going on, told of the program file itself.
    const bool programFile = depth == 0;
    if (programFile) {
        if (const auto writer = processWritingTo(file.st_dev, file.st_ino)) {
            return beingCopied(subject,
                               "process " + std::to_string(*writer) + " holds it open for writing");
        }
        if (file.st_size == 0) {
            return beingCopied(subject, "it is empty");
        }
    }
    if (!readIt || depth > maxInterpreterDepth) {
        return {};
    }
    // Not blocking on a file that became a pipe since it was looked at.
    const sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return {}; // an execute-only file cannot be read: the start tells
    }
    const ProgramHead head = programHead(fd.get());
    if (programFile && head.cutShort) {
        return beingCopied(subject, "it ends before the end that its headers give");
    }
    if (head.carriageReturn) {
        return fault(ProgramFault::windowsLineEnd, subject,
                     "has a #! line that ends in a carriage return (saved with Windows line "
                     "ends)");
    }
    const auto& starter = head.starter;
    if (!starter) {
        return {};
    }
    if (starter->path.empty()) {
        return fault(ProgramFault::noInterpreter, subject,
                     "has a #! line that names no interpreter");
    }
    const bool interpreter = starter->kind == ProgramStarter::Kind::interpreter;
    ProgramFileState needed = look(starter->path,
                                   (interpreter ? "the #! interpreter " : "the program loader ") +
                                       quoted(starter->path) + " of " + subject,
                                   interpreter, depth + 1);
    if (needed.startable()) {
        return {};
    }
    if (needed.whose == FaultyFile::program) {
        needed.whose = interpreter ? FaultyFile::interpreter : FaultyFile::loader;
    }
    return needed;
}

} // namespace

ProgramFileState programFileState(const fsys::NativeName& path) {
    return look(path.str(), "the program file", true, 0);
}

bool ProgramFileWatch::Version::operator==(const Version& other) const {
    const auto same = [](const std::timespec& a, const std::timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return path == other.path && device == other.device && inode == other.inode &&
           size == other.size && same(modified, other.modified) && same(changed, other.changed);
}

ProgramFileWatch::Version ProgramFileWatch::versionOf(const std::string& path) {
    Version version{.path = path};
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0) {
        version.device = file.st_dev;
        version.inode = file.st_ino;
        version.size = file.st_size;
        version.modified = file.st_mtim;
        version.changed = file.st_ctim; // also changed by a copy that sets the time it copies
    }
    return version;
}

ProgramFileState ProgramFileWatch::look(const fsys::NativeName& path) {
    ProgramFileState state = programFileState(path);
    Version now = versionOf(path.str());
    const bool changed = last_ && last_->path == now.path && *last_ != now;
    last_ = std::move(now);
    if (state.startable() && changed) {
        return beingCopied("the program file", "it has changed since the last look");
    }
    return state;
}

ProgramFileState startFailureCause(const fsys::NativeName& path, int error) {
    // The system refuses to start a file that a process holds open for writing, whoever it is.
    if (error == ETXTBSY) {
        return beingCopied("the program file",
                           "a process holds it open for writing: " + sys::errorText(error));
    }
    if (ProgramFileState state = programFileState(path); !state.startable()) {
        return state;
    }
    if (error == ENOENT) {
        return {ProgramFault::none, FaultyFile::program,
                "the program file is there, but a file that starting it needs is missing (" +
                    sys::errorText(error) + ")"};
    }
    return {ProgramFault::none, FaultyFile::program, sys::errorText(error)};
}

std::string whyNotStarted(const fsys::NativeName& path, int error) {
    // The file is looked at after the start failed: a script whose interpreter is missing fails
    // with ENOENT too, while the file itself is there.
    return "Cannot start " + quoted(path.str()) + ": " + startFailureCause(path, error).why;
}

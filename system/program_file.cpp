#include "system/program_file.h"

#include "system/fd_io.h"
#include "system/program_file_writers.h"
#include "system/program_starter.h"
#include "system/unique_fd.h"
#include "system/writer_scan_thread.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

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

// What shows that the program file is not whole yet.
enum class Unfinished : std::uint8_t { no, written, unscanned, unsettled, empty, cutShort };

constexpr const char* emptySign = "it is empty";
constexpr const char* cutShortSign = "it ends before the end that its headers give";

// What the watch knows of a copy into the program file.
struct CopySigns {
    // A process that holds the file open for writing, made sure of.
    std::optional<pid_t> writer;
    // New or changed since the last look, with no scan for a writer ended since.
    bool unscanned = false;
    // Why the last look did not see the file settled, as it is now and held open for writing by
    // none; empty where it did, or where there was no last look.
    std::string unsettled;
};

// What the watch knows of a copy into the file that `file` describes.
using CopyCheck = std::function<CopySigns(const struct stat& file)>;

struct Looked {
    ProgramFileState state;
    Unfinished unfinished = Unfinished::no;
};

Looked unfinished(Unfinished sign, const std::string& subject, const std::string& said) {
    return {beingCopied(subject, said), sign};
}

// The file as the system would take it to start it: `subject` names it in the words said.
// `readIt`: whether what its first bytes name is looked at too (not for a program loader, which
// the system starts as it is). `copy` is asked of the program file itself.
Looked look(const std::string& path, const std::string& subject, bool readIt, int depth,
            const CopyCheck& copy) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            return {fault(ProgramFault::missing, subject, "is missing")};
        }
        if (error == ENOTDIR) {
            const std::string file = fileOnThePath(path);
            return {fault(ProgramFault::missing, subject,
                          file.empty() ? "is missing"
                                       : "is missing: " + quoted(file) +
                                             " on its path is a file, not a folder")};
        }
        return {fault(ProgramFault::notExecutable, subject,
                      "cannot be looked at (" + sys::errorText(error) + ")")};
    }
    if (S_ISDIR(file.st_mode)) {
        return {fault(ProgramFault::notAFile, subject, "is a folder")};
    }
    if (!S_ISREG(file.st_mode)) {
        return {fault(ProgramFault::notAFile, subject, "is not a regular file")};
    }
    const bool programFile = depth == 0;
    const CopySigns signs = programFile && copy ? copy(file) : CopySigns{};
    // A copy going on, or one that stopped, is told before the permissions and the file system:
    // a copy may give the file its execute permission only at its end.
    if (signs.writer) {
        return unfinished(Unfinished::written, subject,
                          "process " + std::to_string(*signs.writer) +
                              " holds it open for writing");
    }
    if (programFile && file.st_size == 0) {
        return unfinished(Unfinished::empty, subject, emptySign);
    }
    std::optional<ProgramHead> head;
    if (readIt && depth <= maxInterpreterDepth) {
        // Not blocking on a file that became a pipe since it was looked at. One that cannot be
        // read (execute-only) is left to the start to tell.
        const sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat opened {};
        if (fd && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode)) {
            head = programHead(fd.get());
        }
    }
    if (programFile && head && head->cutShort) {
        return unfinished(Unfinished::cutShort, subject, cutShortSign);
    }
    // Looked at first: the execute permission is refused on such a file system too.
    struct statvfs fileSystem {};
    if (::statvfs(path.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_NOEXEC) != 0) {
        return {fault(ProgramFault::noExecution, subject,
                      "lies on a file system mounted without execution (noexec)")};
    }
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
        if (signs.unscanned) {
            return unfinished(Unfinished::unscanned, subject,
                              "it is not executable yet, and no search for a process writing to "
                              "it has ended since it appeared or changed");
        }
        // install -s strips the file after closing it, and an install may set the mode a while
        // after: a file is left without the permission only once two looks have seen it settled.
        if (!signs.unsettled.empty()) {
            return unfinished(Unfinished::unsettled, subject,
                              "it is not executable yet, and " + signs.unsettled);
        }
        return {fault(ProgramFault::notExecutable, subject, "is not executable for this user")};
    }
    if (!head) {
        return {};
    }
    if (head->carriageReturn) {
        return {fault(ProgramFault::windowsLineEnd, subject,
                      "has a #! line that ends in a carriage return (saved with Windows line "
                      "ends)")};
    }
    const auto& starter = head->starter;
    if (!starter) {
        return {};
    }
    if (starter->path.empty()) {
        return {
            fault(ProgramFault::noInterpreter, subject, "has a #! line that names no interpreter")};
    }
    const bool interpreter = starter->kind == ProgramStarter::Kind::interpreter;
    ProgramFileState needed = look(starter->path,
                                   (interpreter ? "the #! interpreter " : "the program loader ") +
                                       quoted(starter->path) + " of " + subject,
                                   interpreter, depth + 1, copy)
                                  .state;
    if (needed.startable()) {
        return {};
    }
    if (needed.whose == FaultyFile::program) {
        needed.whose = interpreter ? FaultyFile::interpreter : FaultyFile::loader;
    }
    return {std::move(needed)};
}

constexpr const char* programFileSubject = "the program file";

} // namespace

ProgramFileState programFileState(const fsys::NativeName& path) {
    return look(path.str(), programFileSubject, true, 0, {}).state;
}

ProgramFileWatch::ProgramFileWatch(Clock clock)
    : ProgramFileWatch(std::move(clock), {}, scanWait) {}

ProgramFileWatch::ProgramFileWatch(Clock clock, WriterScan scan,
                                   std::chrono::steady_clock::duration wait)
    : clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)),
      scan_(std::move(scan)), scanWait_(wait) {}

ProgramFileWatch::ProgramFileWatch(ProgramFileWatch&&) noexcept = default;
ProgramFileWatch& ProgramFileWatch::operator=(ProgramFileWatch&&) noexcept = default;
ProgramFileWatch::~ProgramFileWatch() = default;

namespace {

std::timespec timeOf(const struct statx_timestamp& time) {
    return {.tv_sec = time.tv_sec, .tv_nsec = time.tv_nsec};
}

bool sameTime(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool ProgramFileWatch::Version::operator==(const Version& other) const {
    return path == other.path && device == other.device && inode == other.inode &&
           size == other.size && sameTime(modified, other.modified) &&
           sameTime(changed, other.changed);
}

bool ProgramFileWatch::Version::describes(const struct stat& file) const {
    return device == file.st_dev && inode == file.st_ino && size == file.st_size &&
           sameTime(modified, file.st_mtim) && sameTime(changed, file.st_ctim);
}

ProgramFileState ProgramFileWatch::look(const fsys::NativeName& path) {
    const auto now = clock_();
    Version version{.path = path.str()};
    std::optional<WrittenFile> written;
    struct statx file {};
    if (::statx(AT_FDCWD, version.path.c_str(), 0, STATX_BASIC_STATS | STATX_MNT_ID, &file) == 0) {
        version.device = makedev(file.stx_dev_major, file.stx_dev_minor);
        version.inode = file.stx_ino;
        version.size = static_cast<off_t>(file.stx_size);
        version.modified = timeOf(file.stx_mtime);
        version.changed = timeOf(file.stx_ctime); // also changed by a copy that sets the times
        if (S_ISREG(file.stx_mode)) {
            written = WrittenFile{
                .device = version.device, .inode = version.inode, .mountId = std::nullopt};
            if ((file.stx_mask & STATX_MNT_ID) != 0) {
                written->mountId = file.stx_mnt_id;
            }
        }
    }

    std::optional<WriterScanThread::Found> found;
    if (written) {
        if (!scans_) {
            scans_ = std::make_unique<WriterScanThread>(scan_);
        }
        lastScan_ = scans_->request(*written);
        if (!last_ || *last_ != version) {
            versionScan_ = lastScan_;
        }
        // A machine of a few hundred processes is scanned within this, and the look tells the
        // writer it found; on a larger one, whose last scan took longer, the look goes on at once
        // with what the last finished scan found.
        if (scans_->lastScanTook() < scanWait_) {
            scans_->waitFor(lastScan_, scanWait_);
        }
        found = scans_->found(*written);
    }
    const bool scanned = found && found->ticket >= versionScan_;
    const bool lookedBefore = last_ && last_->path == version.path;
    const bool changed = lookedBefore && *last_ != version;
    // What the last finished scan found holds for the file it scanned, not for one put in its
    // place since; the writer it found may have ended since, or be one of a file removed since
    // whose inode this one has.
    const auto copy = [&](const struct stat& seen) {
        CopySigns signs{.writer = std::nullopt,
                        .unscanned = !scanned || !version.describes(seen),
                        .unsettled = changed ? "it has changed since the last look"
                                     : lookedBefore && lastWritten_
                                         ? "a process held it open for writing at the last look"
                                         : ""};
        if (found && found->writer && seen.st_dev == found->file.device &&
            seen.st_ino == found->file.inode && holdsOpenForWriting(*found->writer, *written)) {
            signs.writer = found->writer;
        }
        return signs;
    };
    Looked looked = ::look(version.path, programFileSubject, true, 0, copy);

    last_ = version;
    lastWritten_ = looked.unfinished == Unfinished::written;
    const bool forgotten = std::exchange(lastLookForgotten_, false);
    if (looked.state.startable() && changed && !forgotten) {
        incomplete_.reset();
        return beingCopied(programFileSubject, "it has changed since the last look");
    }
    if (looked.unfinished != Unfinished::empty && looked.unfinished != Unfinished::cutShort) {
        incomplete_.reset();
        return looked.state;
    }
    // A writer that a scan found since, even where the last scan found none, may still come
    // back to it: the wait starts again.
    const bool writerSince =
        incomplete_ && found && found->lastWithWriter >= incomplete_->firstScan;
    if (!incomplete_ || incomplete_->version != version || writerSince) {
        incomplete_ = Incomplete{version, now, lastScan_};
        return looked.state;
    }
    const bool scannedSince = found && found->ticket >= incomplete_->firstScan;
    if (!scannedSince || now - incomplete_->since < abandonedAfter) {
        return looked.state;
    }
    return fault(ProgramFault::leftIncomplete, programFileSubject,
                 std::string("is incomplete and no copy goes on (") +
                     (looked.unfinished == Unfinished::empty ? emptySign : cutShortSign) +
                     "; it has not changed for a minute)");
}

void ProgramFileWatch::forget() {
    lastLookForgotten_ = true;
}

bool ProgramFileWatch::waitForScan() const {
    return !scans_ || scans_->waitFor(lastScan_, std::chrono::minutes(1));
}

ProgramFileState ProgramFileWatch::startFailureCause(const fsys::NativeName& path, int error) {
    // The system refuses to start a file that a process holds open for writing, whoever it is.
    if (error == ETXTBSY) {
        return beingCopied(programFileSubject,
                           "a process holds it open for writing: " + sys::errorText(error));
    }
    if (ProgramFileState state = look(path); !state.startable()) {
        return state;
    }
    if (error == ENOENT) {
        return {ProgramFault::none, FaultyFile::program,
                "the program file is there, but a file that starting it needs is missing (" +
                    sys::errorText(error) + ")"};
    }
    return {ProgramFault::none, FaultyFile::program, sys::errorText(error)};
}

ProgramFileState startFailureCause(const fsys::NativeName& path, int error) {
    return ProgramFileWatch().startFailureCause(path, error);
}

std::string whyNotStarted(const fsys::NativeName& path, int error) {
    // The file is looked at after the start failed: a script whose interpreter is missing fails
    // with ENOENT too, while the file itself is there.
    return "Cannot start " + quoted(path.str()) + ": " + startFailureCause(path, error).why;
}

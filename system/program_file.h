#pragma once
// Whether a program file can be started, and why a start failed, in words for the log: an update
// may remove a program file for a while, leave it without its execute permission, copy it in
// slowly, or put in its place a script whose interpreter, or a program whose loader, is not on
// this machine.

#include "system/file_system.h"
#include "system/program_file_writers.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class WriterScanThread;

// What keeps a program file from being started, as far as looking at it tells.
enum class ProgramFault : std::uint8_t {
    none,           // nothing seen: it may start
    missing,        // not there, or a folder on its path is a file
    notAFile,       // a folder, a device, a pipe
    noExecution,    // on a file system mounted without execution (noexec)
    notExecutable,  // not for this user: no execute permission, or a folder on its path closed
    noInterpreter,  // a #! line that names no interpreter
    windowsLineEnd, // a #! line that ends in a carriage return
    // Not whole yet: open for writing, empty, cut short, changed since the last look, refused by
    // the system as open for writing (text file busy), or without its execute permission while no
    // scan for a writer has ended since it appeared or changed, or while the last look did not
    // see it as it is now and held open for writing by none.
    beingCopied,
    // Empty or cut short, with no writer seen and no change for a while: a copy that stopped.
    leftIncomplete,
};

// Whose the fault is: the program file's own, or that of the interpreter or loader it needs (the
// one that the reason names last).
enum class FaultyFile : std::uint8_t { program, interpreter, loader };

struct ProgramFileState {
    ProgramFault fault = ProgramFault::none;
    FaultyFile whose = FaultyFile::program;
    // Why it cannot be started, as 'the program file is missing' or 'the #! interpreter "/x" of
    // the program file is missing'; empty when nothing was seen.
    std::string why;

    bool startable() const { return fault == ProgramFault::none; }
    bool operator==(const ProgramFileState&) const = default;
};

// Looks at the file, then at what it needs to start (its #! interpreter, an interpreter's own,
// its ELF program loader), without starting anything. It does not look for a process writing to
// the file (that takes a scan of /proc: ProgramFileWatch does it aside).
ProgramFileState programFileState(const fsys::NativeName& path);

// Looks at a program file again and again, as a restart waits for it: a file that a process holds
// open for writing, or that has changed since the last look, is taken as still being copied in,
// also where what copies it cannot be seen (a process of another user, another machine writing to
// a shared folder). One empty or cut short that stays so, with no writer seen, is a copy left
// incomplete; that is told before its permissions, which a copy that stopped may not have set.
//
// A copy may give the file its execute permission only at its end (install does, and install -s
// strips the file after closing it, before that): a file without it is told as not executable
// only once a scan for a writer asked for since the file was new or changed has ended without
// finding one, and the look before, if any, saw it as it is now and held open for writing by none;
// never while a process holds it open for writing.
//
// The writers are looked for on a thread of the watch's own, so that a look never waits long for
// /proc to be read through: a look asks for a scan, waits for it at most scanWait (not at all once
// a scan has taken longer), and tells what the last finished scan of the same file found, made
// sure of again (one that has let the file go since is not told). Where a scan takes longer
// (thousands of processes), a writer is told from the look after the one that saw the file first;
// until then such a file is a copy going on too, and the system's refusal to start a file open
// for writing (text file busy) tells of one. One thread looks.
class ProgramFileWatch {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // How long an incomplete file stays the same, with no writer seen, before it is taken as left
    // so.
    static constexpr std::chrono::seconds abandonedAfter{60};
    // How long a look waits at most for the scan for a writer that it asks for.
    static constexpr std::chrono::milliseconds scanWait{40};

    // `clock`: the steady clock unless given.
    explicit ProgramFileWatch(Clock clock = {});
    // For tests: `scan` in place of the scan of /proc, and a look that waits at most `wait` for
    // the scan it asks for.
    ProgramFileWatch(Clock clock, WriterScan scan, std::chrono::steady_clock::duration wait);
    ProgramFileWatch(ProgramFileWatch&&) noexcept;
    ProgramFileWatch& operator=(ProgramFileWatch&&) noexcept;
    // A scan going on ends at the next process it comes to.
    ~ProgramFileWatch();

    ProgramFileState look(const fsys::NativeName& path);
    // Why a start of the program file failed with `error` (an errno value), as a look at it
    // tells: a file held open for writing (ETXTBSY) is still being copied in, as is one that the
    // look takes for a copy going on (refused with EACCES while it has no execute permission);
    // fault none, with the system's words as why, when the file shows nothing.
    ProgramFileState startFailureCause(const fsys::NativeName& path, int error);
    // A proxy started from the file, or a stop, ends the wait: the next look starts a whole file
    // that has changed since the look before. What tells a copy otherwise stays: a file without
    // its execute permission that has changed since is still being copied in, and an incomplete
    // file that has not changed keeps the minute that the first look at it began.
    void forget();

    // Waits until the scan for a writer that the last look asked for has finished, so that the
    // next look tells what it found (for tests). False when it has not within a minute, a guard
    // against a hang only; true at once when the last look asked for none.
    bool waitForScan() const;

private:
    // What tells one version of a file from another; all zero when no file is there.
    struct Version {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::timespec modified{};
        std::timespec changed{};

        bool operator==(const Version& other) const;
        // Whether `file`, from stat, is this version.
        bool describes(const struct stat& file) const;
    };
    // A version that is empty or cut short, with no writer seen: since when it has been so, and
    // the first scan asked for since.
    struct Incomplete {
        Version version;
        std::chrono::steady_clock::time_point since;
        std::uint64_t firstScan = 0;
    };

    Clock clock_;
    WriterScan scan_;
    std::chrono::steady_clock::duration scanWait_;
    std::optional<Version> last_;
    // Whether the last look found a process holding the file open for writing.
    bool lastWritten_ = false;
    // The next look does not take a whole file's change since the last look for a copy.
    bool lastLookForgotten_ = false;
    std::optional<Incomplete> incomplete_;
    std::uint64_t lastScan_ = 0;
    // The scan asked for by the first look that saw the file as it is now.
    std::uint64_t versionScan_ = 0;
    // Made at the first look that asks for a scan.
    std::unique_ptr<WriterScanThread> scans_;
};

// ProgramFileWatch::startFailureCause of a watch that has not looked at the file before: one
// without its execute permission is told as not executable only where the scan for a writer ends
// within the look's wait and finds none.
ProgramFileState startFailureCause(const fsys::NativeName& path, int error);

// 'Cannot start "<path>": ' and why: what startFailureCause tells, the system's words (`error`, an
// errno value) where the file shows nothing.
std::string whyNotStarted(const fsys::NativeName& path, int error);

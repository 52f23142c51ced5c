#pragma once
// Whether a program file can be started, and why a start failed, in words for the log: an update
// may remove a program file for a while, leave it without its execute permission, or put in its
// place a script whose interpreter, or a program whose loader, is not on this machine.

#include "system/file_system.h"

#include <cstdint>
#include <string>

// What keeps a program file from being started, as far as looking at it tells.
enum class ProgramFault : std::uint8_t {
    none,          // nothing seen: it may start
    missing,       // not there, or a folder on its path is a file
    notAFile,      // a folder, a device, a pipe
    noExecution,   // on a file system mounted without execution (noexec)
    notExecutable, // not for this user: no execute permission, or a folder on its path closed
    noInterpreter, // a #! line that names no interpreter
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
// its ELF program loader), without starting anything.
ProgramFileState programFileState(const fsys::NativeName& path);

// 'Cannot start "<path>": ' and why: what programFileState tells, or else what the system said of
// the start (`error`, an errno value).
std::string whyNotStarted(const fsys::NativeName& path, int error);

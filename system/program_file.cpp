#include "system/program_file.h"

#include "system/fd_io.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

ProgramFile programFileState(const fsys::NativeName& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? ProgramFile::missing
                                                   : ProgramFile::notExecutable;
    }
    // A folder passes the access check, but cannot be started.
    if (!S_ISREG(file.st_mode) || ::access(path.c_str(), X_OK) != 0) {
        return ProgramFile::notExecutable;
    }
    return ProgramFile::ready;
}

std::string whyNotStarted(const fsys::NativeName& path, int error) {
    const std::string start = "Cannot start \"" + path.str() + "\": ";
    // The file is looked at after the start failed: a missing interpreter of a script fails
    // with ENOENT too, while the file itself is there.
    switch (programFileState(path)) {
    case ProgramFile::missing:
        return start + "the program file is missing";
    case ProgramFile::notExecutable:
        return start + "the program file is not executable (" + sys::errorText(error) + ")";
    case ProgramFile::ready:
        break;
    }
    return start + sys::errorText(error);
}

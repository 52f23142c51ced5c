#pragma once
// Whether a program file can be started, and why a start failed, in words for the log: an update
// may remove a program file for a while, or leave it without its execute permission.

#include "system/file_system.h"

#include <cstdint>
#include <string>

enum class ProgramFile : std::uint8_t { ready, missing, notExecutable };

ProgramFile programFileState(const fsys::NativeName& path);

// 'Cannot start "<path>": ' and why: the program file is missing, is not executable, or what
// the system said of the start (`error`, an errno value).
std::string whyNotStarted(const fsys::NativeName& path, int error);

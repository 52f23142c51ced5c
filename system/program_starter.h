#pragma once
// What the system needs besides a program file to start it, as the file's first bytes tell: the
// interpreter that a script's #! line names, or the program loader that an ELF program's header
// names. Only reads the file, a few kilobytes at most.

#include <cstdint>
#include <optional>
#include <string>

struct ProgramStarter {
    enum class Kind : std::uint8_t { interpreter, loader };
    Kind kind;
    std::string path; // empty: a #! line that names no interpreter

    bool operator==(const ProgramStarter&) const = default;
};

// Nothing for a program that needs no other file (a static ELF program), a format not told here
// (an ELF program of the other byte order, one the system starts by other means), a #! line
// longer than the system reads, and a file that cannot be read.
std::optional<ProgramStarter> programStarter(int fd);

#pragma once
// What the system needs besides a program file to start it, as the file's first bytes tell: the
// interpreter that a script's #! line names, or the program loader that an ELF program's header
// names; and whether the file is whole, as far as those bytes tell. Only reads the file, a few
// kilobytes at most.

#include <cstdint>
#include <optional>
#include <string>

struct ProgramStarter {
    enum class Kind : std::uint8_t { interpreter, loader };
    Kind kind;
    std::string path; // empty: a #! line that names no interpreter

    bool operator==(const ProgramStarter&) const = default;
};

// What the head of a program file tells.
struct ProgramHead {
    std::optional<ProgramStarter> starter = std::nullopt;
    // An ELF program cut in its header, or whose program headers, segments or section headers
    // reach past the end of the file: one not whole yet.
    bool cutShort = false;
    // A #! line that ends in a carriage return (saved with Windows line ends): the system keeps it
    // in the interpreter's name or in its argument.
    bool carriageReturn = false;
};

ProgramHead programHead(int fd);

// Nothing for a program that needs no other file (a static ELF program), a format not told here
// (an ELF program of the other byte order, one the system starts by other means), a #! line
// longer than the system reads, and a file that cannot be read.
std::optional<ProgramStarter> programStarter(int fd);

#include "system/program_starter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <elf.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// What the system reads of a file to tell its format, a #! line among it.
constexpr std::size_t headSize = 256;
// The most that the system reads of an ELF program's headers.
constexpr std::size_t maxProgramHeaders = 65536;

// Up to `size` bytes from `offset`; fewer only at the end of the file.
std::optional<std::vector<char>> readAt(int fd, std::size_t size, off_t offset) {
    std::vector<char> bytes(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool spaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// The interpreter as the system takes it from the #! line: the first word after "#!".
ProgramHead interpreterOf(std::string_view head) {
    const std::size_t lineEnd = head.find('\n');
    const bool wholeLine = lineEnd != std::string_view::npos || head.size() < headSize;
    std::string_view line =
        head.substr(2, lineEnd == std::string_view::npos ? head.npos : lineEnd - 2);
    line = line.substr(0, line.find('\0'));
    const auto start = std::ranges::find_if_not(line, spaceOrTab);
    const auto end = std::find_if(start, line.end(), spaceOrTab);
    // A name cut by the end of what is read is not known whole.
    if (!wholeLine && end == line.end()) {
        return {};
    }
    // The system drops the spaces and tabs that end the line, not a carriage return.
    const auto last = std::find_if_not(line.rbegin(), line.rend(), spaceOrTab);
    return {.starter = ProgramStarter{ProgramStarter::Kind::interpreter, std::string(start, end)},
            .carriageReturn = wholeLine && last != line.rend() && *last == '\r'};
}

// Where the part of the file that `offset` and `size` give ends; past any file when it cannot be
// told.
std::uint64_t endOf(std::uint64_t offset, std::uint64_t size) {
    return size > std::numeric_limits<std::uint64_t>::max() - offset
               ? std::numeric_limits<std::uint64_t>::max()
               : offset + size;
}

template <typename Header, typename ProgramHeader>
ProgramHead elfHead(int fd, std::string_view head) {
    Header header{};
    if (head.size() < sizeof header) {
        return {.cutShort = true}; // what is read is short only at the end of the file
    }
    std::memcpy(&header, head.data(), sizeof header);
    if ((header.e_type != ET_EXEC && header.e_type != ET_DYN) ||
        header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
        header.e_phnum > maxProgramHeaders / sizeof(ProgramHeader) ||
        header.e_phoff > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() / 2)) {
        return {};
    }
    const std::size_t size = header.e_phnum * sizeof(ProgramHeader);
    const auto table = readAt(fd, size, static_cast<off_t>(header.e_phoff));
    struct stat file {};
    if (!table || ::fstat(fd, &file) != 0) {
        return {};
    }
    if (table->size() != size) {
        return {.cutShort = true};
    }
    // The section headers come last in a file as a linker writes it: a copy cut anywhere ends
    // before them. A table of more than 0xff00 entries gives its size in its first entry.
    std::uint64_t end = header.e_shoff == 0
                            ? 0
                            : endOf(header.e_shoff, std::uint64_t{header.e_shentsize} *
                                                        std::max<std::uint64_t>(header.e_shnum, 1));
    ProgramHead read;
    bool loaderNamed = false; // the system takes the first name only
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ProgramHeader entry{};
        std::memcpy(&entry, table->data() + i * sizeof entry, sizeof entry);
        if (entry.p_filesz != 0) {
            end = std::max(end, endOf(entry.p_offset, entry.p_filesz));
        }
        if (entry.p_type != PT_INTERP || std::exchange(loaderNamed, true)) {
            continue;
        }
        // As the system takes it: a name of its own length, ended by a zero byte.
        if (entry.p_filesz < 2 || entry.p_filesz > PATH_MAX ||
            entry.p_offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() / 2)) {
            continue;
        }
        const auto name = readAt(fd, entry.p_filesz, static_cast<off_t>(entry.p_offset));
        if (name && name->size() == entry.p_filesz && name->back() == '\0') {
            read.starter = ProgramStarter{ProgramStarter::Kind::loader, std::string(name->data())};
        }
    }
    read.cutShort = end > static_cast<std::uint64_t>(file.st_size);
    return read;
}

ProgramHead elfHead(int fd, std::string_view head) {
    constexpr unsigned char ownOrder =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (head.size() <= EI_DATA) {
        return {.cutShort = true};
    }
    if (static_cast<unsigned char>(head[EI_DATA]) != ownOrder) {
        return {};
    }
    switch (head[EI_CLASS]) {
    case ELFCLASS64:
        return elfHead<Elf64_Ehdr, Elf64_Phdr>(fd, head);
    case ELFCLASS32:
        return elfHead<Elf32_Ehdr, Elf32_Phdr>(fd, head);
    default:
        return {};
    }
}

} // namespace

ProgramHead programHead(int fd) {
    const auto head = readAt(fd, headSize, 0);
    if (!head) {
        return {};
    }
    const std::string_view bytes(head->data(), head->size());
    if (bytes.starts_with("#!")) {
        return interpreterOf(bytes);
    }
    if (bytes.starts_with(ELFMAG)) {
        return elfHead(fd, bytes);
    }
    return {};
}

std::optional<ProgramStarter> programStarter(int fd) {
    return programHead(fd).starter;
}

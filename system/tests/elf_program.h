#pragma once
// Test support: the bytes of an ELF program of this machine's byte order, 32-bit or 64-bit, made
// of its header, one program header and what that names: no code, enough for what looks at a
// program's headers without starting it.

#include <bit>
#include <cstring>
#include <elf.h>
#include <string>
#include <type_traits>

namespace testsupport {

// The program header names its loader by the bytes of `loader`, taken as they are: a name as the
// system takes it ends with its zero byte. `change` may then change either header.
template <typename Header, typename ProgramHeader, typename Change>
std::string elfProgram(const Change& change,
                       const std::string& loader = std::string("/lib/ld.so\0", 11)) {
    static_assert(std::is_same_v<Header, Elf64_Ehdr> == std::is_same_v<ProgramHeader, Elf64_Phdr>);
    Header header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = std::is_same_v<Header, Elf64_Ehdr> ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_type = ET_DYN;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(ProgramHeader);
    header.e_phnum = 1;
    ProgramHeader entry{};
    entry.p_type = PT_INTERP;
    entry.p_offset = sizeof header + sizeof entry;
    entry.p_filesz = static_cast<decltype(entry.p_filesz)>(loader.size());
    change(header, entry);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return bytes + loader;
}

// A program whose headers name `loader` (without its zero byte), as they are.
template <typename Header, typename ProgramHeader>
std::string elfProgramWithLoader(const std::string& loader) {
    return elfProgram<Header, ProgramHeader>([](Header&, ProgramHeader&) {},
                                             loader + std::string(1, '\0'));
}

} // namespace testsupport

/*
 * Tests that programStarter names what starts a program read from an open descriptor, and that
 * programHead flags a program that ends before its headers reach and a #! line ending in a
 * carriage return. A #! line yields its first word as the interpreter, and an ELF program yields
 * the loader it names. Each case writes its bytes to an in-memory file through fileOf and passes
 * that descriptor. ELF cases come from testsupport::elfProgram, which takes a callback that alters
 * the file header and one program header before the bytes are built.
 */
#include "system/program_starter.h"
#include "system/tests/elf_program.h"
#include "system/unique_fd.h"
#include "testing/test_files.h"

#include <cstdint>
#include <elf.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

// A file in memory holding the bytes.
sys::UniqueFd fileOf(const std::string& bytes) {
    // memfd_create gives an anonymous file with no path on disk. MFD_CLOEXEC keeps it from passing
    // to any program this process runs.
    sys::UniqueFd fd(::memfd_create("program", MFD_CLOEXEC));
    EXPECT_TRUE(fd);
    // A short or failed write fails the test instead of leaving a file that holds only part of the
    // bytes.
    EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return fd;
}

std::optional<std::string> interpreterOf(const std::string& bytes) {
    // The UniqueFd from fileOf is a temporary that lives until the end of this statement, so the
    // descriptor is open only while programStarter runs.
    const auto starter = programStarter(fileOf(bytes).get());
    if (!starter) {
        return std::nullopt;
    }
    // A #! case that came back as a loader fails here even when the path matches.
    EXPECT_EQ(starter->kind, ProgramStarter::Kind::interpreter);
    return starter->path;
}

// A 64-bit ELF program whose headers say `change` to them.
std::string elfProgram(const std::function<void(Elf64_Ehdr&, Elf64_Phdr&)>& change,
                       const std::string& loader = std::string("/lib/ld.so\0", 11)) {
    // The default name is 11 bytes: the 10 characters of /lib/ld.so and a terminating NUL. The "a
    // name without its end" case passes the 10 without it.
    return testsupport::elfProgram<Elf64_Ehdr, Elf64_Phdr>(change, loader);
}

// The interpreter is the #! line's first word, as the system takes it.
TEST(ProgramStarterTest, TakesTheInterpreterOfTheHashBangLine) {
    // A nullopt interpreter means programStarter must find no starter at all.
    const struct {
        std::string bytes;
        std::optional<std::string> interpreter;
    } cases[] = {
        {"#!/bin/sh\necho\n", "/bin/sh"},
        {"#! \t/usr/bin/env python3 -u\n", "/usr/bin/env"},
        {"#!/bin/sh\r\n", "/bin/sh\r"}, // a line written on Windows names another file
        {"#!/opt/x", "/opt/x"},         // the whole file
        {"#!  \n/bin/sh\n", ""},
        {"#!", ""},
        // Longer than the system reads: not known whole.
        {"#!/" + std::string(300, 'x') + "\n", std::nullopt},
        // Known whole within what is read, though the line goes on.
        {"#!/bin/sh " + std::string(300, 'x') + "\n", "/bin/sh"},
        {"echo\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Only the first 40 bytes are traced, so the 300-byte cases stay readable in failure
        // output.
        SCOPED_TRACE(c.bytes.substr(0, 40));
        EXPECT_EQ(interpreterOf(c.bytes), c.interpreter);
    }
}

// An ELF program's loader is read only as far as its headers hold together.
TEST(ProgramStarterTest, TakesTheLoaderOfAnElfProgramWhoseHeadersHoldTogether) {
    // A generic lambda, so one no-op fits both the 32-bit and the 64-bit header pairs.
    const auto unchanged = [](auto&, auto&) {};
    const struct {
        const char* name;
        std::string bytes;
    } loaded[] = {
        {"64-bit", elfProgram(unchanged)},
        {"32-bit", testsupport::elfProgram<Elf32_Ehdr, Elf32_Phdr>(unchanged)},
    };
    for (const auto& c : loaded) {
        SCOPED_TRACE(c.name);
        // Both widths must give the loader kind and the name without its NUL.
        EXPECT_EQ(programStarter(fileOf(c.bytes).get()),
                  (ProgramStarter{ProgramStarter::Kind::loader, "/lib/ld.so"}));
    }

    const struct {
        const char* name;
        std::string bytes;
    } none[] = {
        {"no loader", elfProgram([](Elf64_Ehdr&, Elf64_Phdr& entry) { entry.p_type = PT_LOAD; })},
        {"a name without its end", elfProgram(unchanged, "/lib/ld.so")},
        {"a name longer than the file",
         elfProgram([](Elf64_Ehdr&, Elf64_Phdr& entry) { entry.p_filesz = 4000; })},
        {"a name longer than a path can be", elfProgram([](Elf64_Ehdr&, Elf64_Phdr& entry) {
             // 1 << 40 is 1099511627776 bytes, far past the file and any path length.
             entry.p_filesz = std::uint64_t{1} << 40;
         })},
        {"a name of one byte",
         elfProgram([](Elf64_Ehdr&, Elf64_Phdr& entry) { entry.p_filesz = 1; })},
        {"headers past the end",
         elfProgram([](Elf64_Ehdr& header, Elf64_Phdr&) { header.e_phoff = 1 << 20; })},
        {"too many headers",
         elfProgram([](Elf64_Ehdr& header, Elf64_Phdr&) { header.e_phnum = 0xffff; })},
        {"headers of another size",
         elfProgram([](Elf64_Ehdr& header, Elf64_Phdr&) { header.e_phentsize = 32; })},
        {"not a program",
         elfProgram([](Elf64_Ehdr& header, Elf64_Phdr&) { header.e_type = ET_REL; })},
        {"the other byte order", elfProgram([](Elf64_Ehdr& header, Elf64_Phdr&) {
             // Only the marker is flipped and the fields stay as written, so every multi-byte
             // field reads with the wrong byte order.
             header.e_ident[EI_DATA] =
                 header.e_ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
         })},
        {"cut in its header", std::string(ELFMAG) + "\x02\x01"},
        {"a 32-bit program with headers of the 64-bit size",
         testsupport::elfProgram<Elf32_Ehdr, Elf32_Phdr>(
             [](Elf32_Ehdr& header, Elf32_Phdr&) { header.e_phentsize = sizeof(Elf64_Phdr); })},
        {"a 32-bit program cut in its header",
         testsupport::elfProgram<Elf32_Ehdr, Elf32_Phdr>(unchanged).substr(0, 40)},
    };
    // Each of these headers is malformed in one way, and each must give no starter rather than a
    // wrong loader.
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(programStarter(fileOf(c.bytes).get()), std::nullopt);
    }
}

// A program not whole yet ends before what its headers reach; a #! line saved on Windows ends in a
// carriage return, which the system keeps. Other formats are not told.
TEST(ProgramStarterTest, TellsAProgramCutShortAndAHashBangLineEndingInACarriageReturn) {
    const auto unchanged = [](auto&, auto&) {};
    // A real executable gives a real layout. Asserting more than 4096 bytes makes the quarter cut
    // at least 1024 bytes long, which is past the 100-byte and 40-byte cuts.
    const std::string real = testing_support::readFile("/bin/cat");
    ASSERT_GT(real.size(), 4096u);
    const struct {
        const char* name;
        std::string bytes;
        bool cutShort;
        bool carriageReturn;
    } cases[] = {
        {"a whole program", elfProgram(unchanged), false, false},
        {"a whole 32-bit program", testsupport::elfProgram<Elf32_Ehdr, Elf32_Phdr>(unchanged),
         false, false},
        {"a whole build", real, false, false},
        {"a build without its last byte", real.substr(0, real.size() - 1), true, false},
        {"a build cut in its segments", real.substr(0, real.size() / 4), true, false},
        {"a build cut in its program headers", real.substr(0, 100), true, false},
        {"a build cut in its header", real.substr(0, 40), true, false},
        {"a build cut in its first bytes", real.substr(0, 5), true, false},
        {"a segment past the end", elfProgram([](Elf64_Ehdr&, Elf64_Phdr& entry) {
             entry.p_type = PT_LOAD;
             // Offset 4096 places the loaded segment past the end of the small built program, so
             // the program counts as cut short.
             entry.p_offset = 4096;
         }),
         true, false},
        {"a segment whose end is past any number", elfProgram([](Elf64_Ehdr&, Elf64_Phdr& entry) {
             entry.p_type = PT_LOAD;
             // The offset is 2^64 - 5, and adding 16 wraps to 11. The expectation of true shows
             // the end must be judged past the file, not taken as the wrapped value.
             entry.p_offset = ~std::uint64_t{0} - 4;
             entry.p_filesz = 16;
         }),
         true, false},
        {"section headers past the end", elfProgram([](Elf64_Ehdr& header, Elf64_Phdr&) {
             // Three section headers from offset 4096 reach past the file even though every
             // segment fits.
             header.e_shoff = 4096;
             header.e_shentsize = sizeof(Elf64_Shdr);
             header.e_shnum = 3;
         }),
         true, false},
        {"a 32-bit program cut in its loader's name",
         testsupport::elfProgram<Elf32_Ehdr, Elf32_Phdr>(unchanged).substr(0, 90), true, false},
        {"a program of the other byte order, cut", elfProgram([](Elf64_Ehdr& header, Elf64_Phdr&) {
                                                       // Cut to 100 bytes, headers in the other byte order
                                                       // are not read as a truncated program, so nothing is
                                                       // told.
                                                       header.e_ident[EI_DATA] =
                                                           header.e_ident[EI_DATA] == ELFDATA2LSB
                                                               ? ELFDATA2MSB
                                                               : ELFDATA2LSB;
                                                   }).substr(0, 100),
         false, false},
        {"a script saved on Windows", "#!/bin/sh\r\necho\r\n", false, true},
        {"a script of one line saved on Windows", "#!/bin/sh\r", false, true},
        {"an argument that ends in a carriage return", "#!/bin/sh -e\r \t\n", false, true},
        {"a carriage return inside the line", "#!/bin/sh -e\rx\n", false, false},
        {"a carriage return on the next line", "#!/bin/sh\n\r\n", false, false},
        {"a line longer than the system reads", "#!/bin/sh " + std::string(300, 'x') + "\r\n",
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // programHead returns both flags together, and each case checks both, so a wrong extra
        // flag also fails.
        const ProgramHead head = programHead(fileOf(c.bytes).get());
        EXPECT_EQ(head.cutShort, c.cutShort);
        EXPECT_EQ(head.carriageReturn, c.carriageReturn);
    }
}

} // namespace

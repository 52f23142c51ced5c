#include "system/fd_io.h"
#include "system/program_file.h"
#include "system/tests/elf_program.h"
#include "system/tests/no_execution_mount.h"
#include "testing/test_files.h"

#include <QTemporaryDir>
#include <cerrno>
#include <elf.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes the file with the permissions; false when it cannot.
bool put(const fs::path& file, std::string_view bytes, fs::perms perms = fs::perms::owner_all) {
    testing_support::writeFile(file, bytes);
    std::error_code error;
    fs::permissions(file, perms, error);
    return !error;
}

constexpr fs::perms readWriteOnly = fs::perms::owner_read | fs::perms::owner_write;

std::string script(const std::string& interpreter) {
    return "#!" + interpreter + "\necho\n";
}

std::string program64(const std::string& loader) {
    return testsupport::elfProgramWithLoader<Elf64_Ehdr, Elf64_Phdr>(loader);
}

std::string program32(const std::string& loader) {
    return testsupport::elfProgramWithLoader<Elf32_Ehdr, Elf32_Phdr>(loader);
}

std::string described(const ProgramFileState& state) {
    constexpr const char* faults[] = {"none",         "missing",        "not a file",
                                      "no execution", "not executable", "no interpreter"};
    constexpr const char* whose[] = {"program", "interpreter", "loader"};
    return std::string(faults[static_cast<int>(state.fault)]) + ", the " +
           whose[static_cast<int>(state.whose)] + "'s fault: " + state.why;
}

std::string withFolder(std::string text, const fs::path& folder) {
    const std::string mark = "<folder>";
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + folder.string().size())) {
        text.replace(at, mark.size(), folder.string());
    }
    return text;
}

// What an update may leave as the program file, and what looking at it tells.
struct Cause {
    const char* name;
    // Puts the program file and what it needs in place, in a folder that is there; false when it
    // cannot.
    std::function<bool(const fs::path& folder, const fs::path& program)> make;
    ProgramFault fault;
    FaultyFile whose;
    std::string why; // '<folder>' stands for the folder
    bool onNoExecutionMount = false;
};

void PrintTo(const Cause& cause, std::ostream* out) {
    *out << cause.name;
}

const std::vector<Cause>& causes() {
    using enum ProgramFault;
    static const std::vector<Cause> all = {
        {"AScriptWhoseInterpreterIsThere",
         [](const fs::path&, const fs::path& program) { return put(program, script("/bin/sh")); },
         none, FaultyFile::program, ""},
        {"A32BitProgramWhoseLoaderIsThere",
         [](const fs::path& folder, const fs::path& program) {
             return put(folder / "ld.so", "") && put(program, program32(folder / "ld.so"));
         },
         none, FaultyFile::program, ""},
        // The system may start other formats by other means.
        {"AFileOfNoFormatKnownHere",
         [](const fs::path&, const fs::path& program) {
             return put(program, std::string(64, '\x7f'));
         },
         none, FaultyFile::program, ""},
        {"Missing", [](const fs::path&, const fs::path&) { return true; }, missing,
         FaultyFile::program, "the program file is missing"},
        {"APathThroughAPlainFile",
         [](const fs::path& folder, const fs::path&) {
             return fs::remove_all(folder) > 0 && put(folder, "");
         },
         missing, FaultyFile::program,
         "the program file is missing: \"<folder>\" on its path is a file, not a folder"},
        {"AFolder",
         [](const fs::path&, const fs::path& program) { return fs::create_directory(program); },
         notAFile, FaultyFile::program, "the program file is a folder"},
        {"APipe",
         [](const fs::path&, const fs::path& program) {
             return ::mkfifo(program.c_str(), 0700) == 0;
         },
         notAFile, FaultyFile::program, "the program file is not a regular file"},
        {"OnAFileSystemMountedWithoutExecution",
         [](const fs::path&, const fs::path& program) { return put(program, script("/bin/sh")); },
         noExecution, FaultyFile::program,
         "the program file lies on a file system mounted without execution (noexec)", true},
        // Root too cannot execute a file that has no execute permission at all.
        {"NotExecutable",
         [](const fs::path&, const fs::path& program) {
             return put(program, script("/bin/sh"), readWriteOnly);
         },
         notExecutable, FaultyFile::program, "the program file is not executable for this user"},
        {"ALinkToItself",
         [](const fs::path&, const fs::path& program) {
             std::error_code error;
             fs::create_symlink(program, program, error);
             return !error;
         },
         notExecutable, FaultyFile::program,
         "the program file cannot be looked at (" + sys::errorText(ELOOP) + ")"},
        {"AHashBangLineThatNamesNoInterpreter",
         [](const fs::path&, const fs::path& program) { return put(program, "#!  \necho\n"); },
         noInterpreter, FaultyFile::program,
         "the program file has a #! line that names no interpreter"},
        {"AScriptWhoseInterpreterIsMissing",
         [](const fs::path&, const fs::path& program) {
             return put(program, script("/nonexistent/interpreter -x"));
         },
         missing, FaultyFile::interpreter,
         "the #! interpreter \"/nonexistent/interpreter\" of the program file is missing"},
        {"AScriptWhoseInterpreterIsNotExecutable",
         [](const fs::path& folder, const fs::path& program) {
             return put(folder / "tool", script("/bin/sh"), readWriteOnly) &&
                    put(program, script(folder / "tool"));
         },
         notExecutable, FaultyFile::interpreter,
         "the #! interpreter \"<folder>/tool\" of the program file is not executable for this "
         "user"},
        {"AScriptWhoseInterpretersInterpreterIsMissing",
         [](const fs::path& folder, const fs::path& program) {
             return put(folder / "tool", script("/nonexistent/interpreter")) &&
                    put(program, script(folder / "tool"));
         },
         missing, FaultyFile::interpreter,
         "the #! interpreter \"/nonexistent/interpreter\" of the #! interpreter \"<folder>/tool\" "
         "of the program file is missing"},
        {"AProgramWhoseLoaderIsMissing",
         [](const fs::path&, const fs::path& program) {
             return put(program, program64("/nonexistent/ld.so"));
         },
         missing, FaultyFile::loader,
         "the program loader \"/nonexistent/ld.so\" of the program file is missing"},
        {"A32BitProgramWhoseLoaderIsMissing",
         [](const fs::path&, const fs::path& program) {
             return put(program, program32("/nonexistent/ld-linux.so.2"));
         },
         missing, FaultyFile::loader,
         "the program loader \"/nonexistent/ld-linux.so.2\" of the program file is missing"},
        {"AProgramWhoseLoaderIsNotExecutable",
         [](const fs::path& folder, const fs::path& program) {
             return put(folder / "ld.so", "", readWriteOnly) &&
                    put(program, program64(folder / "ld.so"));
         },
         notExecutable, FaultyFile::loader,
         "the program loader \"<folder>/ld.so\" of the program file is not executable for this "
         "user"},
        // The fault is the loader's, however many files lie between.
        {"AScriptWhoseInterpretersLoaderIsMissing",
         [](const fs::path& folder, const fs::path& program) {
             return put(folder / "python3", program64("/nonexistent/ld.so")) &&
                    put(program, script(" " + (folder / "python3").string()));
         },
         missing, FaultyFile::loader,
         "the program loader \"/nonexistent/ld.so\" of the #! interpreter \"<folder>/python3\" of "
         "the program file is missing"},
    };
    return all;
}

class ProgramFileStateTest : public testing::TestWithParam<Cause> {};

TEST_P(ProgramFileStateTest, TellsTheCauseWhoseFaultItIsAndWhy) {
    const Cause& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = fs::path(dir.path().toStdString()) / "program";
    ASSERT_TRUE(fs::create_directory(folder));
    std::optional<testsupport::NoExecutionMount> mount;
    if (c.onNoExecutionMount) {
        mount.emplace(folder.string());
        if (!mount->mounted()) {
            GTEST_SKIP() << "cannot mount a file system without execution here: "
                         << sys::errorText(mount->error());
        }
    }
    const fs::path program = folder / "qbd-remote-proxy";
    ASSERT_TRUE(c.make(folder, program));

    const ProgramFileState state = programFileState(program.string());
    EXPECT_EQ(described(state), described({c.fault, c.whose, withFolder(c.why, folder)}));
    EXPECT_EQ(state.startable(), c.fault == ProgramFault::none);
}

INSTANTIATE_TEST_SUITE_P(Causes, ProgramFileStateTest, testing::ValuesIn(causes()),
                         [](const testing::TestParamInfo<Cause>& info) { return info.param.name; });

// What looking at the file tells comes first: a script whose interpreter is missing fails to start
// with ENOENT too. The system's word comes only for a file in which nothing is seen.
TEST(ProgramFileTest, AFailedStartIsToldByItsCauseBeforeWhatTheSystemSaid) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();
    const fs::path startable = folder / "startable";
    const fs::path orphan = folder / "orphan";
    ASSERT_TRUE(put(startable, script("/bin/sh")));
    ASSERT_TRUE(put(orphan, script("/nonexistent/interpreter")));
    const struct {
        fs::path program;
        int error;
        std::string said;
    } cases[] = {
        {startable, ENOENT,
         "the program file is there, but a file that starting it needs is missing (" +
             sys::errorText(ENOENT) + ")"},
        {startable, ETXTBSY, sys::errorText(ETXTBSY)},
        {orphan, ENOENT,
         "the #! interpreter \"/nonexistent/interpreter\" of the program file is "
         "missing"},
        {folder / "missing", EACCES, "the program file is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.string() + " " + sys::errorText(c.error));
        EXPECT_EQ(whyNotStarted(c.program.string(), c.error),
                  "Cannot start \"" + c.program.string() + "\": " + c.said);
    }
}

} // namespace

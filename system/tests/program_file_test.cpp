#include "system/fd_io.h"
#include "system/program_file.h"
#include "system/tests/child_run.h"
#include "system/tests/descriptor_holders.h"
#include "system/tests/elf_program.h"
#include "system/tests/no_execution_mount.h"
#include "system/tests/stepped_install.h"
#include "system/unique_fd.h"
#include "testing/test_files.h"

#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <ostream>
#include <sched.h>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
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
    constexpr const char* faults[] = {
        "none",           "missing",          "not a file",   "no execution",   "not executable",
        "no interpreter", "windows line end", "being copied", "left incomplete"};
    constexpr const char* whose[] = {"program", "interpreter", "loader"};
    return std::string(faults[static_cast<int>(state.fault)]) + ", the " +
           whose[static_cast<int>(state.whose)] + "'s fault: " + state.why;
}

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
        text.replace(at, mark.size(), by);
    }
    return text;
}

std::string withFolder(const std::string& text, const fs::path& folder) {
    return replaced(replaced(text, "<folder>", folder.string()), "<pid>",
                    std::to_string(::getpid()));
}

// A build of a real program: its headers name segments and section headers all over the file.
std::string realProgram() {
    return testing_support::readFile("/bin/cat");
}

// A look's wait for its scan where a test tells what the finished scan found: a guard against a
// hang only.
constexpr std::chrono::minutes untilScanned{1};

// What an update may leave as the program file, and what looking at it tells.
struct Cause {
    const char* name;
    // Puts the program file and what it needs in place, in a folder that is there; false when it
    // cannot.
    std::function<bool(const fs::path& folder, const fs::path& program)> make;
    ProgramFault fault;
    FaultyFile whose;
    std::string why; // '<folder>' stands for the folder, '<pid>' for this process
    bool onNoExecutionMount = false;
    // How this process holds the program file open while it is looked at (O_WRONLY, say).
    std::optional<int> heldOpen = std::nullopt;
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
        {"AProgramThatIsWhole",
         [](const fs::path&, const fs::path& program) { return put(program, realProgram()); }, none,
         FaultyFile::program, ""},
        {"HeldOpenForReadingOnly",
         [](const fs::path&, const fs::path& program) { return put(program, realProgram()); }, none,
         FaultyFile::program, "", false, O_RDONLY},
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
        // The system takes the carriage return into the interpreter's name or its argument.
        {"AScriptSavedWithWindowsLineEnds",
         [](const fs::path&, const fs::path& program) {
             return put(program, "#!/bin/sh\r\necho\r\n");
         },
         windowsLineEnd, FaultyFile::program,
         "the program file has a #! line that ends in a carriage return (saved with Windows line "
         "ends)"},
        {"AScriptWhoseArgumentEndsInACarriageReturn",
         [](const fs::path&, const fs::path& program) {
             return put(program, "#!/bin/sh -e \t\r \n");
         },
         windowsLineEnd, FaultyFile::program,
         "the program file has a #! line that ends in a carriage return (saved with Windows line "
         "ends)"},
        {"AScriptWithACarriageReturnInsideItsLine",
         [](const fs::path&, const fs::path& program) { return put(program, "#!/bin/sh -e\rx\n"); },
         none, FaultyFile::program, ""},
        {"AScriptWhoseInterpretersLineEndsInACarriageReturn",
         [](const fs::path& folder, const fs::path& program) {
             return put(folder / "tool", "#!/bin/sh\r\n") && put(program, script(folder / "tool"));
         },
         windowsLineEnd, FaultyFile::interpreter,
         "the #! interpreter \"<folder>/tool\" of the program file has a #! line that ends in a "
         "carriage return (saved with Windows line ends)"},
        // What a copy leaves while it goes on.
        {"HeldOpenForWriting",
         [](const fs::path&, const fs::path& program) { return put(program, realProgram()); },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (process <pid> holds it open for writing)",
         false, O_WRONLY},
        {"HeldOpenForReadingAndWriting",
         [](const fs::path&, const fs::path& program) { return put(program, script("/bin/sh")); },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (process <pid> holds it open for writing)",
         false, O_RDWR},
        // As install copies: the execute permission comes at the end.
        {"HeldOpenForWritingWithoutExecutePermission",
         [](const fs::path&, const fs::path& program) {
             return put(program, realProgram(), readWriteOnly);
         },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (process <pid> holds it open for writing)",
         false, O_WRONLY},
        {"HeldOpenForWritingOnAFileSystemMountedWithoutExecution",
         [](const fs::path&, const fs::path& program) { return put(program, script("/bin/sh")); },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (process <pid> holds it open for writing)",
         true, O_WRONLY},
        {"Empty", [](const fs::path&, const fs::path& program) { return put(program, ""); },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (it is empty)"},
        {"AProgramCutShort",
         [](const fs::path&, const fs::path& program) {
             const std::string whole = realProgram();
             return !whole.empty() && put(program, whole.substr(0, whole.size() - 1));
         },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (it ends before the end that its headers "
         "give)"},
        // As install leaves a copy it stopped: what is missing is told before the permission.
        {"EmptyWithoutExecutePermission",
         [](const fs::path&, const fs::path& program) { return put(program, "", readWriteOnly); },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (it is empty)"},
        {"AProgramCutShortWithoutExecutePermission",
         [](const fs::path&, const fs::path& program) {
             const std::string whole = realProgram();
             return !whole.empty() &&
                    put(program, whole.substr(0, whole.size() / 2), readWriteOnly);
         },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (it ends before the end that its headers "
         "give)"},
        {"AProgramCutInItsProgramHeaders",
         [](const fs::path&, const fs::path& program) {
             return put(program, realProgram().substr(0, 100));
         },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (it ends before the end that its headers "
         "give)"},
        {"AProgramCutInItsHeader",
         [](const fs::path&, const fs::path& program) {
             return put(program, realProgram().substr(0, 20));
         },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (it ends before the end that its headers "
         "give)"},
        {"AProgramWhoseLoadersNameIsCut",
         [](const fs::path&, const fs::path& program) {
             const std::string whole = program64("/lib/ld.so");
             return put(program, whole.substr(0, whole.size() - 3));
         },
         beingCopied, FaultyFile::program,
         "the program file is still being copied in (it ends before the end that its headers "
         "give)"},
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
    sys::UniqueFd held;
    if (c.heldOpen) {
        held.reset(::open(program.c_str(), *c.heldOpen | O_CLOEXEC));
        ASSERT_TRUE(held) << sys::errorText(errno);
    }

    const ProgramFileState expected{c.fault, c.whose, withFolder(c.why, folder)};
    // A writer is looked for by the watch alone: its first look waits for the scan it asks for
    // (here as long as the scan takes, not the tray's bound).
    ProgramFileWatch watch({}, {}, untilScanned);
    const ProgramFileState watched = watch.look(program.string());
    EXPECT_EQ(described(watched), described(expected));
    EXPECT_EQ(watched.startable(), c.fault == ProgramFault::none);
    const bool written = c.heldOpen && (*c.heldOpen & O_ACCMODE) != O_RDONLY;
    if (!written) {
        EXPECT_EQ(described(programFileState(program.string())), described(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, ProgramFileStateTest, testing::ValuesIn(causes()),
                         [](const testing::TestParamInfo<Cause>& info) { return info.param.name; });

// A copy that cannot be seen (a process of another user, another machine) shows as a file that
// changed between two looks; the next look finds it settled, and one after a forget or at another
// path compares with nothing. A change that leaves the file unstartable is told by its own cause.
TEST(ProgramFileWatchTest, AFileThatChangedSinceTheLastLookIsStillBeingCopiedIn) {
    const auto whole = [](const fs::path& program) { return put(program, script("/bin/sh")); };
    const std::string startable = described({});
    const std::string copying =
        "being copied, the program's fault: the program file is still being copied in (it has "
        "changed since the last look)";
    const struct {
        const char* name;
        std::function<bool(const fs::path& program)> before; // what the first look sees
        std::function<bool(const fs::path& program)> change;
        std::string changed; // what the look after the change tells
        std::string settled; // and the one after that
    } cases[] = {
        {"unchanged", whole, [](const fs::path&) { return true; }, startable, startable},
        {"there where none was", [](const fs::path&) { return true; }, whole, copying, startable},
        {"grown", whole,
         [](const fs::path& program) { return put(program, script("/bin/sh") + "echo\n"); },
         copying, startable},
        {"another file of the same bytes", whole,
         [](const fs::path& program) {
             const fs::path next = program.string() + ".new";
             std::error_code error;
             return put(next, script("/bin/sh")) && (fs::rename(next, program, error), !error);
         },
         copying, startable},
        // As a copy that keeps the times of what it copies sets them at its end.
        {"given another time", whole,
         [](const fs::path& program) {
             const timespec times[] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
             return ::utimensat(AT_FDCWD, program.c_str(), times, 0) == 0;
         },
         copying, startable},
        {"removed", whole, [](const fs::path& program) { return fs::remove(program); },
         "missing, the program's fault: the program file is missing",
         "missing, the program's fault: the program file is missing"},
        // As install -s strips a file after closing it, before it gives the file its mode.
        {"made not executable", whole,
         [](const fs::path& program) {
             std::error_code error;
             fs::permissions(program, readWriteOnly, error);
             return !error;
         },
         "being copied, the program's fault: the program file is still being copied in (it is "
         "not executable yet, and it has changed since the last look)",
         "not executable, the program's fault: the program file is not executable for this user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
        const fs::path other = fs::path(dir.path().toStdString()) / "other";
        ASSERT_TRUE(c.before(program));
        // A file made not executable is told so once its scan has found no writer.
        ProgramFileWatch watch({}, {}, untilScanned);
        watch.look(program.string());
        ASSERT_TRUE(c.change(program));
        EXPECT_EQ(described(watch.look(program.string())), c.changed);
        EXPECT_EQ(described(watch.look(program.string())), c.settled);

        // A look at another path, and a forget, leave nothing to compare with.
        const auto grow = [&] {
            const std::string bytes = testing_support::readFile(program);
            return put(program, bytes + "echo\n");
        };
        ASSERT_TRUE(put(other, script("/bin/sh")));
        watch.look(other.string());
        ASSERT_TRUE(grow());
        EXPECT_EQ(described(watch.look(program.string())), startable);
        watch.forget();
        ASSERT_TRUE(grow());
        EXPECT_EQ(described(watch.look(program.string())), startable);
    }
}

// A copy that stopped (an empty file, one cut short) with nothing writing to it and nothing
// changing it for a minute from the first look is told as left incomplete; a change or a writer
// makes it a copy going on again, whose minute starts anew.
TEST(ProgramFileWatchTest, AnIncompleteFileThatStaysSoIsACopyLeftIncomplete) {
    const std::string whole = realProgram();
    ASSERT_FALSE(whole.empty());
    const struct {
        const char* name;
        std::string bytes;
        std::string sign;
        // Changes the file and leaves it as incomplete as before, with the permissions.
        std::function<bool(const fs::path& program, fs::perms perms)> change;
    } cases[] = {
        {"empty", "", "it is empty",
         [](const fs::path& program, fs::perms) {
             const timespec times[] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
             return ::utimensat(AT_FDCWD, program.c_str(), times, 0) == 0;
         }},
        {"cut short", whole.substr(0, whole.size() / 2),
         "it ends before the end that its headers give",
         [&](const fs::path& program, fs::perms perms) {
             return put(program, whole.substr(0, whole.size() / 2 + 1), perms);
         }},
    };
    // Without the execute permission too, as install leaves a copy that it stopped.
    for (const auto& c : cases) {
        for (const fs::perms perms : {fs::perms::owner_all, readWriteOnly}) {
            SCOPED_TRACE(std::string(c.name) +
                         (perms == readWriteOnly ? ", without execute permission" : ""));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
            ASSERT_TRUE(put(program, c.bytes, perms));
            const std::string copying = "being copied, the program's fault: the program file is "
                                        "still being copied in (" +
                                        c.sign + ")";
            const std::string left = "left incomplete, the program's fault: the program file is "
                                     "incomplete and no copy goes on (" +
                                     c.sign + "; it has not changed for a minute)";
            auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
            ProgramFileWatch watch([&] { return now; });
            // Each look after its scan has finished, as at checks some seconds apart.
            const auto lookAt = [&](std::chrono::seconds since) {
                now += since;
                const std::string told = described(watch.look(program.string()));
                EXPECT_TRUE(watch.waitForScan());
                return told;
            };
            const auto justBefore = ProgramFileWatch::abandonedAfter - std::chrono::seconds(1);

            EXPECT_EQ(lookAt({}), copying);
            EXPECT_EQ(lookAt(justBefore), copying);
            EXPECT_EQ(lookAt(std::chrono::seconds(1)), left);
            EXPECT_EQ(lookAt(std::chrono::seconds(5)), left);

            ASSERT_TRUE(c.change(program, perms));
            EXPECT_EQ(lookAt(std::chrono::seconds(5)), copying);
            EXPECT_EQ(lookAt(justBefore), copying);
            EXPECT_EQ(lookAt(std::chrono::seconds(1)), left);

            // A writer that comes back: told as soon as a scan has found it, and the minute starts
            // again once it is gone.
            sys::UniqueFd writer(::open(program.c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_TRUE(writer) << sys::errorText(errno);
            lookAt(std::chrono::seconds(5));
            EXPECT_EQ(
                lookAt(std::chrono::seconds(5)),
                "being copied, the program's fault: the program file is still being copied in "
                "(process " +
                    std::to_string(::getpid()) + " holds it open for writing)");
            writer.reset();
            EXPECT_EQ(lookAt(std::chrono::seconds(5)), copying);
            EXPECT_EQ(lookAt(justBefore), copying);
            EXPECT_EQ(lookAt(std::chrono::seconds(1)), left);

            // A forget (a stop, a start) keeps the minute of a file that has not changed; a
            // change starts it again.
            watch.forget();
            EXPECT_EQ(lookAt(std::chrono::seconds(5)), left);
            ASSERT_TRUE(c.change(program, perms));
            watch.forget();
            EXPECT_EQ(lookAt(std::chrono::seconds(5)), copying);
            watch.forget();
            EXPECT_EQ(lookAt(justBefore), copying);
            watch.forget();
            EXPECT_EQ(lookAt(std::chrono::seconds(1)), left);
        }
    }
}

// A writer that a scan found and that has let the file go since is not told from that scan: the
// file is whole at the first look after.
TEST(ProgramFileWatchTest, AWriterThatHasLetGoIsNotToldFromTheScanBefore) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
    ASSERT_TRUE(put(program, script("/bin/sh")));
    sys::UniqueFd writer(::open(program.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer) << sys::errorText(errno);
    ProgramFileWatch watch;
    watch.look(program.string());
    ASSERT_TRUE(watch.waitForScan());
    EXPECT_EQ(described(watch.look(program.string())),
              withFolder("being copied, the program's fault: the program file is still being "
                         "copied in (process <pid> holds it open for writing)",
                         {}));
    ASSERT_TRUE(watch.waitForScan());
    writer.reset();
    EXPECT_EQ(described(watch.look(program.string())), described({}));
}

// Holds the watch's scans for a writer until let through, as a scan of many processes holding
// many files open takes longer than a look waits; let through, they scan /proc.
class ScanGate {
public:
    WriterScan scan() {
        return [this](const WrittenFile& file, std::stop_token stop) -> std::optional<pid_t> {
            {
                std::unique_lock lock(mutex_);
                ++begun_;
                changed_.notify_all();
                if (!changed_.wait(lock, stop, [&] { return open_ || passes_ > 0; })) {
                    return std::nullopt;
                }
                if (!open_) {
                    --passes_;
                }
            }
            return processWritingTo(file, stop);
        };
    }
    void letThrough(bool open) {
        {
            const std::scoped_lock lock(mutex_);
            open_ = open;
        }
        changed_.notify_all();
    }
    // Lets that many scans through, one each.
    void letThrough(int scans) {
        {
            const std::scoped_lock lock(mutex_);
            passes_ += scans;
        }
        changed_.notify_all();
    }
    // Waits until that many scans have begun; false after a minute, a guard against a hang only.
    bool waitForScans(int scans) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return begun_ >= scans; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    int passes_ = 0;
    int begun_ = 0;
};

const std::string notScannedYet =
    "being copied, the program's fault: the program file is still being copied in (it is not "
    "executable yet, and no search for a process writing to it has ended since it appeared or "
    "changed)";

const std::string toldNotExecutable =
    "not executable, the program's fault: the program file is not executable for this user";

std::string writtenBy(pid_t pid) {
    return "being copied, the program's fault: the program file is still being copied in "
           "(process " +
           std::to_string(pid) + " holds it open for writing)";
}

// install writes a new file without its execute permission and gives it at its end. Where the
// scan for a writer takes longer than a look waits (many processes holding many files open for
// writing), the first look at the new file has no scan of it: that is a copy going on all the
// same, never a file to make executable.
TEST(ProgramFileWatchTest, AFirstLookAtACopyWithoutExecutePermissionIsACopyGoingOnBeforeItsScan) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();
    std::vector<fs::path> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back(folder / ("held-" + std::to_string(i)));
        ASSERT_TRUE(put(files.back(), "", readWriteOnly));
    }
    constexpr std::size_t processes = 300;
    const testing_support::DescriptorHolders others(processes, files, O_RDWR);
    ASSERT_EQ(others.holding(), processes);
    const fs::path program = folder / "qbd-remote-proxy";
    ASSERT_TRUE(put(program, realProgram(), readWriteOnly));
    // After the others, so that a scan reads them through before it comes to the copy.
    std::optional<testing_support::DescriptorHolders> copy(std::in_place, std::size_t{1},
                                                           std::vector{program}, O_WRONLY);
    ASSERT_EQ(copy->holding(), 1U);
    const pid_t copying = copy->pids().front();

    ScanGate gate;
    ProgramFileWatch watch({}, gate.scan(), ProgramFileWatch::scanWait);
    EXPECT_EQ(described(watch.look(program.string())), notScannedYet);

    // Its scan, once through, tells the copy.
    gate.letThrough(true);
    ASSERT_TRUE(watch.waitForScan());
    EXPECT_EQ(described(watch.look(program.string())), writtenBy(copying));

    // A copy that let go and left the permission unset: nobody writes it, it has not changed
    // since the look before, which found the writer, nor since the look after.
    copy.reset();
    EXPECT_EQ(described(watch.look(program.string())),
              "being copied, the program's fault: the program file is still being copied in (it "
              "is not executable yet, and a process held it open for writing at the last look)");
    EXPECT_EQ(described(watch.look(program.string())), toldNotExecutable);
    // The permission given at the end is a change.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0) << sys::errorText(errno);
    EXPECT_EQ(described(watch.look(program.string())),
              "being copied, the program's fault: the program file is still being copied in (it "
              "has changed since the last look)");
    EXPECT_EQ(described(watch.look(program.string())), described({}));
}

// A start that the system refuses (EACCES) for a file without its execute permission is a copy
// going on where a look takes the file for one: held open for writing, or new or changed with no
// scan for a writer ended since. A file that nobody writes and that has not changed since its
// scan is not executable.
TEST(ProgramFileWatchTest, AStartRefusedForAFileACopyMayBeWritingIsACopyGoingOn) {
    constexpr fs::perms readable =
        readWriteOnly | fs::perms::group_read | fs::perms::others_read; // 0644
    const struct {
        const char* name;
        fs::perms perms;
        bool heldForWriting;
        bool lookedAtBefore; // and scanned
        bool changedSince;
        bool scanned; // the scan that the start's look asks for ends within its wait
        std::string cause;
    } cases[] = {
        {"held open for writing", readWriteOnly, true, false, false, true, writtenBy(::getpid())},
        {"new, with no scan ended", readWriteOnly, false, false, false, false, notScannedYet},
        {"changed since the last look, with no scan ended since", readable, false, true, true,
         false, notScannedYet},
        {"unchanged since its scan and written by none", readable, false, true, false, true,
         toldNotExecutable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
        ASSERT_TRUE(put(program, script("/bin/sh"), c.perms));
        sys::UniqueFd writer;
        if (c.heldForWriting) {
            writer.reset(::open(program.c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_TRUE(writer) << sys::errorText(errno);
        }
        ScanGate gate;
        ProgramFileWatch watch({}, gate.scan(),
                               c.scanned ? std::chrono::steady_clock::duration(untilScanned)
                                         : ProgramFileWatch::scanWait);
        if (c.lookedAtBefore) {
            gate.letThrough(true);
            watch.look(program.string());
            ASSERT_TRUE(watch.waitForScan());
        }
        if (c.changedSince) {
            ASSERT_TRUE(put(program, script("/bin/sh") + "echo\n", c.perms));
        }
        gate.letThrough(c.scanned);
        EXPECT_EQ(described(watch.startFailureCause(program.string(), EACCES)), c.cause);
    }

    // A start's cause without a watch of the start's own is a new watch's: a copy going on
    // whether its scan ends within the look's wait, and tells the writer, or not.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
    ASSERT_TRUE(put(program, realProgram(), readWriteOnly));
    const sys::UniqueFd writer(::open(program.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer) << sys::errorText(errno);
    EXPECT_EQ(startFailureCause(program.string(), EACCES).fault, ProgramFault::beingCopied);
}

// A file without its execute permission is told as not executable only once two looks, the last
// one's scan for a writer ended, have seen it as it is and held open for writing by none: install
// closes its file and strip rewrites it before install gives it its mode, and an install may give
// it late. A stop's or a start's forget does not lift that.
TEST(ProgramFileWatchTest, AFileWithoutExecutePermissionIsACopyUntilTwoLooksSeeItSettled) {
    constexpr const char* missing = "missing, the program's fault: the program file is missing";
    const std::string changed = "being copied, the program's fault: the program file is still "
                                "being copied in (it is not executable yet, and it has changed "
                                "since the last look)";
    const std::string wholeChanged = "being copied, the program's fault: the program file is "
                                     "still being copied in (it has changed since the last look)";
    const std::string writtenBefore =
        "being copied, the program's fault: the program file is still being copied in (it is not "
        "executable yet, and a process held it open for writing at the last look)";
    const std::string startable = described({});
    const std::string writtenHere = withFolder(
        "being copied, the program's fault: the program file is still being copied in (process "
        "<pid> holds it open for writing)",
        {});
    // What happens to the file before each look, and what the look tells.
    enum class Step {
        nothing,
        write,
        hold,
        letGo,
        rewrite,
        makeExecutable,
        takeExecution,
        rewriteAndForget
    };
    const struct {
        const char* name;
        std::vector<std::pair<Step, std::string>> looks;
    } cases[] = {
        {"install -s",
         {{Step::nothing, missing},
          {Step::hold, writtenHere},
          {Step::letGo, writtenBefore}, // closed; strip reads it
          {Step::rewrite, changed},     // stripped
          {Step::makeExecutable, wholeChanged},
          {Step::nothing, startable}}},
        {"an install whose chmod comes a look late",
         {{Step::nothing, missing},
          {Step::write, changed},
          {Step::makeExecutable, wholeChanged},
          {Step::nothing, startable}}},
        {"a copy left without the permission",
         {{Step::nothing, missing},
          {Step::write, changed},
          {Step::nothing, toldNotExecutable},
          {Step::nothing, toldNotExecutable}}},
        {"a writer that let go a look before",
         {{Step::write, toldNotExecutable},
          {Step::hold, writtenHere},
          {Step::letGo, writtenBefore},
          {Step::nothing, toldNotExecutable}}},
        {"the permission taken",
         {{Step::write, toldNotExecutable},
          {Step::makeExecutable, wholeChanged},
          {Step::nothing, startable},
          {Step::takeExecution, changed},
          {Step::nothing, toldNotExecutable}}},
        {"a change, then a stop's forget",
         {{Step::write, toldNotExecutable},
          {Step::rewriteAndForget, changed},
          {Step::nothing, toldNotExecutable}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
        fs::perms perms = readWriteOnly;
        std::string bytes = script("/bin/sh");
        sys::UniqueFd writer;
        // Each look's scan ends within its wait.
        ProgramFileWatch watch({}, {}, untilScanned);
        int look = 0;
        for (const auto& [step, told] : c.looks) {
            SCOPED_TRACE("look " + std::to_string(++look));
            switch (step) {
            case Step::nothing:
                break;
            case Step::write:
                ASSERT_TRUE(put(program, bytes, perms));
                break;
            case Step::hold:
                ASSERT_TRUE(put(program, bytes, perms));
                writer.reset(::open(program.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
                ASSERT_TRUE(writer) << sys::errorText(errno);
                break;
            case Step::letGo:
                writer.reset();
                break;
            case Step::rewrite:
                bytes += "echo\n";
                ASSERT_TRUE(put(program, bytes, perms));
                break;
            case Step::makeExecutable:
            case Step::takeExecution:
                perms = step == Step::makeExecutable ? fs::perms::owner_all : readWriteOnly;
                ASSERT_EQ(::chmod(program.c_str(), static_cast<mode_t>(perms)), 0);
                break;
            case Step::rewriteAndForget:
                bytes += "echo\n";
                ASSERT_TRUE(put(program, bytes, perms));
                watch.forget();
                break;
            }
            EXPECT_EQ(described(watch.look(program.string())), told);
        }
    }
}

// The scans for a writer take longer than a look waits: a file changed in place while a scan
// runs is not taken as scanned by it, but by the scan that a look asked for since the change.
TEST(ProgramFileWatchTest, AScanThatBeganBeforeAChangeDoesNotCountForTheFileAsChanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
    ASSERT_TRUE(put(program, script("/bin/sh"), readWriteOnly));
    ScanGate gate;
    ProgramFileWatch watch({}, gate.scan(), ProgramFileWatch::scanWait);

    EXPECT_EQ(described(watch.look(program.string())), notScannedYet);
    ASSERT_TRUE(gate.waitForScans(1));
    // Changed in place (the same inode) while that scan runs; the look asks for another.
    ASSERT_TRUE(put(program, script("/bin/sh") + "echo\n", readWriteOnly));
    EXPECT_EQ(described(watch.look(program.string())), notScannedYet);

    // The first scan ends; the second has begun, so the first's finding is there to take. It took
    // longer than a look waits: the next look does not wait.
    gate.letThrough(1);
    ASSERT_TRUE(gate.waitForScans(2));
    EXPECT_EQ(described(watch.look(program.string())), notScannedYet);

    gate.letThrough(true);
    ASSERT_TRUE(watch.waitForScan());
    EXPECT_EQ(described(watch.look(program.string())), toldNotExecutable);
}

// A real install -s, held at each step so that each is seen by one look, as at checks seconds
// apart: a copy going on at every look, never a file to make executable, until it has ended.
TEST(ProgramFileWatchTest, AnInstallThatStripsTheFileIsACopyGoingOnUntilItEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
    ProgramFileWatch watch({}, {}, untilScanned);
    EXPECT_EQ(watch.look(program.string()).fault, ProgramFault::missing);
    testsupport::SteppedInstall install("/bin/true", QString::fromStdString(program.string()));
    ASSERT_TRUE(install.ok());
    const std::string changed = "being copied, the program's fault: the program file is still "
                                "being copied in (it is not executable yet, and it has changed "
                                "since the last look)";

    ASSERT_TRUE(install.reach(testsupport::SteppedInstall::Step::closed));
    EXPECT_EQ(described(watch.look(program.string())), changed);
    install.goOn();
    ASSERT_TRUE(install.reach(testsupport::SteppedInstall::Step::stripped));
    EXPECT_EQ(described(watch.look(program.string())), changed);
    install.goOn();
    ASSERT_TRUE(install.reach(testsupport::SteppedInstall::Step::ended));
    EXPECT_EQ(described(watch.look(program.string())),
              "being copied, the program's fault: the program file is still being copied in (it "
              "has changed since the last look)");
    EXPECT_EQ(described(watch.look(program.string())), described({}));
}

// The tray's watch, made with no wait of its own, waits for the scan that a first look asks for,
// at most scanWait: the look at a file without its execute permission that nobody writes tells it
// not executable where the scan has ended within that wait, and otherwise it has waited all of it.
TEST(ProgramFileWatchTest, TheTraysWatchWaitsForItsScanUpToItsWait) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
    ASSERT_TRUE(put(program, script("/bin/sh"), readWriteOnly));
    for (int look = 1; look <= 5; ++look) {
        SCOPED_TRACE("look " + std::to_string(look));
        ProgramFileWatch watch;
        const auto start = std::chrono::steady_clock::now();
        const std::string told = described(watch.look(program.string()));
        const auto took = std::chrono::steady_clock::now() - start;
        if (told != toldNotExecutable) {
            EXPECT_EQ(told, notScannedYet);
            EXPECT_GE(took, ProgramFileWatch::scanWait);
        }
    }
}

// The scan for writers, as a test's forked child runs it: what the watch tells of `program` once
// its scan has finished, this process's id written as '<pid>'.
std::string toldOnceScanned(const fs::path& program) {
    ProgramFileWatch watch;
    watch.look(program.string());
    if (!watch.waitForScan()) {
        return "the scan did not end";
    }
    return replaced(described(watch.look(program.string())), std::to_string(::getpid()), "<pid>");
}

// What a child tells when the test cannot be made here.
constexpr std::string_view cannot = "cannot: ";

std::optional<std::string> inChild(const std::function<std::string()>& body) {
    // A guard against a hang only: the child ends as soon as its scan has.
    return testing_support::runInChild(body, std::chrono::minutes(2));
}

const std::string writtenByThisProcess =
    "being copied, the program's fault: the program file is still being copied in (process <pid> "
    "holds it open for writing)";

// Whether a process before this one in /proc (a lower id) has descriptors this process cannot
// read.
bool unreadableProcessBefore() {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(name) >= ::getpid()) {
            continue;
        }
        const sys::UniqueFd fds(
            ::open((entry.path() / "fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fds && errno == EACCES) {
            return true;
        }
    }
    return false;
}

// A plain user cannot read the descriptors of other users' processes: the scan passes over them
// and goes on to this user's own. Run as root, the child becomes a user without rights first.
TEST(ProgramFileWatchTest, APlainUsersOwnWriterIsFoundPastProcessesItCannotRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();
    const auto told = inChild([&]() -> std::string {
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0) {
            // The whole child: it runs no other thread yet.
            if (::chown(folder.c_str(), nobody, nobody) != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0) {
                return std::string(cannot) +
                       "become an unprivileged user: " + sys::errorText(errno);
            }
            // As a process a user starts: a change of user leaves it closed to /proc.
            ::prctl(PR_SET_DUMPABLE, 1);
        }
        if (!unreadableProcessBefore()) {
            return std::string(cannot) + "find a process of another user before this one";
        }
        const fs::path program = folder / "qbd-remote-proxy";
        if (!put(program, script("/bin/sh"))) {
            return "cannot write the program file";
        }
        const sys::UniqueFd writer(::open(program.c_str(), O_WRONLY | O_CLOEXEC));
        return writer ? toldOnceScanned(program) : "cannot open the program file for writing";
    });
    ASSERT_TRUE(told);
    if (told->starts_with(cannot)) {
        GTEST_SKIP() << *told;
    }
    EXPECT_EQ(*told, writtenByThisProcess);
}

// Two file systems each number their own files: a writer of the file of the same inode number
// on another device is not taken for a writer of the program file.
TEST(ProgramFileWatchTest, AWriterOfTheSameInodeOnAnotherDeviceIsNotTaken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();
    const auto told = inChild([&]() -> std::string {
        const fs::path written = folder / "written";
        const fs::path program = folder / "program";
        std::error_code error;
        fs::create_directory(written, error);
        fs::create_directory(program, error);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", written.c_str(), "tmpfs", 0, "size=1m") != 0 ||
            ::mount("tmpfs", program.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return std::string(cannot) + "mount two file systems here: " + sys::errorText(errno);
        }
        const fs::path writtenFile = written / "qbd-remote-proxy";
        const fs::path programFile = program / "qbd-remote-proxy";
        struct stat one {};
        struct stat other {};
        if (!put(writtenFile, script("/bin/sh")) || !put(programFile, script("/bin/sh")) ||
            ::stat(writtenFile.c_str(), &one) != 0 || ::stat(programFile.c_str(), &other) != 0) {
            return "cannot write the files";
        }
        if (one.st_ino != other.st_ino || one.st_dev == other.st_dev) {
            return std::string(cannot) + "make two files of one inode number on two devices";
        }
        const sys::UniqueFd writer(::open(writtenFile.c_str(), O_WRONLY | O_CLOEXEC));
        if (!writer) {
            return "cannot open the file for writing";
        }
        return toldOnceScanned(programFile) + "\n" + toldOnceScanned(writtenFile);
    });
    ASSERT_TRUE(told);
    if (told->starts_with(cannot)) {
        GTEST_SKIP() << *told;
    }
    EXPECT_EQ(*told, described({}) + "\n" + writtenByThisProcess);
}

// A writer in another mount namespace (a container's, a service's with a private /tmp) sees the
// file through mounts of its own: their devices are read from what that process sees.
TEST(ProgramFileWatchTest, AWriterInAnotherMountNamespaceIsFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path program = fs::path(dir.path().toStdString()) / "qbd-remote-proxy";
    ASSERT_TRUE(put(program, script("/bin/sh")));
    const sys::UniqueFd writer(::open(program.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer) << sys::errorText(errno);
    // The child looks from a namespace of its own: this process is the one in another.
    const auto told = inChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string(cannot) + "make a mount namespace here: " + sys::errorText(errno);
        }
        return toldOnceScanned(program);
    });
    ASSERT_TRUE(told);
    if (told->starts_with(cannot)) {
        GTEST_SKIP() << *told;
    }
    EXPECT_EQ(*told, "being copied, the program's fault: the program file is still being copied "
                     "in (process " +
                         std::to_string(::getpid()) + " holds it open for writing)");
}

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
        // Held open for writing by a process that cannot be seen from here: a copy still going on.
        {startable, ETXTBSY,
         "the program file is still being copied in (a process holds it open for writing: " +
             sys::errorText(ETXTBSY) + ")"},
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

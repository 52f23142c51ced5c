// How long a look at the program file holds the calling thread, and how long the scan for a
// writer that it asks for takes, with many processes holding many files open (a terminal server):
// run by hand on a Release build, never by the tests.
//
//   qbd-writer-scan-bench [--processes N] [--descriptors N] [--writing] [--rounds N]
//
// The processes hold files on a tmpfs (/dev/shm) open, for reading only unless --writing; none
// holds the program file, so that each scan reads every process through.

#include "system/fd_io.h"
#include "system/program_file.h"
#include "system/program_file_writers.h"
#include "system/unique_fd.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    int processes = 2000;
    int descriptors = 50;
    bool writing = false;
    int rounds = 20;
};

std::optional<Options> options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--writing") {
            options.writing = true;
            continue;
        }
        if (i + 1 == argc) {
            return std::nullopt;
        }
        const int value = std::atoi(argv[++i]);
        if (value <= 0) {
            return std::nullopt;
        }
        if (name == "--processes") {
            options.processes = value;
        } else if (name == "--descriptors") {
            options.descriptors = value;
        } else if (name == "--rounds") {
            options.rounds = value;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Processes that hold the files open until they are ended, together, at the end of the scope.
class Holders {
public:
    Holders(int count, const std::vector<fs::path>& files, int mode) {
        int ready[2];
        if (::pipe(ready) != 0) {
            std::perror("pipe");
            return;
        }
        const pid_t parent = ::getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child < 0) {
                std::perror("fork");
                break;
            }
            if (child == 0) {
                // Gone with the benchmark, however it ends.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) {
                    ::_exit(0);
                }
                ::close(ready[0]);
                for (const auto& file : files) {
                    if (::open(file.c_str(), mode | O_CLOEXEC) < 0) {
                        ::_exit(1);
                    }
                }
                ::close(ready[1]); // tells that it holds them
                for (;;) {
                    ::pause();
                }
            }
            children_.push_back(child);
        }
        ::close(ready[1]);
        // The end of the pipe comes once every child has closed its end.
        char byte = 0;
        while (::read(ready[0], &byte, 1) > 0) {
        }
        ::close(ready[0]);
    }
    Holders(const Holders&) = delete;
    Holders& operator=(const Holders&) = delete;
    ~Holders() {
        for (const pid_t child : children_) {
            ::kill(child, SIGKILL);
        }
        for (const pid_t child : children_) {
            ::waitpid(child, nullptr, 0);
        }
    }

    std::size_t count() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

struct Spread {
    double median = 0;
    double worst = 0;
};

Spread timed(int rounds, const std::function<void()>& what, const std::function<void()>& after) {
    std::vector<double> milliseconds;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        what();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        after();
    }
    std::ranges::sort(milliseconds);
    return {milliseconds[milliseconds.size() / 2], milliseconds.back()};
}

} // namespace

int main(int argc, char** argv) {
    const auto chosen = options(argc, argv);
    if (!chosen) {
        std::fprintf(stderr,
                     "usage: %s [--processes N] [--descriptors N] [--writing] "
                     "[--rounds N]\n",
                     argv[0]);
        return 2;
    }
    const fs::path folder =
        fs::path("/dev/shm") / ("qbd-writer-scan-bench-" + std::to_string(::getpid()));
    std::error_code error;
    fs::create_directories(folder, error);
    std::vector<fs::path> files;
    for (int i = 0; i < chosen->descriptors; ++i) {
        files.push_back(folder / ("held-" + std::to_string(i)));
        const sys::UniqueFd file(
            ::open(files.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    const fs::path program = folder / "qbd-remote-proxy";
    {
        const sys::UniqueFd file(
            ::open(program.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700));
        sys::writeAll(file.get(), "#!/bin/sh\necho\n");
    }

    struct stat file {};
    if (::stat(program.c_str(), &file) != 0) {
        std::perror("stat");
        return 1;
    }
    {
        const Holders holders(chosen->processes, files, chosen->writing ? O_RDWR : O_RDONLY);
        std::printf("%zu processes, each holding %d files open for %s\n", holders.count(),
                    chosen->descriptors, chosen->writing ? "reading and writing" : "reading");

        ProgramFileWatch watch;
        const Spread look = timed(
            chosen->rounds, [&] { watch.look(program.string()); }, [&] { watch.waitForScan(); });
        std::printf("a look, on the calling thread: median %.3f ms, worst %.3f ms\n", look.median,
                    look.worst);

        const WrittenFile written{.device = file.st_dev, .inode = file.st_ino, .mountId = {}};
        const Spread scan = timed(
            chosen->rounds, [&] { processWritingTo(written); }, [] {});
        std::printf("a whole scan: median %.1f ms, worst %.1f ms\n", scan.median, scan.worst);
    }
    fs::remove_all(folder, error);
    return 0;
}

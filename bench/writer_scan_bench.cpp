// How long a look at the program file holds the calling thread, and how long the scan for a
// writer that it asks for takes, with many processes holding many files open for reading and
// writing, as real processes hold them (a terminal server): run by hand on a Release build,
// never by the tests.
//
//   qbd-writer-scan-bench [--processes N] [--descriptors N] [--rounds N]
//
// The processes hold files on a tmpfs (/dev/shm) open; none holds the program file, so that each
// scan reads every process through, and the fdinfo of each descriptor open for writing.

#include "system/fd_io.h"
#include "system/program_file.h"
#include "system/program_file_writers.h"
#include "system/tests/descriptor_holders.h"
#include "system/unique_fd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    int processes = 2000;
    int descriptors = 50;
    int rounds = 20;
};

std::optional<Options> options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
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

struct Spread {
    double median = 0;
    double worst = 0;
};

// The median and the worst of `rounds` runs of `what`, each after `before` and before `after`,
// which are not timed.
Spread timed(int rounds, const std::function<void()>& before, const std::function<void()>& what,
             const std::function<void()>& after) {
    std::vector<double> milliseconds;
    for (int i = 0; i < rounds; ++i) {
        before();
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
        std::fprintf(stderr, "usage: %s [--processes N] [--descriptors N] [--rounds N]\n", argv[0]);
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
        const testing_support::DescriptorHolders holders(
            static_cast<std::size_t>(chosen->processes), files, O_RDWR);
        std::printf("%zu processes, each holding %d files open for reading and writing\n",
                    holders.holding(), chosen->descriptors);
        const auto nothing = [] {};

        // As the tray's first look at a new build: no scan of it has ended, the look waits for
        // the one it asks for, at most ProgramFileWatch::scanWait.
        std::optional<ProgramFileWatch> fresh;
        const Spread first = timed(
            chosen->rounds, [&] { fresh.emplace(); }, [&] { fresh->look(program.string()); },
            [&] { fresh.reset(); });
        std::printf("a first look, on the calling thread: median %.3f ms, worst %.3f ms\n",
                    first.median, first.worst);

        // The looks after it, some seconds apart: each with the last scan ended.
        ProgramFileWatch watch;
        watch.look(program.string());
        watch.waitForScan();
        const Spread later = timed(
            chosen->rounds, nothing, [&] { watch.look(program.string()); },
            [&] { watch.waitForScan(); });
        std::printf("a later look, on the calling thread: median %.3f ms, worst %.3f ms\n",
                    later.median, later.worst);

        const WrittenFile written{.device = file.st_dev, .inode = file.st_ino, .mountId = {}};
        const Spread scan = timed(
            chosen->rounds, nothing, [&] { processWritingTo(written); }, nothing);
        std::printf("a whole scan, on the watch's thread: median %.1f ms, worst %.1f ms\n",
                    scan.median, scan.worst);
    }
    fs::remove_all(folder, error);
    return 0;
}

#include "bench/company_memory.h"
#include "bench/proc_status.h"

#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

constexpr const char* status = "Name:\tqbd-remote-prox\n"
                               "VmPeak:\t  912000 kB\n"
                               "VmHWM:\t  319796 kB\n"
                               "VmRSS:\t   14020 kB\n"
                               "VmRSSx:\t 1 kB\n"
                               "VmSwap:\t       0 kB\n";

TEST(ProcStatusTest, KilobytesOfAStatusField) {
    struct Case {
        const char* text;
        const char* field;
        std::optional<std::uint64_t> kilobytes;
    };
    const Case cases[] = {
        {status, "VmHWM", 319796},
        {status, "VmRSS", 14020}, // not VmRSSx, whose name only starts the same
        {status, "VmSwap", 0},
        {status, "VmHW", std::nullopt},
        {status, "VmData", std::nullopt},
        {"VmHWM:\t  319796 kB", "VmHWM", 319796}, // no line break at the end
        {"VmHWM:\t \n", "VmHWM", std::nullopt},
        {"VmHWM:\t  lots kB\n", "VmHWM", std::nullopt},
        {"VmHWM:\t  319796 MB\n", "VmHWM", std::nullopt},
        {"VmHWM:\t  -5 kB\n", "VmHWM", std::nullopt},
        {"", "VmHWM", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " in " + c.text);
        EXPECT_EQ(bench::kilobytesIn(c.text, c.field), c.kilobytes);
    }
}

TEST(ProcStatusTest, ProcessorTimeOfAStatLine) {
    // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    struct Case {
        const char* text;
        long ticks;
        std::optional<milliseconds> time;
    };
    const Case cases[] = {
        {"4242 (qbd-remote-prox) S 1 4242 4242 0 -1 4194560 100 0 0 0 731 136 0 0 20 0 3", 100,
         milliseconds{8670}},
        // A command name with spaces and a closing parenthesis of its own.
        {"7 (a) b (c) R 1 7 7 0 -1 0 0 0 0 0 5 6 0 0", 100, milliseconds{110}},
        {"7 (x) R 1 7 7 0 -1 0 0 0 0 0 1 2", 1000, milliseconds{3}},
        {"7 (x) R 1 7 7 0 -1 0 0 0 0 0 1", 100, std::nullopt}, // stime missing
        {"7 x R 1 7 7 0 -1 0 0 0 0 0 1 2", 100, std::nullopt}, // no command name
        {"7 (x) R 1 7 7 0 -1 0 0 0 0 0 1 2", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bench::processorTimeIn(c.text, c.ticks), c.time);
    }
}

// The faults, times and last core of a whole stat line, and the counts of a status.
TEST(ProcStatusTest, CountersOfAStatLineAndAStatus) {
    // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    // cutime cstime priority nice threads itreal start vsize rss rsslim startcode endcode
    // startstack esp eip signal blocked ignored caught wchan nswap cnswap exit_signal processor
    const std::string stat = "4242 (qbd (remote) proxy) S 1 4242 4242 0 -1 4194560 98765 11 43 "
                             "12 731 136 5 6 20 0 3 0 17 912000 3500 -1 1 2 3 4 5 0 0 0 0 0 0 0 "
                             "17 6 0 0 0 0 0";
    const auto fields = bench::statFieldsIn(stat, 100);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->counters.user, milliseconds{7310});
    EXPECT_EQ(fields->counters.system, milliseconds{1360});
    EXPECT_EQ(fields->counters.minorFaults, 98765u);
    EXPECT_EQ(fields->counters.majorFaults, 43u);
    EXPECT_EQ(fields->core, 6);
    // A line cut before the processor field still gives the counters.
    const auto cut = bench::statFieldsIn(stat.substr(0, stat.find(" 17 6")), 100);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->counters.minorFaults, 98765u);
    EXPECT_EQ(cut->core, -1);

    const char* switches = "Name:\tqbd\nvoluntary_ctxt_switches:\t1520\n"
                           "nonvoluntary_ctxt_switches:\t37\n";
    EXPECT_EQ(bench::countIn(switches, "voluntary_ctxt_switches"), 1520u);
    EXPECT_EQ(bench::countIn(switches, "nonvoluntary_ctxt_switches"), 37u);
    EXPECT_EQ(bench::countIn(status, "VmHWM"), std::nullopt); // a size, not a count
    EXPECT_EQ(bench::kilobytesIn(switches, "voluntary_ctxt_switches"), std::nullopt);

    const bench::ProcessCounters before{milliseconds{100}, milliseconds{20}, 1000, 2, 30, 4};
    const bench::ProcessCounters after{milliseconds{350}, milliseconds{70}, 1500, 2, 42, 9};
    const bench::ProcessCounters used = after - before;
    EXPECT_EQ(used.processorTime(), milliseconds{300});
    EXPECT_EQ(used.minorFaults, 500u);
    EXPECT_EQ(used.majorFaults, 0u);
    EXPECT_EQ(used.voluntarySwitches, 12u);
    EXPECT_EQ(used.involuntarySwitches, 5u);
}

TEST(ProcStatusTest, CompanyMemoryLineReadsBackWhatIsWritten) {
    bench::CompanyMemory memory{193924, 149228, 349748, {}};
    memory.importMemory = {129280, 87287, 79766, 11590, 11756, 349748};
    const std::string line = bench::companyMemoryLine(memory);
    EXPECT_EQ(line, "company memory: peak 193924 kB, resident 149228 kB, records 349748; import "
                    "at its largest 129280 kB: pages 87287 kB, answer 79766 kB, records 11590 kB, "
                    "free 11756 kB\n");
    const auto read = bench::parseCompanyMemoryLine(line);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->peakKb, 193924u);
    EXPECT_EQ(read->residentKb, 149228u);
    EXPECT_EQ(read->records, 349748u);
    const bench::ImportMemory& imported = read->importMemory;
    EXPECT_EQ(imported.peakKb, 129280u);
    EXPECT_EQ(imported.pagesKb, 87287u);
    EXPECT_EQ(imported.answerKb, 79766u);
    EXPECT_EQ(imported.recordsKb, 11590u);
    EXPECT_EQ(imported.freeKb, 11756u);
    EXPECT_EQ(imported.records, 349748u);

    for (const char* wrong :
         {"", "company memory: peak 1 kB, resident 2 kB, records 3\n",
          "company memory: peak 1 kB, resident 2 kB, records 3; import at its largest 4 kB: pages "
          "5 kB, answer 6 kB, records 7 kB\n",
          "company memory: peak x kB, resident 2 kB, records 3; import at its largest 4 kB: pages "
          "5 kB, answer 6 kB, records 7 kB, free 8 kB\n",
          "warning: something\ncompany memory: peak 1 kB, resident 2 kB, records 3; import at "
          "its largest 4 kB: pages 5 kB, answer 6 kB, records 7 kB, free 8 kB\n"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(bench::parseCompanyMemoryLine(wrong).has_value());
    }
}

// This process stands in for the proxy: its program is the test executable, and its peak starts
// again from what it holds now once reset.
TEST(ProcStatusTest, ProgramAndPeakOfARunningProcess) {
    const auto program = bench::executableOf(getpid());
    ASSERT_TRUE(program.has_value());
    EXPECT_TRUE(std::filesystem::equivalent(*program, "/proc/self/exe"));
    EXPECT_FALSE(bench::executableOf(-1).has_value());

    // 64 MiB touched and given back raise the peak above what stays resident (the kernel's
    // counts lag a little, so half of it is asked for); a reset lowers it again.
    ASSERT_TRUE(bench::resetPeakMemory(getpid()));
    constexpr std::size_t size = 64 << 20;
    constexpr std::uint64_t halfKb = size >> 11;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    for (std::size_t i = 0; i < size; i += 4096) {
        static_cast<volatile char*>(block)[i] = 1;
    }
    munmap(block, size);
    const auto peak = bench::statusKilobytes(getpid(), "VmHWM");
    const auto resident = bench::statusKilobytes(getpid(), "VmRSS");
    ASSERT_TRUE(peak && resident);
    ASSERT_GE(*peak, *resident + halfKb);

    ASSERT_TRUE(bench::resetPeakMemory(getpid()));
    const auto peakAfterReset = bench::statusKilobytes(getpid(), "VmHWM");
    ASSERT_TRUE(peakAfterReset.has_value());
    EXPECT_LT(*peakAfterReset, *peak - halfKb);
    EXPECT_FALSE(bench::resetPeakMemory(-1));
}

TEST(ProcStatusTest, ProcessorTimeGrowsWithWork) {
    const auto before = bench::processorTime(getpid());
    const auto ownBefore = bench::ownProcessorTime();
    volatile std::uint64_t sum = 0;
    while (bench::ownProcessorTime() - ownBefore < std::chrono::milliseconds{50}) {
        for (int i = 0; i < 100000; ++i) {
            sum = sum + static_cast<std::uint64_t>(i);
        }
    }
    const auto after = bench::processorTime(getpid());
    ASSERT_TRUE(before && after);
    // Counted in ticks of 10 ms.
    EXPECT_GE(*after - *before, milliseconds{30});
    EXPECT_FALSE(bench::processorTime(-1).has_value());
}

// Pages touched are minor faults, sleeps voluntary context switches, and a thread kept on a core
// is seen there.
TEST(ProcStatusTest, CountersAndCoresOfARunningProcess) {
    const auto before = bench::processCounters(getpid());
    ASSERT_TRUE(before.has_value());
    constexpr std::size_t pages = 1024;
    void* block =
        mmap(nullptr, pages * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    for (std::size_t i = 0; i < pages; ++i) {
        static_cast<volatile char*>(block)[i * 4096] = 1;
    }
    munmap(block, pages * 4096);
    for (int i = 0; i < 20; ++i) {
        usleep(1000);
    }
    const auto after = bench::processCounters(getpid());
    ASSERT_TRUE(after.has_value());
    const bench::ProcessCounters used = *after - *before;
    EXPECT_GE(used.minorFaults, pages);
    EXPECT_GE(used.voluntarySwitches, 20u);
    EXPECT_FALSE(bench::processCounters(-1).has_value());

    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int core = 0;
    while (!CPU_ISSET(core, &allowed)) {
        ++core;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const std::set<int> cores = bench::coresOf(getpid());
    ASSERT_EQ(sched_setaffinity(0, sizeof(allowed), &allowed), 0);
    EXPECT_TRUE(cores.contains(core));
    EXPECT_TRUE(bench::coresOf(-1).empty());
}

} // namespace

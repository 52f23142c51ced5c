/*
 * Reads a process's figures from Linux's /proc: status fields as kilobytes or plain counts,
 * processor time, faults and last core from stat, context switches summed over its threads, its
 * executable, and a reset of its peak resident size. Parsers take the file's text, and the pid
 * functions read the file and pass it on. A file that cannot be read or parsed gives an empty
 * optional, or is skipped in the walks over threads. This process's own processor time comes from
 * clock_gettime instead.
 */
#include "bench/proc_status.h"

#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace bench {

namespace {

std::string procFile(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// Reads the whole file; one that cannot be opened, e.g. of a process that has ended, gives
// nullopt.
std::optional<std::string> fileText(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number a status field starts with, followed by `unit`.
std::optional<std::uint64_t> numberIn(std::string_view status, std::string_view field,
                                      std::string_view unit) {
    while (!status.empty()) {
        const auto end = status.find('\n');
        const std::string_view line = status.substr(0, end);
        status = end == std::string_view::npos ? std::string_view() : status.substr(end + 1);
        // The field must be followed at once by ':', so field "Vm" does not match the line "VmRSS:
        // ...".
        if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != ':') {
            continue;
        }
        // Whitespace after the colon is skipped; a field with nothing after it gives nullopt.
        const auto first = line.find_first_not_of(" \t", field.size() + 1);
        if (first == std::string_view::npos) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        const auto result = std::from_chars(line.data() + first, line.data() + line.size(), value);
        // The rest after the digits must be exactly unit: "VmRSS:   1234 kB" with " kB" gives
        // 1234, and with an empty unit any trailing text is refused.
        if (result.ec != std::errc() || line.substr(result.ptr - line.data()) != unit) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

// Truncates: 250 ticks at 100 per second give 2500 ms, one tick at 300 per second gives 3 ms.
std::chrono::milliseconds ticks(unsigned long long count, long ticksPerSecond) {
    return std::chrono::milliseconds{count * 1000 /
                                     static_cast<unsigned long long>(ticksPerSecond)};
}

// Clamps at zero, so a sum seen lower afterwards, e.g. once a thread's status could no longer be
// read, gives 0 instead of wrapping.
std::uint64_t less(std::uint64_t after, std::uint64_t before) {
    return after > before ? after - before : 0;
}

} // namespace

std::optional<std::uint64_t> kilobytesIn(std::string_view status, std::string_view field) {
    return numberIn(status, field, " kB");
}

std::optional<std::uint64_t> countIn(std::string_view status, std::string_view field) {
    return numberIn(status, field, "");
}

// The times are signed and subtract directly; only the counts are clamped.
ProcessCounters operator-(const ProcessCounters& after, const ProcessCounters& before) {
    return {after.user - before.user,
            after.system - before.system,
            less(after.minorFaults, before.minorFaults),
            less(after.majorFaults, before.majorFaults),
            less(after.voluntarySwitches, before.voluntarySwitches),
            less(after.involuntarySwitches, before.involuntarySwitches)};
}

std::optional<StatFields> statFieldsIn(std::string_view stat, long ticksPerSecond) {
    // The command name in parentheses may hold spaces and parentheses; the fields are counted
    // after its last closing one, the state being the first.
    const auto close = stat.rfind(')');
    // ticksPerSecond must be positive, as ticks divides by it.
    if (close == std::string_view::npos || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    std::istringstream in{std::string(stat.substr(close + 1))};
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    std::string skipped;
    unsigned long long minor = 0;
    unsigned long long major = 0;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int i = 0; i < 7; ++i) {
        in >> skipped;
    }
    in >> minor >> skipped >> major >> skipped >> user >> system;
    // Any field missing up to stime fails the stream and gives nullopt.
    if (!in) {
        return std::nullopt;
    }
    StatFields fields;
    fields.counters.user = ticks(user, ticksPerSecond);
    fields.counters.system = ticks(system, ticksPerSecond);
    fields.counters.minorFaults = minor;
    fields.counters.majorFaults = major;
    // cutime cstime priority nice num_threads itrealvalue starttime vsize rss rsslim startcode
    // endcode startstack kstkesp kstkeip signal blocked sigignore sigcatch wchan nswap cnswap
    // exit_signal processor
    for (int i = 0; i < 23; ++i) {
        in >> skipped;
    }
    // The processor field may be absent; then fields.core is left as it was.
    if (int core = -1; in >> core) {
        fields.core = core;
    }
    return fields;
}

std::optional<std::chrono::milliseconds> processorTimeIn(std::string_view stat,
                                                         long ticksPerSecond) {
    const auto fields = statFieldsIn(stat, ticksPerSecond);
    return fields ? std::optional(fields->counters.processorTime()) : std::nullopt;
}

std::optional<std::uint64_t> statusKilobytes(pid_t pid, std::string_view field) {
    const auto text = fileText(procFile(pid, "status"));
    return text ? kilobytesIn(*text, field) : std::nullopt;
}

std::optional<std::uint64_t> ownStatusKilobytes(std::string_view field) {
    const auto text = fileText("/proc/self/status");
    return text ? kilobytesIn(*text, field) : std::nullopt;
}

std::optional<std::chrono::milliseconds> processorTime(pid_t pid) {
    const auto text = fileText(procFile(pid, "stat"));
    // sysconf gives clock ticks per second; should it fail with -1, statFieldsIn refuses it.
    return text ? processorTimeIn(*text, sysconf(_SC_CLK_TCK)) : std::nullopt;
}

std::optional<ProcessCounters> processCounters(pid_t pid) {
    const auto text = fileText(procFile(pid, "stat"));
    const auto fields = text ? statFieldsIn(*text, sysconf(_SC_CLK_TCK)) : std::nullopt;
    if (!fields) {
        return std::nullopt;
    }
    ProcessCounters counters = fields->counters;
    std::error_code error;
    // With the error_code form, an unreadable task directory yields no threads instead of
    // throwing, and the switches add nothing.
    for (const auto& task : std::filesystem::directory_iterator(procFile(pid, "task"), error)) {
        const auto status = fileText(task.path() / "status");
        if (!status) {
            continue; // a thread that has just ended
        }
        // A thread whose status lacks the field adds zero.
        counters.voluntarySwitches += countIn(*status, "voluntary_ctxt_switches").value_or(0);
        counters.involuntarySwitches += countIn(*status, "nonvoluntary_ctxt_switches").value_or(0);
    }
    return counters;
}

std::set<int> coresOf(pid_t pid) {
    std::set<int> cores;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(procFile(pid, "task"), error)) {
        const auto stat = fileText(task.path() / "stat");
        // One tick per second is passed only to pass the check, as the times are not used here.
        if (const auto fields = stat ? statFieldsIn(*stat, 1) : std::nullopt;
            fields && fields->core >= 0) {
            cores.insert(fields->core);
        }
    }
    return cores;
}

namespace {

// The zero-initialised timespec is left as it is if clock_gettime fails, giving zero seconds.
std::chrono::duration<double> clockTime(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return std::chrono::duration<double>(static_cast<double>(time.tv_sec) +
                                         static_cast<double>(time.tv_nsec) * 1e-9);
}

} // namespace

std::chrono::duration<double> ownProcessorTime() {
    return clockTime(CLOCK_PROCESS_CPUTIME_ID);
}

std::chrono::duration<double> ownThreadProcessorTime() {
    return clockTime(CLOCK_THREAD_CPUTIME_ID);
}

std::optional<std::filesystem::path> executableOf(pid_t pid) {
    std::error_code error;
    auto program = std::filesystem::read_symlink(procFile(pid, "exe"), error);
    if (error) {
        return std::nullopt;
    }
    return program;
}

// Writing 5 to clear_refs resets VmHWM to the current resident size; the stream's state after
// flush tells whether the write went through.
bool resetPeakMemory(pid_t pid) {
    std::ofstream out(procFile(pid, "clear_refs"));
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

} // namespace bench

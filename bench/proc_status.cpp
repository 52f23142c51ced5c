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

std::optional<std::string> fileText(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::optional<std::uint64_t> kilobytesIn(std::string_view status, std::string_view field) {
    while (!status.empty()) {
        const auto end = status.find('\n');
        const std::string_view line = status.substr(0, end);
        status = end == std::string_view::npos ? std::string_view() : status.substr(end + 1);
        if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != ':') {
            continue;
        }
        const auto first = line.find_first_not_of(" \t", field.size() + 1);
        if (first == std::string_view::npos) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        const auto result = std::from_chars(line.data() + first, line.data() + line.size(), value);
        if (result.ec != std::errc() || line.substr(result.ptr - line.data()) != " kB") {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> processorTimeIn(std::string_view stat,
                                                         long ticksPerSecond) {
    // The command name in parentheses may hold spaces and parentheses; utime and stime are the
    // 12th and 13th fields after its last closing one.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    std::istringstream fields{std::string(stat.substr(close + 1))};
    std::string skipped;
    for (int i = 0; i < 11; ++i) {
        fields >> skipped;
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!(fields >> user >> system)) {
        return std::nullopt;
    }
    return std::chrono::milliseconds{(user + system) * 1000 /
                                     static_cast<unsigned long long>(ticksPerSecond)};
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
    return text ? processorTimeIn(*text, sysconf(_SC_CLK_TCK)) : std::nullopt;
}

std::chrono::duration<double> ownProcessorTime() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return std::chrono::duration<double>(static_cast<double>(time.tv_sec) +
                                         static_cast<double>(time.tv_nsec) * 1e-9);
}

std::optional<std::filesystem::path> executableOf(pid_t pid) {
    std::error_code error;
    auto program = std::filesystem::read_symlink(procFile(pid, "exe"), error);
    if (error) {
        return std::nullopt;
    }
    return program;
}

bool resetPeakMemory(pid_t pid) {
    std::ofstream out(procFile(pid, "clear_refs"));
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

} // namespace bench

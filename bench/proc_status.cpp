#include "bench/proc_status.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace bench {

namespace {

std::optional<std::uint64_t> kilobytesIn(const std::string& file, std::string_view field) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // "VmHWM:\t  586772 kB"
        if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != ':') {
            continue;
        }
        const auto first = line.find_first_not_of(" \t", field.size() + 1);
        if (first == std::string::npos) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        const auto result = std::from_chars(line.data() + first, line.data() + line.size(), value);
        if (result.ec != std::errc()) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> statusKilobytes(pid_t pid, std::string_view field) {
    return kilobytesIn("/proc/" + std::to_string(pid) + "/status", field);
}

std::optional<std::uint64_t> ownStatusKilobytes(std::string_view field) {
    return kilobytesIn("/proc/self/status", field);
}

std::optional<std::chrono::milliseconds> processorTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) {
        return std::nullopt;
    }
    // The command name in parentheses may hold spaces; utime and stime are the 12th and 13th
    // fields after it.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i) {
        fields >> skipped;
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!(fields >> user >> system)) {
        return std::nullopt;
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds{(user + system) * 1000 /
                                     static_cast<unsigned long long>(ticks)};
}

} // namespace bench

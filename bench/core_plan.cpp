/*
 * Picks the cores the benchmark pins its work to, from the cores the kernel allows and the logical
 * cores that share a physical one. parseCoreList reads the kernel's list format, allowedCores and
 * siblingsOf feed chooseCores, and pinThisThread applies the choice to the calling thread.
 */
#include "bench/core_plan.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sched.h>

namespace bench {

namespace {

// Reads a decimal at the front of text and moves text past its digits. No digit at the front, or a
// negative number, gives nothing.
std::optional<int> numberAt(std::string_view& text) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || value < 0) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()));
    return value;
}

} // namespace

std::optional<std::vector<int>> parseCoreList(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    std::vector<int> cores;
    while (!text.empty()) {
        const auto first = numberAt(text);
        if (!first) {
            return std::nullopt;
        }
        int last = *first;
        if (text.starts_with('-')) {
            text.remove_prefix(1);
            const auto end = numberAt(text);
            if (!end || *end < *first) {
                return std::nullopt;
            }
            last = *end;
        }
        // For "0-3,6", the range gives 0, 1, 2 and 3, and the next pass gives 6.
        for (int core = *first; core <= last; ++core) {
            cores.push_back(core);
        }
        if (text.starts_with(',')) {
            text.remove_prefix(1);
            // A trailing comma, as in "1,", is refused rather than ignored.
            if (text.empty()) {
                return std::nullopt;
            }
        } else if (!text.empty()) {
            return std::nullopt;
        }
    }
    if (cores.empty()) {
        return std::nullopt;
    }
    // Overlapping entries such as "1-3,2" are allowed; sorting and then removing duplicates gives
    // 1, 2, 3.
    std::ranges::sort(cores);
    const auto [end, last] = std::ranges::unique(cores);
    cores.erase(end, last);
    return cores;
}

CorePlan chooseCores(const std::vector<int>& allowed,
                     const std::function<std::vector<int>(int)>& siblingsOf) {
    CorePlan plan;
    plan.proxy = allowed.back();
    plan.server = plan.proxy;
    const std::vector<int> siblings = siblingsOf(plan.proxy);
    // Walks down from the second-last allowed core. With allowed 0-3 and siblings of 3 being 1 and
    // 3, core 2 is taken; with only 1 and 3 allowed, 1 is kept as the sibling fallback.
    for (auto core = allowed.rbegin() + 1; core != allowed.rend(); ++core) {
        if (std::ranges::find(siblings, *core) == siblings.end()) {
            plan.server = *core;
            return plan;
        }
        if (plan.server == plan.proxy) {
            plan.server = *core; // a sibling, if nothing better turns up
        }
    }
    return plan;
}

std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    // On failure the list is empty, and chooseCores must not be given that list since it reads the
    // last element.
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return cores;
    }
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set)) {
            cores.push_back(core);
        }
    }
    return cores;
}

std::vector<int> siblingsOf(int core) {
    std::ifstream in("/sys/devices/system/cpu/cpu" + std::to_string(core) +
                     "/topology/thread_siblings_list");
    std::string text;
    if (std::getline(in, text)) {
        if (auto siblings = parseCoreList(text)) {
            return *siblings;
        }
    }
    return {core};
}

std::expected<void, std::string> pinThisThread(int core) {
    // Cores out of range are refused before CPU_SET, since cpu_set_t has no room for them.
    if (core < 0 || core >= CPU_SETSIZE) {
        return std::unexpected("there is no core " + std::to_string(core));
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    if (sched_setaffinity(0, sizeof(set), &set) != 0) {
        return std::unexpected("cannot keep the benchmark on core " + std::to_string(core) + ": " +
                               std::strerror(errno));
    }
    return {};
}

} // namespace bench

#pragma once
// The cores the benchmark runs on, chosen from those this process may use: the proxy on one, the
// stand-in server on another, so that neither takes the other's core or its caches; the floors
// are measured on the proxy's core.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace bench {

struct CorePlan {
    int proxy = -1;
    int server = -1; // the proxy's own when only one core may be used
};

// A list of cores as /sys and taskset write it ("0-3,6"); nothing when it is not one.
std::optional<std::vector<int>> parseCoreList(std::string_view text);

// From the cores allowed (sorted, not empty): the proxy on the last, the server on the last of
// the others that shares no physical core with it (siblingsOf gives the cores that do, the
// core itself among them), else on the last of the others, else on the proxy's.
CorePlan chooseCores(const std::vector<int>& allowed,
                     const std::function<std::vector<int>(int)>& siblingsOf);

// The cores this thread may run on, in order.
std::vector<int> allowedCores();
// The cores sharing a physical core with core, read from /sys; just core when unknown.
std::vector<int> siblingsOf(int core);
// Keeps the calling thread (and the threads and processes it starts from then on) on core.
std::expected<void, std::string> pinThisThread(int core);

} // namespace bench

#pragma once
// The floors measured on the proxy's core while the proxy imports: a thread of this process kept
// on that core times them again and again, the two taking turns on it with the proxy. Whatever
// changes the core's speed during the import (other work on the machine, its clock) then changes
// the floors' processor time in the same moments, which floors measured before and after the
// import cannot follow.

#include "bench/import_floors.h"

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// The floors' processor time over the time from the start of a window to its end.
struct WindowFloors {
    std::chrono::duration<double> sdkProcessor{0};
    std::chrono::duration<double> serialisationProcessor{0};
    // How many of each floor's timings the window holds, a timing that lies partly inside
    // counting for the share inside.
    double sdkTimings = 0;
    double serialisationTimings = 0;
};

// Each floor's processor time averaged over its timings, each timing weighted by the share of
// its time that lies inside [start, end]. A floor with no timing inside (a window shorter than
// the other floor's timing) takes its timing nearest to the window, at a weight of 0; an error
// when a floor was never timed.
std::expected<WindowFloors, std::string> floorsWithin(const std::vector<FloorSample>& samples,
                                                      Clock::time_point start,
                                                      Clock::time_point end);

class FloorsAlongside {
public:
    // Starts the thread, kept on core, which loads the company and then times the floors.
    FloorsAlongside(std::filesystem::path company, dt::Date from, int core);
    FloorsAlongside(const FloorsAlongside&) = delete;
    FloorsAlongside& operator=(const FloorsAlongside&) = delete;

    // Waits until the company is loaded, after which the floors are timed until finish; an error
    // when loading failed.
    std::expected<void, std::string> started();
    // Stops once the floors under way are done (each is timed at least once), and gives every
    // timing; the same again when called again.
    std::expected<std::vector<FloorSample>, std::string> finish();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool loaded_ = false;
    std::optional<std::expected<std::vector<FloorSample>, std::string>> result_;
    std::jthread thread_;
};

} // namespace bench

#pragma once
// Two floors under the import's time, measured in this process on the company the proxy
// imports: the stand-in answering the import's requests, every element of every answer read as
// a getter would hand it out but no record built; and the proxy's page writer turning the
// import's records into pages, with no SDK and no socket. The import cannot be faster than
// their sum, so its time over the sum shows the proxy's own cost; each floor is timed on the
// wall clock and in this process's processor time, which the machine's load moves less.

#include "common/u_DateTime.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace bench {

struct FloorTimes {
    std::chrono::duration<double> sdk;           // requests sent, answers walked
    std::chrono::duration<double> serialisation; // records written into pages
    std::chrono::duration<double> sdkProcessor;  // the same, in processor time
    std::chrono::duration<double> serialisationProcessor;
    std::uint64_t elements = 0; // the answers' elements walked
    std::uint64_t pages = 0;    // the pages written, end marker included
    std::uint64_t records = 0;  // the records those pages hold
};

using Clock = std::chrono::steady_clock;

enum class Floor { sdk, serialisation };

// One floor timed once: when it ran, and the processor time of the thread that ran it.
struct FloorSample {
    Floor floor = Floor::sdk;
    Clock::time_point start;
    Clock::time_point end;
    std::chrono::duration<double> processor{0};
    int core = -1; // where the thread was when the floor ended
};

// Loads the company once untimed (as the session's "connect" does), then times each floor.
std::expected<FloorTimes, std::string> measureFloors(const std::filesystem::path& company,
                                                     const dt::Date& from);

// Loads the company as measureFloors does, calls loaded, then times the SDK floor and the
// serialisation floor one after the other, at least once each, until stop is requested (the
// floors under way are finished first).
std::expected<std::vector<FloorSample>, std::string>
repeatFloors(const std::filesystem::path& company, const dt::Date& from, std::stop_token stop,
             const std::function<void()>& loaded);

} // namespace bench

/*
 * Turns repeated floor timings into averages per window, and runs those timings on a pinned
 * background thread. The thread sets loaded_ once the company is loaded and result_ when timing
 * ends, both under mutex_ with changed_ notified. started waits for whichever comes first, and
 * finish stops the thread, joins it and reads the result.
 */
#include "bench/floors_alongside.h"

#include "bench/core_plan.h"

#include <algorithm>

namespace bench {

std::expected<WindowFloors, std::string> floorsWithin(const std::vector<FloorSample>& samples,
                                                      Clock::time_point start,
                                                      Clock::time_point end) {
    struct Sum {
        double weights = 0;
        double weighted = 0;
        const FloorSample* nearest = nullptr;
        Clock::duration nearestDistance = Clock::duration::max();
    };
    Sum sums[2];
    for (const FloorSample& sample : samples) {
        Sum& sum = sums[static_cast<std::size_t>(sample.floor)];
        // Zero when the timing overlaps the window, otherwise the gap between them; it only picks
        // a fallback timing.
        const Clock::duration distance =
            std::max({sample.start - end, start - sample.end, Clock::duration::zero()});
        if (distance < sum.nearestDistance) {
            sum.nearest = &sample;
            sum.nearestDistance = distance;
        }
        const auto length = std::chrono::duration<double>(sample.end - sample.start).count();
        const auto inside =
            std::chrono::duration<double>(std::min(sample.end, end) - std::max(sample.start, start))
                .count();
        if (length <= 0 || inside <= 0) {
            continue;
        }
        // A timing from 10 s to 14 s against a window from 12 s to 20 s lies half inside, so it
        // adds a weight of 0.5 and half its processor time.
        const double weight = inside / length;
        sum.weights += weight;
        sum.weighted += weight * sample.processor.count();
    }
    const auto averaged = [](const Sum& sum) {
        return std::chrono::duration<double>(sum.weights > 0 ? sum.weighted / sum.weights
                                                             : sum.nearest->processor.count());
    };
    const Sum& sdk = sums[static_cast<std::size_t>(Floor::sdk)];
    const Sum& pages = sums[static_cast<std::size_t>(Floor::serialisation)];
    // Checked before averaged runs, since averaged reads nearest when a floor has no weight.
    if (!sdk.nearest || !pages.nearest) {
        return std::unexpected(std::string("the ") + (!sdk.nearest ? "SDK" : "serialisation") +
                               " floor was never timed");
    }
    WindowFloors floors;
    floors.sdkProcessor = averaged(sdk);
    floors.serialisationProcessor = averaged(pages);
    floors.sdkTimings = sdk.weights;
    floors.serialisationTimings = pages.weights;
    return floors;
}

FloorsAlongside::FloorsAlongside(std::filesystem::path company, dt::Date from, int core)
    : thread_([this, company = std::move(company), from, core](std::stop_token stop) {
          std::expected<std::vector<FloorSample>, std::string> result;
          if (auto pinned = pinThisThread(core); !pinned) {
              result = std::unexpected(pinned.error());
          } else {
              result = repeatFloors(company, from, stop, [this] {
                  const std::lock_guard lock(mutex_);
                  loaded_ = true;
                  changed_.notify_all();
              });
          }
          const std::lock_guard lock(mutex_);
          result_ = std::move(result);
          // result_ is set under the lock on both paths, including a failed pin, which lets
          // started stop waiting.
          changed_.notify_all();
      }) {}

std::expected<void, std::string> FloorsAlongside::started() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return loaded_ || result_.has_value(); });
    if (!loaded_) {
        return std::unexpected(result_->has_value() ? std::string("the floors ended unloaded")
                                                    : result_->error());
    }
    return {};
}

std::expected<std::vector<FloorSample>, std::string> FloorsAlongside::finish() {
    // After the join, result_ holds the thread's result; a second call goes straight to the copy.
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    return *result_;
}

} // namespace bench

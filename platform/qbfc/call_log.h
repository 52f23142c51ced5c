#pragma once
// What the caller asked of the stand-in, for tests to read: one JSON object per session call
// ("OpenConnection2", "PutAuthFlags", "BeginSession", "EndSession", "CloseConnection",
// "CreateMsgSetRequest") and per DoRequests with every request and its settings. The members of
// each entry are listed in README.md. Nothing is kept until a test turns recording on: a proxy
// answers requests for weeks and must not hold every one of them.

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

namespace qbfc {

class CallLog {
public:
    // Turning recording off also forgets what was kept.
    void setRecording(bool on);
    bool recording() const;
    // Keeps the entry that make gives; make is not called while recording is off. A template
    // so that a call while recording is off costs one atomic load, not a std::function.
    template <class Make>
    void record(Make&& make) {
        if (!recording_) {
            return;
        }
        // Built outside the lock; recording may stop meanwhile, so keep() looks again.
        keep(std::forward<Make>(make)());
    }
    void clear();

    // Every entry, oldest first.
    std::vector<nlohmann::json> entries() const;
    // The entries whose "call" is name.
    std::vector<nlohmann::json> calls(std::string_view name) const;
    // The requests of every DoRequests, in the order they were sent.
    std::vector<nlohmann::json> requests() const;

private:
    void keep(nlohmann::json entry);

    mutable std::mutex mutex_;
    // Written under mutex_; record() reads it without the lock.
    std::atomic<bool> recording_ = false;
    std::vector<nlohmann::json> entries_;
};

// The process-wide log that every object of the stand-in writes to.
CallLog& callLog();

} // namespace qbfc

#pragma once
// What the caller asked of the stand-in, for tests to read: one JSON object per session call
// ("OpenConnection2", "PutAuthFlags", "BeginSession", "EndSession", "CloseConnection",
// "CreateMsgSetRequest") and per DoRequests with every request and its settings. The members of
// each entry are listed in README.md. Nothing is kept until a test turns recording on: a proxy
// answers requests for weeks and must not hold every one of them.

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace qbfc {

class CallLog {
public:
    // Turning recording off also forgets what was kept.
    void setRecording(bool on);
    bool recording() const;
    // Keeps the entry that make gives; make is not called while recording is off.
    void record(const std::function<nlohmann::json()>& make);
    void clear();

    // Every entry, oldest first.
    std::vector<nlohmann::json> entries() const;
    // The entries whose "call" is name.
    std::vector<nlohmann::json> calls(std::string_view name) const;
    // The requests of every DoRequests, in the order they were sent.
    std::vector<nlohmann::json> requests() const;

private:
    mutable std::mutex mutex_;
    bool recording_ = false;
    std::vector<nlohmann::json> entries_;
};

// The process-wide log that every object of the stand-in writes to.
CallLog& callLog();

} // namespace qbfc

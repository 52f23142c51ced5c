/*
 * Keeps JSON entries of calls under one mutex while recording is on. The readers return copies, so
 * tests can inspect them while calls go on.
 */
#include "platform/qbfc/call_log.h"

namespace qbfc {

void CallLog::setRecording(bool on) {
    const std::lock_guard lock(mutex_);
    recording_ = on;
    if (!on) {
        entries_.clear();
        // shrink_to_fit also releases the vector's capacity, so a long recording frees its memory
        // and not just its entries.
        entries_.shrink_to_fit();
    }
}

bool CallLog::recording() const {
    // Read without the lock because recording_ is atomic.
    return recording_;
}

void CallLog::keep(nlohmann::json entry) {
    const std::lock_guard lock(mutex_);
    if (recording_) {
        entries_.push_back(std::move(entry));
    }
}

void CallLog::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

std::vector<nlohmann::json> CallLog::entries() const {
    const std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<nlohmann::json> CallLog::calls(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> result;
    for (const auto& entry : entries_) {
        if (entry.value("call", std::string()) == name) {
            result.push_back(entry);
        }
    }
    return result;
}

// The lock is taken only inside calls(), which returns a copy, so this loop runs unlocked.
std::vector<nlohmann::json> CallLog::requests() const {
    std::vector<nlohmann::json> result;
    for (const auto& entry : calls("DoRequests")) {
        // An entry without a "requests" member adds nothing.
        for (const auto& request : entry.value("requests", nlohmann::json::array())) {
            result.push_back(request);
        }
    }
    return result;
}

CallLog& callLog() {
    // A function-local static, constructed once at first use; C++ makes that initialisation
    // thread-safe.
    static CallLog log;
    return log;
}

} // namespace qbfc

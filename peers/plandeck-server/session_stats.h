#pragma once
// What a session received, and the summary printed at its end.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plandeck {

struct SessionStats {
    // Records of the result pages per "entityType", in the order the kinds first arrived.
    std::vector<std::pair<std::string, std::uint64_t>> recordsByEntity;
    std::uint64_t messages = 0;
    std::uint64_t bytesReceived = 0;      // UTF-8 bytes of the text frames
    std::chrono::milliseconds elapsed{0}; // from sending "connect" to the end
    // From sending "start_import" to receiving the end marker; empty until it arrives.
    std::optional<std::chrono::milliseconds> timeToEndMarker;
    bool exported = false;
    std::uint64_t confirmedTransactions = 0;
    std::string exportErrorMessage;

    void addRecords(const std::string& entityType, std::uint64_t count);
    std::uint64_t totalRecords() const;
};

// Several lines, each ending in a line break.
QString formatSummary(const SessionStats& stats, bool completed, const QString& reason);

// The connections that came to nothing before any session.
struct TurnedAway {
    // Why connections were refused, each reason with its count, in the order first met.
    std::vector<std::pair<QByteArray, int>> refused;
    int held = 0; // by a failure mode

    void refuse(const QByteArray& reason);
};

// Why no session ran within the time-out: "no session: no proxy connected within <seconds> s",
// or, when connections came, "no session within <seconds> s: " and how many were refused and
// why, and how many were held.
QString formatNoSession(double seconds, const TurnedAway& away);

} // namespace plandeck

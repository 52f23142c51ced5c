/*
 * Accumulates a session's figures and renders them as text. addRecords keeps per-entity counts,
 * and TurnedAway::refuse keeps refusal reasons, each in first-seen order by linear search.
 * formatSummary prints a session's figures at its end. formatNoSession explains a time-out reached
 * without any session.
 */
#include "peers/plandeck-server/session_stats.h"

#include <QStringList>
#include <QTextStream>
#include <algorithm>

namespace plandeck {

// Repeated kinds add up: "Items" with 2, then "Items" with 3, gives one entry of 5.
void SessionStats::addRecords(const std::string& entityType, std::uint64_t count) {
    const auto found = std::find_if(recordsByEntity.begin(), recordsByEntity.end(),
                                    [&](const auto& entry) { return entry.first == entityType; });
    if (found == recordsByEntity.end()) {
        recordsByEntity.emplace_back(entityType, count);
    } else {
        found->second += count;
    }
}

std::uint64_t SessionStats::totalRecords() const {
    std::uint64_t total = 0;
    for (const auto& entry : recordsByEntity) {
        total += entry.second;
    }
    return total;
}

namespace {

// "12.345"
QString seconds(std::chrono::milliseconds time) {
    // 12345 ms gives "12.345", and 5 ms gives "0.005", because the remainder is padded to three
    // digits.
    const auto ms = time.count();
    return QString::number(ms / 1000) + QLatin1Char('.') +
           QString::number(ms % 1000).rightJustified(3, QLatin1Char('0'));
}

} // namespace

// Prints the outcome line, the times, the counts, one indented line per entity type, then an
// export line only when an export reply was accepted.
QString formatSummary(const SessionStats& stats, bool completed, const QString& reason) {
    QString text;
    QTextStream out(&text);
    if (completed) {
        out << "session completed\n";
    } else {
        out << "session failed: " << reason << '\n';
    }
    out << "time taken: " << seconds(stats.elapsed) << " s\n";
    // Absent when the session ended before the end marker.
    if (stats.timeToEndMarker) {
        out << "time to end marker: " << seconds(*stats.timeToEndMarker) << " s\n";
    }
    out << "messages received: " << stats.messages << '\n';
    out << "bytes received: " << stats.bytesReceived << '\n';
    out << "records: " << stats.totalRecords() << '\n';
    for (const auto& [entityType, count] : stats.recordsByEntity) {
        out << "  " << QString::fromStdString(entityType) << ": " << count << '\n';
    }
    if (stats.exported) {
        out << "export: " << stats.confirmedTransactions << " confirmed";
        if (!stats.exportErrorMessage.empty()) {
            out << ", error: " << QString::fromStdString(stats.exportErrorMessage);
        }
        out << '\n';
    }
    out.flush();
    return text;
}

// Reasons are grouped by exact byte equality.
void TurnedAway::refuse(const QByteArray& reason) {
    const auto same = std::ranges::find(refused, reason, &std::pair<QByteArray, int>::first);
    if (same == refused.end()) {
        refused.emplace_back(reason, 1);
    } else {
        ++same->second;
    }
}

// With 2 refusals of one reason, 1 of another and 1 held at 20 s, this gives "no session within 20
// s: 3 connections refused: a (2), b (1); 1 connection held by a failure mode".
QString formatNoSession(double seconds, const TurnedAway& away) {
    if (away.refused.empty() && away.held == 0) {
        return QStringLiteral("no session: no proxy connected within %1 s").arg(seconds);
    }
    // Picks the singular for exactly one connection.
    const auto connections = [](int count) {
        return count == 1 ? QStringLiteral("1 connection")
                          : QStringLiteral("%1 connections").arg(count);
    };
    QStringList parts;
    if (!away.refused.empty()) {
        int count = 0;
        QStringList reasons;
        for (const auto& [reason, times] : away.refused) {
            count += times;
            // One pass: a reason may hold a "%1" of its own.
            reasons.append(
                QStringLiteral("%1 (%2)").arg(QString::fromUtf8(reason), QString::number(times)));
        }
        parts.append(QStringLiteral("%1 refused: %2")
                         .arg(connections(count), reasons.join(QStringLiteral(", "))));
    }
    if (away.held > 0) {
        parts.append(QStringLiteral("%1 held by a failure mode").arg(connections(away.held)));
    }
    return QStringLiteral("no session within %1 s: %2")
        .arg(QString::number(seconds), parts.join(QStringLiteral("; ")));
}

} // namespace plandeck

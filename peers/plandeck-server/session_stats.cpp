#include "peers/plandeck-server/session_stats.h"

#include <QTextStream>
#include <algorithm>

namespace plandeck {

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
    const auto ms = time.count();
    return QString::number(ms / 1000) + QLatin1Char('.') +
           QString::number(ms % 1000).rightJustified(3, QLatin1Char('0'));
}

} // namespace

QString formatSummary(const SessionStats& stats, bool completed, const QString& reason) {
    QString text;
    QTextStream out(&text);
    if (completed) {
        out << "session completed\n";
    } else {
        out << "session failed: " << reason << '\n';
    }
    out << "time taken: " << seconds(stats.elapsed) << " s\n";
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

} // namespace plandeck

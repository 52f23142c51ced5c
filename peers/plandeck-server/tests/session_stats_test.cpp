// The summary that the server prints at the end of a session: the scripts and the benchmark read
// its lines, so their texts are pinned here.

#include "peers/plandeck-server/session_stats.h"

#include <gtest/gtest.h>

namespace plandeck::test {
namespace {

using std::chrono::milliseconds;

SessionStats imported() {
    SessionStats stats;
    stats.addRecords("Items", 200);
    stats.addRecords("Boms", 3);
    stats.addRecords("Items", 5);
    stats.messages = 6;
    stats.bytesReceived = 12345;
    stats.elapsed = milliseconds{61007};
    return stats;
}

TEST(PlandeckSummary, ListsTimesCountsAndTheExport) {
    SessionStats walked = imported();
    walked.timeToEndMarker = milliseconds{60040};
    SessionStats exported = walked;
    exported.exported = true;
    exported.confirmedTransactions = 2;
    exported.exportErrorMessage = "Bolt 2: no vendor";
    SessionStats quick = imported();
    quick.elapsed = milliseconds{9};
    quick.timeToEndMarker = milliseconds{0};

    const QString counts = QStringLiteral("messages received: 6\n"
                                          "bytes received: 12345\n"
                                          "records: 208\n"
                                          "  Items: 205\n"
                                          "  Boms: 3\n");
    const struct {
        const char* name;
        SessionStats stats;
        bool completed;
        QString expected;
    } cases[] = {
        {"walked to the end marker", walked, true,
         QStringLiteral("session completed\n"
                        "time taken: 61.007 s\n"
                        "time to end marker: 60.040 s\n") +
             counts},
        {"with an export", exported, true,
         QStringLiteral("session completed\n"
                        "time taken: 61.007 s\n"
                        "time to end marker: 60.040 s\n") +
             counts + QStringLiteral("export: 2 confirmed, error: Bolt 2: no vendor\n")},
        {"under a second", quick, true,
         QStringLiteral("session completed\n"
                        "time taken: 0.009 s\n"
                        "time to end marker: 0.000 s\n") +
             counts},
        // No end marker, so no time to it.
        {"failed mid-walk", imported(), false,
         QStringLiteral("session failed: the proxy disconnected\n"
                        "time taken: 61.007 s\n") +
             counts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatSummary(c.stats, c.completed,
                                c.completed ? QString() : QStringLiteral("the proxy disconnected"))
                      .toStdString(),
                  c.expected.toStdString());
    }
}

} // namespace
} // namespace plandeck::test

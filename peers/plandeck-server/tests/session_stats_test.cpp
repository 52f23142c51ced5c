// The summary that the server prints at the end of a session: the scripts and the benchmark read
// its lines, so their texts are pinned here.

#include "peers/plandeck-server/session_stats.h"

#include <gtest/gtest.h>
#include <vector>

namespace plandeck::test {
namespace {

using std::chrono::milliseconds;

// Items is added twice, so its counts sum to 205 (200 + 5). Items also keeps the place where it
// was first met, ahead of Boms.
SessionStats imported() {
    SessionStats stats;
    stats.addRecords("Items", 200);
    stats.addRecords("Boms", 3);
    stats.addRecords("Items", 5);
    stats.messages = 6;
    stats.bytesReceived = 12345;
    // 61007 ms prints as "61.007 s": whole seconds followed by three decimals.
    stats.elapsed = milliseconds{61007};
    return stats;
}

TEST(PlandeckSummary, ListsTimesCountsAndTheExport) {
    SessionStats walked = imported();
    walked.timeToEndMarker = milliseconds{60040};
    // This copy differs from walked only in its export fields, so the export line is the only
    // difference between the first two cases.
    SessionStats exported = walked;
    exported.exported = true;
    exported.confirmedTransactions = 2;
    exported.exportErrorMessage = "Bolt 2: no vendor";
    SessionStats quick = imported();
    quick.elapsed = milliseconds{9};
    quick.timeToEndMarker = milliseconds{0};

    // "records: 208" is the sum over all entities (205 + 3). Each entity is indented beneath it,
    // in the order it was first added.
    const QString counts = QStringLiteral("messages received: 6\n"
                                          "bytes received: 12345\n"
                                          "records: 208\n"
                                          "  Items: 205\n"
                                          "  Boms: 3\n");
    // The time to the end marker is printed only when the stats hold one. The export line is
    // printed only when exported is set, and shows the confirmed count, then the error message.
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
        // A failed session passes its reason, which follows "session failed: "; a completed
        // session passes an empty string.
        EXPECT_EQ(formatSummary(c.stats, c.completed,
                                c.completed ? QString() : QStringLiteral("the proxy disconnected"))
                      .toStdString(),
                  c.expected.toStdString());
    }
}

// The line of a run that no session came of tells refused and held connections apart from none
// at all: a person whose proxy was refused looks at its credentials, not at its address.
TEST(PlandeckSummary, NoSessionTellsTheConnectionsThatCameToNothing) {
    // Builds a TurnedAway by refusing each reason in turn, so a repeated reason counts up and the
    // reasons keep the order they were first met.
    const auto away = [](std::vector<QByteArray> refused, int held) {
        TurnedAway result;
        for (const QByteArray& reason : refused) {
            result.refuse(reason);
        }
        result.held = held;
        return result;
    };
    const QByteArray wrong("wrong Authorization header");
    // With nothing refused or held, the line gives only the wait. Otherwise it gives counts in
    // singular or plural, each reason with its count in parentheses, and any held connections
    // after a semicolon. Seconds print with no trailing zeros, as 20 and 0.1. A reason containing
    // %1%2 must print literally, with nothing substituted into it.
    const struct {
        const char* name;
        double seconds;
        TurnedAway away;
        const char* expected;
    } cases[] = {
        {"none came", 20, {}, "no session: no proxy connected within 20 s"},
        {"one refused", 0.1, away({wrong}, 0),
         "no session within 0.1 s: 1 connection refused: wrong Authorization header (1)"},
        {"refused twice for one reason", 20, away({wrong, wrong}, 0),
         "no session within 20 s: 2 connections refused: wrong Authorization header (2)"},
        {"reasons in the order first met", 20,
         away({"no X-Proxy-Type header", wrong, "no X-Proxy-Type header"}, 0),
         "no session within 20 s: 3 connections refused: no X-Proxy-Type header (2), wrong "
         "Authorization header (1)"},
        {"held only", 20, away({}, 2),
         "no session within 20 s: 2 connections held by a failure mode"},
        {"refused and held", 20, away({wrong}, 1),
         "no session within 20 s: 1 connection refused: wrong Authorization header (1); 1 "
         "connection held by a failure mode"},
        // The proxy's header value is shown as sent.
        {"a reason with a placeholder of its own", 20, away({"X-Proxy-Type is not QBD: %1%2"}, 0),
         "no session within 20 s: 1 connection refused: X-Proxy-Type is not QBD: %1%2 (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatNoSession(c.seconds, c.away).toStdString(), c.expected);
    }
}

} // namespace
} // namespace plandeck::test

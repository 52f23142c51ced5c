#include "controller/program_file_notes.h"
#include "controller/tray_notes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const QString editConfiguration = "use \"Edit configuration\"";
const ProgramFileState missingFile{ProgramFault::missing, FaultyFile::program,
                                   "the program file is missing"};

TrayNote valueNote(const QString& key, const QString& value, const QString& wanted) {
    return {"the settings file's " + key + " is \"", value, "\", not " + wanted, editConfiguration};
}

// Notes in a row that share their way out name it once, after the last of them; notes without a
// way out come first, so that the line ends with what to do; a line that fits is left whole.
TEST(TrayNotesTest, NotesThatShareTheirWayOutNameItOnce) {
    const TrayNote noServer{"no server is set", std::nullopt, "", editConfiguration};
    const TrayNote port = valueNote("Server/port", "0", "a port from 1 to 65535");
    const TrayNote utf16{"the settings file is saved as UTF-16 and cannot be read", std::nullopt,
                         "", "save it as UTF-8"};
    const TrayNote bare{"a note without a way out"};
    const TrayNote kept = keptProxyNote(missingFile);
    struct Case {
        std::vector<TrayNote> notes;
        QString line;
    };
    const Case cases[] = {
        {{}, "Running"},
        {{port},
         "Running (the settings file's Server/port is \"0\", not a port from 1 to 65535: "
         "use \"Edit configuration\")"},
        {{noServer, port},
         "Running (no server is set; the settings file's Server/port is \"0\", not a port from 1 "
         "to 65535: use \"Edit configuration\")"},
        {{utf16, bare},
         "Running (a note without a way out; the settings file is saved as UTF-16 and cannot be "
         "read: save it as UTF-8)"},
        {{port, kept},
         "Running (the settings file's Server/port is \"0\", not a port from 1 to 65535: use "
         "\"Edit configuration\"; the running proxy is kept while the program file is missing: "
         "copy the new build in)"},
        {{bare}, "Running (a note without a way out)"},
    };
    const QFontMetrics metrics(QApplication::font());
    for (const Case& c : cases) {
        EXPECT_EQ(statusLine("Running", c.notes, metrics, [](const QString&) { return true; })
                      .toStdString(),
                  c.line.toStdString());
    }
    EXPECT_EQ(port.whole().toStdString(), "the settings file's Server/port is \"0\", not a port "
                                          "from 1 to 65535: use \"Edit configuration\"");
    EXPECT_EQ(bare.whole(), bare.before);
}

// Whatever note comes last and whatever the room, the line ends with the last way out; while there
// is room for a little of each note, each keeps its start and its way out.
TEST(TrayNotesTest, ALineEndsWithAWayOutAtEveryWidth) {
    const QFontMetrics metrics(QApplication::font());
    const TrayNote host =
        valueNote("Server/host", "127.1",
                  "an IPv4 address of four numbers from 0 to 255 without leading zeros");
    const TrayNote kept = keptProxyNote(missingFile);
    const TrayNote bare{"a note without a way out, which is long enough to need cutting"};
    const QString keptEnd = ": " + kept.wayOut + ")";
    const struct {
        const char* name;
        std::vector<TrayNote> notes;
    } cases[] = {{"the program file's note last", {host, kept}},
                 {"a note without a way out last", {host, kept, bare}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString whole =
            statusLine("Running", c.notes, metrics, [](const QString&) { return true; });
        EXPECT_TRUE(whole.endsWith(keptEnd)) << whole.toStdString();
        // Room for each note's first few characters, its way out and what joins them.
        const QString few = QStringLiteral("xxxx\u2026xxxx");
        QString shortest = "Running (";
        if (c.notes.size() > 2) {
            shortest += few + "; ";
        }
        shortest += few + ": " + editConfiguration + "; " + few + keptEnd;
        const int eachNote = metrics.horizontalAdvance(shortest);
        for (int room = metrics.horizontalAdvance(whole); room > 0; room -= 7) {
            const auto fits = [&](const QString& line) {
                return metrics.horizontalAdvance(line) <= room;
            };
            const QString line = statusLine("Running", c.notes, metrics, fits);
            SCOPED_TRACE(room);
            EXPECT_TRUE(line.startsWith("Running (")) << line.toStdString();
            EXPECT_TRUE(line.endsWith(keptEnd)) << line.toStdString();
            if (room >= eachNote) {
                EXPECT_TRUE(fits(line)) << line.toStdString();
                EXPECT_TRUE(line.contains(": " + editConfiguration + "; the"))
                    << line.toStdString();
                EXPECT_TRUE(line.startsWith("Running (the") || line.startsWith("Running (a "))
                    << line.toStdString();
            }
        }
    }
}

// A line that does not fit has its values shortened in the middle first, the widest most; only
// when that does not do is the notes' text shortened, so that the way out at the end stays.
TEST(TrayNotesTest, ALineThatDoesNotFitIsShortenedKeepingTheWayOut) {
    const QFontMetrics metrics(QApplication::font());
    const QString longHost = "plandeck-" + QString(80, 'x') + ".example.com";
    const std::vector<TrayNote> notes = {
        valueNote("Server/host", longHost, "a host name or IP address"),
        valueNote("Server/port", "44 43", "a port from 1 to 65535")};
    const QString whole =
        statusLine("Running", notes, metrics, [](const QString&) { return true; });
    const int wholeWidth = metrics.horizontalAdvance(whole);
    const QString ending = ", not a port from 1 to 65535: use \"Edit configuration\")";

    // Room for all but half the long value.
    const int room = wholeWidth - metrics.horizontalAdvance(longHost) / 2;
    const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= room; };
    const QString shortened = statusLine("Running", notes, metrics, fits);
    EXPECT_TRUE(fits(shortened)) << shortened.toStdString();
    EXPECT_TRUE(shortened.startsWith("Running (the settings file's Server/host is \"plandeck-x"))
        << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith("Server/port is \"44 43\"" + ending)) << shortened.toStdString();
    EXPECT_TRUE(shortened.contains("x\u2026x")) << shortened.toStdString();
    EXPECT_TRUE(shortened.contains("x.example.com\", not a host name or IP address; "))
        << shortened.toStdString();

    // Room for the notes whole only with a value at its shortest, a few characters about the
    // ellipsis: the notes' text stays whole. The value is a little wider than that.
    const QString shortestValue = "xxxx\u2026xxxx";
    const std::vector<TrayNote> shortNotes = {
        valueNote("Server/host", QString(11, 'x'), "a host name or IP address"),
        valueNote("Server/port", "44 43", "a port from 1 to 65535")};
    const int tight = metrics.horizontalAdvance(
        "Running (the settings file's Server/host is \"" + shortestValue +
        "\", not a host name or IP address; the settings file's Server/port is \"44 43\"" + ending);
    const QString tightLine = statusLine("Running", shortNotes, metrics, [&](const QString& line) {
        return metrics.horizontalAdvance(line) <= tight;
    });
    EXPECT_LE(metrics.horizontalAdvance(tightLine), tight) << tightLine.toStdString();
    EXPECT_TRUE(tightLine.contains("\u2026")) << tightLine.toStdString();
    EXPECT_TRUE(tightLine.contains("x\", not a host name or IP address; the settings file's "
                                   "Server/port is \"44 43\"" +
                                   ending))
        << tightLine.toStdString();

    // Room for little more than the way out.
    const int narrow = metrics.horizontalAdvance("Running (the settings file's" + ending);
    const QString shortest = statusLine("Running", notes, metrics, [&](const QString& line) {
        return metrics.horizontalAdvance(line) <= narrow;
    });
    EXPECT_LE(metrics.horizontalAdvance(shortest), narrow) << shortest.toStdString();
    EXPECT_TRUE(shortest.startsWith("Running (the ")) << shortest.toStdString();
    EXPECT_TRUE(shortest.endsWith("\"Edit configuration\")")) << shortest.toStdString();
}

// However narrow the room, down to none, every way out stays, each after its own note: a line
// that has no room for all of them whole shortens the notes' text, down to an ellipsis alone.
TEST(TrayNotesTest, EveryWayOutFollowsItsOwnNoteAtEveryWidth) {
    const QFontMetrics metrics(QApplication::font());
    const TrayNote host = valueNote("Server/host", "fe80::1",
                                    "a link-local IPv6 address with its zone, as fe80::1%eth0");
    const TrayNote kept = keptProxyNote({ProgramFault::notExecutable, FaultyFile::program,
                                         "the program file is not executable for this user"});
    const TrayNote bare{"a note without a way out, which is long enough to need cutting"};
    const QString ellipsis = QStringLiteral("\u2026");
    const struct {
        const char* name;
        std::vector<TrayNote> notes;
        std::vector<TrayNote> shown; // in the line's order
    } cases[] = {{"two ways out", {host, kept}, {host, kept}},
                 {"and a note without a way out", {host, kept, bare}, {bare, host, kept}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "Running (", each note's text, a colon and its way out, "; " between them, ")".
        QString pattern = "^Running \\(";
        QString shortest = "Running (";
        for (const TrayNote& note : c.shown) {
            const QString joint = note.wayOut.isEmpty() ? "; " : ": " + note.wayOut + "; ";
            pattern += "(.+?)" + QRegularExpression::escape(joint);
            shortest += ellipsis + joint;
        }
        pattern.chop(QRegularExpression::escape("; ").size());
        pattern += "\\)$";
        shortest.chop(2);
        shortest += ")";
        const QRegularExpression shape(pattern);
        ASSERT_TRUE(shape.isValid()) << pattern.toStdString();

        const int whole = metrics.horizontalAdvance(
            statusLine("Running", c.notes, metrics, [](const QString&) { return true; }));
        // The reported screen's 640 px among them.
        std::vector<int> rooms = {640, 480, 320, 200, 100, 50, 10, 0};
        for (int room = whole; room > 0; room -= 5) {
            rooms.push_back(room);
        }
        for (const int room : rooms) {
            SCOPED_TRACE(room);
            const auto fits = [&](const QString& line) {
                return metrics.horizontalAdvance(line) <= room;
            };
            const QString line = statusLine("Running", c.notes, metrics, fits);
            const QRegularExpressionMatch match = shape.match(line);
            ASSERT_TRUE(match.hasMatch()) << line.toStdString();
            for (std::size_t i = 0; i < c.shown.size(); ++i) {
                const TrayNote& note = c.shown[i];
                const QString said = note.before + note.value.value_or("") + note.after;
                const QString told = match.captured(static_cast<int>(i) + 1);
                // Up to its first ellipsis, the start of the note's own text; whole without one.
                const qsizetype cut = told.indexOf(ellipsis);
                EXPECT_TRUE(cut < 0 ? told == said : said.startsWith(told.left(cut)))
                    << told.toStdString() << " for " << said.toStdString();
            }
            if (fits(shortest)) {
                EXPECT_TRUE(fits(line)) << line.toStdString();
            } else {
                EXPECT_EQ(line.toStdString(), shortest.toStdString());
            }
        }
    }
}

TEST(TrayNotesTest, AnAmpersandShowsAsItself) {
    EXPECT_EQ(menuText("tenant=7&region=eu&&x&").toStdString(), "tenant=7&&region=eu&&&&x&&");
}

} // namespace

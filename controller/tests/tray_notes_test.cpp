#include "controller/tray_notes.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const QString editConfiguration = "use \"Edit configuration\"";

TrayNote valueNote(const QString& key, const QString& value, const QString& wanted) {
    return {"the settings file's " + key + " is \"", value, "\", not " + wanted, editConfiguration};
}

// Notes in a row that share their way out name it once, after the last of them; a line that fits
// is left whole.
TEST(TrayNotesTest, NotesThatShareTheirWayOutNameItOnce) {
    const TrayNote noServer{"no server is set", std::nullopt, "", editConfiguration};
    const TrayNote port = valueNote("Server/port", "0", "a port from 1 to 65535");
    const TrayNote utf16{"the settings file is saved as UTF-16 and cannot be read", std::nullopt,
                         "", "save it as UTF-8"};
    const TrayNote programFile{"the proxy's program file is missing: the running proxy is kept "
                               "until it is back"};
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
        {{utf16, programFile},
         "Running (the settings file is saved as UTF-16 and cannot be read: save it as UTF-8; the "
         "proxy's program file is missing: the running proxy is kept until it is back)"},
        {{port, programFile},
         "Running (the settings file's Server/port is \"0\", not a port from 1 to 65535: use "
         "\"Edit configuration\"; the proxy's program file is missing: the running proxy is kept "
         "until it is back)"},
    };
    const QFontMetrics metrics(QApplication::font());
    for (const Case& c : cases) {
        EXPECT_EQ(statusLine("Running", c.notes, metrics, [](const QString&) { return true; })
                      .toStdString(),
                  c.line.toStdString());
    }
    EXPECT_EQ(port.whole().toStdString(), "the settings file's Server/port is \"0\", not a port "
                                          "from 1 to 65535: use \"Edit configuration\"");
    EXPECT_EQ(programFile.whole(), programFile.before);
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

TEST(TrayNotesTest, AnAmpersandShowsAsItself) {
    EXPECT_EQ(menuText("tenant=7&region=eu&&x&").toStdString(), "tenant=7&&region=eu&&&&x&&");
}

} // namespace

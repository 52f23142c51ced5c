#pragma once
// What the tray says beside the proxy's status: notes on the settings file and the proxy's
// program file, whole in the tooltip and in the menu's status line, which is shortened to fit.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QFontMetrics;

// One note: the value it names, as written, stands between `before` and `after`; the way out
// says what to do.
struct TrayNote {
    QString before;
    std::optional<QString> value{}; // nothing for a note that names no value
    QString after{};
    QString wayOut{}; // as `use "Edit configuration"`; empty for a note that needs none

    // The note whole, its way out after a colon, as the tooltip shows it (capitalised).
    QString whole() const;
};

// The status line: the status's name, then the notes in brackets, those without a way out first,
// so that it ends with what to do; notes in a row that share a way out name it once, after the
// last of them. While the line does not fit, the values are shortened in the middle; should that
// not do, the notes' text is cut at its end before each way out, the longest first, down to an
// ellipsis alone: every way out stays, after its own notes, even in a line that does not fit
// then. `fits` is asked about the line as it would show.
QString statusLine(const QString& name, const std::vector<TrayNote>& notes,
                   const QFontMetrics& metrics, const std::function<bool(const QString&)>& fits);

// The text as a menu item shows it: each '&' an '&', not the mark of a shortcut.
QString menuText(const QString& text);

#include "controller/tray_notes.h"

#include <QFontMetrics>
#include <algorithm>

namespace {

// The notes with each value shortened to the width, and the way outs shared.
QString joined(const std::vector<TrayNote>& notes, const QFontMetrics& metrics,
               std::optional<int> valueWidth) {
    QString text;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const TrayNote& note = notes[i];
        text += note.before;
        if (note.value) {
            text += valueWidth ? metrics.elidedText(*note.value, Qt::ElideMiddle, *valueWidth)
                               : *note.value;
        }
        text += note.after;
        const bool sharedWithNext =
            i + 1 < notes.size() && !note.wayOut.isEmpty() && notes[i + 1].wayOut == note.wayOut;
        if (!note.wayOut.isEmpty() && !sharedWithNext) {
            text += QStringLiteral(": ") + note.wayOut;
        }
        if (i + 1 < notes.size()) {
            text += QStringLiteral("; ");
        }
    }
    return text;
}

QString withNotes(const QString& name, const QString& notes) {
    return notes.isEmpty() ? name : name + QStringLiteral(" (") + notes + QStringLiteral(")");
}

} // namespace

QString TrayNote::whole() const {
    QString text = before + value.value_or(QString()) + after;
    if (!wayOut.isEmpty()) {
        text += QStringLiteral(": ") + wayOut;
    }
    return text;
}

QString statusLine(const QString& name, const std::vector<TrayNote>& notes,
                   const QFontMetrics& metrics, const std::function<bool(const QString&)>& fits) {
    QString line = withNotes(name, joined(notes, metrics, std::nullopt));
    if (fits(line) || notes.empty()) {
        return line;
    }
    int widest = 0;
    for (const TrayNote& note : notes) {
        if (note.value) {
            widest = std::max(widest, metrics.horizontalAdvance(*note.value));
        }
    }
    // A value keeps at least a few characters about the ellipsis.
    const int narrowest = metrics.horizontalAdvance(QStringLiteral("xxxx\u2026xxxx"));
    for (int width = widest; width > narrowest;) {
        width = std::max(width * 3 / 4, narrowest);
        line = withNotes(name, joined(notes, metrics, width));
        if (fits(line)) {
            return line;
        }
    }
    // The notes' text is cut at its end, before the last note's way out.
    const QString shortest = joined(notes, metrics, narrowest);
    const QString wayOut =
        notes.back().wayOut.isEmpty() ? QString() : QStringLiteral(": ") + notes.back().wayOut;
    const QString said = shortest.chopped(wayOut.size());
    for (int width = metrics.horizontalAdvance(said) * 3 / 4; width > 0; width = width * 3 / 4) {
        line = withNotes(name, metrics.elidedText(said, Qt::ElideRight, width) + wayOut);
        if (fits(line)) {
            return line;
        }
    }
    return line;
}

QString menuText(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

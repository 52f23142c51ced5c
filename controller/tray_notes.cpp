#include "controller/tray_notes.h"

#include <QFontMetrics>
#include <algorithm>

namespace {

// Notes in a row that share their way out, which follows them.
struct Part {
    QString said;
    QString wayOut;
};

// The notes with each value shortened to the width.
std::vector<Part> parts(const std::vector<TrayNote>& notes, const QFontMetrics& metrics,
                        std::optional<int> valueWidth) {
    std::vector<Part> joined;
    for (const TrayNote& note : notes) {
        QString said = note.before;
        if (note.value) {
            said += valueWidth ? metrics.elidedText(*note.value, Qt::ElideMiddle, *valueWidth)
                               : *note.value;
        }
        said += note.after;
        if (!joined.empty() && joined.back().wayOut == note.wayOut) {
            joined.back().said += QStringLiteral("; ") + said;
        } else {
            joined.push_back({said, note.wayOut});
        }
    }
    return joined;
}

// The text cut at its end to the width; an ellipsis alone where not even one character fits
// beside it (Qt gives nothing then).
QString cut(const QString& text, const QFontMetrics& metrics, int width) {
    const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    return cut.isEmpty() && !text.isEmpty() ? QStringLiteral("\u2026") : cut;
}

// The parts, each one's text cut at its end to the width, its way out kept.
QString text(const std::vector<Part>& parts, const QFontMetrics& metrics,
             std::optional<int> saidWidth = std::nullopt) {
    QString text;
    for (const Part& part : parts) {
        if (!text.isEmpty()) {
            text += QStringLiteral("; ");
        }
        text += saidWidth ? cut(part.said, metrics, *saidWidth) : part.said;
        if (!part.wayOut.isEmpty()) {
            text += QStringLiteral(": ") + part.wayOut;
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
    // Notes without a way out come first, so that the line ends with what to do.
    std::vector<TrayNote> ordered = notes;
    std::ranges::stable_partition(ordered,
                                  [](const TrayNote& note) { return note.wayOut.isEmpty(); });
    QString line = withNotes(name, text(parts(ordered, metrics, std::nullopt), metrics));
    if (fits(line) || notes.empty()) {
        return line;
    }
    int widest = 0;
    for (const TrayNote& note : ordered) {
        if (note.value) {
            widest = std::max(widest, metrics.horizontalAdvance(*note.value));
        }
    }
    // A value keeps at least a few characters about the ellipsis.
    const int narrowest = metrics.horizontalAdvance(QStringLiteral("xxxx\u2026xxxx"));
    for (int width = widest; width > narrowest;) {
        width = std::max(width * 3 / 4, narrowest);
        line = withNotes(name, text(parts(ordered, metrics, width), metrics));
        if (fits(line)) {
            return line;
        }
    }
    // Each part's text is cut at its end, the longest first, down to an ellipsis alone; every
    // way out stays, after its own notes.
    const std::vector<Part> shortest = parts(ordered, metrics, narrowest);
    int longest = 0;
    for (const Part& part : shortest) {
        longest = std::max(longest, metrics.horizontalAdvance(part.said));
    }
    for (int width = longest; width > 0;) {
        width = width * 3 / 4;
        line = withNotes(name, text(shortest, metrics, width));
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

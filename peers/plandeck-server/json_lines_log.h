#pragma once
// A JSON-lines file: one received message a line, flushed as it is written so that a reader
// sees every message of a session that ended abruptly.

#include <QFile>
#include <QString>

namespace plandeck {

class JsonLinesLog {
public:
    explicit JsonLinesLog(const QString& path) : file_(path) {}

    // Creates or empties the file.
    bool open() { return file_.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    QString errorString() const { return file_.errorString(); }

    // The frame's text as it came when it is JSON on one line; compact JSON for JSON over
    // several lines; a JSON string holding the text otherwise.
    void write(const QString& frame);

private:
    QFile file_;
};

} // namespace plandeck

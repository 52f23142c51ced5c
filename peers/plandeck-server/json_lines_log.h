#pragma once
// A JSON-lines file: one received message a line, flushed as it is written so that a reader
// sees every message of a session that ended abruptly.

#include <QFile>
#include <QString>
#include <nlohmann/json.hpp>
#include <string_view>

namespace plandeck {

class JsonLinesLog {
public:
    explicit JsonLinesLog(const QString& path) : file_(path) {}

    // Creates or empties the file.
    bool open() { return file_.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    QString errorString() const { return file_.errorString(); }

    // The frame's text (UTF-8) as it came when it is JSON on one line; compact JSON for JSON
    // over several lines; a JSON string holding the text otherwise. `parsed` is the frame's
    // JSON, null when it is not JSON: the caller has parsed it already, and large imports should
    // not pay for that twice.
    void write(std::string_view frame, const nlohmann::json* parsed);
    // A frame already known to be JSON on one line.
    void writeJsonLine(std::string_view frame) { writeLine(frame); }

private:
    void writeLine(std::string_view line);

    QFile file_;
};

} // namespace plandeck

/*
 * Appends one line per received frame to a file that open() truncates. Each line is the frame's
 * own text, a compact re-dump or a quoted string, so that every line holds one JSON value.
 */
#include "peers/plandeck-server/json_lines_log.h"

namespace plandeck {

void JsonLinesLog::write(std::string_view frame, const nlohmann::json* parsed) {
    if (!parsed) {
        // Invalid UTF-8 is replaced instead of making dump throw.
        writeLine(
            nlohmann::json(frame).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } else if (frame.find_first_of("\r\n") != std::string_view::npos) {
        writeLine(parsed->dump());
    } else {
        writeLine(frame);
    }
}

void JsonLinesLog::writeLine(std::string_view line) {
    file_.write(line.data(), static_cast<qint64>(line.size()));
    file_.write("\n", 1);
    file_.flush();
}

} // namespace plandeck

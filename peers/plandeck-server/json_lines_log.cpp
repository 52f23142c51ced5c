#include "peers/plandeck-server/json_lines_log.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

namespace plandeck {

void JsonLinesLog::write(const QString& frame) {
    std::string line = frame.toStdString();
    try {
        const nlohmann::json value = nlohmann::json::parse(line);
        if (line.find_first_of("\r\n") != std::string::npos) {
            line = value.dump();
        }
    } catch (const std::exception&) {
        line = nlohmann::json(line).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    line += '\n';
    file_.write(line.data(), static_cast<qint64>(line.size()));
    file_.flush();
}

} // namespace plandeck

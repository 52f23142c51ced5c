#include "proxy/web_socket_frames.h"

#include <exception>
#include <string>

std::optional<nlohmann::json> parseFrame(const QString& text) {
    try {
        return nlohmann::json::parse(text.toStdString(), nullptr, true, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString serializeReply(const nlohmann::json& reply) {
    const std::string text = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QString::fromStdString(text);
}

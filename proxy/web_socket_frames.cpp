/*
 * Converts between frame text and JSON. A reply that already holds frame text goes out unchanged,
 * and a JSON reply is dumped compactly with invalid UTF-8 replaced.
 */
#include "proxy/web_socket_frames.h"

#include <exception>
#include <string>
#include <variant>

std::optional<nlohmann::json> parseFrame(const QString& text) {
    try {
        // Exceptions are allowed and comments rejected; any parse exception becomes an empty
        // result.
        return nlohmann::json::parse(text.toStdString(), nullptr, true, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string frameText(const nlohmann::json& reply) {
    return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

QString serializeReply(const nlohmann::json& reply) {
    return QString::fromStdString(frameText(reply));
}

QString replyFrame(const Reply& reply) {
    if (const auto* text = std::get_if<FrameText>(&reply)) {
        return QString::fromStdString(text->utf8);
    }
    return serializeReply(std::get<nlohmann::json>(reply));
}

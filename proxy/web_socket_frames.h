#pragma once
// Text frames of the proxy protocol: an inbound frame to a JSON value, a reply to its frame text.

#include "proxy/reply.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The frame's text as one complete JSON value (comments not allowed, nothing but white space
// after it); empty when it is not JSON.
std::optional<nlohmann::json> parseFrame(const QString& text);

// Compact JSON with object keys in ascending order; text outside ASCII goes out as UTF-8, not
// escaped. Never throws on content: a string that is not valid UTF-8 has each bad sequence
// replaced by U+FFFD.
QString serializeReply(const nlohmann::json& reply);
// The same text as UTF-8.
std::string frameText(const nlohmann::json& reply);
// The frame of either kind of reply.
QString replyFrame(const Reply& reply);

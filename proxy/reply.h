#pragma once
// What the proxy answers a request with: a JSON value, or a queued result message already in its
// frame text. Result pages are written out once, when the queue is built, so that an import's
// records are neither held as JSON trees (several times the size of their text) nor written out
// again for every "resend".

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

// Compact, key-sorted UTF-8 JSON text, valid as it stands.
struct FrameText {
    std::string utf8;
};

using Reply = std::variant<nlohmann::json, FrameText>;

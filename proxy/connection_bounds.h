#pragma once
// How long the WebSocket client waits on the server: for the opening handshake, for anything
// to arrive before it sends a ping, and for anything to arrive after the ping. A server that
// lets one of them pass is taken for gone, and the connection is aborted and made again.

#include <chrono>
#include <optional>
#include <string_view>

struct ConnectionBounds {
    std::chrono::milliseconds handshake{std::chrono::seconds{30}};
    std::chrono::milliseconds silence{std::chrono::seconds{30}};
    std::chrono::milliseconds pongWait{std::chrono::seconds{30}};

    bool operator==(const ConnectionBounds&) const = default;
};

// Milliseconds, one number for all three bounds or "handshake,silence,pongWait"; tests use it
// to run against short bounds.
inline constexpr const char* connectionBoundsVariable = "QBD_PROXY_CONNECTION_BOUNDS_MS";

// Each bound a whole number of milliseconds from 1 to one hour; nothing for anything else.
std::optional<ConnectionBounds> parseConnectionBounds(std::string_view text);

// The variable's bounds when it holds valid ones, the defaults otherwise.
ConnectionBounds connectionBoundsFromEnvironment();

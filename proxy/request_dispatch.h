#pragma once
// The dispatcher of the proxy protocol: one request message in, its one reply out.

#include "proxy/reply.h"

#include <nlohmann/json.hpp>

class QbProxyManager;

// Hands the message to its method's handler and returns the reply; after "start_import",
// whatever its reply, the queue of result messages is rebuilt first. A message that is not an
// object, has no "method" or one that is not a string, or has a "data" that is not an object gets
// the error reply for an invalid message; an unknown method gets its own error reply. Never
// throws: nothing a server sends may end the proxy.
Reply dispatchRequest(QbProxyManager& manager, const nlohmann::json& message) noexcept;

#pragma once
// The WebSocket address of the Plandeck server from the shared settings.

#include "system/config.h"

#include <QUrl>

// "wss" when secured, else "ws"; the host taken literally; the port; nothing else (no path,
// not even "/"). A port beyond 65535 leaves the URL invalid, so no connection is attempted to
// a port the settings never named.
QUrl serverUrl(const ProxyParams& params);

#pragma once
// The WebSocket address of the Plandeck server from the shared settings.

#include "system/config.h"

#include <QUrl>

// "wss" when secured, else "ws"; the host taken literally; the port; nothing else (no path,
// not even "/"). A host that the editor refuses (see hostToConnectTo) leaves the URL without a
// host, as an empty one does: the URL parser would read "127.1" or "010.0.0.1" as another address
// than the file plainly says, and the credentials would go there. A port beyond 65535 leaves the
// URL invalid, so no connection is attempted to a port the settings never named.
QUrl serverUrl(const ProxyParams& params);

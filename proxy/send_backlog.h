#pragma once
// Where the proxy's bytes on a connection stand: how many the server's system has acknowledged
// since the connection opened, and how many more wait, in Qt's buffers or in the kernel's send
// queue, sent or not but unacknowledged. Acknowledgements that move on are a server taking in
// the proxy's bytes, however slowly.

#include <QAbstractSocket>
#include <QtGlobal>
#include <functional>

struct SendProgress {
    // Counted on the wire: TLS records as sent.
    qint64 acknowledged = 0;
    // Counted in the form each byte has now: plain bytes a TLS socket has yet to encrypt grow
    // on their way out.
    qint64 backlog = 0;

    bool operator==(const SendProgress&) const = default;
};

// Measures the connection; nothing acknowledged or waiting where the system cannot say.
SendProgress sendProgress(const QAbstractSocket& connection);

// How the WebSocket client measures its connection: sendProgress, or a test's stand-in.
using SendMeasure = std::function<SendProgress(const QAbstractSocket&)>;

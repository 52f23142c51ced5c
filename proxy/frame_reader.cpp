/*
 * Lengthens the pause Qt's WebSocket frame reader allows inside a frame by finding that private
 * child of the socket and resetting its timers.
 */
#include "proxy/frame_reader.h"

#include <QTimer>
#include <algorithm>

std::chrono::milliseconds framePause(const ConnectionBounds& bounds) {
    const auto liveness = bounds.silence + bounds.pongWait;
    // With 20 s silence and 10 s pong wait: 30 s + 7.5 s = 37.5 s; only bounds under 4 s together
    // fall back to 5 s.
    return std::max<std::chrono::milliseconds>(std::chrono::seconds{5}, liveness + liveness / 4);
}

QObject* frameReader(QWebSocket& socket) {
    for (QObject* child : socket.children()) {
        if (child->inherits("QWebSocketDataProcessor")) {
            return child;
        }
    }
    return nullptr;
}

void letFramesPause(QWebSocket& socket, std::chrono::milliseconds pause) {
    QObject* reader = frameReader(socket);
    if (!reader) {
        return;
    }
    // Its timer is its only child.
    for (QTimer* timer : reader->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        timer->setInterval(static_cast<int>(pause.count()));
    }
}

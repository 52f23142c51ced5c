#pragma once
// Qt's WebSocket frame reader drops a frame whose bytes pause for 5 s part-way and closes the
// connection with 1001 "Timeout when reading data from socket.". The liveness bounds judge a
// peer that pauses; the reader is given longer than they are, so that a frame still arriving
// within them is read whole. Both ends of a link take the same pause. The reader object is
// private to Qt: should it change, the 5 s stay and nothing else breaks.

#include "proxy/connection_bounds.h"

#include <QObject>
#include <QWebSocket>
#include <chrono>

// The pause a frame's bytes may take part-way: the silence and the wait after a ping together
// and a quarter again, never less than the reader's own 5 s.
std::chrono::milliseconds framePause(const ConnectionBounds& bounds);

// Gives the socket's frame reader that pause.
void letFramesPause(QWebSocket& socket, std::chrono::milliseconds pause);

// The socket's frame reader, whose signal errorEncountered(QWebSocketProtocol::CloseCode,
// QString) tells of the close the socket makes on its own (a frame that paused too long or
// broke the protocol); nullptr when Qt has none.
QObject* frameReader(QWebSocket& socket);

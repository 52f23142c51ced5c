#pragma once
// Which of the proxy's bytes that the server's system acknowledged are news of the server. A
// silent server's system acknowledges a ping all the same, so the ping's own bytes are none, at
// whatever size they take on the way out: a TLS record is several times the frame, and it may
// be acknowledged long after the next look on a link with latency. The bytes queued ahead of
// the ping are news, and so are those queued behind it.

#include "proxy/send_backlog.h"

#include <QtGlobal>

class BacklogNews {
public:
    // A connection that has just opened.
    void restart(SendProgress now);
    // Measures again; true when bytes other than a ping's were acknowledged since the last
    // measurement.
    bool look(SendProgress now);
    // A frame was queued right after a look; `now` is measured after it.
    void queued(SendProgress now);
    // A ping was queued right after a look; `now` is measured after it.
    void pinged(SendProgress now);

    // Whether the last ping may still be waiting to leave.
    bool pingWaiting() const { return pingWaiting_; }
    // Whether any of the proxy's bytes wait.
    bool waiting() const { return last_.backlog > 0; }

private:
    SendProgress last_;
    bool pingWaiting_ = false;
    // Where the ping starts on the wire at the earliest, in acknowledged bytes: what was queued
    // ahead of it counted as it was then; on its way out it only grows.
    qint64 pingStart_ = 0;
    // The frames queued behind the ping, counted as they were queued.
    qint64 behindPing_ = 0;
};

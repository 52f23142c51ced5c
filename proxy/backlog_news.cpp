#include "proxy/backlog_news.h"

#include <algorithm>

void BacklogNews::restart(SendProgress now) {
    *this = BacklogNews{};
    last_ = now;
}

bool BacklogNews::look(SendProgress now) {
    const SendProgress before = last_;
    last_ = now;
    if (now.acknowledged <= before.acknowledged) {
        return false;
    }
    if (!pingWaiting_) {
        return true;
    }
    // Acknowledged from a point ahead of where the ping can start: some of them were queued
    // ahead of it.
    bool news = before.acknowledged < pingStart_;
    // Whatever still waits of the ping and behind it is at least what was queued behind it; a
    // backlog no larger tells that the ping has left, and a smaller one that what followed it
    // began to leave too. Bytes that Qt queues by itself (a pong) make it only later.
    if (now.backlog <= behindPing_) {
        pingWaiting_ = false;
        news = news || now.backlog < behindPing_;
    }
    return news;
}

void BacklogNews::queued(SendProgress now) {
    if (pingWaiting_) {
        // The frame's bytes as they entered the queue, whatever was acknowledged meanwhile.
        const qint64 end = now.acknowledged + now.backlog;
        behindPing_ += std::max<qint64>(0, end - (last_.acknowledged + last_.backlog));
    }
    last_ = now;
}

void BacklogNews::pinged(SendProgress now) {
    pingWaiting_ = true;
    pingStart_ = last_.acknowledged + last_.backlog;
    behindPing_ = 0;
    last_ = now;
}

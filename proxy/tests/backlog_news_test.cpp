/*
 * Drives BacklogNews through scripted connection histories. Each history pairs an event (open,
 * queue a frame, send a ping, or look) with the SendProgress measured just after it. The test
 * checks that look reports news only when the acknowledged bytes include something other than a
 * ping's own record, and that waiting follows the backlog at every step. The cases mix plain and
 * TLS sizes, pings ahead of and behind replies, pongs, and acknowledgements arriving in pieces.
 */
#include "proxy/backlog_news.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// What happens on the connection, each followed by the measurement the client takes then.
enum class Event { Opened, Queued, Pinged, Look };

// now is {acknowledged, backlog}. For example, {1000, 28} means 1000 bytes acknowledged so far and
// a 28-byte TLS ping record still unacknowledged.
struct Step {
    Event event;
    SendProgress now;
    // Looks only: whether the acknowledgements since the last measurement are news.
    bool news = false;
};

// pingWaitingAtTheEnd is whether the last ping is still unacknowledged after all steps.
struct Case {
    const char* name;
    std::vector<Step> steps;
    bool pingWaitingAtTheEnd;
};

// A TLS 1.3 record of a 6-byte ping frame is 28 bytes; a 100-byte frame's is 122.
TEST(BacklogNews, BytesAheadOfAndBehindAPingAreNewsAndThePingsOwnAreNot) {
    using enum Event;
    // Take "a ping behind a reply not yet encrypted". The backlog is 106 plain bytes (100 + 6).
    // The look at {122, 28} is news because the 122 bytes acknowledged are the reply's record. The
    // next look at {150, 0} is not news, since those 28 bytes are only the ping's.
    const Case cases[] = {
        {"no ping: every acknowledgement is news",
         {{Opened, {100, 0}},
          {Queued, {100, 500}},
          {Look, {100, 500}, false},
          {Look, {300, 300}, true},
          {Look, {800, 0}, true},
          {Look, {800, 0}, false}},
         false},
        {"a ping alone on plain",
         {{Opened, {100, 0}}, {Pinged, {100, 6}}, {Look, {100, 6}, false}, {Look, {106, 0}, false}},
         false},
        {"a ping alone, encrypted after a look and acknowledged after the next",
         {{Opened, {1000, 0}},
          {Pinged, {1000, 6}},
          {Look, {1000, 28}, false},
          {Look, {1000, 28}, false},
          {Look, {1028, 0}, false}},
         false},
        {"a ping alone, encrypted and acknowledged between two looks",
         {{Opened, {1000, 0}}, {Pinged, {1000, 6}}, {Look, {1028, 0}, false}},
         false},
        {"a ping alone, acknowledged in pieces",
         {{Opened, {0, 0}},
          {Pinged, {0, 6}},
          {Look, {10, 18}, false},
          {Look, {20, 8}, false},
          {Look, {28, 0}, false}},
         false},
        {"a ping behind a reply on plain",
         {{Opened, {0, 0}},
          {Queued, {0, 1000}},
          {Look, {400, 600}, true},
          {Pinged, {400, 606}},
          {Look, {900, 106}, true},
          {Look, {1000, 6}, true},
          {Look, {1006, 0}, false}},
         false},
        // The reply's acknowledgement hides the growth of both on the way out.
        {"a ping behind a reply not yet encrypted",
         {{Opened, {0, 0}},
          {Queued, {0, 100}},
          {Pinged, {0, 106}},
          {Look, {122, 28}, true},
          {Look, {150, 0}, false}},
         false},
        {"a ping waiting after the reply ahead of it has left",
         {{Opened, {0, 0}},
          {Queued, {0, 100}},
          {Pinged, {0, 106}},
          {Look, {0, 150}, false},
          {Look, {90, 60}, true},
          {Look, {140, 10}, true},
          {Look, {140, 10}, false}},
         true},
        {"a reply queued behind a waiting ping",
         {{Opened, {0, 0}},
          {Pinged, {0, 6}},
          {Look, {0, 28}, false},
          {Queued, {0, 78}},
          {Look, {0, 100}, false},
          {Look, {28, 72}, false},
          {Look, {60, 40}, true},
          {Look, {100, 0}, true}},
         false},
        // Each reply counts: the first is news from its first acknowledged bytes, not only once
        // it has wholly left.
        {"two replies queued behind a waiting ping, acknowledged a piece at a time",
         {{Opened, {0, 0}},
          {Pinged, {0, 6}},
          {Look, {0, 28}, false},
          {Queued, {0, 528}},
          {Look, {0, 550}, false},
          {Queued, {0, 600}},
          {Look, {0, 622}, false},
          {Look, {28, 594}, false},
          {Look, {128, 494}, true},
          {Look, {328, 294}, true},
          {Look, {622, 0}, true}},
         false},
        {"a pong queued by Qt behind a waiting ping",
         {{Opened, {0, 0}},
          {Pinged, {0, 6}},
          {Look, {0, 56}, false},
          {Look, {28, 28}, false},
          {Look, {56, 0}, false},
          {Queued, {56, 50}},
          {Look, {106, 0}, true}},
         false},
        // What was queued behind the first ping is no part of the second's count.
        {"a ping alone after one with a reply behind it",
         {{Opened, {0, 0}},
          {Pinged, {0, 6}},
          {Look, {0, 28}, false},
          {Queued, {0, 78}},
          {Look, {0, 100}, false},
          {Look, {100, 0}, true},
          {Pinged, {100, 6}},
          {Look, {100, 28}, false},
          {Look, {110, 18}, false},
          {Look, {128, 0}, false}},
         false},
        {"a ping left unacknowledged",
         {{Opened, {0, 0}}, {Pinged, {0, 6}}, {Look, {0, 28}, false}},
         true},
        {"a new connection forgets the ping of the old",
         {{Opened, {0, 0}}, {Pinged, {0, 6}}, {Opened, {0, 0}}, {Look, {6, 0}, true}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh BacklogNews per case, so no ping or base measurement carries over between
        // histories.
        BacklogNews news;
        int number = 0;
        for (const Step& step : c.steps) {
            ++number;
            switch (step.event) {
            case Opened:
                // Opening takes the measurement as the new base. As the last case shows, a pending
                // ping is dropped, so {6, 0} afterwards counts as news.
                news.restart(step.now);
                break;
            case Queued:
                news.queued(step.now);
                break;
            case Pinged:
                news.pinged(step.now);
                // Every ping must leave the client waiting for its acknowledgement straight away,
                // whatever is queued ahead of it.
                EXPECT_TRUE(news.pingWaiting());
                break;
            case Look:
                // The step number goes in the message because SCOPED_TRACE names only the case,
                // and several looks in a case share the same measurement.
                EXPECT_EQ(news.look(step.now), step.news) << "step " << number;
                break;
            }
            // After every step, including opens, queues and pings, waiting must be exactly whether
            // the measured backlog is above zero.
            EXPECT_EQ(news.waiting(), step.now.backlog > 0) << "step " << number;
        }
        // A ping still counts as waiting if its bytes were never all acknowledged, as in the case
        // that ends with 10 bytes left.
        EXPECT_EQ(news.pingWaiting(), c.pingWaitingAtTheEnd);
    }
}

} // namespace

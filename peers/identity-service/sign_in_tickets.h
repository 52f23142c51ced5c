#pragma once
// The OAuth service's side of browser sign-in: each request for a sign-in address opens a
// ticket ("ticket-1", "ticket-2", ...) and hands out the sign-in page with the ticket in its
// query. Polls with the ticket are told "not ready" a set number of times, then the ticket
// yields its user token once and is gone.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace idsvc {

struct SignInSettings {
    std::string pageUrl; // empty: the service's own "/sign-in" page

    std::size_t pollsBeforeToken = 1;
};

class SignInTickets {
public:
    struct Opened {
        std::string url;
        std::string ticket;
    };
    struct NotReady {};
    struct Unknown {};
    struct Ready {};
    using Poll = std::variant<NotReady, Unknown, Ready>;

    explicit SignInTickets(SignInSettings settings) : settings_(std::move(settings)) {}

    // The ticket on the page of the settings, or on the service's own page when they name
    // none. Safe from several threads, as is poll.
    Opened open(const std::string& ownPage);
    Poll poll(const std::string& ticket);

private:
    SignInSettings settings_;
    std::mutex mutex_;
    std::size_t opened_ = 0;
    std::map<std::string, std::size_t> pollsLeft_; // open tickets
};

} // namespace idsvc

/*
 * Opens numbered sign-in tickets and counts their polls down under one mutex; a ticket is known
 * only after open, answers Ready once and is then erased.
 */
#include "peers/identity-service/sign_in_tickets.h"

namespace idsvc {

SignInTickets::Opened SignInTickets::open(const std::string& ownPage) {
    std::lock_guard lock(mutex_);
    std::string ticket = "ticket-" + std::to_string(++opened_);
    pollsLeft_[ticket] = settings_.pollsBeforeToken;
    const std::string& page = settings_.pageUrl.empty() ? ownPage : settings_.pageUrl;
    // A page that already has a query gets "&ticket=", any other "?ticket=".
    const char separator = page.find('?') == std::string::npos ? '?' : '&';
    return {page + separator + "ticket=" + ticket, std::move(ticket)};
}

SignInTickets::Poll SignInTickets::poll(const std::string& ticket) {
    std::lock_guard lock(mutex_);
    const auto found = pollsLeft_.find(ticket);
    if (found == pollsLeft_.end()) {
        return Unknown{};
    }
    // With pollsBeforeToken 2 a ticket answers NotReady, NotReady, Ready, and Unknown after that.
    if (found->second > 0) {
        --found->second;
        return NotReady{};
    }
    pollsLeft_.erase(found);
    return Ready{};
}

} // namespace idsvc

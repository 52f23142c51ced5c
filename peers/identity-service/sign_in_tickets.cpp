#include "peers/identity-service/sign_in_tickets.h"

namespace idsvc {

SignInTickets::Opened SignInTickets::open() {
    std::lock_guard lock(mutex_);
    std::string ticket = "ticket-" + std::to_string(++opened_);
    pollsLeft_[ticket] = settings_.pollsBeforeToken;
    const char separator = settings_.pageUrl.find('?') == std::string::npos ? '?' : '&';
    return {settings_.pageUrl + separator + "ticket=" + ticket, std::move(ticket)};
}

SignInTickets::Poll SignInTickets::poll(const std::string& ticket) {
    std::lock_guard lock(mutex_);
    const auto found = pollsLeft_.find(ticket);
    if (found == pollsLeft_.end()) {
        return Unknown{};
    }
    if (found->second > 0) {
        --found->second;
        return NotReady{};
    }
    pollsLeft_.erase(found);
    return Ready{};
}

} // namespace idsvc

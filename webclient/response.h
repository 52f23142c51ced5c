#pragma once
// The reply of a request's last attempt with its whole body.

#include "webclient/net_utils.h"

#include <QNetworkReply>
#include <optional>
#include <string>
#include <string_view>

namespace webNew {

class Response {
public:
    // No reply yet: the state before the first attempt.
    Response() = default;
    // Takes the reply and reads its whole remaining body.
    explicit Response(net::NetworkReplyPtr reply);
    // Takes the reply with its body, read already.
    Response(net::NetworkReplyPtr reply, std::string body);
    Response(Response&&) noexcept = default;
    // Releases the reply held before through deleteLater.
    Response& operator=(Response&&) noexcept = default;
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    const std::string& data() const { return body_; }
    bool hasReply() const { return reply_ != nullptr; }

    // The rest throw std::logic_error "Reply is nullptr." without a reply.
    // The HTTP status, or the network error value when there is none.
    int httpCode() const;
    // The reply's raw header, or nothing when the reply has no such header.
    std::optional<std::string> getHeader(std::string_view name) const;
    QNetworkReply& reply() const;

private:
    net::NetworkReplyPtr reply_;
    std::string body_;
};

} // namespace webNew

/*
 * Holds a reply with its body; the status and header readers both go through reply(), so each
 * fails the same way when no reply is held.
 */
#include "webclient/response.h"

#include <QByteArray>
#include <stdexcept>

namespace webNew {

Response::Response(net::NetworkReplyPtr reply)
    : reply_(std::move(reply)), body_(reply_ ? net::extractText(*reply_) : std::string()) {}

Response::Response(net::NetworkReplyPtr reply, std::string body)
    : reply_(std::move(reply)), body_(std::move(body)) {}

QNetworkReply& Response::reply() const {
    if (!reply_) {
        throw std::logic_error("Reply is nullptr.");
    }
    return *reply_;
}

int Response::httpCode() const {
    return net::getCode(reply());
}

std::optional<std::string> Response::getHeader(std::string_view name) const {
    const QNetworkReply& source = reply();
    // Qt looks raw headers up by byte array, so the name is copied into one.
    const QByteArray headerName(name.data(), int(name.size()));
    if (!source.hasRawHeader(headerName)) {
        return std::nullopt;
    }
    return source.rawHeader(headerName).toStdString();
}

} // namespace webNew

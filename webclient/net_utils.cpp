/*
 * Helpers that set headers on a QNetworkRequest and read the status and body of a QNetworkReply;
 * each works only on the objects passed in and keeps no state of its own.
 */
#include "webclient/net_utils.h"

#include <QVariant>

namespace net {

void deleteNetworkReply(QNetworkReply* reply) {
    if (reply != nullptr) {
        reply->deleteLater();
    }
}

void setBasicAuth(QNetworkRequest& request, const BasicAuthInfo& info) {
    const QString credentials = QString::fromUtf8(info.user.data(), int(info.user.size())) + ':' +
                                QString::fromUtf8(info.password.data(), int(info.password.size()));
    // User and password are joined by a colon, encoded as UTF-8, then as Base64: user a and
    // password b give the Base64 of "a:b".
    const QString header = "Basic " + QString::fromLatin1(credentials.toUtf8().toBase64());
    request.setRawHeader("Authorization", header.toLocal8Bit());
}

void setBearerAuth(QNetworkRequest& request, const QString& token) {
    request.setRawHeader("Authorization", ("Bearer " + token).toLocal8Bit());
}

void setCookies(QNetworkRequest& request, const QList<QNetworkCookie>& cookies) {
    // The cookie header is set only for a non-empty list, so an empty one leaves any earlier
    // cookie header in place.
    if (!cookies.isEmpty()) {
        request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    }
}

void setCookie(QNetworkRequest& request, const QNetworkCookie& cookie) {
    setCookies(request, QList<QNetworkCookie>{cookie});
}

void setCookie(QNetworkRequest& request, std::string_view name) {
    setCookie(request, QNetworkCookie(QByteArray(name.data(), int(name.size()))));
}

void setAcceptLanguage(QNetworkRequest& request, const QByteArray& value) {
    // An empty value falls back to en-US rather than sending an empty header.
    request.setRawHeader("Accept-Language", value.isEmpty() ? QByteArray("en-US") : value);
}

void setAccept(QNetworkRequest& request, const QByteArray& value) {
    request.setRawHeader("Accept", value);
}

void setContentType(QNetworkRequest& request, const QByteArray& value) {
    request.setRawHeader("Content-Type", value);
}

int getCode(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status reads 0 here, so the network error value takes its place.
    return status != 0 ? status : int(reply.error());
}

std::string extractText(QNetworkReply& reply) {
    // An aborted reply is closed: nothing is readable, and reading would warn.
    if (!reply.isOpen()) {
        return {};
    }
    const QByteArray bytes = reply.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

bool isReplyOk(const QNetworkReply& reply) {
    if (reply.error() != QNetworkReply::NoError) {
        return false;
    }
    // A missing status reads as 0 and so fails the 200 to 299 check even without a network error.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

bool isNetworkLayerError(QNetworkReply::NetworkError error) {
    return error >= 1 && error <= 99;
}

} // namespace net

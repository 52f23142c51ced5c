#pragma once
// Request headers and reply reading shared by everything that talks HTTP through Qt.

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

namespace net {

// Hands the reply to deleteLater, so that it dies on its own thread's event loop.
void deleteNetworkReply(QNetworkReply* reply);

struct NetworkReplyDeleter {
    void operator()(QNetworkReply* reply) const { deleteNetworkReply(reply); }
};
using NetworkReplyPtr = std::unique_ptr<QNetworkReply, NetworkReplyDeleter>;

// UTF-8 user name and password.
struct BasicAuthInfo {
    std::string user;
    std::string password;
};

// "Authorization: Basic <Base64 of user:password>".
void setBasicAuth(QNetworkRequest& request, const BasicAuthInfo& info);
// "Authorization: Bearer <token>".
void setBearerAuth(QNetworkRequest& request, const QString& token);
// An empty list leaves the request untouched.
void setCookies(QNetworkRequest& request, const QList<QNetworkCookie>& cookies);
void setCookie(QNetworkRequest& request, const QNetworkCookie& cookie);
// A cookie with the given name and an empty value.
void setCookie(QNetworkRequest& request, std::string_view name);
// An empty value sends "en-US".
void setAcceptLanguage(QNetworkRequest& request, const QByteArray& value);
void setAccept(QNetworkRequest& request, const QByteArray& value);
void setContentType(QNetworkRequest& request, const QByteArray& value);

// The HTTP status, or the reply's network error value when there is no status.
int getCode(const QNetworkReply& reply);
// Everything still readable from the reply.
std::string extractText(QNetworkReply& reply);
// No network error and a status from 200 to 299.
bool isReplyOk(const QNetworkReply& reply);
// Transport failures: connection, host, time-out, TLS and the like (values 1 to 99).
bool isNetworkLayerError(QNetworkReply::NetworkError error);

} // namespace net

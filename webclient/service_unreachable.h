#pragma once
// A service that a request could not reach, told in words with its host and the reason, for a
// box: "the sign-in service at 127.0.0.1:8443 cannot be reached (connection refused)".

#include "common/wexception.h"

#include <optional>
#include <string>
#include <string_view>

namespace webNew {

// Whether the code is a network proxy's challenge: its 407, or Qt's error for one it could not
// answer (QNetworkReply::ProxyAuthenticationRequiredError).
bool isProxyChallenge(int code);

// Why a reply with this code did not reach its service, in words: the code is the reply's
// QNetworkReply::NetworkError, or its HTTP status, of which only 407 (a network proxy that asks
// for a login) is such a reason. Nothing for a code that says nothing about reaching it.
std::optional<std::string_view> unreachableReason(int code);

// A reply's code that is no status of its service, in words: a QNetworkReply::NetworkError that
// comes without an HTTP status (those below HTTP, a network proxy's, a reply that cannot be
// read) or a network proxy's 407, each of unreachableReason's among them. Nothing for another
// HTTP status (Qt's content, operation and server errors always come with one), which is told
// as such.
std::optional<std::string_view> networkErrorText(int code);

// "host[:port]" of an address, without user information.
std::string hostOf(std::string_view address);

class ServiceUnreachable : public ClientError {
public:
    ServiceUnreachable(std::string_view service, std::string_view host, std::string_view reason);

protected:
    explicit ServiceUnreachable(std::wstring text) : ClientError(text) {}
};

// The service was reached but its certificate is not trusted: "the sign-in service at
// 127.0.0.1:8443 is not trusted: its certificate has expired. Trusted certificate authorities
// are read from cacert.pem in the program folder (/opt/plandeck)".
class ServiceNotTrusted : public ServiceUnreachable {
public:
    ServiceNotTrusted(std::string_view service, std::string_view host, std::string_view reason);
};

// Inside a catch block: rethrows the exception being handled as ServiceUnreachable naming the
// service at the host when it is a transport failure with a reason (EHttp whose status is such a
// network error, or TransportFailure), as ServiceNotTrusted for UntrustedCertificate, and as it
// is otherwise.
[[noreturn]] void rethrowUnreachable(std::string_view service, std::string_view host);

} // namespace webNew

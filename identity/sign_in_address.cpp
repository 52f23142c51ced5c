/*
 * Lists the hosts that browser sign-in may open and rejects any other address. Each address is
 * parsed with QUrl and its host is compared with the listed hosts for exact equality. The allowed
 * hosts come from the current environment's identity service and from the OAuth service address.
 */
#include "identity/sign_in_address.h"

#include "common/str_encoding.h"
#include "common/wexception.h"
#include "identity/frontegg_service_address.h"
#include "identity/oauth_service_address.h"
#include "webclient/reply_text.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace frontegg {

namespace {

// The host part of an "https://host[:port]" address.
std::string hostOf(const std::string& address) {
    // QUrl lower-cases host names. This makes the listed hosts comparable with the host that
    // isTrusted takes from a parsed address.
    return QUrl(QString::fromStdString(address), QUrl::StrictMode).host().toStdString();
}

bool isTrusted(const QUrl& url, const std::vector<std::string>& trustedHosts) {
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || !url.userInfo().isEmpty()) {
        return false;
    }
    const std::string host = url.host().toStdString();
    return !host.empty() && std::ranges::find(trustedHosts, host) != trustedHosts.end();
}

} // namespace

std::vector<std::string> trustedSignInHosts() {
    // The scheme is prepended so that hostOf can parse the identity service's host as an address.
    return {hostOf("https://" + serviceHost(*currentEnvironment())),
            hostOf(oauth::serviceAddress())};
}

void checkSignInAddress(std::string_view url, const std::vector<std::string>& trustedHosts) {
    // Read as the browser handler will read it, so that the host checked is the host opened.
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<int>(url.size())),
                      QUrl::TolerantMode);
    if (!isTrusted(parsed, trustedHosts)) {
        // The query part of the address is left out of the message.
        throw ClientError(fmt::format(L"The sign-in service gave a sign-in address outside the "
                                      L"identity service; it was not opened: {}",
                                      str::u2w(webNew::addressWithoutQuery(url))));
    }
}

} // namespace frontegg

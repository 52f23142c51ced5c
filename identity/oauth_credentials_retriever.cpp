/*
 * Runs a browser sign-in with an OAuth client that opens the browser, gives the resulting access
 * token to the identity client's shared instance, reads the tenant from the token's claims and
 * asks the identity service to create a tenant API token for that tenant. signInAndCreateToken
 * does the work and sorts a failed creation into BadFronteggPermissionsException,
 * ServiceUnreachable or EHttp. retrieve owns the PersistentToken that the sign-in fills, so that
 * on any failure it can log the exception with the token's secrets blanked out before re-throwing
 * it.
 */
#include "identity/oauth_credentials_retriever.h"

#include "common/str_encoding.h"
#include "common/wexception.h"
#include "identity/background_operation.h"
#include "identity/frontegg_client.h"
#include "identity/frontegg_environment.h"
#include "identity/frontegg_reply_body.h"
#include "identity/frontegg_service_address.h"
#include "identity/frontegg_tenant.h"
#include "identity/frontegg_token_claims.h"
#include "identity/oauth_client.h"
#include "identity/sign_in_address.h"
#include "webclient/error_policies.h"
#include "webclient/reply_text.h"
#include "webclient/service_unreachable.h"
#include "webclient/stop_request.h"

#include <Poco/Exception.h>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <memory>
#include <optional>
#include <span>
#include <spdlog/spdlog.h>
#include <string_view>

namespace {

// HTTP status for a refused token creation; it becomes BadFronteggPermissionsException.
constexpr int forbidden = 403;
// How a box names the identity service when it cannot be reached.
constexpr std::string_view identityServiceName = "identity service";

// Signs in against the identity service: the demo sign-in page in the development
// environment; tokens are always fetched anew, never refreshed.
class FronteggOAuthClient : public OAuthClient {
public:
    using OAuthClient::OAuthClient;

protected:
    // fmt writes a bool as "true" or "false", so the address ends in "demo=true" only in the
    // development environment.
    std::string authorizeEndpoint() const override {
        const bool demo = frontegg::currentEnvironment() == frontegg::developmentEnvironment();
        return fmt::format("/frontegg?demo={}", demo);
    }
    // Empty because isTokenRefreshable returns false, so updateToken never takes the refresh path.
    std::string refreshTokenEndpoint() const override { return {}; }
    bool isTokenRefreshable() const override { return false; }
    // Leaves the check of the address against the trusted sign-in hosts to checkSignInAddress; a
    // throw from it refuses the address.
    void assertAuthUrl(std::string_view url) const override {
        frontegg::checkSignInAddress(url, frontegg::trustedSignInHosts());
    }
};

// The user's id and name only go to the log: a token without them still signs in.
std::string loggedClaim(std::string_view token, const std::string& name) {
    // A missing claim is logged as "<missing>" instead of being thrown.
    return webNew::boundedText(frontegg::claims::text(token, name).value_or("<missing>"));
}

// The status and what the service said, or the status's text when it said nothing readable.
std::wstring creationFailureText(const frontegg::RequestError& error) {
    std::string reason;
    // Joins every error text from the body with "; ": texts "a" and "b" give "a", then "a; b".
    for (const std::string& text : frontegg::errorTexts(error.body)) {
        reason += reason.empty() ? text : "; " + text;
    }
    std::wstring detail = str::u2w(webNew::boundedText(reason));
    // A network error is no status of the service: it is told in words alone.
    if (const auto words = webNew::networkErrorText(error.httpCode)) {
        return fmt::format(L"Failed to create tenant API token: {}", str::u2w(*words));
    }
    // With no readable text, the status's standard wording fills the reason.
    if (detail.empty()) {
        detail = webNew::httpStatusText(error.httpCode);
    }
    return fmt::format(L"Failed to create tenant API token (HTTP {}): {}", error.httpCode, detail);
}

// Signs in and then creates the token. The sign-in writes into the caller's PersistentToken, so
// retrieve can still redact its secrets when a later step throws.
FronteggTokenCredentials signInAndCreateToken(const std::shared_ptr<PersistentToken>& token,
                                              const std::vector<std::string>& roleIds,
                                              std::string description,
                                              BrowserNotStartedNotice browserNotStarted) {
    // The client needs an operation to publish the sign-in address on; nothing in this function
    // reads it afterwards.
    const std::shared_ptr<BackgroundOperation> operation = dummyBackgroundOperation();
    FronteggOAuthClient client(token, operation);
    // Overrides the client's default ReportOnly so that the user's browser is opened; when it
    // cannot be started, the notice set next receives the address.
    client.setHandlePolicy(OAuthClient::HandlePolicy::OpenInBrowser);
    client.setBrowserNotStartedNotice(std::move(browserNotStarted));
    client.fetchToken();
    spdlog::info("successfully authenticated to Frontegg");

    const frontegg::FronteggClient& identity = frontegg::FronteggClient::getInstance();
    // The identity client's shared instance gets the new access token, with the second argument
    // left empty.
    identity.setTokens(token->accessToken, std::nullopt);

    const std::optional<std::string> tenantId =
        frontegg::claims::text(token->accessToken, "tenantId");
    // The tenant comes only from the "tenantId" claim; without it there is no tenant to create the
    // API token for.
    if (!tenantId) {
        throw std::logic_error("User doesn't have active tenant.");
    }
    const std::string userId = loggedClaim(token->accessToken, "sub");
    const std::string userName = loggedClaim(token->accessToken, "name");
    spdlog::info("info from user token: id={}, username={}, tenantId={}", userId, userName,
                 webNew::boundedText(*tenantId));

    // Looked up before the request so that an unreachable service can be reported with its host.
    const std::string identityHost = frontegg::serviceHost(*frontegg::currentEnvironment());
    // Stopped before the creation is asked for: no token can have been made.
    webNew::StopScope::throwIfRequested();
    // A stop is re-thrown unchanged after a warning, because the service may already have made a
    // token that was not stored. Any other exception goes to rethrowUnreachable with the service's
    // name and host.
    const frontegg::Expected<FronteggTokenCredentials> created = [&] {
        try {
            return identity.createTenantApiToken(frontegg::TenantId(*tenantId),
                                                 std::span<const std::string>(roleIds),
                                                 std::move(description));
        } catch (const webNew::RequestStopped&) {
            spdlog::warn("Sign-in stopped while the tenant API token was being created: the "
                         "identity service may have made it; it was not stored.");
            throw;
        } catch (...) {
            webNew::rethrowUnreachable(identityServiceName, identityHost);
        }
    }();
    // A failed creation comes back as an error value carrying the HTTP code. 403 means missing
    // permissions, a code that unreachableReason recognises means the service could not be
    // reached, and anything else becomes EHttp with creationFailureText.
    if (created) {
        return *created;
    }
    if (created.error().httpCode == forbidden) {
        throw BadFronteggPermissionsException();
    }
    if (const auto reason = webNew::unreachableReason(created.error().httpCode)) {
        throw webNew::ServiceUnreachable(identityServiceName, identityHost, *reason);
    }
    throw EHttp(created.error().httpCode, creationFailureText(created.error()));
}

// The text with the token's secrets blanked out: POCO quotes a token it cannot read in full.
std::string redacted(std::string text, const PersistentToken& token) {
    // Empty secrets are skipped: find would match an empty string at every position and the loop
    // would never end.
    for (const std::string* secret : {&token.accessToken, &token.refreshToken}) {
        if (secret->empty()) {
            continue;
        }
        constexpr std::string_view mark = "<token>";
        // The search resumes after the inserted mark, so text inside a mark is never searched
        // again. With secret "abc", "xabcabc" becomes "x<token>abc"; the next search starts at 8,
        // finds the second copy and gives "x<token><token>".
        for (std::size_t at = text.find(*secret); at != std::string::npos;
             at = text.find(*secret, at + mark.size())) {
            text.replace(at, secret->size(), mark);
        }
    }
    return text;
}

} // namespace

FronteggTokenCredentials
OauthCredentialsRetriever::retrieve(const std::vector<std::string>& roleIds,
                                    std::string description) {
    // Created outside the try so that every handler can read whatever secrets the sign-in stored.
    const auto token = std::make_shared<PersistentToken>();
    try {
        return signInAndCreateToken(token, roleIds, std::move(description), browserNotStarted_);
    } catch (const webNew::RequestStopped&) {
        // A stop is logged at info level, not as an error.
        spdlog::info("Sign-in stopped.");
        throw;
    } catch (const EHttp& e) {
        // The wide message is converted to UTF-8 before the secrets are blanked out.
        spdlog::error("Request failed. what(): {}", redacted(str::w2u(e.wwhat()), *token));
        throw;
    } catch (const Poco::Exception& e) {
        // POCO exceptions carry a message beside what(); both are redacted.
        spdlog::error("Exception caught. what(): {}, msg: {}", redacted(e.what(), *token),
                      redacted(e.message(), *token));
        throw;
    } catch (const std::exception& e) {
        spdlog::error("Exception caught. what(): {}", redacted(e.what(), *token));
        throw;
    }
}

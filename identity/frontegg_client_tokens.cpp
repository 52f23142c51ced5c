// The identity client's token state: logins, hand-over, refresh and the request path that
// renews a rejected bearer token once.

#include "common/str_encoding.h"
#include "common/wexception.h"
#include "identity/frontegg_client.h"
#include "identity/frontegg_json_keys.h"
#include "identity/frontegg_reply_body.h"
#include "identity/frontegg_request.h"
#include "identity/frontegg_service_address.h"
#include "identity/frontegg_token_claims.h"
#include "identity/tenant_token_error_handler.h"
#include "system/u_LogAndSentry.h"
#include "webclient/json_reply.h"
#include "webclient/reply_text.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>
#include <QDateTime>
#include <QString>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

namespace frontegg {

namespace {

// Seconds before expiry at which lastObtainedAccessToken refreshes a token before returning it.
constexpr int REFRESH_MARGIN_SECS = 30;

// A member that is missing or not a text makes the reply to the call unreadable.
std::string stringMember(const nlohmann::json& object, const std::string& key,
                         std::string_view call) {
    const auto found = object.find(key);
    // Both cases throw UnreadableReply naming the key, so a null or numeric member is rejected
    // just like a missing one.
    if (found == object.end() || !found->is_string()) {
        throw json::UnreadableReply(
            call, json::memberProblem(key, found == object.end() ? "is missing" : "is not a text"));
    }
    return found->get<std::string>();
}

// "expires" is an RFC 2822 date and time; its zone offset is applied, so the result is UTC.
dt::Stamp parseExpiration(const std::string& text, std::string_view call) {
    // The offset is applied by toUTC, so 14:00 at +0200 becomes 12:00 UTC. A text that cannot be
    // parsed gives an invalid moment and throws.
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(text), Qt::RFC2822Date);
    if (!moment.isValid()) {
        throw json::UnreadableReply(
            call, json::memberProblem(jsonkeys::expirationStamp, "is not a date and time"));
    }
    return dt::Stamp(moment.toUTC());
}

// The tokens of a successful login or refresh, which the call (its endpoint) answered.
AuthenticationResult parseAuthenticationResult(const webNew::Response& response,
                                               std::string_view call) {
    // A top-level array or plain value in the body is rejected right after parsing.
    const nlohmann::json reply = replyJson(requiredBody(response, call), call);
    if (!reply.is_object()) {
        throw json::UnreadableReply(call, "it is not a JSON object.");
    }
    AuthenticationResult result;
    // All three members are required here, so a login or refresh reply without a refresh token
    // throws rather than storing an empty one.
    result.accessToken = stringMember(reply, jsonkeys::accessToken, call);
    result.refreshToken = stringMember(reply, jsonkeys::refreshToken, call);
    result.expiration = parseExpiration(stringMember(reply, jsonkeys::expirationStamp, call), call);
    return result;
}

// A member of a creation reply that must be a non-empty JSON text: anything else would be stored
// and announced as credentials that cannot sign in.
std::string createdText(const Poco::Dynamic::Var& reply, const std::string& key,
                        std::string_view call) {
    // Anything but a JSON object, such as an array, falls through to the ClientError.
    if (reply.type() == typeid(Poco::JSON::Object::Ptr)) {
        const Poco::Dynamic::Var value = reply.extract<Poco::JSON::Object::Ptr>()->get(key);
        if (value.type() == typeid(std::string) && !value.extract<std::string>().empty()) {
            return value.extract<std::string>();
        }
    }
    throw ClientError(fmt::format(L"The identity service answered {} without a usable \"{}\": it "
                                  L"must be a non-empty text.",
                                  str::u2w(call), str::u2w(key)));
}

// The body may be an HTML error page or nothing at all; only a JSON "errors" array is logged.
void logErrorsOf(const std::string& body) {
    // Each text from the errors array goes on its own log line; a body without such an array logs
    // nothing.
    for (const std::string& error : errorTexts(body)) {
        logger()->error("{}", error);
    }
}

} // namespace

void FronteggClient::Impl::setCredentials(const FronteggTokenCredentials& newCredentials) {
    credentials = newCredentials;
}

Expected<FronteggAccessTokenType> FronteggClient::Impl::authenticateUsingAPIToken() {
    // The static login leaves tokens untouched on failure, so a failed login keeps the previous
    // tokens.
    Expected<AuthenticationResult> result = retrieveAccessToken(credentials);
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    tokens = std::move(*result);
    // The new tokens stay stored even when their type is unknown and this throws.
    const std::optional<FronteggAccessTokenType> type = currentAccessTokenType();
    if (!type) {
        throw std::logic_error("The access token names no known token type.");
    }
    return *type;
}

Expected<AuthenticationResult>
FronteggClient::Impl::retrieveAccessToken(const FronteggTokenCredentials& login) {
    nlohmann::json body = nlohmann::json::object();
    body[jsonkeys::clientId] = login.clientId;
    body[jsonkeys::secret] = login.secret;
    constexpr std::string_view path = "auth/v1/api-token";
    webNew::Request request = prepareRequest(resourceUrl(path));
    // Sent without performRequest's refresh-on-401 path, so a rejected login comes back to the
    // caller as the error.
    Expected<webNew::Response> outcome =
        performRequestWithOutcome(request, net::RequestMethod::Post, body.dump());
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    return parseAuthenticationResult(*outcome, path);
}

Expected<void> FronteggClient::Impl::authenticateLocalUser(std::string_view email,
                                                           std::string_view password) {
    // Tokens are cleared first, so a failed or unreadable login leaves the client signed out
    // rather than holding the previous session.
    clearTokens();
    nlohmann::json body = nlohmann::json::object();
    body[jsonkeys::email] = email;
    body[jsonkeys::password] = password;
    constexpr std::string_view path = "auth/v1/user";
    webNew::Request request = prepareRequest(resourceUrl(path));
    Expected<webNew::Response> outcome =
        performRequest(request, net::RequestMethod::Post, body.dump());
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    // A reply that cannot be read throws here, and tokens stay empty.
    tokens = parseAuthenticationResult(*outcome, path);
    return {};
}

void FronteggClient::Impl::setTokens(std::string accessToken,
                                     std::optional<std::string> refreshToken) {
    // The expiry is read from the token's own claims. A token without an exp claim gets an unknown
    // expiry, and lastObtainedAccessToken never refreshes such a token ahead of time.
    const std::optional<dt::Stamp> expiration = claims::expiration(accessToken);
    // A missing refresh token is stored as an empty text, which the struct uses to mean none.
    tokens = AuthenticationResult{std::move(accessToken), std::move(refreshToken).value_or(""),
                                  expiration};
}

void FronteggClient::Impl::clearTokens() {
    tokens.reset();
}

Expected<std::string> FronteggClient::Impl::lastObtainedAccessToken() {
    if (!tokens) {
        utils::logAndSentry("Trying to use access token but it's empty.");
        // Being signed out is reported as a 401 with an empty body, the same shape as a rejected
        // request.
        return std::unexpected(RequestError{401, {}});
    }
    dt::Stamp dueAt;
    // dueAt is now plus 30 seconds. A token expiring 20 seconds from now has a dueAt that is not
    // before its expiry, so it is refreshed; one expiring in 45 seconds is returned as it is.
    dt::utcNow(dueAt).addSecs(REFRESH_MARGIN_SECS);
    // A token of unknown expiry is used as it is; a rejection of it is renewed on the 401.
    if (tokens->expiration && !(dueAt < *tokens->expiration)) {
        if (Expected<void> refreshed = refreshAccessToken(); !refreshed) {
            utils::logAndSentry(fmt::format(
                "Failed to refresh access token. Http code: {}, body: {}",
                refreshed.error().httpCode, webNew::boundedText(refreshed.error().body)));
            return std::unexpected(std::move(refreshed.error()));
        }
        if (!tokens) {
            throw std::logic_error("JWT Token is invalid after refresh.");
        }
    }
    return tokens->accessToken;
}

Expected<void> FronteggClient::Impl::refreshAccessToken() {
    Expected<void> refreshed = refreshAccessTokenNoUpdate();
    // A success, or any failure other than an expired tenant refresh token, is passed on
    // unchanged.
    if (refreshed || !isRefreshTokenExpired(refreshed.error())) {
        return refreshed;
    }
    // A tenant API token's refresh token has expired: log in again with the stored credentials.
    logErrorsOf(refreshed.error().body);
    // The new login replaces tokens, and that result is then refreshed once more; the outcome of
    // that refresh is what gets returned.
    if (Expected<FronteggAccessTokenType> login = authenticateUsingAPIToken(); !login) {
        return std::unexpected(std::move(login.error()));
    }
    return refreshAccessTokenNoUpdate();
}

Expected<void> FronteggClient::Impl::refreshAccessTokenNoUpdate() {
    // Refreshing while signed out throws instead of returning a request error.
    if (!tokens) {
        throw std::logic_error("Trying to refresh non-existing token.");
    }
    std::string path;
    std::string body;
    // A token of unknown type counts as vendor, which reaches the default branch, so only user
    // tokens and tenant API tokens can be refreshed.
    switch (currentAccessTokenType().value_or(FronteggAccessTokenType::vendor)) {
    case FronteggAccessTokenType::userToken:
        // The user refresh sends an empty body; the stored refresh token goes only into the body
        // for a tenant API token.
        path = "auth/v1/user/token/refresh";
        break;
    case FronteggAccessTokenType::tenantApiToken: {
        path = "auth/v1/api-token/token/refresh";
        nlohmann::json json = nlohmann::json::object();
        json[jsonkeys::refreshToken] = tokens->refreshToken;
        body = json.dump();
        break;
    }
    default:
        throw std::logic_error("Unsupported token type.");
    }
    // For both endpoints the current access token is passed to prepareRequest.
    webNew::Request request = prepareRequest(resourceUrl(path), tokens->accessToken);
    Expected<webNew::Response> outcome =
        performRequestWithOutcome(request, net::RequestMethod::Post, body);
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    // All three fields are replaced, expiry included. A reply that cannot be read throws and keeps
    // the old tokens.
    tokens = parseAuthenticationResult(*outcome, path);
    return {};
}

bool FronteggClient::Impl::isRefreshTokenExpired(const RequestError& error) const {
    // Only for a tenant API token are 401 and 410 read as an expired refresh token; for a user
    // token such a failure is returned as it is.
    return (error.httpCode == 401 || error.httpCode == 410) &&
           currentAccessTokenType() == FronteggAccessTokenType::tenantApiToken;
}

std::optional<FronteggAccessTokenType> FronteggClient::Impl::currentAccessTokenType() const {
    if (!tokens) {
        return std::nullopt;
    }
    // The type comes from the token's claims, so it can be empty even while signed in.
    return claims::tokenType(tokens->accessToken);
}

TenantId FronteggClient::Impl::currentTenantId() const {
    // Being signed out also throws, since an empty type never equals tenantApiToken.
    if (currentAccessTokenType() != FronteggAccessTokenType::tenantApiToken) {
        throw std::logic_error("currentTenantId() called without tenant token.");
    }
    std::optional<std::string> tenant = claims::text(tokens->accessToken, jsonkeys::activeTenantId);
    if (!tenant) {
        throw std::logic_error("The tenant token has no tenant claim.");
    }
    return TenantId(std::move(*tenant));
}

void FronteggClient::Impl::requireTenantToken(const char* message) const {
    if (currentAccessTokenType() != FronteggAccessTokenType::tenantApiToken) {
        throw std::logic_error(message);
    }
}

Expected<webNew::Response> FronteggClient::Impl::performRequest(webNew::Request& request,
                                                                net::RequestMethod method,
                                                                std::string_view body) {
    Expected<webNew::Response> outcome = performRequestWithOutcome(request, method, body);
    // Only a 401 on a request that carries bearer auth is worth a refresh; every other outcome is
    // returned as it is.
    if (outcome || outcome.error().httpCode != 401 ||
        !std::holds_alternative<webNew::BearerAuthData>(request.getAuthData())) {
        return outcome;
    }
    // When the refresh fails, the caller sees the original 401, not the refresh error.
    if (!refreshAccessToken()) {
        return outcome;
    }
    // The caller's request object is updated, so it keeps the new token after this call. The
    // resend is not retried again.
    request.setBearerAuthentication(tokens->accessToken);
    return performRequestWithOutcome(request, method, body);
}

Expected<FronteggTokenCredentials> FronteggClient::Impl::createTenantApiToken(
    const TenantId& tenantId, std::span<const std::string> roleIds, std::string description) {
    // Taken through lastObtainedAccessToken, so a token close to expiry is refreshed before it is
    // used.
    Expected<std::string> token = lastObtainedAccessToken();
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    constexpr std::string_view path = "tenants/api-tokens/v2";
    webNew::Request request =
        prepareRequest(resourceUrl(path), *token, TenantTokenCreationErrorHandler::INST);
    // The target tenant goes in a header, not in the body.
    request.request().setRawHeader(QByteArray::fromStdString(jsonkeys::tenantIdHeader),
                                   QByteArray::fromStdString(tenantId.str()));
    nlohmann::json body = nlohmann::json::object();
    body[jsonkeys::description] = std::move(description);
    // roleIds is always present in the body, as an empty array when the span is empty.
    body[jsonkeys::roleIds] = nlohmann::json::array();
    for (const std::string& roleId : roleIds) {
        body[jsonkeys::roleIds].push_back(roleId);
    }
    Expected<webNew::Response> outcome =
        performRequest(request, net::RequestMethod::Post, body.dump());
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    const Poco::Dynamic::Var reply = replyPocoJson(requiredBody(*outcome, path), path);
    // Both members are checked. If either is missing, is not a text or is empty, this throws
    // ClientError instead of returning credentials.
    return FronteggTokenCredentials{createdText(reply, jsonkeys::clientId, path),
                                    createdText(reply, jsonkeys::secret, path)};
}

} // namespace frontegg

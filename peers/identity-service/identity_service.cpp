/*
 * Routes each request by path, then by method, to the identity or sign-in handlers, and turns any
 * std::exception they throw into a 500 whose errors array holds its message. Client accounts and
 * tenant refresh tokens live in two maps guarded by one mutex. Each handler copies what it needs
 * out of them under the lock and releases it before minting tokens or calling tenantTokens, which
 * takes the same lock again. The account given in the settings is registered at construction, and
 * each tenant API token created with a user token is added afterwards, so both kinds can log in.
 */
#include "peers/identity-service/identity_service.h"

#include "peers/identity-service/user_directory.h"

#include <Poco/Timestamp.h>
#include <nlohmann/json.hpp>
#include <variant>

namespace idsvc {

namespace {

using nlohmann::json;

HttpReply reply(int status, const json& body) {
    return {status, body.dump()};
}

// The body is {"errors": [message]}: a braced single string becomes a one-element array.
HttpReply errors(int status, const std::string& message) {
    return reply(status, json{{"errors", {message}}});
}

// "accessToken", "refreshToken" and the expiry as the identity API writes it.
json identityTokens(const std::string& accessToken, const std::string& refreshToken) {
    // Poco::Timestamp counts microseconds, so the lifetime is converted to them before it is added
    // to the current time. expiresIn carries the lifetime's count in its own unit.
    const Poco::Timestamp expires =
        Poco::Timestamp() + std::chrono::microseconds(tokenLifetime).count();
    return {{"accessToken", accessToken},
            {"refreshToken", refreshToken},
            {"expires", rfc2822(expires)},
            {"expiresIn", tokenLifetime.count()}};
}

// The JSON object of the body; nothing when it is something else.
std::optional<json> bodyObject(const HttpRequest& request) {
    // Parsing with exceptions off gives a discarded value for malformed text instead of throwing.
    // Bad JSON and valid non-objects, such as arrays or strings, both end as nothing.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> stringField(const json& object, const char* key) {
    const auto found = object.find(key);
    // A key whose value is not a string, such as a number, counts as missing.
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::string claim(const Poco::JSON::Object& claims, const std::string& name) {
    // An absent or null claim reads as the empty string, so callers must not let an empty value
    // count as a match.
    return claims.has(name) && !claims.isNull(name) ? claims.getValue<std::string>(name)
                                                    : std::string();
}

} // namespace

IdentityService::IdentityService(ServiceSettings settings)
    : settings_(std::move(settings)), tickets_(settings_.signIn) {
    if (settings_.accepted) {
        // The accepted client logs into the configured user's tenant.
        accounts_[settings_.accepted->clientId] = {settings_.accepted->secret,
                                                   settings_.user.tenantId};
    }
}

HttpReply IdentityService::handle(const HttpRequest& request) {
    try {
        // Any std::exception from a handler becomes a 500 instead of propagating out of handle;
        // std::out_of_range from a map lookup is one example.
        return route(request);
    } catch (const std::exception& e) {
        return errors(500, e.what());
    }
}

HttpReply IdentityService::route(const HttpRequest& request) {
    const std::string& path = request.path;
    // A known path with the wrong method answers 405. Only paths that match none of the tests
    // below answer 404.
    const auto expect = [&](const char* method, auto&& handler) {
        return request.method == method ? handler() : errors(405, "method not allowed");
    };
    if (path == "/auth/frontegg") {
        return expect("GET", [&] { return startSignIn(request); });
    }
    if (path == "/sign-in") {
        return expect("GET", [&] { return signInPage(); });
    }
    // Everything after "/token/" is the ticket, slashes included. "/token/" alone is too short and
    // ends as a 404 below.
    if (path.starts_with("/token/") && path.size() > 7) {
        return expect("GET", [&] { return pollSignIn(path.substr(7)); });
    }
    if (!path.starts_with(resourcesPrefix)) {
        return errors(404, "not found");
    }
    // For example, "/identity/resources/users/v3" leaves "users/v3".
    const std::string resource = path.substr(std::string_view(resourcesPrefix).size());
    if (resource == "auth/v1/api-token") {
        return expect("POST", [&] { return logIn(request); });
    }
    if (resource == "auth/v1/api-token/token/refresh") {
        return expect("POST", [&] { return refreshTenantToken(request); });
    }
    if (resource == "auth/v1/user/token/refresh") {
        return expect("POST", [&] { return refreshUserToken(request); });
    }
    if (resource == "tenants/api-tokens/v2") {
        return expect("POST", [&] { return createTenantToken(request); });
    }
    if (resource == "users/v2" || resource == "users/v3") {
        return expect("GET", [&] { return listUsers(request); });
    }
    return errors(404, "not found");
}

HttpReply IdentityService::startSignIn(const HttpRequest& request) {
    // The whole query must match exactly, so "demo=true&x=1" or "demo=TRUE" is refused.
    if (request.query != "demo=true" && request.query != "demo=false") {
        return errors(400, "demo must be true or false");
    }
    // The default sign-in address is built from the request's Host header, so it names whatever
    // host and port the client used.
    SignInTickets::Opened opened = tickets_.open("https://" + request.header("host") + "/sign-in");
    return reply(200, json{{"url", opened.url}, {"guid", opened.ticket}});
}

// A person may open the address that "/auth/frontegg" hands out; no one signs in there, the
// stand-in hands the token to the polls by itself. The ticket in the query is not shown.
HttpReply IdentityService::signInPage() const {
    const std::size_t polls = settings_.signIn.pollsBeforeToken;
    const std::string body =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Stand-in sign-in</title>"
        "</head>\n<body><h1>Stand-in sign-in</h1>\n<p>This stand-in identity service signs in by "
        "itself: the program that asked for this page receives its token after " +
        std::to_string(polls) + (polls == 1 ? " poll" : " polls") +
        ", with nothing to enter here.</p>\n<p>You can close this page.</p></body></html>\n";
    return {200, body, {{"Content-Type", "text/html; charset=utf-8"}}};
}

HttpReply IdentityService::pollSignIn(const std::string& ticket) {
    const SignInTickets::Poll poll = tickets_.poll(ticket);
    // A ticket still short of its polls answers 504 and an unknown ticket answers 404. Any other
    // outcome hands out the token.
    if (std::holds_alternative<SignInTickets::NotReady>(poll)) {
        return reply(504, json{{"message", "sign-in not finished"}});
    }
    if (std::holds_alternative<SignInTickets::Unknown>(poll)) {
        return reply(404, json{{"error", "unknown ticket"}});
    }
    // This refresh token is not remembered; refreshUserToken accepts any valid user token instead.
    return reply(200, json{{"accessToken", minter_.userToken(settings_.user)},
                           {"refreshToken", randomValue()},
                           {"expiresIn", tokenLifetime.count()},
                           {"refreshTokenExpiresIn", refreshTokenLifetime.count()},
                           {"optionalData", json::object()}});
}

HttpReply IdentityService::logIn(const HttpRequest& request) {
    const std::optional<json> body = bodyObject(request);
    const auto clientId = body ? stringField(*body, "clientId") : std::nullopt;
    const auto secret = body ? stringField(*body, "secret") : std::nullopt;
    // A missing body, a non-object body and non-string fields all end here.
    if (!clientId || !secret) {
        return errors(400, "clientId and secret are required");
    }
    std::string tenantId;
    {
        // The tenant id is copied out so that the lock is released before tenantTokens runs. That
        // function locks the same std::mutex, which is not recursive, so calling it with the lock
        // held would deadlock.
        std::lock_guard lock(mutex_);
        const auto account = accounts_.find(*clientId);
        if (account == accounts_.end() || account->second.secret != *secret) {
            return errors(401, "Invalid authentication");
        }
        tenantId = account->second.tenantId;
    }
    return tenantTokens(*clientId, tenantId);
}

HttpReply IdentityService::refreshTenantToken(const HttpRequest& request) {
    const std::optional<json> body = bodyObject(request);
    const auto refreshToken = body ? stringField(*body, "refreshToken") : std::nullopt;
    std::string clientId;
    std::string tenantId;
    {
        std::lock_guard lock(mutex_);
        // A missing or non-string refresh token takes the same 401 path as an unknown one.
        const auto found = refreshToken ? refreshTokens_.find(*refreshToken) : refreshTokens_.end();
        if (found == refreshTokens_.end()) {
            return errors(401, "Invalid refresh token");
        }
        clientId = found->second;
        // A second use of the same token answers 401.
        refreshTokens_.erase(found); // each refresh token serves once
        // No account is ever removed here, and each remembered refresh token maps to a client that
        // had an account, so at() finds it.
        tenantId = accounts_.at(clientId).tenantId;
    }
    return tenantTokens(clientId, tenantId);
}

HttpReply IdentityService::refreshUserToken(const HttpRequest& request) {
    if (!bearerUser(request)) {
        return errors(401, "Invalid authentication");
    }
    // The request body is ignored, and the returned refresh token is not remembered.
    return reply(200, identityTokens(minter_.userToken(settings_.user), randomValue()));
}

HttpReply IdentityService::createTenantToken(const HttpRequest& request) {
    const std::optional<Poco::JSON::Object> user = bearerUser(request);
    if (!user) {
        return errors(401, "Invalid authentication");
    }
    const std::string tenantId = request.header("frontegg-tenant-id");
    // The empty check matters: a user token without a tenantId claim reads as "", which would
    // otherwise match an empty header.
    if (tenantId.empty() || tenantId != claim(*user, "tenantId")) {
        return errors(403, "Not a member of this tenant");
    }
    const std::optional<json> body = bodyObject(request);
    const auto description = body ? stringField(*body, "description") : std::nullopt;
    // roleIds must be an array, but its elements are not checked and it may be empty; it is echoed
    // back as given.
    const bool rolesOk = body && body->contains("roleIds") && (*body)["roleIds"].is_array();
    if (!description || !rolesOk) {
        return errors(400, "description and roleIds are required");
    }
    const std::string clientId = randomValue();
    const std::string secret = randomValue();
    {
        std::lock_guard lock(mutex_);
        // Registering the new client lets logIn accept these credentials afterwards, under the
        // caller's tenant.
        accounts_[clientId] = {secret, tenantId};
    }
    return reply(201, json{{"clientId", clientId},
                           {"secret", secret},
                           {"description", *description},
                           {"roleIds", (*body)["roleIds"]},
                           {"tenantId", tenantId},
                           {"createdAt", rfc2822(Poco::Timestamp())}});
}

HttpReply IdentityService::listUsers(const HttpRequest& request) {
    // Only tokens whose type claim is tenantApiToken pass, so a user token is refused with 401.
    const std::optional<Poco::JSON::Object> claims = bearerClaims(request, "tenantApiToken");
    if (!claims) {
        return errors(401, "Invalid authentication");
    }
    if (settings_.directoryIgnoresOffset) {
        // The atomic post-increment gives each call its own index, starting at 0, even when calls
        // overlap.
        return listTenantUsersIgnoringOffset(request.query, settings_.tenantUsers,
                                             claim(*claims, "tenantId"), directoryCalls_++);
    }
    return listTenantUsers(request.query, settings_.tenantUsers, claim(*claims, "tenantId"));
}

HttpReply IdentityService::tenantTokens(const std::string& clientId, const std::string& tenantId) {
    const std::string refreshToken = randomValue();
    {
        std::lock_guard lock(mutex_);
        // Each login or tenant refresh remembers a fresh refresh token mapped to the client, and
        // refreshTenantToken consumes it.
        refreshTokens_[refreshToken] = clientId;
    }
    return reply(200,
                 identityTokens(minter_.tenantToken(tenantId, clientId, settings_.loginTokenType),
                                refreshToken));
}

std::optional<Poco::JSON::Object> IdentityService::bearerUser(const HttpRequest& request) const {
    return bearerClaims(request, "userToken");
}

std::optional<Poco::JSON::Object> IdentityService::bearerClaims(const HttpRequest& request,
                                                                std::string_view type) const {
    constexpr std::string_view scheme = "Bearer ";
    const std::string authorization = request.header("authorization");
    // The scheme is matched case-sensitively, including its single space, so "bearer x" is
    // refused.
    if (!authorization.starts_with(scheme)) {
        return std::nullopt;
    }
    std::optional<Poco::JSON::Object> claims = minter_.verify(authorization.substr(scheme.size()));
    // Checking the type keeps a valid token of one kind from passing where another kind is
    // required.
    if (!claims || claim(*claims, "type") != type) {
        return std::nullopt;
    }
    return claims;
}

} // namespace idsvc

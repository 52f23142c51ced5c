#pragma once
// The stand-in's logic: the identity REST API's login, token refresh and tenant API token
// creation under "/identity/resources/", and the OAuth service's "/auth/frontegg" and
// "/token/<ticket>" for browser sign-in, with the page "/sign-in" for a person who opens the
// sign-in address. It keeps the tokens and the tenant API tokens it handed out, so that
// credentials created through sign-in log in afterwards.

#include "peers/identity-service/http_exchange.h"
#include "peers/identity-service/sign_in_tickets.h"
#include "peers/identity-service/token_minter.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace idsvc {

inline constexpr const char* resourcesPrefix = "/identity/resources/";

struct Account {
    std::string clientId;
    std::string secret;
};

struct ServiceSettings {
    // Logs in besides the tenant API tokens created here; belongs to the user's tenant.
    std::optional<Account> accepted;
    UserProfile user;
    SignInSettings signIn;
    // Users in the directory of every tenant.
    std::size_t tenantUsers = 0;
    // The directory ignores the page offset, varying its answers (listTenantUsersIgnoringOffset).
    bool directoryIgnoresOffset = false;
    // The "type" of the tokens that the client-id login hands out.
    std::string loginTokenType = "tenantApiToken";
};

class IdentityService {
public:
    explicit IdentityService(ServiceSettings settings);

    // Safe from several threads.
    HttpReply handle(const HttpRequest& request);

private:
    struct TenantAccount {
        std::string secret;
        std::string tenantId;
    };

    HttpReply route(const HttpRequest& request);
    HttpReply startSignIn(const HttpRequest& request);
    HttpReply signInPage() const;
    HttpReply pollSignIn(const std::string& ticket);
    HttpReply logIn(const HttpRequest& request);
    HttpReply refreshTenantToken(const HttpRequest& request);
    HttpReply refreshUserToken(const HttpRequest& request);
    HttpReply createTenantToken(const HttpRequest& request);
    HttpReply listUsers(const HttpRequest& request);
    // Tokens for a tenant API token's client; the refresh token is remembered.
    HttpReply tenantTokens(const std::string& clientId, const std::string& tenantId);
    // The claims of a valid user token in the "Authorization" header.
    std::optional<Poco::JSON::Object> bearerUser(const HttpRequest& request) const;
    // The claims of a valid token of that type in the "Authorization" header.
    std::optional<Poco::JSON::Object> bearerClaims(const HttpRequest& request,
                                                   std::string_view type) const;

    const ServiceSettings settings_;
    const TokenMinter minter_;
    SignInTickets tickets_;
    std::mutex mutex_;
    std::map<std::string, TenantAccount> accounts_;    // by client id
    std::map<std::string, std::string> refreshTokens_; // tenant refresh token -> client id
    std::atomic<std::size_t> directoryCalls_{0};
};

} // namespace idsvc

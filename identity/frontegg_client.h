#pragma once
// The controller's one client of the identity service. It keeps the signed-in state on the
// network thread and runs every public call there: directly when called on that thread,
// otherwise posted there while the caller waits; within a webNew::StopScope the caller waits as
// the long poll does, and the stop ends the call at once with webNew::RequestStopped. Each
// public call holds the network manager's invocation lock for its whole duration, so no call
// may be made from inside another: one made meanwhile on the same thread throws ClientBusy.

#include "common/string_id.h"
#include "common/u_DateTime.h"
#include "identity/frontegg_request_error.h"
#include "identity/frontegg_tenant.h"
#include "identity/frontegg_token_type.h"
#include "identity/user_info.h"
#include "identity/wrapped_unsigned.h"
#include "system/config.h"
#include "webclient/api_errors.h"
#include "webclient/request.h"
#include "webclient/request_method.h"
#include "webclient/response.h"

#include <QObject>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace frontegg {

// A public call made on a thread while an earlier call of that thread still waits for its end.
class ClientBusy : public std::runtime_error {
public:
    ClientBusy()
        : std::runtime_error("another call to the identity service is still running; try again "
                             "once it has ended") {}
};

using TenantId = StringId<char, TenantIdTag>;
using UserId = StringId<char, UserIdTag>;

struct AuthenticationResult {
    std::string accessToken;             // a JSON Web Token
    std::string refreshToken;            // empty when none was given
    std::optional<dt::Stamp> expiration; // UTC; nothing: unknown (the token has no "exp")
};

struct UsersAmount {
    std::uint64_t users = 0;
    std::uint64_t itAdmins = 0;
    std::uint64_t viewers = 0;
};

class FronteggClient {
public:
    enum class SendInviteEmail : std::int32_t { send = 0, skip = 1 };
    using PageSize = WrappedUnsigned<unsigned int, 1u, 4294967294u>;

    // The state and the work of the client; lives on the network thread. A QObject so that it
    // has a thread; it needs no meta-object of its own (moc cannot give a nested class one).
    class Impl : public QObject {
    public:
        enum class ApiVersion { v2 = 2, v3 = 3 };

        Impl() = default;

        void setCredentials(const FronteggTokenCredentials& newCredentials);
        Expected<FronteggAccessTokenType> authenticateUsingAPIToken();
        static Expected<AuthenticationResult>
        retrieveAccessToken(const FronteggTokenCredentials& login);
        Expected<void> authenticateLocalUser(std::string_view email, std::string_view password);
        void setTokens(std::string accessToken, std::optional<std::string> refreshToken);
        void clearTokens();
        Expected<std::string> lastObtainedAccessToken();
        Expected<void> refreshAccessToken();
        TenantId currentTenantId() const;
        Expected<FronteggTokenCredentials>
        createTenantApiToken(const TenantId& tenantId, std::span<const std::string> roleIds,
                             std::string description);

        // Sends the request; a bearer request answered 401 is sent once more after a refresh.
        Expected<webNew::Response> performRequest(webNew::Request& request,
                                                  net::RequestMethod method, std::string_view body);
        std::optional<FronteggAccessTokenType> currentAccessTokenType() const;
        Expected<void> refreshAccessTokenNoUpdate();
        bool isRefreshTokenExpired(const RequestError& error) const;

        // User directory.
        Expected<UserInfoEx> fetchUserInfo(const UserId& userId);
        Expected<std::vector<UserInfoEx>> fetchCurrentTenantUsers();
        Expected<std::vector<UserInfoV3>> fetchCurrentTenantUsersV3();
        Expected<UsersAmount> getUsersAmount();
        Expected<std::vector<UserId>> searchTenantUsersByEmail(std::wstring_view email);
        // One page of the tenant's users; pages count from 0.
        Expected<webNew::Response> requestUsersList(ApiVersion version, PageSize pageSize,
                                                    unsigned int page = 0);

        // Tenant administration.
        Expected<TenantInfo> fetchTenantInfo();
        std::variant<UserId, api::ServerError>
        inviteUser(const TenantId& tenantId, std::wstring_view email, std::wstring_view name,
                   std::span<const std::string> roleIds, SendInviteEmail sendInviteEmail);
        Expected<void> updateUserMetadata(const TenantId& tenantId, const UserId& userId,
                                          std::string metadata);

    private:
        void requireTenantToken(const char* message) const;

        std::optional<AuthenticationResult> tokens; // empty: signed out
        FronteggTokenCredentials credentials;
    };

    // Created on first use, after the network thread runs.
    static FronteggClient& getInstance();

    FronteggClient(const FronteggClient&) = delete;
    FronteggClient& operator=(const FronteggClient&) = delete;

    void setCredentials(const FronteggTokenCredentials& credentials);
    // Logs in with the stored credentials; returns the new token's type.
    Expected<FronteggAccessTokenType> authenticateUsingAPIToken() const;
    // Logs in with these credentials without storing anything.
    Expected<AuthenticationResult> retrieveAccessToken(const FronteggTokenCredentials& credentials);
    Expected<void> authenticateLocalUser(std::string_view email, std::string_view password) const;
    // A token obtained elsewhere; its expiry comes from its "exp" claim, unknown without one.
    void setTokens(std::string accessToken, std::optional<std::string> refreshToken) const;
    void clearTokens() const;
    // Refreshed first when it expires within 30 seconds; a token of unknown expiry is not.
    Expected<std::string> lastObtainedAccessToken() const;
    Expected<void> refreshAccessToken() const;
    // The "tenantId" claim of a tenant API token; throws std::logic_error for any other token.
    TenantId currentTenantId() const;
    Expected<FronteggTokenCredentials> createTenantApiToken(const TenantId& tenantId,
                                                            std::span<const std::string> roleIds,
                                                            std::string description) const;

    Expected<UserInfoEx> fetchUserInfo(const UserId& userId) const;
    Expected<std::vector<UserInfoEx>> fetchCurrentTenantUsers() const;
    Expected<std::vector<UserInfoV3>> fetchCurrentTenantUsersV3() const;
    Expected<UsersAmount> getUsersAmount() const;
    Expected<std::vector<UserId>> searchTenantUsersByEmail(std::wstring_view email) const;

    Expected<TenantInfo> fetchTenantInfo() const;
    std::variant<UserId, api::ServerError>
    inviteUser(const TenantId& tenantId, std::wstring_view email, std::wstring_view name,
               std::span<const std::string> roleIds, SendInviteEmail sendInviteEmail) const;
    Expected<void> updateUserMetadata(const TenantId& tenantId, const UserId& userId,
                                      std::string metadata) const;

private:
    FronteggClient();

    // Runs the work on the network thread under the invocation lock; defined in
    // frontegg_client_dispatch.h for the files that implement the calls.
    template <typename Work>
    auto dispatch(Work work) const;

    mutable Impl impl_;
};

} // namespace frontegg

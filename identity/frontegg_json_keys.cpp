/*
 * Defines the shared vocabulary declared in the header: member names of the identity API's JSON
 * bodies, two request header names, one provider value and several permission keys. Each is
 * defined exactly once here, so every user refers to the same object.
 */
#include "identity/frontegg_json_keys.h"

namespace frontegg::jsonkeys {

const std::string permissions = "permissions";
const std::string subject = "sub";
const std::string id = "id";
const std::string name = "name";
const std::string email = "email";
const std::string password = "password";
// The member is "tenantId". fetchTenantInfo compares it against the current tenant for each entry
// of a user's tenant list.
const std::string activeTenantId = "tenantId";
const std::string tenantIds = "tenantIds";
const std::string key = "key";
const std::string tokenType = "type";
const std::string items = "items";
const std::string clientId = "clientId";
const std::string secret = "secret";
const std::string accessToken = "accessToken";
const std::string refreshToken = "refreshToken";
const std::string expiresIn = "expiresIn";
// This is a different member from expiresIn on the line above; the two must not be swapped.
const std::string expirationStamp = "expires";
const std::string metadata = "metadata";
// The plain metadata key is the one that updateUserMetadata writes and fetchTenantInfo reads; this
// key carries a leading underscore.
const std::string _metadata = "_metadata";
const std::string description = "description";
const std::string roleIds = "roleIds";
const std::string verified = "verified";
const std::string emailVerified = "email_verified";
const std::string filterBy = "_filter";
const std::string provider = "provider";
// A value rather than a key: the invitation body sends it as the value of provider.
const std::string localProvider = "local";
const std::string skipInviteEmail = "skipInviteEmail";
const std::string errors = "errors";
const std::string totalItems = "totalItems";
const std::string roles = "roles";
const std::string manageProjectsPermission = "projects.manageProjects";
const std::string manageSubscriptionPermission = "subscription.manageSubscription";
const std::string createTenantApiTokenPermission = "fe.secure.write.tenantApiTokens";
const std::string manageFronteggUsersPermission = "plandeck.manageFronteggUsers";
const std::string operationsLogsPermission = "other.operationsLogs";
const std::string profilePictureUrl = "profilePictureUrl";
const std::string activatedForTenant = "activatedForTenant";
// Sent as a request header through setRawHeader, not as a JSON member; it selects the tenant a
// call acts on.
const std::string tenantIdHeader = "frontegg-tenant-id";
// Also a header; it names the user on whose behalf a call is made.
const std::string userIdHeader = "frontegg-user-id";
const std::string connectAsProxyPermissionKey = "server.connectAsProxy";

} // namespace frontegg::jsonkeys

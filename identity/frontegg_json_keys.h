/*
 * Declares the shared names used to build and read identity requests. Each is a const std::string
 * defined once in the matching source file, so callers compare against, and insert, exactly one
 * spelling.
 */
#pragma once
// The vocabulary of the identity API: JSON keys, header names and permission keys.

#include <string>

namespace frontegg::jsonkeys {

extern const std::string permissions;
extern const std::string subject;
extern const std::string id;
extern const std::string name;
extern const std::string email;
extern const std::string password;
extern const std::string activeTenantId;
extern const std::string tenantIds;
extern const std::string key;
extern const std::string tokenType;
extern const std::string items;
extern const std::string clientId;
extern const std::string secret;
extern const std::string accessToken;
extern const std::string refreshToken;
extern const std::string expiresIn;
extern const std::string expirationStamp;
extern const std::string metadata;
extern const std::string _metadata;
extern const std::string description;
extern const std::string roleIds;
extern const std::string verified;
extern const std::string emailVerified;
extern const std::string filterBy;
extern const std::string provider;
extern const std::string localProvider;
extern const std::string skipInviteEmail;
// errorTexts, containsError and invitationError all look up the service's error array under this
// key.
extern const std::string errors;
extern const std::string totalItems;
extern const std::string roles;
extern const std::string manageProjectsPermission;
extern const std::string manageSubscriptionPermission;
extern const std::string createTenantApiTokenPermission;
extern const std::string manageFronteggUsersPermission;
extern const std::string operationsLogsPermission;
extern const std::string profilePictureUrl;
extern const std::string activatedForTenant;
// Passed to setRawHeader, not used as a JSON member.
extern const std::string tenantIdHeader;
extern const std::string userIdHeader;
extern const std::string connectAsProxyPermissionKey;

} // namespace frontegg::jsonkeys

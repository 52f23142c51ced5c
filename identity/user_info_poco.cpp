/*
 * Reads a version-1 or version-2 user from a POCO JSON object into a UserInfoEx. The permissions,
 * roles and tenant id arrays, the id and the three display texts are required: a missing or
 * mistyped one makes POCO throw. Texts pass through str::u2w, and role keys are reduced to one
 * role by parseRole. The five permission flags each come from a scan of the same permissions
 * array.
 */
#include "identity/user_info_poco.h"

#include "common/str_encoding.h"
#include "identity/frontegg_json_keys.h"

#include <Poco/Dynamic/Var.h>
#include <vector>

namespace frontegg::detail {

namespace {

// A missing member and a JSON null are both an empty value, which neither converts nor
// extracts: POCO raises its InvalidAccessException.
std::string textOf(const Poco::Dynamic::Var& value) {
    // Any value POCO can convert, such as a number, yields its text instead of being refused.
    return value.convert<std::string>();
}

Poco::JSON::Array::Ptr arrayOf(const Poco::JSON::Object& object, const std::string& key) {
    // extract needs the exact Array::Ptr type, so a member that is not an array throws, as a
    // missing one does.
    return object.get(key).extract<Poco::JSON::Array::Ptr>();
}

Poco::JSON::Object::Ptr objectAt(const Poco::JSON::Array& array, unsigned int index) {
    return array.get(index).extract<Poco::JSON::Object::Ptr>();
}

bool booleanOr(const Poco::Dynamic::Var& value, bool fallback) {
    // A missing or null member, or a non-boolean value such as the string "true", gives the
    // fallback.
    return value.isBoolean() ? value.extract<bool>() : fallback;
}

} // namespace

bool hasPermission(const Poco::JSON::Array& permissions, const std::string& key) {
    // A linear scan that stops at the first match; an empty array gives false, and an element that
    // is not an object throws.
    for (unsigned int i = 0; i < permissions.size(); ++i) {
        if (textOf(objectAt(permissions, i)->get(jsonkeys::key)) == key) {
            return true;
        }
    }
    return false;
}

UserInfoEx parseUserInfoEx(const Poco::JSON::Object& user) {
    // Both lookups happen before anything is filled, so a missing permissions array throws before
    // any other member is read.
    const Poco::JSON::Array::Ptr permissions = arrayOf(user, jsonkeys::permissions);
    const Poco::Dynamic::Var activeTenant = user.get(jsonkeys::activeTenantId);

    UserInfoEx info;
    const Poco::JSON::Array::Ptr tenantIds = arrayOf(user, jsonkeys::tenantIds);
    for (unsigned int i = 0; i < tenantIds->size(); ++i) {
        // Duplicate tenant ids collapse into one entry of the set.
        info.tenantIds.emplace(textOf(tenantIds->get(i)));
    }
    info.verified = booleanOr(user.get(jsonkeys::verified), false);

    const Poco::JSON::Array::Ptr roles = arrayOf(user, jsonkeys::roles);
    std::vector<std::string> roleKeys;
    roleKeys.reserve(roles->size());
    for (unsigned int i = 0; i < roles->size(); ++i) {
        roleKeys.push_back(textOf(objectAt(*roles, i)->get(jsonkeys::key)));
    }
    // The result is nothing when no key is a known role name, and then info.role stays unset.
    const std::optional<FronteggRole> bestRole = utility::parseRole(roleKeys);

    info.id = textOf(user.get(jsonkeys::id));
    info.name = str::u2w(textOf(user.get(jsonkeys::name)));
    info.profilePictureUrl = str::u2w(textOf(user.get(jsonkeys::profilePictureUrl)));
    info.email = str::u2w(textOf(user.get(jsonkeys::email)));

    info.manageProjects = hasPermission(*permissions, jsonkeys::manageProjectsPermission);
    info.manageSubscription = hasPermission(*permissions, jsonkeys::manageSubscriptionPermission);
    info.createTenantApiToken =
        hasPermission(*permissions, jsonkeys::createTenantApiTokenPermission);
    info.manageFronteggUsers = hasPermission(*permissions, jsonkeys::manageFronteggUsersPermission);
    info.operationsLogs = hasPermission(*permissions, jsonkeys::operationsLogsPermission);

    // A missing or null activeTenantId leaves tenantId unset, and textOf is never called on it.
    if (!activeTenant.isEmpty()) {
        info.tenantId = textOf(activeTenant);
    }
    // Support staff act as administrators of the tenant they look at.
    info.role =
        bestRole == FronteggRole::PlandeckSupport ? std::optional(FronteggRole::Admin) : bestRole;
    info.activatedForTenant = booleanOr(user.get(jsonkeys::activatedForTenant), false);
    const Poco::Dynamic::Var metadata = user.get(jsonkeys::metadata);
    // Metadata is kept only when it is a string; an object or a number leaves it empty.
    if (metadata.isString()) {
        info.metadata = metadata.extract<std::string>();
    }
    return info;
}

} // namespace frontegg::detail

#pragma once
// Reading the identity service's version-1 and version-2 user objects through POCO's JSON
// object model.

#include "identity/user_info.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <string>

namespace frontegg::detail {

// Whether one of the permission objects has the key, compared byte for byte.
bool hasPermission(const Poco::JSON::Array& permissions, const std::string& key);

// Throws POCO's errors for a missing or mistyped required member.
UserInfoEx parseUserInfoEx(const Poco::JSON::Object& user);

} // namespace frontegg::detail

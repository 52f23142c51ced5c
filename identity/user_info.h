#pragma once
// Users of the identity service's directory as the identity client hands them out, the role
// vocabulary they carry, and the reader of the version-3 user objects.

#include "common/enum_names.h"
#include "common/str_text.h"
#include "common/string_id.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class FronteggRole : std::uint8_t {
    PlandeckSupport = 0,
    Admin = 1,
    ItAdmin = 2,
    User = 3,
    Viewer = 4,
    connectorProxy = 5,
};

template <>
inline constexpr std::size_t enumCount<FronteggRole> = 6;
template <>
inline constexpr EcArray<std::string_view, FronteggRole> enumNameTable<FronteggRole> = {
    "PlandeckSupport", "Admin", "ItAdmin", "User", "Viewer", "connectorProxy"};
inline constexpr const auto& FRONTEGG_USER_ROLE_NAMES = enumNameTable<FronteggRole>;

// How a user that the directory does not know is shown.
enum class NotFoundUserShowPolicy : std::uint8_t { none = 0, id = 1 };

template <>
inline constexpr std::size_t enumCount<NotFoundUserShowPolicy> = 2;
template <>
inline constexpr EcArray<std::string_view, NotFoundUserShowPolicy>
    enumNameTable<NotFoundUserShowPolicy> = {"none", "id"};
inline constexpr const auto& NOT_FOUND_USER_SHOW_POLICY_NAMES =
    enumNameTable<NotFoundUserShowPolicy>;

using TenantIdSet = std::set<StringId<char, TenantIdTag>>;

struct SmallNotFoundUserInfo {
    NotFoundUserShowPolicy policy = NotFoundUserShowPolicy::none;
    std::wstring text;

    // Policy "none", text "None".
    static SmallNotFoundUserInfo none();
};

struct SmallKnownUserInfo {
    std::wstring name;
};

// The short display form of a user, known or not.
struct SmallUserInfo : std::variant<SmallKnownUserInfo, SmallNotFoundUserInfo> {
    using variant::variant;

    // The known user's name or the not-found text; a valueless variant throws
    // std::bad_variant_access.
    std::wstring name() const;
};

// A user read from a version-1 or version-2 user object.
struct UserInfo {
    std::string id;
    std::wstring name;
    std::wstring profilePictureUrl;
    std::wstring email;
    bool verified = false;
    bool manageProjects = false;
    bool manageSubscription = false;
    bool createTenantApiToken = false;
    bool manageFronteggUsers = false;
    bool operationsLogs = false;
    std::optional<std::string> tenantId; // the active tenant
    TenantIdSet tenantIds;
    std::optional<FronteggRole> role; // the best role
};

struct UserInfoEx : UserInfo {
    bool activatedForTenant = false;
    std::string metadata;
};

// A user read from a version-3 user object.
struct UserInfoV3 {
    std::string id = str::empty;
    std::wstring name;
    std::wstring email;
    std::wstring profilePictureUrl;
    std::string metadata;
    bool verified = false;
    bool activatedForTenant = false;
    std::optional<StringId<char, TenantIdTag>> tenantId;
    TenantIdSet tenantIds;
};

namespace frontegg::utility {

// The recognised role with the lowest value; names outside the table are skipped.
std::optional<FronteggRole> parseRole(const std::vector<std::string>& roleKeys);

} // namespace frontegg::utility

namespace user_info_detail {
inline void convert(const nlohmann::json& value, std::string& target) {
    value.get_to(target);
}
inline void convert(const nlohmann::json& value, bool& target) {
    value.get_to(target);
}
// An array of strings, whose ids replace the set.
void convert(const nlohmann::json& value, TenantIdSet& target);
} // namespace user_info_detail

// A missing key or a null value leaves the target as it is; any other value is converted and
// raises nlohmann-json's errors when it does not fit. For a string, a bool or a tenant id set.
template <typename T>
void get_to_if_exists_not_null(const nlohmann::json& object, const std::string& key, T& target) {
    const auto found = object.find(key);
    if (found != object.end() && !found->is_null()) {
        user_info_detail::convert(*found, target);
    }
}

// "id", "name", "email" and "profilePictureUrl" are required strings; the rest are optional.
void from_json(const nlohmann::json& json, UserInfoV3& user);

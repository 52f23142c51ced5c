/*
 * Builds a user's short display name, picks the best role from a list of role names, and reads
 * version-3 user objects. The four required members are read with at(), which throws when one is
 * missing; the others go through get_to_if_exists_not_null.
 */
#include "identity/user_info.h"

#include "common/u_JsonUtils.h"
#include "identity/frontegg_json_keys.h"

#include <algorithm>
#include <utility>

SmallNotFoundUserInfo SmallNotFoundUserInfo::none() {
    return {NotFoundUserShowPolicy::none, L"None"};
}

std::wstring SmallUserInfo::name() const {
    // Casting to the base variant lets std::visit see both alternatives; if constexpr picks name
    // for a known user and text for the other alternative.
    return std::visit(
        [](const auto& user) -> std::wstring {
            using User = std::decay_t<decltype(user)>;
            if constexpr (std::is_same_v<User, SmallKnownUserInfo>) {
                return user.name;
            } else {
                return user.text;
            }
        },
        static_cast<const variant&>(*this));
}

namespace frontegg::utility {

std::optional<FronteggRole> parseRole(const std::vector<std::string>& roleKeys) {
    std::optional<FronteggRole> best;
    for (const std::string& key : roleKeys) {
        if (const std::optional<FronteggRole> role = parseEnum<FronteggRole>(key)) {
            // A lower value wins, so {"Viewer", "Admin"} gives Admin (1 beats 4); an empty or
            // wholly unrecognised list gives nothing.
            if (!best || *role < *best) {
                best = role;
            }
        }
    }
    return best;
}

} // namespace frontegg::utility

namespace user_info_detail {

void convert(const nlohmann::json& value, TenantIdSet& target) {
    // Filling a fresh set and then moving it in replaces the target instead of merging into it. It
    // also leaves the target untouched when get throws, and duplicate ids collapse into one.
    TenantIdSet ids;
    for (std::string& id : value.get<std::vector<std::string>>()) {
        ids.emplace(std::move(id));
    }
    target = std::move(ids);
}

} // namespace user_info_detail

void from_json(const nlohmann::json& json, UserInfoV3& user) {
    namespace keys = frontegg::jsonkeys;
    json.at(keys::id).get_to(user.id);
    json.at(keys::name).get_to(user.name);
    json.at(keys::email).get_to(user.email);
    json.at(keys::profilePictureUrl).get_to(user.profilePictureUrl);
    get_to_if_exists_not_null(json, keys::metadata, user.metadata);
    get_to_if_exists_not_null(json, keys::verified, user.verified);
    get_to_if_exists_not_null(json, keys::activatedForTenant, user.activatedForTenant);
    // Unlike the other optional members, a null value here is not skipped but handed to get_to.
    if (const auto tenantId = json.find(keys::activeTenantId); tenantId != json.end()) {
        tenantId->get_to(user.tenantId);
    }
    get_to_if_exists_not_null(json, keys::tenantIds, user.tenantIds);
}

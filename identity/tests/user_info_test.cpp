/*
 * Tests how user records are read. Version 2 goes through parseUserInfoEx on Poco JSON objects,
 * and version 3 through nlohmann conversion into UserInfoV3. Both fixture builders write nlohmann
 * JSON, and pocoObject re-parses that text so the same data can feed the Poco reader. The tests
 * cover: role choice from key lists; enum name tables; display names; permission flags matched by
 * exact key; optional members that fall back to defaults; tenant ids deduplicated and sorted by
 * bytes; and the exceptions each reader throws for missing, null or mistyped members.
 */
#include "identity/user_info.h"
#include "identity/user_info_poco.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using frontegg::detail::hasPermission;
using frontegg::detail::parseUserInfoEx;
using frontegg::utility::parseRole;
using nlohmann::json;
using TenantId = StringId<char, TenantIdTag>;

// Round-trips through text: dump the nlohmann value and parse it with Poco. extract throws if the
// result is not an object.
Poco::JSON::Object::Ptr pocoObject(const json& value) {
    Poco::JSON::Parser parser;
    return parser.parse(value.dump()).extract<Poco::JSON::Object::Ptr>();
}

// A complete version-2 user object; tests change what they look at.
json v2User() {
    // tenantIds are deliberately unsorted, so sorting can be checked, and two of the permission
    // keys are ones the reader recognises. metadata is a string holding JSON text, kept as given.
    return {{"id", "u-1"},
            {"name", "Zoë Ann"},
            {"email", "zoe@example.com"},
            {"profilePictureUrl", "https://pics.example/z.png"},
            {"verified", true},
            {"tenantId", "t-2"},
            {"tenantIds", {"t-2", "t-1"}},
            {"roles", {{{"key", "User"}}, {{"key", "Admin"}}}},
            {"permissions",
             {{{"key", "projects.manageProjects"}}, {{"key", "fe.secure.write.tenantApiTokens"}}}},
            {"activatedForTenant", true},
            {"metadata", R"({"theme":"dark"})"}};
}

UserInfoEx readV2(const json& user) {
    return parseUserInfoEx(*pocoObject(user));
}

// Returns the ids in the set's iteration order, which the tests expect to be bytewise sorted.
std::vector<std::string> texts(const TenantIdSet& ids) {
    std::vector<std::string> result;
    for (const TenantId& id : ids) {
        result.push_back(id.str());
    }
    return result;
}

// Among the recognised keys, the role that comes first in FronteggRole's order wins, and keys it
// does not recognise are skipped. "Auditor" is not recognised, and matching is case-sensitive, so
// "admin" is not either. An empty list gives nullopt.
TEST(BestRole, LowestRecognisedRoleWins) {
    using Keys = std::vector<std::string>;
    EXPECT_EQ(parseRole(Keys{"User", "Admin"}), FronteggRole::Admin);
    EXPECT_EQ(parseRole(Keys{"Viewer", "Auditor"}), FronteggRole::Viewer);
    EXPECT_EQ(parseRole(Keys{"connectorProxy", "PlandeckSupport"}), FronteggRole::PlandeckSupport);
    EXPECT_EQ(parseRole(Keys{}), std::nullopt);
    EXPECT_EQ(parseRole(Keys{"Auditor", "admin"}), std::nullopt);
}

// A failed parseEnumOk overwrites role with a fixed fallback rather than leaving Viewer in place.
// parseEnum with a default returns that default for unknown text.
TEST(RoleNames, TablesTravelAsText) {
    EXPECT_EQ(FRONTEGG_USER_ROLE_NAMES.size(), 6u);
    EXPECT_EQ(enumName(FronteggRole::connectorProxy), "connectorProxy");
    EXPECT_EQ(parseEnum<FronteggRole>("ItAdmin"), FronteggRole::ItAdmin);
    FronteggRole role = FronteggRole::Viewer;
    EXPECT_FALSE(parseEnumOk("itadmin", role));
    EXPECT_EQ(role, FronteggRole::PlandeckSupport);
    EXPECT_EQ(enumName(NotFoundUserShowPolicy::id), "id");
    EXPECT_EQ(parseEnum("other", NotFoundUserShowPolicy::id), NotFoundUserShowPolicy::id);
}

// name() returns the known user's name, or the text of the not-found alternative: "None" for the
// none policy, the id for the id policy.
TEST(SmallUser, DisplayNameOfEitherAlternative) {
    const SmallNotFoundUserInfo none = SmallNotFoundUserInfo::none();
    EXPECT_EQ(none.policy, NotFoundUserShowPolicy::none);
    EXPECT_EQ(none.text, L"None");
    EXPECT_EQ(SmallUserInfo(none).name(), L"None");
    EXPECT_EQ(SmallUserInfo(SmallKnownUserInfo{L"Zoë"}).name(), L"Zoë");
    EXPECT_EQ(SmallUserInfo(SmallNotFoundUserInfo{NotFoundUserShowPolicy::id, L"u-9"}).name(),
              L"u-9");
}

TEST(UserV2, ReadsACompleteUser) {
    const UserInfoEx user = readV2(v2User());
    EXPECT_EQ(user.id, "u-1");
    EXPECT_EQ(user.name, L"Zoë Ann");
    EXPECT_EQ(user.email, L"zoe@example.com");
    EXPECT_EQ(user.profilePictureUrl, L"https://pics.example/z.png");
    EXPECT_TRUE(user.verified);
    EXPECT_EQ(user.tenantId, "t-2");
    // Duplicates are dropped and the ids are ordered by bytes, so "t-1" comes before "t-2"
    // whatever the input order.
    EXPECT_EQ(texts(user.tenantIds), (std::vector<std::string>{"t-1", "t-2"}));
    EXPECT_EQ(user.role, FronteggRole::Admin);
    EXPECT_TRUE(user.manageProjects);
    EXPECT_TRUE(user.createTenantApiToken);
    EXPECT_FALSE(user.manageSubscription);
    EXPECT_FALSE(user.manageFronteggUsers);
    EXPECT_FALSE(user.operationsLogs);
    EXPECT_TRUE(user.activatedForTenant);
    EXPECT_EQ(user.metadata, R"({"theme":"dark"})");
}

// In the version-2 reader, the support role key reads as Admin, whereas parseRole on the same keys
// returns that role itself. A list with only unrecognised keys leaves the role empty.
TEST(UserV2, SupportStaffReadAsAdministrators) {
    json user = v2User();
    user["roles"] = {{{"key", "Viewer"}}, {{"key", "PlandeckSupport"}}};
    EXPECT_EQ(readV2(user).role, FronteggRole::Admin);
    user["roles"] = {{{"key", "Auditor"}}};
    EXPECT_EQ(readV2(user).role, std::nullopt);
}

// hasPermission compares the whole key, case included, so a different capital letter does not
// match. An empty array never matches.
TEST(UserV2, PermissionKeysMatchByteForByte) {
    const auto permissions = [](std::vector<std::string> keys) {
        json array = json::array();
        for (const std::string& key : keys) {
            array.push_back({{"key", key}});
        }
        Poco::JSON::Parser parser;
        return parser.parse(array.dump()).extract<Poco::JSON::Array::Ptr>();
    };
    EXPECT_TRUE(hasPermission(*permissions({"a", "other.operationsLogs"}), "other.operationsLogs"));
    EXPECT_FALSE(
        hasPermission(*permissions({"Projects.ManageProjects"}), "projects.manageProjects"));
    EXPECT_FALSE(hasPermission(*permissions({}), "projects.manageProjects"));

    json user = v2User();
    // Differently cased "Projects.manageProjects" leaves manageProjects false; the other three
    // keys each set their own flag. createTenantApiToken goes false because its key is gone.
    user["permissions"] = {{{"key", "Projects.manageProjects"}},
                           {{"key", "subscription.manageSubscription"}},
                           {{"key", "plandeck.manageFronteggUsers"}},
                           {{"key", "other.operationsLogs"}}};
    const UserInfoEx read = readV2(user);
    EXPECT_FALSE(read.manageProjects);
    EXPECT_TRUE(read.manageSubscription);
    EXPECT_TRUE(read.manageFronteggUsers);
    EXPECT_TRUE(read.operationsLogs);
    EXPECT_FALSE(read.createTenantApiToken);
}

TEST(UserV2, OptionalMembersNeverFail) {
    struct Row {
        const char* what;
        json verified;
        json activated;
        json metadata;
        json tenantId;
        bool expectVerified;
        bool expectActivated;
        std::string expectMetadata;
        std::optional<std::string> expectTenant;
    };
    // A discarded value serves only as a marker telling put() to erase the key instead of storing
    // a value.
    const json absent = json::value_t::discarded;
    // verified and activatedForTenant are true only for JSON booleans, so the string "true" reads
    // as false. metadata is kept only from strings. tenantId accepts a number as its text (42
    // becomes "42") and keeps an empty string. Null or absent members give empty results.
    const Row rows[] = {
        {"strings", "true", "true", "meta", "t-9", false, false, "meta", "t-9"},
        {"nulls", nullptr, nullptr, nullptr, nullptr, false, false, "", std::nullopt},
        {"absent", absent, absent, absent, absent, false, false, "", std::nullopt},
        {"other types", 1, json::object(), json{{"a", 1}}, 42, false, false, "", "42"},
        {"booleans", true, true, "", "", true, true, "", ""},
    };
    for (const Row& row : rows) {
        json user = v2User();
        const auto put = [&](const char* key, const json& value) {
            if (value.is_discarded()) {
                user.erase(key);
            } else {
                user[key] = value;
            }
        };
        put("verified", row.verified);
        put("activatedForTenant", row.activated);
        put("metadata", row.metadata);
        put("tenantId", row.tenantId);
        const UserInfoEx read = readV2(user);
        EXPECT_EQ(read.verified, row.expectVerified) << row.what;
        EXPECT_EQ(read.activatedForTenant, row.expectActivated) << row.what;
        EXPECT_EQ(read.metadata, row.expectMetadata) << row.what;
        EXPECT_EQ(read.tenantId, row.expectTenant) << row.what;
    }
}

// Duplicate "b" is collapsed. Uppercase comes before lowercase, "a" before "ab", and the
// multi-byte text sorts last because its lead byte is above ASCII. An empty array gives an empty
// set.
TEST(UserV2, TenantIdsCollapseAndSortByBytes) {
    json user = v2User();
    user["tenantIds"] = {"b", "a", "b", "\xC3\xA9", "B", "ab"};
    EXPECT_EQ(texts(readV2(user).tenantIds),
              (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
    user["tenantIds"] = json::array();
    EXPECT_TRUE(readV2(user).tenantIds.empty());
}

// A required member that is missing or null throws InvalidAccessException. roles given as a
// string, or permissions given as strings instead of objects, throw BadCastException. A role
// object without "key" throws InvalidAccessException.
TEST(UserV2, RequiredMembersRaisePocoErrors) {
    for (const char* key :
         {"tenantIds", "permissions", "roles", "id", "name", "email", "profilePictureUrl"}) {
        json missing = v2User();
        missing.erase(key);
        EXPECT_THROW(readV2(missing), Poco::InvalidAccessException) << "missing " << key;
        json null = v2User();
        null[key] = nullptr;
        EXPECT_THROW(readV2(null), Poco::InvalidAccessException) << "null " << key;
    }
    json wrongType = v2User();
    wrongType["roles"] = "Admin";
    EXPECT_THROW(readV2(wrongType), Poco::BadCastException);
    json notObjects = v2User();
    notObjects["permissions"] = {"projects.manageProjects"};
    EXPECT_THROW(readV2(notObjects), Poco::BadCastException);
    json keyless = v2User();
    keyless["roles"] = {{{"name", "Admin"}}};
    EXPECT_THROW(readV2(keyless), Poco::InvalidAccessException);
}

// The duplicate "t-2" and the empty profilePictureUrl exercise deduplication and the empty strings
// that are allowed.
json v3User() {
    return {{"id", "u-3"},
            {"name", "Zoë"},
            {"email", "zoe@example.com"},
            {"profilePictureUrl", ""},
            {"metadata", "m"},
            {"verified", true},
            {"activatedForTenant", true},
            {"tenantId", "t-1"},
            {"tenantIds", {"t-2", "t-1", "t-2"}}};
}

TEST(UserV3, ReadsACompleteUser) {
    const auto user = v3User().get<UserInfoV3>();
    EXPECT_EQ(user.id, "u-3");
    EXPECT_EQ(user.name, L"Zoë");
    EXPECT_EQ(user.email, L"zoe@example.com");
    EXPECT_EQ(user.metadata, "m");
    EXPECT_TRUE(user.verified);
    EXPECT_TRUE(user.activatedForTenant);
    EXPECT_EQ(user.tenantId, TenantId("t-1"));
    EXPECT_EQ(texts(user.tenantIds), (std::vector<std::string>{"t-1", "t-2"}));

    // The second element has only the required members, so it reads with defaults: not verified,
    // no tenants and no tenantId.
    const auto list = json::array({v3User(),
                                   {{"id", "u-4"},
                                    {"name", "B"},
                                    {"email", "b@example.com"},
                                    {"profilePictureUrl", "p"}}})
                          .get<std::vector<UserInfoV3>>();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].id, "u-4");
    EXPECT_FALSE(list[1].verified);
    EXPECT_TRUE(list[1].tenantIds.empty());
    EXPECT_EQ(list[1].tenantId, std::nullopt);
}

// Unlike missing required members, null optional members are accepted and leave each field at its
// default.
TEST(UserV3, NullOptionalMembersKeepDefaults) {
    json user = v3User();
    for (const char* key :
         {"metadata", "verified", "activatedForTenant", "tenantId", "tenantIds"}) {
        user[key] = nullptr;
    }
    const auto read = user.get<UserInfoV3>();
    EXPECT_EQ(read.metadata, "");
    EXPECT_FALSE(read.verified);
    EXPECT_FALSE(read.activatedForTenant);
    EXPECT_EQ(read.tenantId, std::nullopt);
    EXPECT_TRUE(read.tenantIds.empty());
}

// A missing required member throws json::out_of_range, and a null one throws type_error "type must
// be string, but is null". Unlike the version-2 reader, a mistyped optional member throws
// type_error here instead of falling back to a default.
TEST(UserV3, RequiredAndMistypedMembersFail) {
    for (const char* key : {"id", "name", "email", "profilePictureUrl"}) {
        json missing = v3User();
        missing.erase(key);
        EXPECT_THROW(missing.get<UserInfoV3>(), json::out_of_range) << key;
        json null = v3User();
        null[key] = nullptr;
        try {
            null.get<UserInfoV3>();
            ADD_FAILURE() << "null " << key;
        } catch (const json::type_error& e) {
            EXPECT_NE(std::string(e.what()).find("type must be string, but is null"),
                      std::string::npos);
        }
    }
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, json>>{{"verified", "yes"},
                                                   {"metadata", 5},
                                                   {"tenantId", 5},
                                                   {"tenantIds", {"a", 1}},
                                                   {"tenantIds", "a"}}) {
        json user = v3User();
        user[key] = value;
        EXPECT_THROW(user.get<UserInfoV3>(), json::type_error) << key << " " << value.dump();
    }
}

} // namespace

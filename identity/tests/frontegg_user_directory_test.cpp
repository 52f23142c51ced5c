/*
 * Checks how the client lists, counts and searches tenant users against a scripted identity
 * service. List calls walk pages of users/v2 or users/v3 using _limit and an _offset that counts
 * pages. A walk stops at a short page, at a page with no unseen user id, or at the page count the
 * service states, and a failed page fails the whole walk. A member of the wrong kind makes the
 * reply unreadable, and the error names the endpoint. Tenant calls throw a logic error without a
 * tenant token, and an expiring token is refreshed before use, with one retry after a 401.
 */
#include "identity/frontegg_reply_body.h"
#include "identity/tests/identity_service_fixture.h"
#include "webclient/json_reply.h"
#include "webclient/tests/logic_error_of.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The text of the unreadable reply the call ends with; "" when it ends otherwise.
template <typename Call>
std::string unreadableText(Call call) {
    try {
        call();
    } catch (const ::json::UnreadableReply& e) {
        return e.what();
    } catch (const std::exception& e) {
        // Other exceptions get a prefix, so their text can never equal the unreadable-reply text a
        // test expects.
        return std::string("other error: ") + e.what();
    }
    return {};
}

using frontegg::FronteggClient;
using idtest::IdentityService;
using idtest::tenantToken;
using idtest::tokenReply;
using idtest::userToken;
using nlohmann::json;
using webtest::logicErrorOf;
using webtest::Step;

using UserDirectory = IdentityService;

// Builds one users/v2 item. Each role becomes an object with a "key" member, because that member
// is what the role is read from.
json v2User(const std::string& id, std::vector<std::string> roles) {
    json roleObjects = json::array();
    for (const std::string& role : roles) {
        roleObjects.push_back({{"key", role}});
    }
    return {{"id", id},
            {"name", "User " + id},
            {"email", id + "@example.com"},
            {"profilePictureUrl", ""},
            {"tenantIds", {"tenant-1"}},
            {"roles", roleObjects},
            {"permissions", json::array()}};
}

// The stated totalItems of 1000 does not keep a walk going past a short page, as the three-page
// walk below shows.
std::string items(json users) {
    return json{{"items", std::move(users)}, {"_metadata", {{"totalItems", 1000}}}}.dump();
}

// A user token with no refresh token is enough for a lookup of a single user.
TEST_F(UserDirectory, OneUserByIdWithAnyToken) {
    client().setTokens(userToken(), std::nullopt);
    // The id "a/b c" must reach the path percent-encoded, slash and space included, so the route
    // is scripted as the full encoded path.
    server->script("/identity/resources/users/v1/a%2Fb%20c",
                   {Step::answer(200, v2User("a/b c", {"Viewer"}).dump())});
    const auto user = client().fetchUserInfo(frontegg::UserId("a/b c"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, "a/b c");
    EXPECT_EQ(user->role, FronteggRole::Viewer);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/identity/resources/users/v1/a%2Fb%20c");
    // The bearer token is the access token the client last obtained.
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer " + *client().lastObtainedAccessToken());
}

TEST_F(UserDirectory, TenantUsersVersionTwo) {
    signInAsTenant();
    // The support role reads as Admin, and a user holding User and ItAdmin gets ItAdmin.
    script("users/v2", {Step::answer(200, items({v2User("u-1", {"PlandeckSupport"}),
                                                 v2User("u-2", {"User", "ItAdmin"})}))});
    const auto users = client().fetchCurrentTenantUsers();
    ASSERT_TRUE(users);
    ASSERT_EQ(users->size(), 2u);
    EXPECT_EQ((*users)[0].id, "u-1");
    EXPECT_EQ((*users)[0].role, FronteggRole::Admin);
    EXPECT_EQ((*users)[1].role, FronteggRole::ItAdmin);
    // The first page asks for 100 users and sends no offset.
    EXPECT_EQ(requestsTo("users/v2").at(0).target, "/identity/resources/users/v2?_limit=100");

    // Members of the wrong kind make an unreadable reply naming the call.
    for (const char* reply : {R"({"items":{"u":1}})", R"({"items":[1]})"}) {
        // Both items given as an object and an item that is a number fail with the lacksMembers
        // text.
        script("users/v2", {Step::answer(200, reply)});
        EXPECT_EQ(unreadableText([] { (void)client().fetchCurrentTenantUsers(); }),
                  "The reply to users/v2 cannot be read: " + std::string(frontegg::lacksMembers))
            << reply;
    }
}

TEST_F(UserDirectory, TenantUsersVersionThree) {
    signInAsTenant();
    script("users/v3", {Step::answer(200, items({{{"id", "u-1"},
                                                  {"name", "Zoë"},
                                                  {"email", "z@example.com"},
                                                  {"profilePictureUrl", "p"},
                                                  {"verified", true}}}))});
    const auto users = client().fetchCurrentTenantUsersV3();
    ASSERT_TRUE(users);
    ASSERT_EQ(users->size(), 1u);
    // The UTF-8 name is decoded into a wide string.
    EXPECT_EQ((*users)[0].name, L"Zoë");
    EXPECT_TRUE((*users)[0].verified);
    EXPECT_EQ(requestsTo("users/v3").at(0).target, "/identity/resources/users/v3?_limit=100");

    // A reply without items is unreadable here, and so is a numeric id, although the email search
    // below accepts numeric ids.
    for (const char* reply : {R"({"users":[]})", R"({"items":[{"id":5}]})"}) {
        script("users/v3", {Step::answer(200, reply)});
        EXPECT_EQ(unreadableText([] { (void)client().fetchCurrentTenantUsersV3(); }),
                  "The reply to users/v3 cannot be read: " + std::string(frontegg::lacksMembers))
            << reply;
    }
    // A comment after the JSON is rejected, because the whole body must be one JSON value.
    script("users/v3", {Step::answer(200, R"({"items":[]} /* trailing */)")});
    EXPECT_THROW((void)client().fetchCurrentTenantUsersV3(), ::json::UnreadableReply);
}

TEST_F(UserDirectory, CountsUsersByBestRole) {
    signInAsTenant();
    // Nine users give counts of 5, 1 and 1, so two users fall in no count. e holds Viewer and
    // ItAdmin and counts once, as the one IT admin, and f is the one viewer.
    json users = json::array({v2User("a", {"Admin"}), v2User("b", {"User"}), v2User("c", {}),
                              v2User("d", {"Auditor"}), v2User("e", {"Viewer", "ItAdmin"}),
                              v2User("f", {"Viewer"}), v2User("g", {"PlandeckSupport"}),
                              v2User("h", {"connectorProxy"})});
    users.push_back(v2User("i", {}));
    // A null roles member is accepted rather than treated as unreadable.
    users.back()["roles"] = nullptr;
    script("users/v2", {Step::answer(200, items(users))});
    const auto amount = client().getUsersAmount();
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->users, 5u);
    EXPECT_EQ(amount->itAdmins, 1u);
    EXPECT_EQ(amount->viewers, 1u);

    // An empty page gives zero for all three counts.
    script("users/v2", {Step::answer(200, items(json::array()))});
    const auto none = client().getUsersAmount();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->users + none->itAdmins + none->viewers, 0u);

    json keyless = v2User("x", {});
    // A role object without "key" makes the reply unreadable, even though it has a name member.
    keyless["roles"] = {{{"name", "Admin"}}};
    script("users/v2", {Step::answer(200, items({keyless}))});
    EXPECT_EQ(unreadableText([] { (void)client().getUsersAmount(); }),
              "The reply to users/v2 cannot be read: " + std::string(frontegg::lacksMembers));
}

TEST_F(UserDirectory, SearchByEmailEncodesTheAddress) {
    signInAsTenant();
    // The second id is a number and comes back as the text "8".
    script("users/v3", {Step::answer(200, items({{{"id", "u-7"}}, {{"id", 8}}}))});
    const auto ids = client().searchTenantUsersByEmail(L"zoë+news&co@example.com");
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids,
              (std::vector<frontegg::UserId>{frontegg::UserId("u-7"), frontegg::UserId("8")}));
    // The address is sent as UTF-8 and percent-encoded, including +, & and @, and the search sends
    // no _limit.
    EXPECT_EQ(requestsTo("users/v3").at(0).target,
              "/identity/resources/users/v3?_email=zo%C3%AB%2Bnews%26co%40example.com");
}

// Each tenant call throws a logic error before any request is sent, first with only a user token
// and then with no token at all. The three list calls share the requestUsersList() message.
TEST_F(UserDirectory, TenantCallsNeedATenantToken) {
    client().setTokens(userToken(), std::nullopt);
    EXPECT_EQ(logicErrorOf([] { (void)client().fetchCurrentTenantUsers(); }),
              "requestUsersList() called without tenant token.");
    EXPECT_EQ(logicErrorOf([] { (void)client().fetchCurrentTenantUsersV3(); }),
              "requestUsersList() called without tenant token.");
    EXPECT_EQ(logicErrorOf([] { (void)client().getUsersAmount(); }),
              "requestUsersList() called without tenant token.");
    EXPECT_EQ(logicErrorOf([] { (void)client().searchTenantUsersByEmail(L"a@b.c"); }),
              "searchTenantUsersByEmail called without tenant token.");
    client().clearTokens();
    EXPECT_EQ(logicErrorOf([] { (void)client().getUsersAmount(); }),
              "requestUsersList() called without tenant token.");
    EXPECT_TRUE(requests().empty());
}

TEST_F(UserDirectory, ExpiringTokenIsRefreshedAndRejectionRetriedOnce) {
    const std::string fresh = tenantToken("tenant-1");
    script("auth/v1/api-token/token/refresh", {Step::answer(200, tokenReply(fresh))});
    // This token is refreshed before the list request, and the request then carries the fresh
    // token.
    client().setTokens(tenantToken("tenant-1", 15), "r");
    script("users/v2", {Step::answer(200, items(json::array()))});
    ASSERT_TRUE(client().getUsersAmount());
    auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/identity/resources/auth/v1/api-token/token/refresh");
    EXPECT_EQ(sent[1].headers.at("authorization"), "Bearer " + fresh);

    // The 401 makes the client refresh again and repeat the request once. That gives two users/v3
    // requests, and two refreshes across the whole test.
    script("users/v3", {Step::answer(401, "{}"), Step::answer(200, items(json::array()))});
    ASSERT_TRUE(client().fetchCurrentTenantUsersV3());
    EXPECT_EQ(count("users/v3"), 2u);
    EXPECT_EQ(count("auth/v1/api-token/token/refresh"), 2u);
}

TEST_F(UserDirectory, HttpFailureIsTheResultsError) {
    signInAsTenant();
    script("users/v2", {Step::answer(403, R"({"errors":["Forbidden"]})")});
    const auto users = client().fetchCurrentTenantUsers();
    ASSERT_FALSE(users);
    // The 403 is returned as the error, with its status and its raw body.
    EXPECT_EQ(users.error().httpCode, 403);
    EXPECT_EQ(users.error().body, R"({"errors":["Forbidden"]})");
}

// A page of users "<prefix>-0" and on, each with the role.
json page(const std::string& prefix, int size, const std::string& role) {
    json users = json::array();
    for (int i = 0; i < size; ++i) {
        users.push_back(v2User(prefix + "-" + std::to_string(i), {role}));
    }
    return users;
}

TEST_F(UserDirectory, EveryPageIsRead) {
    signInAsTenant();
    // Two full pages of 100 and a short page of 30 end the walk after three requests. _offset goes
    // 1, then 2, counting pages rather than users.
    const std::vector<Step> pages = {Step::answer(200, items(page("a", 100, "User"))),
                                     Step::answer(200, items(page("b", 100, "Viewer"))),
                                     Step::answer(200, items(page("c", 30, "ItAdmin")))};
    script("users/v2", pages);
    const auto users = client().fetchCurrentTenantUsers();
    ASSERT_TRUE(users);
    ASSERT_EQ(users->size(), 230u);
    EXPECT_EQ((*users)[100].id, "b-0");
    EXPECT_EQ(users->back().id, "c-29");
    std::vector<std::string> targets;
    for (const auto& request : requestsTo("users/v2")) {
        targets.push_back(request.target);
    }
    EXPECT_EQ(targets,
              (std::vector<std::string>{"/identity/resources/users/v2?_limit=100",
                                        "/identity/resources/users/v2?_limit=100&_offset=1",
                                        "/identity/resources/users/v2?_limit=100&_offset=2"}));

    // getUsersAmount walks the same pages, adding three requests for six in all.
    script("users/v2", pages);
    const auto amount = client().getUsersAmount();
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->users, 100u);
    EXPECT_EQ(amount->viewers, 100u);
    EXPECT_EQ(amount->itAdmins, 30u);
    EXPECT_EQ(count("users/v2"), 6u);

    json v3 = json::array();
    for (int i = 0; i < 100; ++i) {
        v3.push_back({{"id", "v-" + std::to_string(i)},
                      {"name", "V"},
                      {"email", "v@example.com"},
                      {"profilePictureUrl", ""}});
    }
    // A full v3 page forces a second request, and the empty page that answers it ends the walk.
    script("users/v3", {Step::answer(200, items(v3)), Step::answer(200, items(json::array()))});
    const auto v3Users = client().fetchCurrentTenantUsersV3();
    ASSERT_TRUE(v3Users);
    EXPECT_EQ(v3Users->size(), 100u);
    EXPECT_EQ(requestsTo("users/v3").back().target,
              "/identity/resources/users/v3?_limit=100&_offset=1");
}

TEST_F(UserDirectory, FailedLaterPageFailsTheWholeList) {
    signInAsTenant();
    // The first full page is read, but the 403 on the second page makes the whole count fail with
    // that status.
    script("users/v2", {Step::answer(200, items(page("a", 100, "User"))),
                        Step::answer(403, R"({"errors":["Forbidden"]})")});
    const auto amount = client().getUsersAmount();
    ASSERT_FALSE(amount);
    EXPECT_EQ(amount.error().httpCode, 403);
    EXPECT_EQ(count("users/v2"), 2u);
}

// The same users again, in another order and with other links, as a service that ignores the
// offset but varies its pages sends them.
std::string variedPage(const json& users, int call) {
    json reversed = json::array();
    for (auto user = users.rbegin(); user != users.rend(); ++user) {
        reversed.push_back(*user);
    }
    return json{{"items", call % 2 == 0 ? users : reversed},
                {"_links", {{"next", "/users/v2?_offset=" + std::to_string(call + 1)}}}}
        .dump();
}

// The walk ends at a page that brings no user not seen before, however the service words it,
// and at the last page the service states; each user is taken once.
TEST_F(UserDirectory, WalkEndsWhenPagesBringNoNewUsers) {
    signInAsTenant();
    const json first = page("a", 100, "User");
    json overlapping = page("a", 50, "User"); // half old, half new
    for (const json& user : page("b", 50, "Viewer")) {
        overlapping.push_back(user);
    }
    struct Case {
        const char* what;
        std::vector<Step> pages;
        std::size_t requests;
        std::uint64_t users, viewers;
    };
    // In the first case the second request brings no new id, so two requests are made. In the
    // second, the same ids arrive in another order with another next link and still end the walk,
    // leaving the third answer unused. In the third, 50 old and 50 new users arrive, and then the
    // same mixture again, which brings nothing new and ends the walk.
    const std::vector<Case> cases = {
        {"the same page again", {Step::answer(200, items(first))}, 2, 100, 0},
        {"the same users, reordered, other links",
         {Step::answer(200, variedPage(first, 0)), Step::answer(200, variedPage(first, 1)),
          Step::answer(200, variedPage(first, 2))},
         2,
         100,
         0},
        {"some users again",
         {Step::answer(200, items(first)), Step::answer(200, items(overlapping)),
          Step::answer(200, items(overlapping))},
         3,
         100,
         50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The request count keeps earlier cases' requests, so each case counts from here.
        const std::size_t before = count("users/v2");
        script("users/v2", c.pages);
        const auto amount = client().getUsersAmount();
        ASSERT_TRUE(amount);
        EXPECT_EQ(amount->users, c.users);
        EXPECT_EQ(amount->viewers, c.viewers);
        EXPECT_EQ(count("users/v2") - before, c.requests);

        script("users/v2", c.pages);
        // The listing takes each user once, so the last case lists 150 users.
        const auto users = client().fetchCurrentTenantUsers();
        ASSERT_TRUE(users);
        EXPECT_EQ(users->size(), c.users + c.viewers);
    }

    json v3 = json::array();
    for (int i = 0; i < 100; ++i) {
        v3.push_back({{"id", "v-" + std::to_string(i)},
                      {"name", "V"},
                      {"email", "v@example.com"},
                      {"profilePictureUrl", ""}});
    }
    // The v3 walk stops the same way, after two requests.
    script("users/v3", {Step::answer(200, variedPage(v3, 0)), Step::answer(200, variedPage(v3, 1)),
                        Step::answer(200, variedPage(v3, 2))});
    const auto v3Users = client().fetchCurrentTenantUsersV3();
    ASSERT_TRUE(v3Users);
    EXPECT_EQ(v3Users->size(), 100u);
    EXPECT_EQ(count("users/v3"), 2u);
}

TEST_F(UserDirectory, WalkEndsAtThePageCountTheServiceStates) {
    signInAsTenant();
    // Every page is full of new users, but the service says there are two.
    const auto stated = [](const std::string& prefix) {
        return Step::answer(
            200,
            json{{"items", page(prefix, 100, "User")}, {"_metadata", {{"totalPages", 2}}}}.dump());
    };
    // Four full pages are scripted, but a totalPages of 2 stops the walk after two, so 200 users
    // are counted.
    script("users/v2", {stated("a"), stated("b"), stated("c"), stated("d")});
    const auto amount = client().getUsersAmount();
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->users, 200u);
    EXPECT_EQ(count("users/v2"), 2u);
}

TEST_F(UserDirectory, PageSizeOutsideItsRangeAsksForAHundred) {
    // The state object used directly, on this thread.
    FronteggClient::Impl impl;
    impl.setTokens(tenantToken(), "r");
    script("users/v2", {Step::answer(200, items(json::array()))});
    using Size = FronteggClient::PageSize;
    // A size of 0 and a size of 4294967295 both fall back to a limit of 100, while 4294967294 and
    // 7 are sent as given. Each empty answer ends its walk, so the four sizes make four requests.
    for (const Size size : {Size(0), Size(4294967295u), Size(4294967294u), Size(7)}) {
        ASSERT_TRUE(impl.requestUsersList(FronteggClient::Impl::ApiVersion::v2, size));
    }
    const auto sent = requestsTo("users/v2");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].target, "/identity/resources/users/v2?_limit=100");
    EXPECT_EQ(sent[1].target, "/identity/resources/users/v2?_limit=100");
    EXPECT_EQ(sent[2].target, "/identity/resources/users/v2?_limit=4294967294");
    EXPECT_EQ(sent[3].target, "/identity/resources/users/v2?_limit=7");
}

} // namespace

/*
 * Drives the client's tenant administration calls against a scripted identity service and checks
 * the results it builds from the replies and the requests it sends. Each test signs in as a
 * tenant, scripts the answers for an endpoint, calls one client method and then reads back the
 * recorded requests by endpoint name. Tenant info takes two calls in order: the users/v3 list
 * picks a user, and that user's id is sent as a header to users/v2/me/tenants. Invitations and
 * metadata updates each send one request, and the tests map HTTP statuses and bodies onto results,
 * server errors or thrown exceptions.
 */
#include "common/wexception.h"
#include "identity/tests/identity_service_fixture.h"
#include "webclient/json_reply.h"
#include "webclient/tests/logic_error_of.h"

#include <Poco/Exception.h>
#include <expected>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using frontegg::FronteggClient;
using idtest::IdentityService;
using nlohmann::json;
using webtest::logicErrorOf;
using webtest::Step;

using TenantAdministration = IdentityService;

// Builds one users/v3 item. The three flags let a test make a user fail exactly one check:
// verified, activated for the tenant, or holding tenant ids. An empty tenantIds array stands for a
// user with no tenants.
json v3User(const std::string& id, bool verified, bool activated, bool withTenants) {
    return {{"id", id},
            {"name", id},
            {"email", id + "@example.com"},
            {"profilePictureUrl", ""},
            {"verified", verified},
            {"activatedForTenant", activated},
            {"tenantIds", withTenants ? json{"tenant-1"} : json::array()}};
}

// Wraps the users in the {"items": [...]} page shape that the users/v3 reply is read from.
std::string items(json users) {
    return json{{"items", std::move(users)}}.dump();
}

// u-1 is unverified, u-2 is not activated and u-3 has no tenant ids, so u-4 is the first user that
// passes all three checks, and its id must be the one sent. u-5 also qualifies but comes later.
TEST_F(TenantAdministration, TenantInfoAsSeenByTheFirstActiveUser) {
    signInAsTenant("tenant-1");
    script("users/v3",
           {Step::answer(200,
                         items({v3User("u-1", false, true, true), v3User("u-2", true, false, true),
                                v3User("u-3", true, true, false), v3User("u-4", true, true, true),
                                v3User("u-5", true, true, true)}))});
    // Two entries carry the signed-in tenant's id, and the first one, "Acme", wins. The tenant-0
    // entry is skipped.
    script("users/v2/me/tenants",
           {Step::answer(200, R"([{"tenantId":"tenant-0","name":"Other","metadata":"x"},
                                  {"tenantId":"tenant-1","name":"Acme","metadata":"{\"a\":1}"},
                                  {"tenantId":"tenant-1","name":"Later","metadata":"y"}])")});
    const auto info = client().fetchTenantInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Acme");
    // The metadata string is handed back as it stands, without being parsed.
    EXPECT_EQ(info->metadata, R"({"a":1})");
    const auto sent = requestsTo("users/v2/me/tenants");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    // The chosen user's id travels in the frontegg-user-id header of the tenants request.
    EXPECT_EQ(sent[0].headers.at("frontegg-user-id"), "u-4");
    EXPECT_TRUE(sent[0].headers.at("authorization").starts_with("Bearer "));
}

// Covers each way tenant info can end: no qualifying user, a failed user list, no matching tenant
// entry, and a tenants reply that is not an array.
TEST_F(TenantAdministration, TenantInfoFailures) {
    signInAsTenant("tenant-1");
    // u-1 is unverified and u-2 has no tenant ids, so no user qualifies.
    script("users/v3", {Step::answer(200, items({v3User("u-1", false, true, true),
                                                 v3User("u-2", true, true, false)}))});
    // With no qualifying user the call throws a ClientError with code 0, and no tenants request is
    // made, as the count below confirms.
    try {
        (void)client().fetchTenantInfo();
        ADD_FAILURE() << "no exception";
    } catch (const ClientError& e) {
        EXPECT_EQ(std::wstring(e.wwhat()),
                  L"Please add at least one activated user to the Frontegg tenant.");
        EXPECT_EQ(e.code(), 0);
    }
    EXPECT_EQ(count("users/v2/me/tenants"), 0u);

    // A failed user list is not thrown; it comes back as the result's error, carrying the HTTP
    // status.
    script("users/v3", {Step::answer(404, "{}")});
    const auto failed = client().fetchTenantInfo();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().httpCode, 404);

    script("users/v3", {Step::answer(200, items({v3User("u-1", true, true, true)}))});
    // The only tenant entry is for tenant-9, not the signed-in tenant-1, so the lookup finds
    // nothing and throws a logic error.
    script("users/v2/me/tenants",
           {Step::answer(200, R"([{"tenantId":"tenant-9","name":"N","metadata":""}])")});
    EXPECT_EQ(logicErrorOf([] { (void)client().fetchTenantInfo(); }),
              "Failed to get tenant's info. Maybe Frontegg's API changed or the request "
              "coincided with the deletion of user from the tenant.");
    // A single object where an array is expected makes the reply unreadable.
    script("users/v2/me/tenants", {Step::answer(200, R"({"tenantId":"tenant-1"})")});
    EXPECT_THROW((void)client().fetchTenantInfo(), ::json::UnreadableReply);
}

TEST_F(TenantAdministration, InvitationSendsTheUserAndReturnsTheNewId) {
    signInAsTenant();
    script("users/v2", {Step::answer(200, R"({"id":"new-user","email":"x"})")});
    const std::vector<std::string> roles{"role-1", "role-2"};
    // The wide email and name reach the body as UTF-8 text, so "Zoë" is sent unescaped.
    const auto invited = client().inviteUser(frontegg::TenantId("tenant-3"), L"new@example.com",
                                             L"Zoë", roles, FronteggClient::SendInviteEmail::send);
    ASSERT_TRUE(std::holds_alternative<frontegg::UserId>(invited));
    EXPECT_EQ(std::get<frontegg::UserId>(invited), frontegg::UserId("new-user"));
    auto sent = requestsTo("users/v2");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    // The target tenant goes in the frontegg-tenant-id header, not in the body.
    EXPECT_EQ(sent[0].headers.at("frontegg-tenant-id"), "tenant-3");
    // Keys come out in alphabetical order because nlohmann::json sorts object keys. Provider is
    // "local" in both calls, and skipInviteEmail is false for send and true for skip.
    EXPECT_EQ(sent[0].body, R"({"email":"new@example.com","name":"Zoë","provider":"local",)"
                            R"("roleIds":["role-1","role-2"],"skipInviteEmail":false})");
    // The reply's status is logged once at info level.
    const auto info = log.at(spdlog::level::info);
    EXPECT_EQ(std::count(info.begin(), info.end(), "response code: 200"), 1);

    (void)client().inviteUser(frontegg::TenantId("t"), L"a@b.c", L"A", {},
                              FronteggClient::SendInviteEmail::skip);
    // requestsTo keeps the earlier requests, so the second invitation sits at index 1.
    sent = requestsTo("users/v2");
    EXPECT_EQ(sent.at(1).body, R"({"email":"a@b.c","name":"A","provider":"local",)"
                               R"("roleIds":[],"skipInviteEmail":true})");
}

TEST_F(TenantAdministration, InvitationErrorsMapToServerErrors) {
    signInAsTenant();
    struct Row {
        int status;
        std::string body;
        api::ErrorCode code;
        std::string description;
    };
    // A body holding both messages still maps to already-exists, and "email must be an email"
    // alone maps to invalid email. Any other errors array, including an empty one or one sent with
    // status 200, becomes a generic request error. Its description quotes the status and the body,
    // while the two specific codes carry no description.
    const Row rows[] = {
        {409, R"({"errors":["User already exists","email must be an email"]})",
         api::ErrorCode::resourse_already_exists, ""},
        {400, R"({"errors":["email must be an email"]})", api::ErrorCode::invalid_email, ""},
        {400, R"({"errors":[]})", api::ErrorCode::users_service_request_error,
         R"(Failed to invite user. HTTP code: 400. response body: {"errors":[]})"},
        {200, R"({"errors":["Quota"]})", api::ErrorCode::users_service_request_error,
         R"(Failed to invite user. HTTP code: 200. response body: {"errors":["Quota"]})"},
    };
    for (const Row& row : rows) {
        script("users/v2", {Step::answer(row.status, row.body)});
        const auto result = client().inviteUser(frontegg::TenantId("t"), L"a@b.c", L"A", {},
                                                FronteggClient::SendInviteEmail::skip);
        ASSERT_TRUE(std::holds_alternative<api::ServerError>(result)) << row.body;
        const auto& error = std::get<api::ServerError>(result);
        EXPECT_EQ(error.code(), row.code) << row.body;
        EXPECT_EQ(error.description(), row.description) << row.body;
    }
    // A 400 body with no errors array is a logic error, not a server error.
    script("users/v2", {Step::answer(400, R"({"message":"bad"})")});
    EXPECT_EQ(logicErrorOf([] {
                  (void)client().inviteUser(frontegg::TenantId("t"), L"a", L"A", {},
                                            FronteggClient::SendInviteEmail::skip);
              }),
              "expected errors array in response, but not found");
    // A body that is not JSON at all makes the reply unreadable.
    script("users/v2", {Step::answer(400, "Bad Request")});
    EXPECT_THROW((void)client().inviteUser(frontegg::TenantId("t"), L"a", L"A", {},
                                           FronteggClient::SendInviteEmail::skip),
                 ::json::UnreadableReply);
}

// With no token, the call throws std::bad_expected_access carrying a RequestError with status 401,
// and nothing reaches the server.
TEST_F(TenantAdministration, InvitationWithoutTokenThrowsTheRequestError) {
    try {
        (void)client().inviteUser(frontegg::TenantId("t"), L"a", L"A", {},
                                  FronteggClient::SendInviteEmail::skip);
        ADD_FAILURE() << "no exception";
    } catch (const std::bad_expected_access<frontegg::RequestError>& e) {
        EXPECT_EQ(e.error().httpCode, 401);
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(TenantAdministration, MetadataUpdateSendsIndentedJson) {
    signInAsTenant();
    // The 200 answers this update and the 404 answers the next one.
    script("users/v1", {Step::answer(200, "{}"), Step::answer(404, R"({"errors":["no"]})")});
    ASSERT_TRUE(client().updateUserMetadata(frontegg::TenantId("tenant-2"),
                                            frontegg::UserId("user-2"), R"({"theme":"dark"})"));
    const auto sent = requestsTo("users/v1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_EQ(sent[0].headers.at("frontegg-user-id"), "user-2");
    EXPECT_EQ(sent[0].headers.at("frontegg-tenant-id"), "tenant-2");
    EXPECT_EQ(sent[0].headers.at("content-type"), "application/json");
    // The metadata is sent as a JSON string inside {"metadata": ...}, so its quotes are escaped.
    // The document is dumped with a four-space indent and a trailing newline.
    EXPECT_EQ(sent[0].body, "{\n    \"metadata\": \"{\\\"theme\\\":\\\"dark\\\"}\"\n}\n");

    // A 404 comes back as the result's error instead of being thrown.
    const auto failed =
        client().updateUserMetadata(frontegg::TenantId("t"), frontegg::UserId("u"), "m");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().httpCode, 404);
}

TEST_F(TenantAdministration, MetadataUpdateAnsweredWithoutBodySucceeds) {
    signInAsTenant();
    // A 204 with no body and a 200 with an empty body must both count as success, unlike the empty
    // invitation reply in the next test.
    script("users/v1", {Step::answer(204), Step::answer(200, "")});
    for (int call = 0; call < 2; ++call) {
        const auto updated =
            client().updateUserMetadata(frontegg::TenantId("t"), frontegg::UserId("u"), "m");
        EXPECT_TRUE(updated) << call;
    }
    EXPECT_EQ(requestsTo("users/v1").size(), 2u);
}

// An empty 201 answer to an invitation throws a runtime_error, and its message names the users/v2
// endpoint.
TEST_F(TenantAdministration, CallsThatReadTheBodyNameThemselvesWhenItIsMissing) {
    signInAsTenant();
    script("users/v2", {Step::answer(201, "")});
    try {
        (void)client().inviteUser(frontegg::TenantId("t"), L"a@b.example", L"A", {},
                                  frontegg::FronteggClient::SendInviteEmail::skip);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("users/v2"), std::string::npos) << e.what();
    }
}

} // namespace

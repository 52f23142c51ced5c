/*
 * Drives the identity service directly through handle() with hand-built requests and no network.
 * The fixture's settings accept one client id and secret, describe a user of tenant-7 and hand out
 * the user token after two polls of a ticket. Tests that need other settings build their own
 * service from a changed copy. The tests follow the service's flows: logging in with credentials,
 * a browser sign-in by ticket, creating a tenant token with the user's token, refreshing, and
 * listing the tenant's users a page at a time. Token contents are read back through the claims
 * helpers.
 */
#include "identity/frontegg_token_claims.h"
#include "peers/identity-service/identity_service.h"
#include "peers/identity-service/request_record.h"

#include <Poco/JWT/Signer.h>
#include <Poco/JWT/Token.h>
#include <QDateTime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace idsvc {
namespace {

using nlohmann::json;

const std::string login = "/identity/resources/auth/v1/api-token";
const std::string tenantRefresh = "/identity/resources/auth/v1/api-token/token/refresh";
const std::string userRefresh = "/identity/resources/auth/v1/user/token/refresh";
const std::string creation = "/identity/resources/tenants/api-tokens/v2";

// Builds a POST with the JSON body serialized and an empty query. Header names are given in lower
// case, as bearer() does.
HttpRequest post(const std::string& path, const json& body,
                 std::map<std::string, std::string> headers = {}) {
    return {"POST", path, "", std::move(headers), body.dump()};
}

HttpRequest get(const std::string& path, const std::string& query = {}) {
    return {"GET", path, query, {}, {}};
}

class Service : public testing::Test {
protected:
    // The second sign-in value is the number of polls answered 504 before the token comes, and the
    // page reports it as after 2 polls.
    static ServiceSettings settings() {
        ServiceSettings settings;
        settings.accepted = Account{"client-1", "secret-1"};
        settings.user = {"user-7", "Ann Admin", "tenant-7", {}, {}};
        settings.signIn = {"https://sign-in.test/page?lang=en", 2};
        return settings;
    }

    // Checks the status without stopping the test, then parses the body, so a reply that is not
    // JSON throws here whatever its status.
    json call(const HttpRequest& request, int expectedStatus) {
        const HttpReply reply = service.handle(request);
        EXPECT_EQ(reply.status, expectedStatus) << request.path << ": " << reply.body;
        return json::parse(reply.body);
    }

    // The user token of a whole browser sign-in.
    std::string signIn() {
        const json opened = call(get("/auth/frontegg", "demo=true"), 200);
        const std::string poll = "/token/" + opened.at("guid").get<std::string>();
        // With two polls before the token, the first two polls answer 504 and the third gives the
        // token.
        call(get(poll), 504);
        call(get(poll), 504);
        return call(get(poll), 200).at("accessToken");
    }

    // The tenant header defaults to the fixture user's tenant, so bearer(user) passes the tenant
    // check on creation.
    static std::map<std::string, std::string> bearer(const std::string& token,
                                                     const std::string& tenant = "tenant-7") {
        return {{"authorization", "Bearer " + token}, {"frontegg-tenant-id", tenant}};
    }

    // Each test gets a fresh service, so tickets count from ticket-1 in every test.
    IdentityService service{settings()};
};

TEST_F(Service, AcceptedCredentialsLogInAsTheirTenant) {
    const json tokens = call(post(login, {{"clientId", "client-1"}, {"secret", "secret-1"}}), 200);
    const std::string access = tokens.at("accessToken");
    EXPECT_EQ(frontegg::claims::tokenType(access), FronteggAccessTokenType::tenantApiToken);
    EXPECT_EQ(frontegg::claims::text(access, "tenantId"), "tenant-7");
    EXPECT_FALSE(tokens.at("refreshToken").get<std::string>().empty());
    // "expires" is RFC 2822 text an hour ahead, as the client reads it.
    const QDateTime expires = QDateTime::fromString(
        QString::fromStdString(tokens.at("expires").get<std::string>()), Qt::RFC2822Date);
    ASSERT_TRUE(expires.isValid()) << tokens.at("expires");
    // Five seconds of slack cover the time between issuing the token and reading the clock here.
    // The exp claim is checked against the same expiry.
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(expires), 3600, 5);
    ASSERT_TRUE(frontegg::claims::expiration(access));
    EXPECT_NEAR(frontegg::claims::expiration(access)->toUnixTime(), expires.toSecsSinceEpoch(), 5);
}

TEST_F(Service, OtherCredentialsAreRefused) {
    // A wrong id, or a wrong or empty secret, gives 401. A missing field, a field of the wrong
    // type or a body that is not JSON gives 400. Every refusal still carries an errors field.
    const std::vector<std::pair<std::string, int>> cases = {
        {R"({"clientId":"client-1","secret":"secret-2"})", 401},
        {R"({"clientId":"client-2","secret":"secret-1"})", 401},
        {R"({"clientId":"client-1","secret":""})", 401},
        {R"({"clientId":"client-1"})", 400},
        {R"({"clientId":1,"secret":"secret-1"})", 400},
        {"not json", 400},
    };
    for (const auto& [body, status] : cases) {
        const HttpReply reply = service.handle({"POST", login, "", {}, body});
        EXPECT_EQ(reply.status, status) << body;
        EXPECT_TRUE(json::parse(reply.body).contains("errors")) << body;
    }
}

TEST_F(Service, SignInHandsOutThePageThenTheUserTokenOnce) {
    // Tickets are numbered in the order sign-ins open, whatever the demo flag says.
    const json opened = call(get("/auth/frontegg", "demo=false"), 200);
    EXPECT_EQ(opened.at("guid"), "ticket-1");
    // The configured page already has a query, so the ticket is appended with an ampersand.
    EXPECT_EQ(opened.at("url"), "https://sign-in.test/page?lang=en&ticket=ticket-1");
    EXPECT_EQ(call(get("/auth/frontegg", "demo=true"), 200).at("guid"), "ticket-2");

    call(get("/token/ticket-1"), 504);
    call(get("/token/ticket-1"), 504);
    const json token = call(get("/token/ticket-1"), 200);
    const std::string access = token.at("accessToken");
    EXPECT_EQ(frontegg::claims::tokenType(access), FronteggAccessTokenType::userToken);
    EXPECT_EQ(frontegg::claims::text(access, "sub"), "user-7");
    EXPECT_EQ(frontegg::claims::text(access, "name"), "Ann Admin");
    EXPECT_EQ(frontegg::claims::text(access, "tenantId"), "tenant-7");
    EXPECT_EQ(token.at("expiresIn"), 3600);
    EXPECT_EQ(token.at("refreshTokenExpiresIn"), 86400);
    EXPECT_TRUE(token.at("optionalData").is_object());

    // A ticket that has given out its token is forgotten. A further poll answers 404, like a
    // ticket that was never handed out.
    EXPECT_EQ(call(get("/token/ticket-1"), 404), (json{{"error", "unknown ticket"}}));
    call(get("/token/ticket-9"), 404);
    // Without a demo value, the sign-in is refused with 400.
    call(get("/auth/frontegg"), 400);
}

// The page says after how many polls the token comes and shows nothing of the ticket.
TEST_F(Service, SignInPageSaysThatTheStandInSignsInByItself) {
    const HttpReply page = service.handle(get("/sign-in", "ticket=ticket-1"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("signs in by itself"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("after 2 polls"), std::string::npos) << page.body;
    // The ticket arrives in the query but is not echoed into the page.
    EXPECT_EQ(page.body.find("ticket-1"), std::string::npos) << page.body;
    ASSERT_EQ(page.headers.size(), 1u);
    EXPECT_EQ(page.headers[0].first, "Content-Type");
    EXPECT_EQ(page.headers[0].second, "text/html; charset=utf-8");
}

TEST_F(Service, SignInPageDefaultsToTheServicesOwnHost) {
    ServiceSettings own = settings();
    // With no page configured, the address is built from the request's host header, plus /sign-in
    // and the ticket.
    own.signIn.pageUrl.clear();
    IdentityService other(own);
    const HttpReply reply =
        other.handle({"GET", "/auth/frontegg", "demo=true", {{"host", "127.0.0.1:4443"}}, {}});
    EXPECT_EQ(json::parse(reply.body).at("url"), "https://127.0.0.1:4443/sign-in?ticket=ticket-1");
}

TEST_F(Service, OmittedClaimsAreLeftOutOfTheUserTokenWhichStillServes) {
    ServiceSettings sparse = settings();
    // Leaving out exp, sub and name still gives a token that carries the tenant and is accepted
    // for creating a tenant token.
    sparse.user.omittedClaims = {"exp", "sub", "name"};
    IdentityService other(sparse);
    const std::string ticket =
        json::parse(other.handle(get("/auth/frontegg", "demo=true")).body).at("guid");
    other.handle(get("/token/" + ticket));
    other.handle(get("/token/" + ticket));
    const std::string user =
        json::parse(other.handle(get("/token/" + ticket)).body).at("accessToken");
    EXPECT_EQ(frontegg::claims::expiration(user), std::nullopt);
    EXPECT_EQ(frontegg::claims::text(user, "sub"), std::nullopt);
    EXPECT_EQ(frontegg::claims::text(user, "name"), std::nullopt);
    EXPECT_EQ(frontegg::claims::text(user, "tenantId"), "tenant-7");
    // A token without expiry does not expire: it creates tenant tokens.
    const HttpReply created = other.handle(
        post(creation, {{"description", "d"}, {"roleIds", json::array()}}, bearer(user)));
    EXPECT_EQ(created.status, 201) << created.body;
}

TEST_F(Service, ScriptedExpiryClaimGoesIntoTheUserTokenWhichStillServes) {
    // The exp text is raw JSON, written into the claim as given. Of a string, an object, 1e300 and
    // -5, only -5 is a number of seconds already past, and only that token is refused with 401 on
    // creation.
    for (const std::string exp : {R"("soon")", "{}", "1e300", "-5"}) {
        ServiceSettings odd = settings();
        odd.user.expClaim = exp;
        IdentityService other(odd);
        const std::string ticket =
            json::parse(other.handle(get("/auth/frontegg", "demo=true")).body).at("guid");
        other.handle(get("/token/" + ticket));
        other.handle(get("/token/" + ticket));
        const std::string user =
            json::parse(other.handle(get("/token/" + ticket)).body).at("accessToken");
        std::ostringstream claims;
        Poco::JWT::Token(user).payload().stringify(claims);
        EXPECT_EQ(json::parse(claims.str()).at("exp"), json::parse(exp)) << claims.str();
        // Only a number of seconds gone by expires it.
        const HttpReply created = other.handle(
            post(creation, {{"description", "d"}, {"roleIds", json::array()}}, bearer(user)));
        EXPECT_EQ(created.status, exp == "-5" ? 401 : 201) << exp << ": " << created.body;
    }
}

TEST_F(Service, ClientIdLoginHandsOutTheConfiguredTokenType) {
    // Each accepted name for the login token type yields that token type from the same
    // credentials.
    for (const auto& [name, type] :
         {std::pair{"userToken", FronteggAccessTokenType::userToken},
          std::pair{"vendor", FronteggAccessTokenType::vendor},
          std::pair{"tenantApiToken", FronteggAccessTokenType::tenantApiToken}}) {
        ServiceSettings typed = settings();
        typed.loginTokenType = name;
        IdentityService other(typed);
        const HttpReply reply =
            other.handle(post(login, {{"clientId", "client-1"}, {"secret", "secret-1"}}));
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(frontegg::claims::tokenType(
                      json::parse(reply.body).at("accessToken").get<std::string>()),
                  type);
    }
}

TEST_F(Service, UserWithoutTenantHasNoTenantClaim) {
    ServiceSettings lone = settings();
    lone.user.tenantId.clear();
    // With no tenant, the user token has no tenantId claim. Zero polls before the token gives it
    // on the first poll.
    lone.signIn.pollsBeforeToken = 0;
    IdentityService other(lone);
    const HttpReply reply = other.handle(get("/auth/frontegg", "demo=true"));
    const std::string ticket = json::parse(reply.body).at("guid");
    const std::string token =
        json::parse(other.handle(get("/token/" + ticket)).body).at("accessToken");
    EXPECT_EQ(frontegg::claims::text(token, "tenantId"), std::nullopt);
}

TEST_F(Service, CreatedTenantTokenLogsIn) {
    // A tenant token created from the user's sign-in yields a client id and secret. They log in as
    // that client under the user's tenant, while a changed secret is refused.
    const std::string user = signIn();
    const json created =
        call(post(creation, {{"description", "for the proxy"}, {"roleIds", {"r-1", "r-2"}}},
                  bearer(user)),
             201);
    EXPECT_EQ(created.at("tenantId"), "tenant-7");
    EXPECT_EQ(created.at("roleIds"), (json{"r-1", "r-2"}));
    EXPECT_EQ(created.at("description"), "for the proxy");
    const std::string clientId = created.at("clientId");
    const std::string secret = created.at("secret");
    EXPECT_NE(clientId, secret);

    const json tokens = call(post(login, {{"clientId", clientId}, {"secret", secret}}), 200);
    EXPECT_EQ(frontegg::claims::text(tokens.at("accessToken").get<std::string>(), "sub"), clientId);
    EXPECT_EQ(frontegg::claims::text(tokens.at("accessToken").get<std::string>(), "tenantId"),
              "tenant-7");
    call(post(login, {{"clientId", clientId}, {"secret", secret + "x"}}), 401);
}

TEST_F(Service, CreationNeedsTheUsersTokenForTheUsersTenant) {
    const std::string user = signIn();
    const std::string tenant =
        call(post(login, {{"clientId", "client-1"}, {"secret", "secret-1"}}), 200)
            .at("accessToken");
    Poco::JWT::Token forged;
    forged.payload().set("type", std::string("userToken"));
    forged.payload().set("tenantId", std::string("tenant-7"));
    forged.setExpiration(Poco::Timestamp() + 3600 * Poco::Timestamp::resolution());
    // Carries the claims of a tenant-7 user token but comes from a separate signer, and the case
    // list below expects 401 for it.
    const std::string foreign = Poco::JWT::Signer("another key").sign(forged, "HS256");
    const json body = {{"description", "d"}, {"roleIds", json::array()}};

    // A missing token, a tenant token, a foreign signature or a token without the Bearer prefix
    // gives 401. The user token with another tenant or no tenant header gives 403. A body missing
    // description or roleIds gives 400. Only the full request creates a token.
    const std::vector<std::pair<HttpRequest, int>> cases = {
        {post(creation, body, {{"frontegg-tenant-id", "tenant-7"}}), 401},
        {post(creation, body, bearer(tenant)), 401},
        {post(creation, body, bearer(foreign)), 401},
        {post(creation, body, {{"authorization", user}, {"frontegg-tenant-id", "tenant-7"}}), 401},
        {post(creation, body, bearer(user, "tenant-8")), 403},
        {post(creation, body, {{"authorization", "Bearer " + user}}), 403},
        {post(creation, {{"roleIds", json::array()}}, bearer(user)), 400},
        {post(creation, {{"description", "d"}}, bearer(user)), 400},
        {post(creation, body, bearer(user)), 201},
    };
    for (const auto& [request, status] : cases) {
        // recordLine prints the failing request in readable form.
        EXPECT_EQ(service.handle(request).status, status) << recordLine(request);
    }
}

TEST_F(Service, RefreshTokensServeOnce) {
    const json first = call(post(login, {{"clientId", "client-1"}, {"secret", "secret-1"}}), 200);
    // Sends a tenant token's refresh token together with its access token as the bearer.
    const auto refresh = [&](const json& tokens) {
        return post(tenantRefresh, {{"refreshToken", tokens.at("refreshToken")}},
                    bearer(tokens.at("accessToken")));
    };
    const json second = call(refresh(first), 200);
    EXPECT_EQ(frontegg::claims::text(second.at("accessToken").get<std::string>(), "tenantId"),
              "tenant-7");
    EXPECT_NE(second.at("refreshToken"), first.at("refreshToken"));
    // A refresh token serves once: the first one is refused after use, while the newly issued one
    // still works.
    call(refresh(first), 401);
    call(refresh(second), 200);
    // A request with neither refresh token nor bearer gets 401.
    call(post(tenantRefresh, json::object()), 401);

    const std::string user = signIn();
    // The user route takes only the bearer token and returns a new user token. A tenant access
    // token is refused there.
    const json renewed = call(post(userRefresh, json::object(), bearer(user)), 200);
    EXPECT_EQ(frontegg::claims::tokenType(renewed.at("accessToken").get<std::string>()),
              FronteggAccessTokenType::userToken);
    EXPECT_TRUE(renewed.contains("expires"));
    call(post(userRefresh, json::object(), bearer(second.at("accessToken"))), 401);
}

TEST_F(Service, UnknownPathsAndMethodsAreRefused) {
    // Unknown paths give 404, including /token/ with an empty ticket. A known path with the wrong
    // method gives 405.
    call(get("/identity/resources/auth/v1/user"), 404);
    call(get("/elsewhere"), 404);
    call(get("/token/"), 404);
    call(get(login), 405);
    call(post("/auth/frontegg", json::object()), 405);
    call(post("/sign-in", json::object()), 405);
}

TEST_F(Service, DirectoryListsTheTenantsUsersAPageAtATime) {
    ServiceSettings withUsers = settings();
    // With 250 users and a limit of 100, _offset is a page index. Offset 2 holds users 201 to 250
    // and offset 3 is empty, and totalPages is 250 / 100 rounded up, which is 3. Without a query,
    // a page still holds 100 users.
    withUsers.tenantUsers = 250;
    IdentityService directory(withUsers);
    const json tokens = json::parse(
        directory.handle(post(login, {{"clientId", "client-1"}, {"secret", "secret-1"}})).body);
    const auto list = [&](const std::string& path, const std::string& query) {
        HttpRequest request = get(path, query);
        request.headers["authorization"] = "Bearer " + tokens.at("accessToken").get<std::string>();
        const HttpReply reply = directory.handle(request);
        EXPECT_EQ(reply.status, 200) << query << ": " << reply.body;
        return json::parse(reply.body);
    };
    const std::string v2 = "/identity/resources/users/v2";
    const json first = list(v2, "_limit=100");
    ASSERT_EQ(first.at("items").size(), 100u);
    EXPECT_EQ(first.at("items").front().at("id"), "user-1");
    EXPECT_EQ(first.at("items").front().at("tenantId"), "tenant-7");
    EXPECT_EQ(first.at("_metadata"), (json{{"totalItems", 250}, {"totalPages", 3}}));
    const json last = list("/identity/resources/users/v3", "_limit=100&_offset=2");
    ASSERT_EQ(last.at("items").size(), 50u);
    EXPECT_EQ(last.at("items").back().at("id"), "user-250");
    EXPECT_TRUE(list(v2, "_limit=100&_offset=3").at("items").empty());
    EXPECT_EQ(list(v2, "").at("items").size(), 100u);

    EXPECT_EQ(directory.handle(get(v2, "_limit=100")).status, 401); // no token
    HttpRequest foreign = get(v2);
    // A token minted by a separate minter for the same tenant is not accepted by this service.
    foreign.headers["authorization"] = "Bearer " + TokenMinter().tenantToken("tenant-7", "c");
    EXPECT_EQ(directory.handle(foreign).status, 401); // not signed here
    // An offset that is not a number gives 400.
    HttpRequest badPage = get(v2, "_offset=next");
    badPage.headers["authorization"] = "Bearer " + tokens.at("accessToken").get<std::string>();
    EXPECT_EQ(directory.handle(badPage).status, 400);
}

TEST_F(Service, DirectoryThatIgnoresTheOffsetVariesTheFirstPage) {
    // With the offset ignored, every page holds the same 100 of the 150 users, but the order
    // changes with the offset: the page at offset 1 starts at user-100. A client that pages by
    // offset therefore sees the same users again. No _metadata is given.
    ServiceSettings withUsers = settings();
    withUsers.tenantUsers = 150;
    withUsers.directoryIgnoresOffset = true;
    IdentityService directory(withUsers);
    const json tokens = json::parse(
        directory.handle(post(login, {{"clientId", "client-1"}, {"secret", "secret-1"}})).body);
    std::vector<json> pages;
    for (const char* query : {"_limit=100", "_limit=100&_offset=1", "_limit=100&_offset=5"}) {
        HttpRequest request = get("/identity/resources/users/v2", query);
        request.headers["authorization"] = "Bearer " + tokens.at("accessToken").get<std::string>();
        const HttpReply reply = directory.handle(request);
        ASSERT_EQ(reply.status, 200) << reply.body;
        pages.push_back(json::parse(reply.body));
    }
    const auto ids = [](const json& page) {
        std::set<std::string> found;
        for (const json& user : page.at("items")) {
            found.insert(user.at("id").get<std::string>());
        }
        return found;
    };
    EXPECT_EQ(pages[0].at("items").size(), 100u);
    EXPECT_EQ(pages[0].at("items").front().at("id"), "user-1");
    EXPECT_EQ(pages[1].at("items").front().at("id"), "user-100");
    EXPECT_EQ(ids(pages[0]), ids(pages[1]));
    EXPECT_EQ(ids(pages[0]), ids(pages[2]));
    EXPECT_NE(pages[0].dump(), pages[2].dump()); // the links differ
    EXPECT_FALSE(pages[0].contains("_metadata"));
}

TEST(RequestRecord, KeepsTheHeadersThatMatterAndTheBodyAsSent) {
    // Of the five headers, only authorization, content-type and the tenant header are kept, while
    // user-agent and host are dropped. The body stays the text as sent rather than parsed JSON.
    const HttpRequest request{"POST",
                              creation,
                              "a=1",
                              {{"authorization", "Bearer t"},
                               {"frontegg-tenant-id", "tenant-7"},
                               {"content-type", "application/json"},
                               {"user-agent", "x"},
                               {"host", "127.0.0.1"}},
                              "{\"description\": \"d\"}"};
    EXPECT_EQ(json::parse(recordLine(request)), (json{{"method", "POST"},
                                                      {"path", creation},
                                                      {"query", "a=1"},
                                                      {"headers",
                                                       {{"authorization", "Bearer t"},
                                                        {"content-type", "application/json"},
                                                        {"frontegg-tenant-id", "tenant-7"}}},
                                                      {"body", "{\"description\": \"d\"}"}}));
    // The line has no newline, so a record file holds exactly one request per line.
    EXPECT_EQ(recordLine(request).find('\n'), std::string::npos);
}

} // namespace
} // namespace idsvc

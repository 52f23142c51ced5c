// What the identity client takes from hostile replies of a loopback identity service: never a
// credential, never more than a bounded excerpt, never a parser's own text; and the claims of
// tokens that POCO cannot read.

#include "common/wexception.h"
#include "identity/frontegg_reply_body.h"
#include "identity/frontegg_token_claims.h"
#include "identity/tests/identity_service_fixture.h"
#include "webclient/json_reply.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <string>
#include <vector>

namespace {

using idtest::IdentityService;
using idtest::rawToken;
using idtest::tenantToken;
using idtest::tokenReply;
using namespace std::string_literals;
using webtest::Step;

const std::string LOGIN = "auth/v1/api-token";
const std::string CREATE_TOKEN = "tenants/api-tokens/v2";
const std::string TYPED_SECRET = "SECRET-TYPED-1";
const std::string BEARER = "eyJhbGciOiJIUzI1NiJ9.SECRET-BEARER.sig";

using ReplySafety = IdentityService;

// Every row's body holds "SECRET-" where a credential is: neither the log nor the failure the
// caller gets holds it, and a JSON body still comes back for the caller to read.
TEST_F(ReplySafety, CredentialBearingRejectionsReachNeitherLogNorCaller) {
    struct Row {
        const char* what;
        std::string call;
        int status;
        std::string body;
        std::string returned; // the body the caller gets
    };
    const Row rows[] = {
        {"HTML echo of the typed secret", LOGIN, 401,
         "<html><body>Secret " + TYPED_SECRET + " is not valid</body></html>",
         "<body not shown: status 401, HTML, 60 bytes>"},
        {"JSON echo of the typed secret", LOGIN, 401,
         R"({"errors":["Secret )" + TYPED_SECRET + R"( is not valid"]})",
         R"({"errors":["<redacted>"]})"},
        {"names in mixed case and form", LOGIN, 401,
         R"({"Access_Token":"SECRET-A","REFRESH-TOKEN":"SECRET-R","clientSecret":"SECRET-C","errors":["x"]})",
         R"({"Access_Token":"<redacted>","REFRESH-TOKEN":"<redacted>","clientSecret":"<redacted>","errors":["x"]})"},
        {"a token after a NUL", LOGIN, 401, "{\"errors\":[\"x\"]}\0 Bearer SECRET-N"s,
         "<body not shown: status 401, JSON that cannot be read, 33 bytes>"},
        {"a bearer token as text", CREATE_TOKEN, 403, "token " + BEARER,
         "<body not shown: status 403, text, 44 bytes>"},
        {"a bearer token inside a string value", CREATE_TOKEN, 400,
         R"({"errors":["token )" + BEARER + R"( rejected"]})", R"({"errors":["<redacted>"]})"},
        {"the bearer token sent, echoed", CREATE_TOKEN, 400, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string body = row.body;
        std::string returned = row.returned;
        if (row.call == CREATE_TOKEN) {
            signInAsTenant();
            if (body.empty()) {
                // The service echoes the caller's own token, which looks like no token.
                const std::string sent = client().lastObtainedAccessToken().value();
                body = R"({"errors":["unknown )" + sent + R"("]})";
                returned = R"({"errors":["<redacted>"]})";
            }
        }
        script(row.call, {Step::answer(row.status, body)});
        client().setCredentials({"client-1", TYPED_SECRET});
        frontegg::RequestError error;
        if (row.call == LOGIN) {
            const auto login = client().authenticateUsingAPIToken();
            ASSERT_FALSE(login);
            error = login.error();
        } else {
            const auto created = client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
            ASSERT_FALSE(created);
            error = created.error();
        }
        EXPECT_EQ(error.httpCode, row.status);
        EXPECT_EQ(error.body, returned);
        for (const std::string& text : frontegg::errorTexts(error.body)) {
            EXPECT_EQ(text.find("SECRET-"), std::string::npos) << text;
        }
    }
    bool shownNotShown = false;
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("SECRET-"), std::string::npos) << line.text;
        shownNotShown |=
            line.text.find("<body not shown: status 401, HTML, 60 bytes>") != std::string::npos;
    }
    EXPECT_TRUE(shownNotShown);
}

// A number that one reader cannot hold makes the reply unreadable for each reader alike, with
// the same error naming the call.
TEST_F(ReplySafety, NumbersOutOfRangeMakeTheReplyUnreadableForEveryReader) {
    const std::string huge = "1.7976931348623159e308";
    const std::string body = R"({"clientId":"c","secret":"s","n":)" + huge + "}";
    const std::string expected =
        "The reply to tenants/api-tokens/v2 cannot be read at byte 33: Number out of range.";
    const auto messageOf = [](const auto& read) {
        try {
            read();
        } catch (const json::UnreadableReply& e) {
            return std::string(e.what());
        }
        return std::string("no UnreadableReply");
    };
    EXPECT_EQ(messageOf([&] { (void)frontegg::replyJson(body, CREATE_TOKEN); }), expected);
    EXPECT_EQ(messageOf([&] { (void)frontegg::replyPocoJson(body, CREATE_TOKEN); }), expected);
    rapidjson::Document document;
    EXPECT_EQ(messageOf([&] { json::requireReadable(body, CREATE_TOKEN); }), expected);
    EXPECT_TRUE(json::parseReply(body, document));

    // Through the client: the login (nlohmann) and the creation (POCO).
    script(LOGIN, {Step::answer(200, R"({"accessToken":"a","refreshToken":"r","expiresIn":-)" +
                                         std::string(400, '9') + "}")});
    client().setCredentials({"client-1", "secret-1"});
    EXPECT_EQ(messageOf([] { (void)client().authenticateUsingAPIToken(); }),
              "The reply to auth/v1/api-token cannot be read at byte 50: Number out of range.");
    signInAsTenant();
    script(CREATE_TOKEN, {Step::answer(201, body)});
    EXPECT_EQ(
        messageOf([] { (void)client().createTenantApiToken(frontegg::TenantId("t"), {}, "d"); }),
        expected);
}

// An "exp" that no reader can hold is an unknown expiry: the token is used as it is, and its
// other claims are read.
TEST_F(ReplySafety, ExpiryNoReaderCanHoldIsUnknown) {
    for (const char* exp : {"18446744073709551616", "-9223372036854775809", "1e400", "-1e400",
                            "123456789012345678901234567890"}) {
        SCOPED_TRACE(exp);
        const std::string token = rawToken(
            R"({"type":"tenantApiToken","tenantId":"tenant-3","exp":)" + std::string(exp) + "}");
        EXPECT_EQ(frontegg::claims::expiration(token), std::nullopt);
        EXPECT_EQ(frontegg::claims::tokenType(token), FronteggAccessTokenType::tenantApiToken);
        client().setTokens(token, "r");
        EXPECT_EQ(client().lastObtainedAccessToken(), token);
        EXPECT_EQ(client().currentTenantId(), frontegg::TenantId("tenant-3"));
    }
    const std::string plain = rawToken(R"({"type":"userToken","exp":4102444800})");
    EXPECT_EQ(frontegg::claims::expiration(plain)->toUnixTime(), 4102444800);
}

// What is not a token with a readable payload is an unreadable reply, never a parser's text.
TEST_F(ReplySafety, TokensThatCannotBeReadNameTheToken) {
    const struct {
        std::string token;
        std::string message;
    } rows[] = {
        {"opaque-SECRET-token", "The reply to the access token cannot be read at byte 0: Not a "
                                "JSON Web Token."},
        {"a.b.c.d", "The reply to the access token cannot be read at byte 0: Not a JSON Web "
                    "Token."},
        {"eyJh.!!!.sig", "The reply to the access token cannot be read at byte 5: Not a JSON "
                         "Web Token."},
        {rawToken("[1]"), "The reply to the access token cannot be read at byte 0: The payload "
                          "is not a JSON object."},
        {rawToken(R"({"type":"SECRET-)"), "The reply to the access token cannot be read at byte "
                                          "16: Missing a closing quotation mark in string."},
        {rawToken(std::string(300, '[') + std::string(300, ']')),
         "The reply to the access token cannot be read at byte 256: Nesting deeper than 256 "
         "levels."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token.substr(0, 40));
        try {
            client().setTokens(row.token, std::nullopt);
            ADD_FAILURE() << "no exception";
        } catch (const json::UnreadableReply& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
    }
}

} // namespace

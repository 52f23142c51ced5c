/*
 * Unit tests of OAuthClient's token reply reading and expiry checks, and of the OAuth service
 * address taken from an environment variable. ProbeClient counts the calls of the optional-data
 * hook. OAuthTokenReply feeds reply text straight to parseToken and compares the resulting stamps
 * with the current time, allowing two seconds of drift. OAuthServiceAddress clears the host
 * variable for each test.
 */
#include "identity/oauth_client.h"
#include "identity/oauth_service_address.h"
#include "identity/tests/scoped_env.h"
#include "webclient/json_reply.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Records the optional data it is handed.
class ProbeClient : public OAuthClient {
public:
    using OAuthClient::OAuthClient;

    // Mutable because the hook that counts is a const override.
    mutable int optionalDataCalls = 0;

protected:
    std::string authorizeEndpoint() const override { return "/probe"; }
    std::string refreshTokenEndpoint() const override { return "/refresh"; }
    bool isTokenRefreshable() const override { return false; }
    void parseOptionalData(const rapidjson::Value& data, PersistentToken& token) const override {
        ++optionalDataCalls;
        const auto member = data.FindMember("tag");
        if (member != data.MemberEnd() && member->value.IsString()) {
            token.extraData = member->value.GetString();
        }
    }
};

class OAuthTokenReply : public testing::Test {
protected:
    std::shared_ptr<PersistentToken> token = std::make_shared<PersistentToken>();
    ProbeClient client{token, dummyBackgroundOperation()};

    // Seconds from now until the stamp, positive for a future stamp, as the 3600 expected for
    // "expiresIn":3600 shows.
    static long long secondsFromNow(const dt::Stamp& stamp) {
        dt::Stamp now;
        return dt::diffSecs(stamp, dt::utcNow(now));
    }
};

// A default token is not obtained (status 2), and its zero stamps mean no expiry at all.
TEST_F(OAuthTokenReply, NewTokenIsNotObtained) {
    const PersistentToken fresh;
    EXPECT_EQ(fresh.status, 2);
    EXPECT_TRUE(fresh.accessToken.empty());
    EXPECT_EQ(fresh.expiry, dt::Stamp::ZERO);
    EXPECT_EQ(fresh.refreshExpiry, dt::Stamp::ZERO);
}

TEST_F(OAuthTokenReply, ReadsTheTokenFields) {
    const auto parsed = client.parseToken(
        R"({"accessToken":"A","refreshToken":"R","expiresIn":3600,"refreshTokenExpiresIn":"7200"})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->accessToken, "A");
    EXPECT_EQ(parsed->refreshToken, "R");
    EXPECT_NEAR(secondsFromNow(parsed->expiry), 3600, 2);
    EXPECT_NEAR(secondsFromNow(parsed->refreshExpiry), 7200, 2);
    EXPECT_EQ(parsed->status, 2); // the caller decides when it counts as obtained
    EXPECT_TRUE(parsed->extraData.empty());
}

// Numbers and numeric text both work, and fractions drop toward zero (1.9 gives 1, -1.9 gives -1).
// Zero, booleans, null and objects give no expiry. Text is read up to its first non-digit, so "
// 42abc" gives 42. Values beyond int range clamp to INT_MAX or INT_MIN seconds.
TEST_F(OAuthTokenReply, ExpiryValues) {
    struct Case {
        const char* value;
        std::optional<long long> seconds; // nothing: no expiry
    };
    const Case cases[] = {
        {"3600", 3600},
        {R"("3600")", 3600},
        {"0", std::nullopt},
        {"1.9", 1},
        {"-1.9", -1},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {R"(" 42abc")", 42},
        {R"("-30")", -30},
        {"{}", std::nullopt},
        // Lifetimes beyond 32 bits of seconds saturate.
        {"1e12", INT_MAX},
        {"-1e12", INT_MIN},
        {"2147483648", INT_MAX},
        {R"("99999999999")", INT_MAX},
        {R"(" -99999999999 days")", INT_MIN},
    };
    for (const Case& c : cases) {
        const auto parsed =
            client.parseToken(std::string(R"({"accessToken":"A","expiresIn":)") + c.value + "}");
        ASSERT_TRUE(parsed) << c.value;
        if (c.seconds) {
            EXPECT_NEAR(secondsFromNow(parsed->expiry), *c.seconds, 2) << c.value;
        } else {
            EXPECT_EQ(parsed->expiry, dt::Stamp::ZERO) << c.value;
        }
    }
}

TEST_F(OAuthTokenReply, OptionalPartsMayBeMissingOrNull) {
    auto parsed = client.parseToken(R"({"accessToken":"A"})");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->refreshToken.empty());
    EXPECT_EQ(parsed->expiry, dt::Stamp::ZERO);

    parsed = client.parseToken(R"({"accessToken":"A","refreshToken":null})");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->refreshToken.empty());
}

// The hook runs only when optionalData is an object; an array is skipped without a call.
TEST_F(OAuthTokenReply, OptionalDataGoesToTheHookOnlyAsAnObject) {
    auto parsed = client.parseToken(R"({"accessToken":"A","optionalData":["x"]})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(client.optionalDataCalls, 0);

    parsed = client.parseToken(R"({"accessToken":"A","optionalData":{"tag":"t1"}})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(client.optionalDataCalls, 1);
    EXPECT_EQ(parsed->extraData, "t1");
}

// A null accessToken, a body that is no JSON, trailing text after the object and an empty body all
// give no token instead of an exception.
TEST_F(OAuthTokenReply, NoTokenWithoutAUsableAccessToken) {
    EXPECT_FALSE(client.parseToken(R"({"accessToken":null})"));
    EXPECT_FALSE(client.parseToken("not json"));
    EXPECT_FALSE(client.parseToken(R"({"accessToken":"A"} trailing)"));
    EXPECT_FALSE(client.parseToken(""));
}

// Members missing or of the wrong kind make an unreadable reply naming the call, like a body
// that is no JSON; the text never quotes the value.
TEST_F(OAuthTokenReply, MissingOrMistypedMembersAreAnUnreadableReply) {
    const std::pair<const char*, const char*> rows[] = {
        {R"({"token":"A"})", R"("accessToken" is missing.)"},
        {R"({"accessToken":5})", R"("accessToken" is not a text.)"},
        {R"({"accessToken":{"a":"secret-x"}})", R"("accessToken" is not a text.)"},
        {R"({"accessToken":"A","refreshToken":5})", R"("refreshToken" is not a text.)"},
        {R"(["accessToken"])", R"("accessToken" is missing.)"},
        {R"({"accessToken":"A","expiresIn":"soon"})", R"("expiresIn" is not a number of seconds.)"},
        {R"({"accessToken":"A","refreshTokenExpiresIn":"-"})",
         R"("refreshTokenExpiresIn" is not a number of seconds.)"},
    };
    for (const auto& [reply, problem] : rows) {
        try {
            (void)client.parseToken(reply);
            ADD_FAILURE() << "no exception: " << reply;
        } catch (const ::json::UnreadableReply& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("The reply to /token cannot be read: ") + problem);
        }
    }
}

// A UTF-8 byte order mark before the JSON is skipped.
TEST_F(OAuthTokenReply, ByteOrderMarkIsSkipped) {
    const auto parsed = client.parseToken("\xEF\xBB\xBF{\"accessToken\":\"A\"}");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->accessToken, "A");
}

// Zero stamps count as never expired. utcNow sets a stamp to now, and addSecs then moves it: an
// expiry 5 s past is expired, while a refresh expiry 60 s ahead is not.
TEST_F(OAuthTokenReply, ExpiryChecksCompareWithNow) {
    EXPECT_FALSE(client.isTokenExpired());
    EXPECT_FALSE(client.isRefreshTokenExpired());
    dt::utcNow(token->expiry).addSecs(-5);
    dt::utcNow(token->refreshExpiry).addSecs(60);
    EXPECT_TRUE(client.isTokenExpired());
    EXPECT_FALSE(client.isRefreshTokenExpired());
}

// Move assignment carries every field, the expiry and status included.
TEST_F(OAuthTokenReply, TokenMovesAsAWhole) {
    PersistentToken source;
    source.accessToken = "A";
    source.refreshToken = "R";
    source.extraData = "E";
    dt::utcNow(source.expiry);
    source.status = 0;
    PersistentToken target;
    target = std::move(source);
    EXPECT_EQ(target.accessToken, "A");
    EXPECT_EQ(target.refreshToken, "R");
    EXPECT_EQ(target.extraData, "E");
    EXPECT_NE(target.expiry, dt::Stamp::ZERO);
    EXPECT_EQ(target.status, 0);
}

// The host variable is unset until a test sets it, and restored afterwards.
class OAuthServiceAddress : public testing::Test {
private:
    idtest::ScopedEnv host_{oauth::SERVICE_HOST_VARIABLE, std::nullopt};
};

// An empty value counts as unset; a host with a port replaces only the host, and https is kept.
TEST_F(OAuthServiceAddress, DefaultIsHttpsAndTheHostCanBeReplaced) {
    unsetenv(oauth::SERVICE_HOST_VARIABLE);
    EXPECT_EQ(oauth::serviceAddress(), "https://oauth.plandeck.example");
    setenv(oauth::SERVICE_HOST_VARIABLE, "", 1);
    EXPECT_EQ(oauth::serviceAddress(), "https://oauth.plandeck.example");
    setenv(oauth::SERVICE_HOST_VARIABLE, "127.0.0.1:8443", 1);
    EXPECT_EQ(oauth::serviceAddress(), "https://127.0.0.1:8443");
}

// A replacement holding a path, user info, a space, a query, a fragment, a backslash or a tab is
// refused with invalid_argument.
TEST_F(OAuthServiceAddress, ReplacementMustBeAHostOnly) {
    for (const char* bad : {"evil.example/x", "user@evil.example", "a b", "host?x", "host#f",
                            "back\\slash", "tab\there"}) {
        setenv(oauth::SERVICE_HOST_VARIABLE, bad, 1);
        EXPECT_THROW(oauth::serviceAddress(), std::invalid_argument) << bad;
    }
}

} // namespace

#include "controller/sign_in_services.h"
#include "identity/tests/identity_service_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using idtest::IdentityService;
using idtest::tenantToken;
using idtest::tokenReply;
using webtest::Step;

const std::string LOGIN = "auth/v1/api-token";

using CredentialsCheckTest = IdentityService;

// The programs' own check of typed credentials, not a fake: what it sends to the identity
// service, and what it makes of the answer.
TEST_F(CredentialsCheckTest, LogsInWithTheTypedClientIdAndSecret) {
    const struct {
        int status;
        bool accepted;
    } cases[] = {{200, true}, {401, false}};
    // Credentials held before must not be what is checked.
    client().setCredentials({"old-id", "old-secret"});
    for (const auto& c : cases) {
        script(LOGIN, {Step::answer(c.status, c.accepted ? tokenReply(tenantToken("tenant-7"))
                                                         : R"({"errors":["refused"]})")});
        const auto checked = defaultCredentialsCheck()({"client-7", "s3cret \"7\""});

        ASSERT_EQ(checked.has_value(), c.accepted) << c.status;
        if (c.accepted) {
            EXPECT_EQ(*checked, FronteggAccessTokenType::tenantApiToken);
        } else {
            EXPECT_EQ(checked.error().httpCode, 401);
        }
    }
    const auto logins = requestsTo(LOGIN);
    ASSERT_EQ(logins.size(), std::size(cases));
    for (const auto& login : logins) {
        EXPECT_EQ(login.method, "POST");
        EXPECT_EQ(nlohmann::json::parse(login.body),
                  (nlohmann::json{{"clientId", "client-7"}, {"secret", "s3cret \"7\""}}));
    }
}

} // namespace

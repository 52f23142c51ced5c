/*
 * Tests parseOptions, which turns command-line arguments into the port, the TLS file paths, the
 * service settings, the failure script and the record file, or into an error text naming the
 * mistake. The certificate and key options are needed in every case shown except --help. Most
 * cases therefore go through withTls, which puts those options in front of the arguments under
 * test. The last test checks that the sample script in the usage text parses.
 */
#include "peers/identity-service/service_options.h"

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace idsvc {
namespace {

const std::vector<std::string> tls = {"--certificate", "c.pem", "--key", "k.pem"};

// Puts the TLS options first, so each case varies only the arguments it adds.
std::vector<std::string> withTls(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), tls.begin(), tls.end());
    return arguments;
}

TEST(ServiceOptions, ReadsEveryOption) {
    QTemporaryDir dir;
    const std::string scriptFile = dir.filePath("script.json").toStdString();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before parseOptions reads it.
    std::ofstream(scriptFile) << R"({"/auth/frontegg": {"status": 502, "calls": 1}})";

    // An empty value for --tenant-id is kept as empty rather than replaced by the default
    // tenant-1. The exp claim is kept as its JSON text, quotes included.
    const auto options = parseOptions(withTls({"--port",
                                               "8443",
                                               "--accept-client-id",
                                               "id-1",
                                               "--accept-secret",
                                               "s-1",
                                               "--user-id",
                                               "u-9",
                                               "--user-name",
                                               "Bo",
                                               "--tenant-id",
                                               "",
                                               "--sign-in-page",
                                               "https://x.test/in",
                                               "--polls-before-token",
                                               "3",
                                               "--omit-claims",
                                               "exp,name",
                                               "--login-token-type",
                                               "vendor",
                                               "--exp-claim",
                                               R"("soon")",
                                               "--script",
                                               scriptFile,
                                               "--record",
                                               "/tmp/r.jsonl"}));
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->port, 8443);
    EXPECT_EQ(options->tls.certificate, "c.pem");
    EXPECT_EQ(options->tls.key, "k.pem");
    ASSERT_TRUE(options->service.accepted);
    EXPECT_EQ(options->service.accepted->clientId, "id-1");
    EXPECT_EQ(options->service.accepted->secret, "s-1");
    EXPECT_EQ(options->service.user.id, "u-9");
    EXPECT_EQ(options->service.user.name, "Bo");
    EXPECT_EQ(options->service.user.tenantId, "");
    EXPECT_EQ(options->service.signIn.pageUrl, "https://x.test/in");
    EXPECT_EQ(options->service.signIn.pollsBeforeToken, 3u);
    EXPECT_EQ(options->service.user.omittedClaims, (std::set<std::string>{"exp", "name"}));
    EXPECT_EQ(options->service.loginTokenType, "vendor");
    EXPECT_EQ(options->service.user.expClaim, R"("soon")");
    // The script file was read and parsed into one entry for its path, with status 502.
    ASSERT_EQ(options->script.count("/auth/frontegg"), 1u);
    EXPECT_EQ(options->script.at("/auth/frontegg").front().status, 502);
    EXPECT_EQ(options->recordFile, "/tmp/r.jsonl");
}

TEST(ServiceOptions, DefaultsNeedOnlyTheTlsFiles) {
    // Only the TLS files are given, which yields port 0, no accepted account, tenant-1, one poll
    // before the token, no page, no omitted claims, no script, no record file and tenant API
    // tokens on login.
    const auto options = parseOptions(tls);
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->port, 0);
    EXPECT_FALSE(options->service.accepted);
    EXPECT_EQ(options->service.user.tenantId, "tenant-1");
    EXPECT_EQ(options->service.signIn.pollsBeforeToken, 1u);
    EXPECT_EQ(options->service.signIn.pageUrl, "");
    EXPECT_TRUE(options->service.user.omittedClaims.empty());
    EXPECT_EQ(options->service.loginTokenType, "tenantApiToken");
    EXPECT_TRUE(options->script.empty());
    EXPECT_FALSE(options->recordFile);
    // --help parses on its own, without the TLS options.
    EXPECT_TRUE(parseOptions({"--help"})->help);
}

TEST(ServiceOptions, MistakesAreNamed) {
    // Port 70000 is out of range yet reported as not a number, as are -1 polls. --omit-claims
    // allows only exp, sub and name, and names an empty item too. Token type names are
    // case-sensitive. A final flag with no value is named. --exp-claim must parse as JSON, so
    // unquoted soon fails. The accepted id and secret come only as a pair.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "--certificate and --key are required"},
        {{"--certificate", "c.pem"}, "--certificate and --key are required"},
        {withTls({"--port", "70000"}), "--port: not a number: 70000"},
        {withTls({"--port", "80x"}), "--port: not a number: 80x"},
        {withTls({"--polls-before-token", "-1"}), "--polls-before-token: not a number: -1"},
        {withTls({"--verbose"}), "unknown argument: --verbose"},
        {withTls({"--omit-claims", "exp,tenantId"}),
         "--omit-claims: not exp, sub or name: tenantId"},
        {withTls({"--omit-claims", ""}), "--omit-claims: not exp, sub or name: "},
        {withTls({"--login-token-type", "TenantApiToken"}),
         "--login-token-type: unknown token type: TenantApiToken"},
        {withTls({"--record"}), "--record needs a value"},
        {withTls({"--exp-claim", "soon"}), "--exp-claim: not a JSON value: soon"},
        {withTls({"--accept-client-id", "id"}),
         "--accept-client-id and --accept-secret go together"},
        {withTls({"--accept-secret", "s"}), "--accept-client-id and --accept-secret go together"},
        {withTls({"--script", "/nonexistent.json"}), "--script: cannot read /nonexistent.json"},
    };
    for (const auto& [arguments, error] : cases) {
        const auto options = parseOptions(arguments);
        ASSERT_FALSE(options) << error;
        EXPECT_EQ(options.error(), error);
    }
}

TEST(ServiceOptions, TenantUsersFillTheDirectory) {
    // Without --tenant-users, the directory has no users.
    EXPECT_EQ(parseOptions(tls)->service.tenantUsers, 0u);
    const auto options = parseOptions(withTls({"--tenant-users", "250"}));
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->service.tenantUsers, 250u);
    EXPECT_EQ(parseOptions(withTls({"--tenant-users", "many"})).error(),
              "--tenant-users: not a number: many");

    EXPECT_FALSE(options->service.directoryIgnoresOffset);
    // --directory-ignores-offset takes no value, so the argument after it is read as an option of
    // its own.
    const auto ignoring =
        parseOptions(withTls({"--directory-ignores-offset", "--tenant-users", "100"}));
    ASSERT_TRUE(ignoring) << ignoring.error();
    EXPECT_TRUE(ignoring->service.directoryIgnoresOffset);
    EXPECT_EQ(ignoring->service.tenantUsers, 100u);
}

// The help's example for slowing the API token's creation is a script that parses and delays
// the path on which the service creates the token, so that the cancel at that step can be tried.
TEST(ServiceOptions, HelpShowsAScriptThatDelaysTheTokenCreation) {
    const std::string help = usageText;
    // The sample script is the first usage line that starts with two spaces and a brace, a quote
    // and a slash, taken up to its line end.
    const std::size_t start = help.find("  {\"/");
    ASSERT_NE(start, std::string::npos) << help;
    const auto script = parseFailureScript(help.substr(start, help.find('\n', start) - start));
    ASSERT_TRUE(script.has_value()) << script.error();
    ASSERT_EQ(script->size(), 1u);
    EXPECT_EQ(script->begin()->first, "/identity/resources/tenants/api-tokens/v2");
    ASSERT_EQ(script->begin()->second.size(), 1u);
    // The sample has a delay of at least 30 s and no status, so creation answers normally, only
    // late.
    EXPECT_GE(script->begin()->second.front().delay, std::chrono::seconds{30});
    EXPECT_FALSE(script->begin()->second.front().status);
}

} // namespace
} // namespace idsvc

/*
 * Checks the reply-text helpers: which member names count as credentials, how a reply body is
 * shown with credentials redacted, how long texts are cut, and which credentials a request sent.
 * JSON bodies are shown with credential members, token-like strings and echoed sent values
 * replaced by "<redacted>". Any other body is shown only as a summary of its status, kind and byte
 * count. What sentCredentials finds can be kept on the request and read back with keptCredentials,
 * and shownBody takes such a list to redact echoes.
 */
#include "webclient/reply_text.h"

#include <QNetworkRequest>
#include <QUrl>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(ReplyText, CredentialNamesMatchInAnyCaseAndForm) {
    // Matching ignores case and separators: underscores, hyphens, dots, spaces and camel case all
    // name the same credential.
    for (const char* name :
         {"secret", "client_secret", "clientSecret", "CLIENT-SECRET", "token", "accessToken",
          "access_token", "refresh_token", "RefreshToken", "id_token", "password", "Passwd",
          "authorization", "Authorization", "bearer", "api_key", "x.api-Key", "auth token"}) {
        EXPECT_TRUE(webNew::isCredentialName(name)) << name;
    }
    // Near neighbours such as "clientId" and "error" must not match.
    for (const char* name : {"clientId", "expires", "errors", "error", "email", "name", "url"}) {
        EXPECT_FALSE(webNew::isCredentialName(name)) << name;
    }
}

// Every row holds "SECRET" where a credential is; the shown text must not.
TEST(ReplyText, JsonBodiesAreShownRedactedAnyOtherBodyOnlyNamed) {
    // This value appears only as an echo inside ordinary text, so it is caught by being sent, not
    // by a member name.
    const std::vector<std::string> sent = {"typed-SECRET-1"};
    struct Row {
        const char* what;
        std::string body;
        std::string shown;
    };
    // Byte counts are of the raw body: the HTML row is 56 bytes and the text row 37; the NUL rows
    // use the s suffix so the NUL and everything after it stay in the string and count, 13 + 1 +
    // 14 = 28.
    const Row rows[] = {
        {"names in any case and form",
         R"({"Client_Secret":"SECRET","ACCESS_TOKEN":"SECRET","password":{"x":"SECRET"},"clientId":"c"})",
         R"({"Client_Secret":"<redacted>","ACCESS_TOKEN":"<redacted>","password":"<redacted>","clientId":"c"})"},
        {"at any depth", R"({"data":[{"id_token":"SECRET","n":1}],"ok":true})",
         R"({"data":[{"id_token":"<redacted>","n":1}],"ok":true})"},
        {"a token inside a string value",
         R"({"errors":["token eyJhbGciOiJIUzI1NiJ9.SECRET-BEARER.sig is invalid","plain"]})",
         R"({"errors":["<redacted>","plain"]})"},
        {"a bearer value", R"({"message":"sent Authorization: bearer   SECRET"})",
         R"({"message":"<redacted>"})"},
        {"an escaped token", R"({"m":"Bearer\u0020SECRET","e":"e\u0079Jabc.SECRET"})",
         R"({"m":"<redacted>","e":"<redacted>"})"},
        {"a sent credential echoed", R"({"errors":["Secret typed-SECRET-1 is wrong"]})",
         R"({"errors":["<redacted>"]})"},
        {"a token as a member's name", R"({"eyJhbGc.SECRET":1,"eyJhbGc.x9":2})",
         R"({"<redacted>":"<redacted>","<redacted>":2})"},
        {"no credential", R"({"errors":["bad"],"n":1.5})", R"({"errors":["bad"],"n":1.5})"},
        {"HTML echoing the secret", "<html><body>Secret typed-SECRET-1 rejected</body></html>",
         "<body not shown: status 401, HTML, 56 bytes>"},
        {"text", "token eyJhbGciOiJIUzI1NiJ9.SECRET.sig",
         "<body not shown: status 401, text, 37 bytes>"},
        {"cut JSON", R"({"accessToken":"SECRET)",
         "<body not shown: status 401, JSON that cannot be read, 22 bytes>"},
        {"a NUL and a token after it", "{\"error\":\"x\"}\0 Bearer SECRET"s,
         "<body not shown: status 401, JSON that cannot be read, 28 bytes>"},
        {"a NUL inside a string", "{\"error\":\"x\0Bearer SECRET\"}"s,
         "<body not shown: status 401, JSON that cannot be read, 27 bytes>"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string shown = webNew::shownBody(401, row.body, sent);
        EXPECT_EQ(shown, row.shown);
        // This holds even if an expected row were wrong, because every credential in the rows is
        // written SECRET.
        EXPECT_EQ(shown.find("SECRET"), std::string::npos);
    }
}

TEST(ReplyText, LongTextsAreCutAtACharacterBoundary) {
    std::string members;
    for (int i = 0; i < 2000; ++i) {
        members += (i == 0 ? "" : ",") + std::to_string(i);
    }
    // The digits of 0 to 1999 make 6890 bytes, plus 1999 commas and two brackets: 8891 bytes, cut
    // to its first 1024.
    const std::string body = "[" + members + "]";
    const std::string shown = webNew::shownBody(400, body);
    EXPECT_EQ(shown, body.substr(0, 1024) + "… (" + std::to_string(body.size()) + " bytes in all)");

    // "é" is two bytes: the cut does not split it.
    const std::string accents = std::string(1023, 'a') + "éé";
    // A cut at 1024 would take one byte of the first two-byte "é", so it falls back to 1023 bytes;
    // the total is 1023 + 4 = 1027.
    EXPECT_EQ(webNew::boundedText(accents), std::string(1023, 'a') + "… (1027 bytes in all)");
    EXPECT_EQ(webNew::boundedText("short"), "short");

    const std::string error(1 << 20, 'e');
    // A 1 MiB text stays near the 1024-byte cut plus its suffix.
    EXPECT_LE(webNew::shownText(error).size(), 1100u);
    EXPECT_EQ(webNew::shownText("Bearer abc.def"), "<redacted>");
}

// What a request sent is what its reply must not show: the authorization's value and the
// credential members of its JSON body.
TEST(ReplyText, SentCredentialsComeFromTheAuthorizationAndTheBody) {
    QNetworkRequest request(QUrl("https://id.example/login"));
    request.setRawHeader("Authorization", "Bearer the-bearer-token");
    const auto sent = webNew::sentCredentials(
        request,
        R"({"clientId":"client-1","secret":"typed-secret","nested":{"password":"pw-123456"},"pin":"short"})");
    // The bearer value loses its scheme and comes first, then the body's credential members in
    // document order; "client-1" and "short" are not kept.
    EXPECT_EQ(sent, (std::vector<std::string>{"the-bearer-token", "typed-secret", "pw-123456"}));

    webNew::keepSentCredentials(request, sent);
    EXPECT_EQ(webNew::keptCredentials(request), sent);
    // An empty request and a body that is not JSON yield nothing.
    EXPECT_TRUE(webNew::sentCredentials(QNetworkRequest(), "not json").empty());
}

} // namespace

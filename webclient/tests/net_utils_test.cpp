/*
 * Checks the request helpers of net_utils, one table or scenario per test: Basic and Bearer
 * authorization, plain headers, the Accept-Language default, cookies, which QNetworkReply error
 * values count as network-layer errors, and the names and parsing of RequestMethod. Each test
 * builds a fresh QNetworkRequest and reads back the raw or typed header the helper set.
 */
#include "webclient/net_utils.h"
#include "webclient/request_method.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace {

TEST(NetUtilsTest, BasicAuthIsBase64OfUtf8UserColonPassword) {
    struct Case {
        std::string user;
        std::string password;
        const char* header;
    };
    // Empty user and password still encode the colon, a single byte, which is why two padding
    // characters follow.
    const Case cases[] = {
        {"Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"", "", "Basic Og=="},
        // UTF-8 bytes, standard alphabet with "+" and "/", padding kept.
        {"J\xC3\xB6rg", "?>?", "Basic SsO2cmc6Pz4/"},
    };
    for (const Case& c : cases) {
        QNetworkRequest request;
        net::setBasicAuth(request, {c.user, c.password});
        // Streaming the user names the failing case.
        EXPECT_EQ(request.rawHeader("Authorization"), QByteArray(c.header)) << c.user;
    }
}

TEST(NetUtilsTest, BearerAuthAndPlainHeaders) {
    QNetworkRequest request;
    net::setBearerAuth(request, "abc.def");
    net::setAccept(request, "text/plain");
    net::setContentType(request, "application/x-www-form-urlencoded");
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer abc.def");
    EXPECT_EQ(request.rawHeader("Accept"), "text/plain");
    EXPECT_EQ(request.rawHeader("Content-Type"), "application/x-www-form-urlencoded");

    // A second call replaces the Authorization header rather than adding another.
    net::setBearerAuth(request, "second");
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer second");
}

TEST(NetUtilsTest, AcceptLanguageDefaultsToEnUs) {
    QNetworkRequest request;
    // An empty language falls back to en-US; a non-empty one is sent as given.
    net::setAcceptLanguage(request, {});
    EXPECT_EQ(request.rawHeader("Accept-Language"), "en-US");
    net::setAcceptLanguage(request, "de-CH");
    EXPECT_EQ(request.rawHeader("Accept-Language"), "de-CH");
}

TEST(NetUtilsTest, CookieHeaders) {
    QNetworkRequest untouched;
    // An empty list leaves the cookie header unset rather than set to an empty list.
    net::setCookies(untouched, {});
    EXPECT_FALSE(untouched.header(QNetworkRequest::CookieHeader).isValid());

    QNetworkRequest several;
    net::setCookies(several, {QNetworkCookie("a", "1"), QNetworkCookie("b", "2")});
    const auto cookies =
        several.header(QNetworkRequest::CookieHeader).value<QList<QNetworkCookie>>();
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[1].name(), "b");
    EXPECT_EQ(cookies[1].value(), "2");

    QNetworkRequest named;
    // A name alone yields one cookie whose value is empty.
    net::setCookie(named, std::string_view("session"));
    const auto one = named.header(QNetworkRequest::CookieHeader).value<QList<QNetworkCookie>>();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].name(), "session");
    EXPECT_TRUE(one[0].value().isEmpty());
}

TEST(NetUtilsTest, NetworkLayerErrorsAreOneToNinetyNine) {
    // The table brackets both ends of the range: 0 and everything from 100 up, where Qt's enum
    // starts the proxy, content, protocol and server groups, are not network-layer errors.
    const std::pair<int, bool> cases[] = {{0, false},   {1, true},    {3, true},    {6, true},
                                          {99, true},   {100, false}, {101, false}, {201, false},
                                          {203, false}, {301, false}, {401, false}, {499, false}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(net::isNetworkLayerError(static_cast<QNetworkReply::NetworkError>(value)),
                  expected)
            << value;
    }
}

TEST(RequestMethodTest, NamesAreExactAndFallBackToGet) {
    EXPECT_EQ(enumName(net::RequestMethod::Delete), "Delete");
    net::RequestMethod method = net::RequestMethod::Put;
    EXPECT_TRUE(parseEnumOk("Post", method));
    EXPECT_EQ(method, net::RequestMethod::Post);
    // Names are matched exactly, so lower-case "post" fails, and a failed parse resets the output
    // to Get instead of leaving Post.
    EXPECT_FALSE(parseEnumOk("post", method));
    EXPECT_EQ(method, net::RequestMethod::Get);
    // parseEnum returns the parsed value directly instead of reporting success.
    EXPECT_EQ(parseEnum<net::RequestMethod>("Put"), net::RequestMethod::Put);
}

} // namespace

/*
 * Unit tests for webNew::Request, checked through its public accessors: the defaults of a new
 * request, how Content-Type follows the format, how each authentication call replaces the last,
 * which TLS errors may be ignored, where trusted authorities come from, timing, and who owns the
 * authenticator connection. Each test gets its own folder from the RequestTest fixture, so
 * certificate files written in one test never reach another. The constructor reads the certificate
 * files, so a test must write them before it calls make(). CollectingLog captures the log lines
 * that several cases check, including their level and order.
 */
#include "webclient/ca_certificates.h"
#include "webclient/error_policies.h"
#include "webclient/request.h"
#include "webclient/signal_awaiter.h"
#include "webclient/tests/collecting_log.h"
#include "webclient/tests/program_folder.h"

#include <QObject>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Two self-signed authorities, valid until 2126.
const std::string caA = R"(-----BEGIN CERTIFICATE-----
MIIBfzCCASWgAwIBAgIUIrgnzvNuEkzo6896qfe0RDWC204wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJVGVzdCBDQSBhMCAXDTI2MTIxNDA1NTIwMVoYDzIxMjYxMTIw
MDU1MjAxWjAUMRIwEAYDVQQDDAlUZXN0IENBIGEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASi24SI1nqzGnsllC4RZ6a40CMckNvMFupA3Ra98BVOw2D2qxpSm1QK
FCxfvtGdJRU2Dyc0pzN13ccJdKIWLS3Zo1MwUTAdBgNVHQ4EFgQUMTA0t5mfuROs
uWkl3/V2LRLR1UgwHwYDVR0jBBgwFoAUMTA0t5mfuROsuWkl3/V2LRLR1UgwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiEAotx2SD21S37r1DvaO0Pq
niAFcroQcc+e4bPQwH+NyYYCIGxLYlNHJTIiXZ3pnN6iMoyWh6zue1eFazzB3O7f
ud44
-----END CERTIFICATE-----
)";
// Its common name is Test CA b, which the tests below compare against; joined with caA it forms
// PEM files holding several certificates.
const std::string caB = R"(-----BEGIN CERTIFICATE-----
MIIBgDCCASWgAwIBAgIUFrg+gHuJM2vQMCjb5DY0zMqFgSQwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJVGVzdCBDQSBiMCAXDTI2MTIxNDA1NTIwMVoYDzIxMjYxMTIw
MDU1MjAxWjAUMRIwEAYDVQQDDAlUZXN0IENBIGIwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQz/ijDlBqYJV/bTzuOWRyxBGQoaBcd+ZhFl71etiahhmJ3nrnndyCs
03llXDBywZNPgaTGsUGIbrRvN1tI9gxVo1MwUTAdBgNVHQ4EFgQUUWgzMUmeSTpG
+WOgNGJh0NbQJykwHwYDVR0jBBgwFoAUUWgzMUmeSTpG+WOgNGJh0NbQJykwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEAkbYIO2MjWX9NlDlYsieK
Akj6FIRuMlf5TVwXMpS+J5YCIQCvkb5E2DC2o7O+IXgOkszRr/zSs8xJJMllwacY
HyxrpQ==
-----END CERTIFICATE-----
)";
// A well-formed block whose content is no certificate.
const std::string brokenBlock = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";

// value(0) gives the first common-name entry, or an empty string if the subject has none.
QString commonName(const QSslCertificate& certificate) {
    return certificate.subjectInfo(QSslCertificate::CommonName).value(0);
}

// Keeps the stored order and any duplicates, so tests can check both the order in which files were
// read and repeated certificates.
QStringList caNames(const webNew::Request& request) {
    QStringList names;
    for (const QSslCertificate& c : request.request().sslConfiguration().caCertificates()) {
        names << commonName(c);
    }
    return names;
}

// A program folder of its own for each test, restored afterwards.
class RequestTest : public testing::Test {
protected:
    // Every request goes to the same URL with the shared ErrorHandler::INST; only the format
    // varies.
    webNew::Request make(webNew::ReqFormat format = webNew::ReqFormat::Json) {
        return webNew::Request("https://example.test/api", format, webNew::ErrorHandler::INST);
    }

    webtest::ProgramFolder folder;
};

TEST_F(RequestTest, NewRequestDefaults) {
    // The path holds a UTF-8 ä and a space, which must come back percent-encoded as %C3%A4 and %20
    // while the query stays as written.
    const webNew::Request request("https://example.test/p\xC3\xA4th a?q=1", webNew::ReqFormat::Xml,
                                  webNew::ErrorHandler::INST);
    EXPECT_EQ(request.request().url().toString(QUrl::FullyEncoded),
              "https://example.test/p%C3%A4th%20a?q=1");
    // Accept is JSON even though the format is Xml; the format affects only Content-Type, which a
    // new request does not set.
    EXPECT_EQ(request.request().rawHeader("Accept"), "application/json");
    EXPECT_EQ(request.format(), webNew::ReqFormat::Xml);
    EXPECT_EQ(&request.getErrorHandler(), &webNew::ErrorHandler::INST);
    EXPECT_EQ(request.getAuthType(), webNew::AuthType::None);
    EXPECT_FALSE(request.wantIgnoreSelfSignedSslErrors());
    EXPECT_FALSE(request.wantIgnoreUnableToGetLocalIssuerCertificate());
    EXPECT_FALSE(request.wantIgnoreHostnameMismatchSslError());
    EXPECT_TRUE(request.ignorableSslErrors().empty());
    EXPECT_FALSE(request.request().hasRawHeader("Content-Type"));
}

TEST_F(RequestTest, ContentTypeIsTheFormatsMimeTypeUnlessTheCallerSetOne) {
    const std::pair<webNew::ReqFormat, const char*> cases[] = {
        {webNew::ReqFormat::Json, "application/json"},
        {webNew::ReqFormat::Xml, "text/xml;charset=utf-8"},
        {webNew::ReqFormat::FormUrlEncoded, "application/x-www-form-urlencoded"},
        {webNew::ReqFormat::GraphQl, "application/graphql"},
        {webNew::ReqFormat::Text, "application/text"}};
    for (const auto& [format, mime] : cases) {
        webNew::Request request = make(format);
        request.setContentTypeHeader();
        EXPECT_EQ(request.request().rawHeader("Content-Type"), mime);
    }

    // A Content-Type the caller already set wins, because setContentTypeHeader leaves an existing
    // header alone.
    webNew::Request custom = make(webNew::ReqFormat::Json);
    custom.request().setRawHeader("Content-Type", "application/merge-patch+json");
    custom.setContentTypeHeader();
    EXPECT_EQ(custom.request().rawHeader("Content-Type"), "application/merge-patch+json");
}

TEST_F(RequestTest, FormatNamesParseExactly) {
    webNew::ReqFormat format = webNew::ReqFormat::Text;
    EXPECT_TRUE(parseEnumOk("application/graphql", format));
    EXPECT_EQ(format, webNew::ReqFormat::GraphQl);
    // Only the full name matches: "text/xml" without the charset suffix fails, and the failed
    // parse sets format to Json rather than leaving Text in place.
    EXPECT_FALSE(parseEnumOk("text/xml", format));
    EXPECT_EQ(format, webNew::ReqFormat::Json);
    EXPECT_EQ(enumName(webNew::ReqFormat::Xml), "text/xml;charset=utf-8");
}

TEST_F(RequestTest, EachAuthenticationReplacesTheLast) {
    webNew::Request request = make();
    request.setBasicAuthentication("u", "p");
    EXPECT_EQ(request.getAuthType(), webNew::AuthType::Basic);
    request.setNtlmAuthentication("domain\\u", "p");
    EXPECT_EQ(request.getAuthType(), webNew::AuthType::Ntlm);
    request.setSessionAuthentication({QNetworkCookie("sid", "1")});
    EXPECT_EQ(request.getAuthType(), webNew::AuthType::Session);
    // Two bearer calls in a row check that the later token overwrites the stored data, not just
    // the type.
    request.setBearerAuthentication("first");
    request.setBearerAuthentication("second");
    EXPECT_EQ(request.getAuthType(), webNew::AuthType::Bearer);
    ASSERT_TRUE(std::holds_alternative<webNew::BearerAuthData>(request.getAuthData()));
    EXPECT_EQ(std::get<webNew::BearerAuthData>(request.getAuthData()).token, "second");
    // Applying it is the executor's job.
    EXPECT_FALSE(request.request().hasRawHeader("Authorization"));
}

TEST_F(RequestTest, IgnorableTlsErrorsAreTheUnionOfTheSwitchedOnSets) {
    using E = QSslError;
    struct Case {
        bool selfSigned, localIssuer, hostName;
        webNew::SslErrorSet expected;
    };
    // When selfSigned is on, the result equals selfSignedSslErrors() whatever the other two flags
    // are, so that set must already contain the local-issuer and host-name errors.
    const Case cases[] = {
        {false,
         true,
         false,
         {E::UnableToGetLocalIssuerCertificate, E::UnableToGetIssuerCertificate}},
        {false, false, true, {E::HostNameMismatch}},
        {false,
         true,
         true,
         {E::UnableToGetLocalIssuerCertificate, E::UnableToGetIssuerCertificate,
          E::HostNameMismatch}},
        {true, false, false, webNew::selfSignedSslErrors()},
        {true, true, true, webNew::selfSignedSslErrors()},
    };
    // Fixes the self-signed set at eight errors, so any change to that set shows up here.
    EXPECT_EQ(webNew::selfSignedSslErrors().size(), 8u);
    for (const Case& c : cases) {
        webNew::Request request = make();
        request.setIgnoreSelfSignedSslErrors(c.selfSigned);
        request.setIgnoreUnableToGetLocalIssuerCertificate(c.localIssuer);
        request.setIgnoreHostnameMismatchSslError(c.hostName);
        // Streaming the three flags names the failing case in the test output.
        EXPECT_EQ(request.ignorableSslErrors(), c.expected)
            << c.selfSigned << c.localIssuer << c.hostName;
    }
}

TEST_F(RequestTest, WithoutCertificateFilesTheRequestBuildsAndTrustsNothing) {
    webtest::CollectingLog log(true);
    const webNew::Request request = make();
    EXPECT_TRUE(request.request().sslConfiguration().caCertificates().isEmpty());
    // With no files present, each of the three names in caCertificateFiles yields one critical
    // line in list order, and nothing else is logged.
    EXPECT_EQ(log.lines().size(), 3u);
    const std::vector<std::string> lines = log.at(spdlog::level::critical);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i], "Can't load certificates from path: " +
                                folder.pathOf(std::string(webNew::caCertificateFiles[i])).string());
    }
}

TEST_F(RequestTest, CertificateFilesAreReadInOrderForEveryRequest) {
    folder.write("cacert.pem", caA);
    folder.write("deprecated-cacert.pem", caB);
    EXPECT_EQ(caNames(make()), QStringList({"Test CA a", "Test CA b"}));

    // A file added while the program runs counts from the next request on.
    folder.write("custom-cacert.pem", caB + caA);
    // The order is cacert, custom, deprecated: a, then the custom file's b and a, then b, which
    // gives a, b, a, b. Duplicates are kept, not merged.
    EXPECT_EQ(caNames(make()), QStringList({"Test CA a", "Test CA b", "Test CA a", "Test CA b"}));
}

TEST_F(RequestTest, FileWithABrokenCertificateContributesNothing) {
    folder.write("cacert.pem", caA);
    folder.write("custom-cacert.pem", caB + brokenBlock);
    folder.write("deprecated-cacert.pem", "not a certificate at all");
    webtest::CollectingLog log(true);
    EXPECT_EQ(caNames(make()), QStringList({"Test CA a"}));
    // The custom file's bad block discards the whole file, including the valid caB, and logs
    // "invalid" without a path. The deprecated file has no PEM block at all, so its path is logged
    // instead, and in file order.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.at(spdlog::level::critical),
              std::vector<std::string>({"One of the loaded certificates is invalid",
                                        "Can't load certificates from path: " +
                                            folder.pathOf("deprecated-cacert.pem").string()}));
}

TEST_F(RequestTest, SetCertReplacesTheAuthorities) {
    folder.write("cacert.pem", caA);
    webNew::Request request = make();

    // From PEM text only the first certificate is taken, so caB + caA yields b alone; a file path
    // contributes every certificate it holds.
    request.setCert(caB + caA); // PEM text: its first certificate only
    EXPECT_EQ(caNames(request), QStringList({"Test CA b"}));

    folder.write("two.pem", caA + caB);
    request.setCert(folder.pathOf("two.pem"));
    EXPECT_EQ(caNames(request), QStringList({"Test CA a", "Test CA b"}));

    webtest::CollectingLog log(true);
    // Unparseable text only warns and keeps the authorities already set.
    request.setCert(std::string("garbage"));
    EXPECT_EQ(caNames(request), QStringList({"Test CA a", "Test CA b"}));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.at(spdlog::level::warn),
              std::vector<std::string>({"Can't load certificate from data"}));

    // A missing file, unlike bad text, clears the list.
    request.setCert(folder.pathOf("missing.pem"));
    EXPECT_TRUE(caNames(request).isEmpty());
}

TEST_F(RequestTest, ExecutionTimeIsTheTimeSinceTheStartInWholeMilliseconds) {
    webNew::Request request = make();
    request.startExecutionTimer();
    const auto start = request.startTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    request.recordExecutionTime();
    EXPECT_GE(request.executionTime(), std::chrono::milliseconds(3));
    // The upper bound is a later clock reading truncated to milliseconds, so the recorded value
    // must not round up: 3.7 ms elapsed must give 3, not 4.
    EXPECT_LE(request.executionTime(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                           webNew::Request::Clock::now() - start));
}

TEST_F(RequestTest, DestroyingTheRequestDisconnectsItsAuthenticator) {
    utils::Signaller sender;
    int calls = 0;
    // std::optional lets the test destroy the request at a chosen point and then emit to see
    // whether the slot still runs.
    std::optional<webNew::Request> request(make());
    request->authConnection() =
        QObject::connect(&sender, &utils::Signaller::signalEmitted, [&] { ++calls; });

    // A copy does not take the connection, so destroying the copy leaves it in place.
    std::optional<webNew::Request> copy(*request);
    copy.reset();
    emit sender.signalEmitted();
    EXPECT_EQ(calls, 1);

    // A move does, and then it is the new owner's to disconnect.
    webNew::Request moved(std::move(*request));
    request.reset();
    emit sender.signalEmitted();
    EXPECT_EQ(calls, 2);

    // Assigning a fresh request to moved releases the connection it took over, so the third emit
    // reaches no slot and calls stays at 2.
    moved = make();
    emit sender.signalEmitted();
    EXPECT_EQ(calls, 2);
}

} // namespace

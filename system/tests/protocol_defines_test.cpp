/*
 * Checks the proxy protocol's enum name tables, the lookups and parsers built on them, the JSON
 * error body and the no-value marker. The status table's order has to match the enum's values,
 * because numeric lookups index the table directly. The two parsers differ: parseEnum gives an
 * empty optional on failure, while parseEnumOk reports failure and still writes into its output.
 */
#include "system/im_QbProxyDefines.h"

#include <gtest/gtest.h>

namespace {

using im::QbProxyContinueImportStatus;
using im::QbProxyErrorType;
using im::QbProxyStatus;

TEST(ProtocolDefines, TablesHoldTheWireNamesInValueOrder) {
    const std::vector<std::string_view> statuses(im::qbProxyStatusNames.begin(),
                                                 im::qbProxyStatusNames.end());
    EXPECT_EQ(statuses, (std::vector<std::string_view>{"END", "FAILED", "IMPORT_END", "CONNECTED",
                                                       "CONNECTION_ERROR", "QBERR"}));
    // A bare number indexes the table, so 4 picks the fifth entry, "CONNECTION_ERROR", and 1 picks
    // "FAILED".
    EXPECT_EQ(enumName<QbProxyStatus>(4ULL), "CONNECTION_ERROR");
    EXPECT_EQ(enumName<QbProxyStatus>(1ULL), "FAILED");
    EXPECT_EQ(enumName(QbProxyStatus::Connected), "CONNECTED");
    EXPECT_EQ(enumName(QbProxyStatus::QbErr), "QBERR");
    EXPECT_EQ(enumName(QbProxyStatus::End), "END");

    EXPECT_EQ(im::qbProxyContinueImportStatusNames.size(), 2u);
    EXPECT_EQ(enumName(QbProxyContinueImportStatus::Continue), "continue");
    EXPECT_EQ(enumName(QbProxyContinueImportStatus::Resend), "resend");

    EXPECT_EQ(im::qbProxyErrorTypeNames.size(), 2u);
    EXPECT_EQ(enumName(QbProxyErrorType::Client), "client");
    EXPECT_EQ(enumName(QbProxyErrorType::Internal), "internal");
}

TEST(ProtocolDefines, ContinueImportStatusParsesExactly) {
    EXPECT_EQ(parseEnum<QbProxyContinueImportStatus>("continue"),
              QbProxyContinueImportStatus::Continue);
    EXPECT_EQ(parseEnum<QbProxyContinueImportStatus>("resend"),
              QbProxyContinueImportStatus::Resend);
    // Differences in case, an empty string and a leading or trailing blank are all refused, so the
    // match is exact with no trimming or case folding.
    for (const std::string_view text : {"Continue", "Resend", "", " resend", "resend "}) {
        EXPECT_FALSE(parseEnum<QbProxyContinueImportStatus>(text).has_value()) << text;
    }
}

TEST(ProtocolDefines, ErrorTypeParseOkGivesTheValueOrZero) {
    auto type = QbProxyErrorType::Client;
    EXPECT_TRUE(parseEnumOk("internal", type));
    EXPECT_EQ(type, QbProxyErrorType::Internal);
    // The failed parse does not keep the earlier Internal. It overwrites the output with Client.
    EXPECT_FALSE(parseEnumOk("fatal", type));
    EXPECT_EQ(type, QbProxyErrorType::Client);

    // The status starts as QbErr so that a successful parse visibly replaces it.
    auto status = QbProxyStatus::QbErr;
    EXPECT_TRUE(parseEnumOk("IMPORT_END", status));
    EXPECT_EQ(status, QbProxyStatus::ImportEnd);
}

TEST(ProtocolDefines, ErrorJsonIsCompactWithSortedKeys) {
    struct Case {
        QbProxyStatus status;
        std::string message;
        QbProxyErrorType type;
        std::string json;
    };
    const Case cases[] = {
        {QbProxyStatus::QbErr, "QBERR:bad argument", QbProxyErrorType::Client,
         R"({"connectionStatus":"QBERR","errorMessage":"QBERR:bad argument","type":"client"})"},
        {QbProxyStatus::ConnectionError, "", QbProxyErrorType::Internal,
         R"({"connectionStatus":"CONNECTION_ERROR","errorMessage":"","type":"internal"})"},
        // The message is taken as it is: quotes escaped, UTF-8 kept, nothing prefixed.
        {QbProxyStatus::QbErr, "file \"C:\\a.qbw\" \xC3\xA9\n", QbProxyErrorType::Internal,
         "{\"connectionStatus\":\"QBERR\",\"errorMessage\":\"file \\\"C:\\\\a.qbw\\\" "
         "\xC3\xA9\\n\",\"type\":\"internal\"}"},
    };
    for (const Case& c : cases) {
        const nlohmann::json error = qbd::errorJson(c.status, c.message, c.type);
        EXPECT_TRUE(error.is_object());
        EXPECT_EQ(error.size(), 3u);
        EXPECT_EQ(error.at("errorMessage").get<std::string>(), c.message);
        // dump() with no indent gives output without spaces. nlohmann::json's default object type
        // is an ordered map, so the keys come out alphabetically whatever order errorJson adds
        // them in.
        EXPECT_EQ(error.dump(), c.json);
    }
}

TEST(ProtocolDefines, NoValueMarker) {
    EXPECT_EQ(im::QB_NO_VALUE, L"!QB_NO_VALUE!");
    // The 11-character name plus its two '!' delimiters gives 13 wide characters.
    EXPECT_EQ(im::QB_NO_VALUE.size(), 13u);
    EXPECT_EQ(im::QB_NO_VALUE.front(), L'!');
    EXPECT_EQ(im::QB_NO_VALUE.back(), L'!');
}

} // namespace

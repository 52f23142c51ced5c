/*
 * Tests the name tables of the proxy's enums and the helpers built on them. enumName turns a value
 * into its wire name, and parseEnum turns text back into a value, either as an optional or with a
 * fallback. parseEnumOk writes either the parsed value or the zero value and returns whether the
 * text matched.
 */
#include "proxy/proxy_enums.h"

#include <gtest/gtest.h>

namespace {

TEST(ProxyEnums, TablesHaveTheWireNamesInValueOrder) {
    EXPECT_EQ(webSocketMethodName.size(), 4u);
    EXPECT_EQ(enumName(WebSocketMethod::Connect), "connect");
    EXPECT_EQ(enumName(WebSocketMethod::StartImport), "start_import");
    EXPECT_EQ(enumName(WebSocketMethod::ExportData), "export_data");
    EXPECT_EQ(enumName(WebSocketMethod::ContinueImport), "continue_import");

    EXPECT_EQ(im::remoteProxyTypeName.size(), 2u);
    // enumName also accepts a raw index into the table.
    EXPECT_EQ(enumName<im::RemoteProxyType>(0ULL), "SAP");
    EXPECT_EQ(enumName<im::RemoteProxyType>(1ULL), "QBD");
    EXPECT_EQ(enumName(im::RemoteProxyType::Qbd), "QBD");

    EXPECT_EQ(webSocketConnStatusName.size(), 2u);
    EXPECT_EQ(enumName(WebSocketConnectionStatus::Connected), "connected");
    EXPECT_EQ(enumName(WebSocketConnectionStatus::Failed), "failed");
}

TEST(ProxyEnums, EveryMethodNameParsesBackToItsValue) {
    // Each table entry parses back to the value whose number is its index, so the table is in
    // value order.
    for (std::size_t i = 0; i < webSocketMethodName.size(); ++i) {
        const auto parsed = parseEnum<WebSocketMethod>(webSocketMethodName[i]);
        ASSERT_TRUE(parsed.has_value()) << webSocketMethodName[i];
        EXPECT_EQ(static_cast<std::size_t>(*parsed), i);
    }
    EXPECT_EQ(parseEnum<WebSocketMethod>("continue_import"), WebSocketMethod::ContinueImport);
    EXPECT_EQ(parseEnum<WebSocketMethod>("export_data"), WebSocketMethod::ExportData);
}

TEST(ProxyEnums, MethodParsingIsExact) {
    // Matching is exact: case, separator, surrounding spaces and the empty string all fail.
    for (const std::string_view text :
         {"Continue_import", "continue-import", "continue_import ", " connect", "CONNECT", ""}) {
        EXPECT_FALSE(parseEnum<WebSocketMethod>(text).has_value()) << '"' << text << '"';
    }
    // The embedded NUL makes the view one unit longer than the name.
    EXPECT_FALSE(parseEnum<WebSocketMethod>(std::string_view("connect\0", 8)).has_value());
    // The second argument is returned when the text does not match. Here "start" fails even though
    // it begins "start_import".
    EXPECT_EQ(parseEnum<WebSocketMethod>("start", WebSocketMethod::ExportData),
              WebSocketMethod::ExportData);
}

TEST(ProxyEnums, ParseEnumOkReportsTheValueOrZero) {
    auto status = WebSocketConnectionStatus::Connected;
    EXPECT_TRUE(parseEnumOk("failed", status));
    EXPECT_EQ(status, WebSocketConnectionStatus::Failed);
    EXPECT_TRUE(parseEnumOk("connected", status));
    EXPECT_EQ(status, WebSocketConnectionStatus::Connected);

    // On failure the out value becomes the zero value: Failed turns into Connected, which is value
    // 0.
    status = WebSocketConnectionStatus::Failed;
    EXPECT_FALSE(parseEnumOk("Failed", status));
    EXPECT_EQ(status, WebSocketConnectionStatus::Connected);

    // A failed parse of a method leaves "connect" in the out value: callers test the bool.
    auto method = WebSocketMethod::ContinueImport;
    EXPECT_FALSE(parseEnumOk("import", method));
    EXPECT_EQ(method, WebSocketMethod::Connect);

    // RemoteProxyType names are upper case, so "qbd" fails and resets the value to Sap.
    auto type = im::RemoteProxyType::Sap;
    EXPECT_TRUE(parseEnumOk("QBD", type));
    EXPECT_EQ(type, im::RemoteProxyType::Qbd);
    EXPECT_FALSE(parseEnumOk("qbd", type));
    EXPECT_EQ(type, im::RemoteProxyType::Sap);
}

} // namespace

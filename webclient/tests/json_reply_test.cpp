#include "webclient/json_reply.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

std::string arraysDeep(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// Objects nest through a member each: {"a":{"a":...}}.
std::string objectsDeep(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += R"({"a":)";
    }
    text += "1";
    return text + std::string(levels, '}');
}

// An array of count copies of item.
std::string arrayOf(std::size_t count, const std::string& item) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + item;
    }
    return text + "]";
}

TEST(JsonReply, FaultsTellOffsetAndKindNeverTheText) {
    struct Row {
        std::string body;
        std::optional<json::ReplyFault> fault;
    };
    const std::string tooDeep = "Nesting deeper than 256 levels.";
    // One open level, then a thousand closed siblings two levels deep.
    const std::string afterSiblings = "[" + arrayOf(1000, "[{}]") + ",";
    const Row rows[] = {
        {arraysDeep(256), std::nullopt},
        {objectsDeep(256), std::nullopt},
        // The offset is that of the bracket or brace that opens the 257th level.
        {arraysDeep(257), json::ReplyFault{256, tooDeep, true}},
        {objectsDeep(257), json::ReplyFault{1280, tooDeep, true}},
        {arraysDeep(200000), json::ReplyFault{256, tooDeep, true}},
        // Levels that close count no more: wide replies are read, however many values they hold.
        {arrayOf(100, R"({"id":"u","roles":[{"key":"a"},{"key":"b"}],"tenants":[[]]})"),
         std::nullopt},
        {arrayOf(1000, "{}"), std::nullopt},
        {arrayOf(1000, "[]"), std::nullopt},
        {arrayOf(1000, objectsDeep(255)), std::nullopt},
        // After many closed siblings, the limit still falls on the 257th open level.
        {afterSiblings + arraysDeep(255) + "]", std::nullopt},
        {afterSiblings + arraysDeep(256) + "]",
         json::ReplyFault{afterSiblings.size() + 255, tooDeep, true}},
        // Unclosed levels fail at the limit too, long before the end of the text.
        {std::string(200000, '['), json::ReplyFault{256, tooDeep, true}},
        {R"({"clientId":"c-1","secret":"SECRET-1)",
         json::ReplyFault{36, "Missing a closing quotation mark in string.", false}},
        {"", json::ReplyFault{0, "The document is empty.", false}},
        {"<html>", json::ReplyFault{0, "Invalid value.", false}},
        {R"({"a":1} {"b":2})",
         json::ReplyFault{8, "The document root must not be followed by other values.", false}},
        // A byte-order mark is skipped, and offsets still count it.
        {"\xEF\xBB\xBF{\"a\":1}", std::nullopt},
        {"\xEF\xBB\xBF{\"a\":}", json::ReplyFault{8, "Invalid value.", false}},
        {R"({"exp":1e400})", json::ReplyFault{7, "Number out of range.", false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body.substr(0, 40));
        const std::optional<json::ReplyFault> fault = json::replyFault(row.body);
        ASSERT_EQ(fault.has_value(), row.fault.has_value());
        if (fault) {
            EXPECT_EQ(fault->offset, row.fault->offset);
            EXPECT_EQ(fault->kind, row.fault->kind);
            EXPECT_EQ(fault->tooDeep, row.fault->tooDeep);
        }
    }
}

TEST(JsonReply, DocumentParseKeepsRapidJsonsRulesWithTheLimit) {
    rapidjson::Document document;
    EXPECT_FALSE(json::parseReply("\xEF\xBB\xBF{\"a\":[1,2.5,\"x\"]}", document));
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(document["a"].Size(), 3u);
    EXPECT_EQ(document["a"][1].GetDouble(), 2.5);

    const auto deep = json::parseReply(arraysDeep(200000), document);
    ASSERT_TRUE(deep);
    EXPECT_TRUE(deep->tooDeep);
    EXPECT_EQ(deep->offset, 256u);
    EXPECT_FALSE(json::parseReply(arraysDeep(256), document));
}

TEST(JsonReply, UnreadableReplyNamesTheCallForTheUser) {
    try {
        json::requireReadable(R"({"secret":"SECRET-1)", "tenants/api-tokens/v2");
        FAIL() << "no exception";
    } catch (const ClientError& e) {
        EXPECT_EQ(std::wstring(e.wwhat()),
                  L"The reply to tenants/api-tokens/v2 cannot be read at byte 19: Missing a "
                  L"closing quotation mark in string.");
    }
    EXPECT_NO_THROW(json::requireReadable("[]", "x"));
}

} // namespace

namespace {

// A number some reader cannot hold, or a NUL that RapidJSON takes for the end of the body, makes
// the body unreadable for every reader alike; numbers at the edge of the range stay readable.
TEST(JsonReply, NumbersOutOfRangeAndNulCharactersAreFaults) {
    using namespace std::string_literals;
    struct Row {
        std::string body;
        std::optional<json::ReplyFault> fault;
    };
    const std::string outOfRange = "Number out of range.";
    const Row rows[] = {
        {R"({"n":1.7976931348623157e308})", std::nullopt},
        {R"({"n":18446744073709551615})", std::nullopt},
        {R"({"n":-9223372036854775808})", std::nullopt},
        {R"({"n":1e-400})", std::nullopt},
        {R"({"n":1.7976931348623159e308})", json::ReplyFault{5, outOfRange}},
        {R"([1,-1e400])", json::ReplyFault{3, outOfRange}},
        // An exponent without a decimal point that the parser lets through: no whole number.
        {R"({"n":2e308})", json::ReplyFault{5, outOfRange}},
        {R"([-18E307])", json::ReplyFault{1, outOfRange}},
        {R"({"exp":18446744073709551616})", json::ReplyFault{7, outOfRange}},
        {R"({"exp":-9223372036854775809})", json::ReplyFault{7, outOfRange}},
        {"{\"a\":1}\0{\"token\":\"SECRET\"}"s, json::ReplyFault{7, "A NUL character in the body."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        const std::optional<json::ReplyFault> fault = json::replyFault(row.body);
        rapidjson::Document document;
        const std::optional<json::ReplyFault> parsed = json::parseReply(row.body, document);
        ASSERT_EQ(fault.has_value(), row.fault.has_value());
        ASSERT_EQ(parsed.has_value(), row.fault.has_value());
        if (row.fault) {
            EXPECT_EQ(fault->kind, row.fault->kind);
            EXPECT_EQ(fault->offset, row.fault->offset);
            EXPECT_EQ(parsed->kind, row.fault->kind);
        }
    }
}

} // namespace

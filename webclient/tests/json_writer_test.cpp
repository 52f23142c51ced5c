/*
 * Checks json::Writer, which adds string members to an object inside the document it was built on
 * and serializes the whole document. Members keep the order they were written in, even with a
 * repeated key, and the output has no whitespace and escapes special characters. Key and value
 * texts are copied, so they may change after the call. Writing into a value that is no object
 * throws std::logic_error and leaves the document unchanged.
 */
#include "webclient/json_writer.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

TEST(JsonWriterTest, WritesStringMembersInOrderAndCompactly) {
    rapidjson::Document document;
    document.SetObject();
    json::Writer writer(document);
    writer.write(document, "k", "v");
    EXPECT_EQ(writer.toString(), R"({"k":"v"})");

    writer.write(document, "k", std::string("second"));
    writer.write(document, "refreshToken", std::string_view("a\"b\\c\n\x01"));
    EXPECT_EQ(writer.toString(), R"({"k":"v","k":"second","refreshToken":"a\"b\\c\n\u0001"})");
}

TEST(JsonWriterTest, WritesIntoNestedObjectsAndCopiesTheTexts) {
    rapidjson::Document document;
    document.Parse(R"({"outer": {}})");
    json::Writer writer(document);
    {
        std::string key = "inner";
        std::string text = "value";
        writer.write(document["outer"], key, text);
        key.assign("xxxxx");
        text.assign("yyyyy");
    }
    EXPECT_EQ(writer.toString(), R"({"outer":{"inner":"value"}})");
}

TEST(JsonWriterTest, RefusesAValueThatIsNoObject) {
    rapidjson::Document document;
    document.SetArray();
    json::Writer writer(document);
    EXPECT_THROW(writer.write(document, "k", "v"), std::logic_error);
    EXPECT_EQ(writer.toString(), "[]");
}

} // namespace

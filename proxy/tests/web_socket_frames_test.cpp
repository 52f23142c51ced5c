/*
 * Checks three helpers: parseFrame must accept exactly one complete JSON value, serializeReply
 * must write compact JSON with keys in byte order, letters outside ASCII unescaped and invalid
 * UTF-8 replaced rather than thrown, and reconnectDelay must keep ten whole seconds between
 * attempts. Each test runs a table of cases, and the failure message names the input.
 */
#include "proxy/reconnect_clock.h"
#include "proxy/web_socket_frames.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(WebSocketFrames, ParsesAnyCompleteJsonValue) {
    struct Case {
        const char* text;
        nlohmann::json expected;
    };
    // Any JSON value counts as a frame, not only an object, and whitespace around it is allowed.
    // The doubled backslash in the file path must come back as a single backslash.
    const Case cases[] = {
        {R"({"method":"connect","data":{"file":"C:\\a.qbw"}})",
         {{"method", "connect"}, {"data", {{"file", "C:\\a.qbw"}}}}},
        {"[]", nlohmann::json::array()},
        {" 42 \n", 42},
        {R"("start_import")", "start_import"},
        {"null", nullptr},
        {"{\"name\":\"Caf\xC3\xA9\"}", {{"name", "Caf\xC3\xA9"}}},
    };
    for (const Case& c : cases) {
        const auto parsed = parseFrame(QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(WebSocketFrames, RejectsTextThatIsNotOneJsonValue) {
    // Rejected inputs are blank text, bare words, two values back to back, trailing text, a
    // trailing comma, comments before or after a value, and a value cut short.
    for (const char* text : {"", "   ", "hello", "connect", R"({"a":1}{"b":2})", R"({"a":1} x)",
                             R"({"a":1,})", "/* note */ {}", R"({"a":1} // note)", "{\"a\":"}) {
        EXPECT_FALSE(parseFrame(QString::fromUtf8(text)).has_value()) << '"' << text << '"';
    }
}

// Keys added as type, errorMessage, connectionStatus must come out sorted, with no spaces between
// tokens.
TEST(WebSocketFrames, ReplyIsCompactWithKeysInByteOrder) {
    nlohmann::json reply;
    reply["type"] = "internal";
    reply["errorMessage"] = "QBERR:x";
    reply["connectionStatus"] = "QBERR";
    EXPECT_EQ(serializeReply(reply).toStdString(),
              R"({"connectionStatus":"QBERR","errorMessage":"QBERR:x","type":"internal"})");

    // Upper case before '_' before lower case; a key starting outside ASCII comes last.
    nlohmann::json keys;
    keys["z"] = 1;
    keys["\xC3\xA9"] = 2;
    keys["b"] = 3;
    keys["_"] = 4;
    keys["B"] = 5;
    EXPECT_EQ(serializeReply(keys).toStdString(),
              "{\"B\":5,\"_\":4,\"b\":3,\"z\":1,\"\xC3\xA9\":2}");

    // Sorting also reaches objects nested inside arrays, while the array elements keep their given
    // order.
    const nlohmann::json page = {{"entityType", "Items"},
                                 {"data", {{{"onHand", 2.5}, {"itemCode", "A"}}, {{"b", true}}}}};
    EXPECT_EQ(serializeReply(page).toStdString(),
              R"({"data":[{"itemCode":"A","onHand":2.5},{"b":true}],"entityType":"Items"})");
}

TEST(WebSocketFrames, ReplyCarriesLettersOutsideAsciiUnescaped) {
    const nlohmann::json reply = {{"errorMessage", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA6"}};
    const QString text = serializeReply(reply);
    EXPECT_EQ(text, QString::fromUtf8("{\"errorMessage\":\"Caf\xC3\xA9 \xE2\x82\xAC "
                                      "\xF0\x9F\x93\xA6\"}"));
    // A backslash-u escape anywhere would mean a letter was written as an escape instead of as raw
    // UTF-8.
    EXPECT_FALSE(text.contains(QStringLiteral("\\u")));
}

TEST(WebSocketFrames, ReplyWithInvalidUtf8IsRepairedNotThrown) {
    struct Case {
        std::string value;
        const char* expected; // UTF-8
    };
    // The cases are lone lead bytes, a sequence cut off at the end, two bytes that never start a
    // character, and an encoded surrogate. The surrogate is replaced byte by byte, three times.
    const Case cases[] = {
        {"QBERR:Fehler \xE4 beim \xD6"
         "ffnen",
         "QBERR:Fehler \xEF\xBF\xBD beim \xEF\xBF\xBD"
         "ffnen"},
        {"cut \xC3", "cut \xEF\xBF\xBD"},
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80!", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
    };
    for (const Case& c : cases) {
        const nlohmann::json reply = {{"errorMessage", c.value}, {"type", "internal"}};
        QString text;
        ASSERT_NO_THROW(text = serializeReply(reply));
        const std::string expected =
            std::string(R"({"errorMessage":")") + c.expected + R"(","type":"internal"})";
        EXPECT_EQ(text.toStdString(), expected);
        // What goes out is valid JSON again.
        EXPECT_TRUE(parseFrame(text).has_value());
    }
    // A bad key is repaired the same way.
    const nlohmann::json badKey = {{"k\xFF", 1}};
    EXPECT_EQ(serializeReply(badKey).toStdString(), "{\"k\xEF\xBF\xBD\":1}");
}

// The delay is ten seconds minus the whole seconds elapsed, never below zero. For example, 9900ms
// counts as 9 whole seconds and leaves 1s. A negative elapsed time, even the minimum, waits the
// full 10s.
TEST(ReconnectDelay, WaitsUntilTenWholeSecondsHavePassed) {
    struct Case {
        std::chrono::nanoseconds elapsed;
        std::chrono::seconds delay;
    };
    const Case cases[] = {
        {0ns, 10s},
        {400ms, 10s},
        {999'999'999ns, 10s},
        {1s, 9s},
        {9900ms, 1s},
        {9'999'999'999ns, 1s},
        {10s, 0s},
        {12s, 0s},
        {std::chrono::hours{24 * 365}, 0s},
        {-3s, 10s},
        {std::chrono::nanoseconds::min(), 10s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reconnectDelay(c.elapsed), c.delay) << c.elapsed.count() << "ns";
    }
}

} // namespace

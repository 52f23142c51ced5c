/*
 * Checks the json field readers against parsed RapidJSON documents. Each reader comes in three
 * forms. The out-parameter form and the returning form throw std::logic_error with a fixed message
 * when a member is missing or has the wrong type. The "Ne" form returns false instead and leaves
 * its target as it was. Helpers build the expected error texts and call a reader chosen by name,
 * so that table-driven cases can run two forms against one value. The one test that changes the
 * process-wide date format list puts it back before it ends.
 */
#include "webclient/json_fields.h"
#include "webclient/tests/collecting_log.h"
#include "webclient/tests/logic_error_of.h"

#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using webtest::logicErrorOf;

// Marks the test as failed without stopping it when the text is not valid JSON, and adds the text
// to the failure so the case can be found; the document is returned either way.
rapidjson::Document parse(const char* text) {
    rapidjson::Document document;
    document.Parse(text);
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Expected text of the missing-member error; tests compare whole strings, so every character and
// space must match what the library throws.
std::string missing(const std::string& key) {
    return "No requested key(" + key + ") in the json doc. The API has changed!";
}
// The type named here is one of the names in json::types, as TypeNamesTable lists them.
std::string wrongType(const std::string& key, const std::string& type) {
    return "The requested key (" + key + ") is not " + type + ". The API has changed!";
}

// A null member counts as present for keyIsNull but as absent for the readers: the Ne and out
// forms return false without touching their targets, while the returning forms throw the
// missing-member error.
TEST(JsonFieldsTest, NullMember) {
    const auto doc = parse(R"({"a": null})");
    std::string text = "kept";
    std::int32_t number = 7;
    bool flag = true;
    EXPECT_TRUE(json::keyIsNull(doc, "a"));
    EXPECT_TRUE(json::keyIsNullNe(doc, "a"));
    EXPECT_FALSE(json::getString(doc, "a", text));
    EXPECT_FALSE(json::getInt(doc, "a", number));
    EXPECT_FALSE(json::getBool(doc, "a", flag));
    EXPECT_FALSE(json::getStringNe(doc, "a", text));
    EXPECT_FALSE(json::getIntNe(doc, "a", number));
    EXPECT_FALSE(json::getBoolNe(doc, "a", flag));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(number, 7);
    EXPECT_TRUE(flag);
    EXPECT_EQ(logicErrorOf([&] { json::getString(doc, "a"); }), missing("a"));
    EXPECT_EQ(logicErrorOf([&] { json::getDouble(doc, "a"); }), missing("a"));
    EXPECT_EQ(logicErrorOf([&] { json::getDatetime(doc, "a"); }), missing("a"));
}

// A missing key throws the missing-member error from every throwing form, keyIsNull included, and
// makes every Ne form return false.
TEST(JsonFieldsTest, MissingMemberInEveryForm) {
    const auto doc = parse("{}");
    std::string s;
    std::wstring w;
    std::int32_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    bool b = false;
    // Each out form sits next to its returning form; the index n in the failure message below is
    // the position in this array.
    const std::function<void()> throwing[] = {
        [&] { json::getString(doc, "a", s); },  [&] { json::getString(doc, "a"); },
        [&] { json::getWstring(doc, "a", w); }, [&] { json::getWstring(doc, "a"); },
        [&] { json::getInt(doc, "a", i); },     [&] { json::getInt(doc, "a"); },
        [&] { json::getUInt64(doc, "a", u); },  [&] { json::getUInt64(doc, "a"); },
        [&] { json::getUInt(doc, "a", u); },    [&] { json::getUInt(doc, "a"); },
        [&] { json::getDouble(doc, "a", d); },  [&] { json::getDouble(doc, "a"); },
        [&] { json::getBool(doc, "a", b); },    [&] { json::getBool(doc, "a"); },
        [&] { json::keyIsNull(doc, "a"); },     [&] { json::getDatetime(doc, "a"); }};
    for (std::size_t n = 0; n < std::size(throwing); ++n) {
        EXPECT_EQ(logicErrorOf(throwing[n]), missing("a")) << "call " << n;
    }
    dt::Date date;
    EXPECT_FALSE(json::getStringNe(doc, "a", s));
    EXPECT_FALSE(json::getWstringNe(doc, "a", w));
    EXPECT_FALSE(json::getIntNe(doc, "a", i));
    EXPECT_FALSE(json::getUInt64Ne(doc, "a", u));
    EXPECT_FALSE(json::getUIntNe(doc, "a", u));
    EXPECT_FALSE(json::getDoubleNe(doc, "a", d));
    EXPECT_FALSE(json::getBoolNe(doc, "a", b));
    EXPECT_FALSE(json::keyIsNullNe(doc, "a"));
    EXPECT_FALSE(json::getDateNe(doc, "a", date));
}

// One value of member n against each reader: what the out-parameter form stores (or the
// type named by its wrong-type error) and what the returning form gives or names.
struct NumberCase {
    // A whole document whose member n holds the value under test.
    const char* json;
    // Picks a branch in readOut and readValue; any name other than the three integer readers falls
    // through to getDouble.
    const char* reader;
    std::optional<double> outForm;   // stored value; nothing: wrong type
    std::optional<double> valueForm; // returned value; nothing: wrong type
    // Named in the wrong-type error of whichever form has no expected value.
    const char* typeName;
};

// Calls the out form chosen by name and widens what it stored to double, so that every case
// compares one type; a uint64 of 18446744073709551615 becomes 2^64 as a double, and the expected
// literal rounds the same way, so the two stay equal.
double readOut(const rapidjson::Value& v, const std::string& reader) {
    if (reader == "getInt") {
        std::int32_t out = 0;
        json::getInt(v, "n", out);
        return out;
    }
    if (reader == "getUInt") {
        std::uint64_t out = 0;
        json::getUInt(v, "n", out);
        return double(out);
    }
    if (reader == "getUInt64") {
        std::uint64_t out = 0;
        json::getUInt64(v, "n", out);
        return double(out);
    }
    double out = 0;
    json::getDouble(v, "n", out);
    return out;
}

// Same dispatch for the returning forms; a throw passes through to logicErrorOf.
double readValue(const rapidjson::Value& v, const std::string& reader) {
    if (reader == "getInt") {
        return json::getInt(v, "n");
    }
    if (reader == "getUInt") {
        return json::getUInt(v, "n");
    }
    if (reader == "getUInt64") {
        return double(json::getUInt64(v, "n"));
    }
    return json::getDouble(v, "n");
}

// getInt takes the whole int32 range down to -2147483648 and rejects 2147483648, 5.0 and true,
// while a numeric text such as "42" is converted by the out form but rejected by the returning
// form; getUInt's out form stores 4294967295 for the text "-1"; getDouble rejects 3000000000, a
// JSON integer beyond int32, though it takes -7.
TEST(JsonFieldsTest, NumberKindsPerReader) {
    const NumberCase cases[] = {
        {R"({"n": 42})", "getInt", 42, 42, "Integer"},
        {R"({"n": -2147483648})", "getInt", -2147483648.0, -2147483648.0, "Integer"},
        {R"({"n": 2147483648})", "getInt", std::nullopt, std::nullopt, "Integer"},
        {R"({"n": 3000000000})", "getInt", std::nullopt, std::nullopt, "Integer"},
        {R"({"n": 5.0})", "getInt", std::nullopt, std::nullopt, "Integer"},
        {R"({"n": "42"})", "getInt", 42, std::nullopt, "Integer"},
        {R"({"n": true})", "getInt", std::nullopt, std::nullopt, "Integer"},
        {R"({"n": 3000000000})", "getUInt", 3000000000.0, 3000000000.0, "Unsigned"},
        {R"({"n": 4294967296})", "getUInt", std::nullopt, std::nullopt, "Unsigned"},
        {R"({"n": -1})", "getUInt", std::nullopt, std::nullopt, "Unsigned"},
        {R"({"n": "-1"})", "getUInt", 4294967295.0, std::nullopt, "Unsigned"},
        {R"({"n": 4294967296})", "getUInt64", 4294967296.0, 4294967296.0, "UInt_64"},
        {R"({"n": 18446744073709551615})", "getUInt64", 18446744073709551615.0,
         18446744073709551615.0, "UInt_64"},
        {R"({"n": 18446744073709551616})", "getUInt64", std::nullopt, std::nullopt, "UInt_64"},
        {R"({"n": -5})", "getUInt64", std::nullopt, std::nullopt, "UInt_64"},
        {R"({"n": 5.5})", "getUInt64", std::nullopt, std::nullopt, "UInt_64"},
        {R"({"n": 5.0})", "getDouble", 5, 5, "Number"},
        {R"({"n": 1e3})", "getDouble", 1000, 1000, "Number"},
        {R"({"n": -7})", "getDouble", -7, -7, "Number"},
        {R"({"n": 3000000000})", "getDouble", std::nullopt, std::nullopt, "Number"},
        {R"({"n": "2.5e1"})", "getDouble", 25, std::nullopt, "Number"},
        {R"({"n": [1]})", "getDouble", std::nullopt, std::nullopt, "Number"},
    };
    // Both forms run for each case, so a failing expectation on one form does not hide the result
    // of the other.
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " on " + c.json);
        const auto doc = parse(c.json);
        if (c.outForm) {
            EXPECT_EQ(readOut(doc, c.reader), *c.outForm);
        } else {
            EXPECT_EQ(logicErrorOf([&] { readOut(doc, c.reader); }), wrongType("n", c.typeName));
        }
        if (c.valueForm) {
            EXPECT_EQ(readValue(doc, c.reader), *c.valueForm);
        } else {
            EXPECT_EQ(logicErrorOf([&] { readValue(doc, c.reader); }), wrongType("n", c.typeName));
        }
    }
}

// When a text cannot be converted to a number, the out form lets the standard exception through
// (out_of_range or invalid_argument). The Ne form instead returns false, keeps every target at 1
// and logs exactly one error line that names the reader.
TEST(JsonFieldsTest, UnconvertibleTextEscapesTheOutFormAndIsLoggedByTheNeForm) {
    struct Case {
        const char* json;
        const char* reader;
        bool outOfRange; // else invalid argument
    };
    const Case cases[] = {
        {R"({"n": "abc"})", "getIntNe", false},
        {R"({"n": "99999999999"})", "getIntNe", true},
        {R"({"n": "4294967296"})", "getUIntNe", true},
        {R"({"n": "x1"})", "getUInt64Ne", false},
        {R"({"n": "1e999"})", "getDoubleNe", true},
        {R"({"n": ""})", "getDoubleNe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto doc = parse(c.json);
        const std::string reader = c.reader;
        // Drops the "Ne" suffix to get the out form's name, e.g. "getUInt64Ne" becomes
        // "getUInt64".
        const std::string outReader = reader.substr(0, reader.size() - 2);
        // Targets start at 1 so that a write by either form shows up in the checks that follow.
        std::int32_t i = 1;
        std::uint64_t u = 1;
        double d = 1;
        const auto callOut = [&] {
            if (outReader == "getInt") {
                json::getInt(doc, "n", i);
            } else if (outReader == "getUInt") {
                json::getUInt(doc, "n", u);
            } else if (outReader == "getUInt64") {
                json::getUInt64(doc, "n", u);
            } else {
                json::getDouble(doc, "n", d);
            }
        };
        if (c.outOfRange) {
            EXPECT_THROW(callOut(), std::out_of_range);
        } else {
            EXPECT_THROW(callOut(), std::invalid_argument);
        }

        // Created after the out form has run, so only the Ne form's log lines are collected.
        webtest::CollectingLog log(true);
        bool result = true;
        if (reader == "getIntNe") {
            result = json::getIntNe(doc, "n", i);
        } else if (reader == "getUIntNe") {
            result = json::getUIntNe(doc, "n", u);
        } else if (reader == "getUInt64Ne") {
            result = json::getUInt64Ne(doc, "n", u);
        } else {
            result = json::getDoubleNe(doc, "n", d);
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(i, 1);
        EXPECT_EQ(u, 1u);
        EXPECT_EQ(d, 1);
        EXPECT_EQ(log.lines().size(), 1u);
        // The expected line quotes the member's own text and ends with the Ne reader's full name.
        EXPECT_EQ(log.at(spdlog::level::err),
                  std::vector<std::string>({"[Json parsing] Failed to convert string('" +
                                            std::string(doc["n"].GetString()) +
                                            "') into number in json::" + reader}));
    }
}

// The Ne forms convert a number at the start of a text: "  -12abc" gives -12, since leading spaces
// are skipped and trailing text is ignored. "-1" becomes 4294967295 for getUIntNe, and the uint64
// maximum reads back exactly.
TEST(JsonFieldsTest, NeFormsTakeNumbersAndConvertTexts) {
    const auto doc = parse(R"({"i": "  -12abc", "u": "-1", "w": "18446744073709551615",
                               "d": 7, "o": {}, "big": 3000000000})");
    std::int32_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    EXPECT_TRUE(json::getIntNe(doc, "i", i));
    EXPECT_EQ(i, -12);
    EXPECT_TRUE(json::getUIntNe(doc, "u", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(json::getUInt64Ne(doc, "w", u));
    EXPECT_EQ(u, 18446744073709551615u);
    EXPECT_TRUE(json::getDoubleNe(doc, "d", d));
    EXPECT_EQ(d, 7);

    // An object, or an integer beyond int32 read as a double, is a plain wrong type for an Ne
    // form: it returns false, leaves the target unchanged and, unlike unconvertible text, logs
    // nothing.
    webtest::CollectingLog log(true);
    EXPECT_FALSE(json::getIntNe(doc, "o", i));
    EXPECT_FALSE(json::getDoubleNe(doc, "big", d));
    EXPECT_EQ(d, 7);
    EXPECT_TRUE(log.lines().empty());
}

// getBool takes only JSON booleans. getBoolNe also takes the texts "True", "1" and "False", where
// case matters, so "TRUE" and "yes" fail. It takes numbers too: zero is false and any other
// number, even -0.5 or 3000000000, is true.
TEST(JsonFieldsTest, TruthValues) {
    struct Case {
        const char* json;
        std::optional<bool> ne;  // stored by getBoolNe; nothing: false, unchanged
        std::optional<bool> out; // stored by getBool; nothing: wrong type
    };
    const Case cases[] = {
        {R"({"b": true})", true, true},
        {R"({"b": false})", false, false},
        {R"({"b": "True"})", true, std::nullopt},
        {R"({"b": "1"})", true, std::nullopt},
        {R"({"b": "False"})", false, std::nullopt},
        {R"({"b": "yes"})", std::nullopt, std::nullopt},
        {R"({"b": "TRUE"})", std::nullopt, std::nullopt},
        {R"({"b": 0.0})", false, std::nullopt},
        {R"({"b": 3000000000})", true, std::nullopt},
        {R"({"b": -0.5})", true, std::nullopt},
        {R"({"b": []})", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto doc = parse(c.json);
        // Running each case from both starting values shows that a rejected value leaves either
        // one unchanged and that an accepted false overwrites true.
        for (const bool initial : {false, true}) {
            bool out = initial;
            EXPECT_EQ(json::getBoolNe(doc, "b", out), c.ne.has_value());
            EXPECT_EQ(out, c.ne.value_or(initial));
        }
        bool out = false;
        if (c.out) {
            EXPECT_TRUE(json::getBool(doc, "b", out));
            EXPECT_EQ(out, *c.out);
            EXPECT_EQ(json::getBool(doc, "b"), *c.out);
        } else {
            EXPECT_EQ(logicErrorOf([&] { json::getBool(doc, "b", out); }), wrongType("b", "Bool"));
            EXPECT_EQ(logicErrorOf([&] { json::getBool(doc, "b"); }), wrongType("b", "Bool"));
        }
    }
}

TEST(JsonFieldsTest, Texts) {
    rapidjson::Document doc;
    // The text holds an escaped NUL, non-ASCII letters, a surrogate pair and a repeated key "k".
    doc.Parse(R"({"s": "a\u0000b", "u": "gr\u00fc\u00dfe \ud83d\ude00", "n": 1, "k": 1, "k": 2})");
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(json::getString(doc, "s"), "a");
    std::wstring wide;
    EXPECT_TRUE(json::getWstring(doc, "u", wide));
    // The escaped surrogate pair decodes to the same wide text as the literal U+1F600.
    EXPECT_EQ(wide, L"gr\u00fc\u00dfe \U0001F600");
    EXPECT_TRUE(json::getWstringNe(doc, "u", wide));
    EXPECT_EQ(json::getWstring(doc, "u"), wide);

    std::string text = "kept";
    // A number asked for as a string fails the Ne form quietly and throws a wrong-type error
    // naming String from the other forms.
    EXPECT_FALSE(json::getStringNe(doc, "n", text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(logicErrorOf([&] { json::getString(doc, "n", text); }), wrongType("n", "String"));
    EXPECT_EQ(logicErrorOf([&] { json::getWstring(doc, "n"); }), wrongType("n", "String"));

    // The first of two members with one name counts.
    EXPECT_EQ(json::getInt(doc, "k"), 1);
    // Keys are whole and case-sensitive.
    EXPECT_EQ(logicErrorOf([&] { json::getInt(doc, "K"); }), missing("K"));
    EXPECT_EQ(logicErrorOf([&] { json::getInt(doc, "kk"); }), missing("kk"));
    // A three-byte key with a NUL inside is matched whole, so it is not cut at the NUL to match
    // "k", and it throws.
    EXPECT_THROW(json::getInt(doc, std::string_view("k\0x", 3)), std::logic_error);
}

// An array has no members: the key "0" is not taken as an index.
TEST(JsonFieldsTest, NonObjectValueHasNoMembers) {
    const auto doc = parse("[1, 2]");
    std::int32_t i = 0;
    EXPECT_FALSE(json::getIntNe(doc, "0", i));
    EXPECT_EQ(logicErrorOf([&] { json::getInt(doc, "0"); }), missing("0"));
}

// Builds a date field by field, narrowing each part to int16.
dt::Date ymd(int year, int month, int day) {
    dt::Date date;
    date.year = std::int16_t(year);
    date.month = std::int16_t(month);
    date.day = std::int16_t(day);
    return date;
}

// With the STD format only "2025-07-06" parses, while the month-first "7/6/2025" fails; a failed
// parse, a text that is no date, and a number all leave the target unchanged.
TEST(JsonFieldsTest, Dates) {
    const auto doc = parse(R"({"iso": "2025-07-06", "usa": "7/6/2025", "bad": "soon", "n": 5})");
    dt::Date date;
    EXPECT_TRUE(json::getDateNe(doc, "iso", date, dt::DateFormat::STD));
    EXPECT_EQ(date, ymd(2025, 7, 6));

    dt::Date untouched = ymd(2000, 1, 1);
    EXPECT_FALSE(json::getDateNe(doc, "usa", untouched, dt::DateFormat::STD));
    EXPECT_FALSE(json::getDateNe(doc, "bad", untouched));
    EXPECT_FALSE(json::getDateNe(doc, "n", untouched));
    EXPECT_EQ(untouched, ymd(2000, 1, 1));

    // Without a format, the process-wide list decides.
    const std::vector<dt::DateFormat> saved = dt::dateFormats;
    dt::dateFormats.clear();
    dt::Date listed;
    EXPECT_FALSE(json::getDateNe(doc, "iso", listed));
    dt::dateFormats = {dt::DateFormat::USSR, dt::DateFormat::USA};
    EXPECT_TRUE(json::getDateNe(doc, "usa", listed));
    EXPECT_EQ(listed, ymd(2025, 7, 6));
    EXPECT_FALSE(json::getDateNe(doc, "iso", listed));
    dt::dateFormats = saved;
}

// RFC-style texts, with or without a weekday and at +0200 or +0000, all give 12:05:09 UTC once
// converted with toUTC; a date-only text fails with a message that names its key, and a number
// gives the String wrong-type error.
TEST(JsonFieldsTest, DateTimes) {
    const auto doc = parse(R"({"rfc": "Sun, 06 Jul 2025 14:05:09 +0200",
                               "noDay": "6 Jul 2025 12:05:09 +0000",
                               "iso": "2025-07-06", "n": 1})");
    const QDateTime expected(QDate(2025, 7, 6), QTime(12, 5, 9), Qt::UTC);
    EXPECT_EQ(json::getDatetime(doc, "rfc").toUTC(), expected);
    EXPECT_EQ(json::getDatetime(doc, "noDay").toUTC(), expected);
    EXPECT_EQ(logicErrorOf([&] { json::getDatetime(doc, "iso"); }), "Failed to parse date at iso");
    EXPECT_EQ(logicErrorOf([&] { json::getDatetime(doc, "n"); }), wrongType("n", "String"));
}

// parseSequence walks the keys in order from the root and returns the address of the last value
// inside the document itself; it returns nullptr for an empty key list, a key that is missing, or
// a step into a value that is no object.
TEST(JsonFieldsTest, ParseSequence) {
    const auto nested = parse(R"({"a": {"b": 1}})");
    const json::Value* found = json::parseSequence(nested, {"a", "b"});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetInt(), 1);
    EXPECT_EQ(json::parseSequence(nested, {"a"}), &nested["a"]);
    EXPECT_EQ(json::parseSequence(nested, {"a", "c"}), nullptr);
    EXPECT_EQ(json::parseSequence(nested, {}), nullptr);
    EXPECT_EQ(json::parseSequence(nested, {"a", "b", "c"}), nullptr);

    const auto flat = parse(R"({"a": 1})");
    EXPECT_EQ(json::parseSequence(flat, {"a", "b"}), nullptr);
    EXPECT_EQ(json::parseSequence(parse("[1]"), {"a"}), nullptr);
}

// Order of json::types; the wrong-type errors use these names.
TEST(JsonFieldsTest, TypeNamesTable) {
    const std::vector<std::string_view> names(json::types.begin(), json::types.end());
    EXPECT_EQ(names, std::vector<std::string_view>({"String", "Integer", "Unsigned", "UInt_64",
                                                    "Float", "Double", "Bool", "Number"}));
}

} // namespace

/*
 * Tests the JSON conversions for wide strings, dates, stamps, times, UUIDs and optional tenant
 * ids. Each value is written with nlohmann::json and read back through get, through get_to, and
 * through a parse of the dumped text. Failures are checked two ways: parseFailure returns the
 * whole ParseException message for comparison, and get_to on a preset target shows that a failed
 * read leaves the target as it was. Date and stamp tests run under the JsonUtilsDates fixture,
 * because dt::initParser fills the process-wide dt::dateFormats list; the fixture empties that
 * list before each test and restores it afterwards.
 */
#include "common/date_layout.h"
#include "common/parse_exception.h"
#include "common/u_JsonUtils.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using json = nlohmann::json;
using TenantId = StringId<char, TenantIdTag>;
using dt::Date;
using dt::Stamp;
using dt::Time;

// The list of date layouts is process-wide: each test starts with it empty, as both programs
// run, and leaves it as it found it.
class JsonUtilsDates : public ::testing::Test {
protected:
    // std::exchange moves the current layouts into saved_ and leaves dateFormats empty in one
    // step, so no test sees layouts that an earlier test or other setup left behind.
    void SetUp() override { saved_ = std::exchange(dt::dateFormats, {}); }
    // Moving the saved list back also discards whatever dt::initParser added during the test;
    // without it a layout such as m/d/yyyy would change how later tests read dates.
    void TearDown() override { dt::dateFormats = std::move(saved_); }

private:
    std::vector<dt::DateFormat> saved_;
};

// The target is taken by value, so the conversion writes into a copy and the caller's value is
// untouched. The function returns the ParseException message, or "no exception" when get_to
// succeeds, so a test can compare the full text, function signature included. Other exceptions,
// such as json::type_error, pass through uncaught.
template <typename T>
std::string parseFailure(const json& j, T target) {
    try {
        j.get_to(target);
    } catch (const ParseException& e) {
        return e.what();
    }
    return "no exception";
}

// --- Wide strings ---------------------------------------------------------------------------

TEST(JsonUtilsWide, RoundTripsAsUtf8) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    // Each case pairs a wide text with its expected UTF-8 bytes. The last case builds both strings
    // with explicit lengths around an embedded NUL, which shows the conversion goes by size and
    // does not stop at the first NUL.
    const Case cases[] = {
        {L"", ""},
        {L"plain", "plain"},
        {L"Gr\u00FC\u00DFe", "Gr\xC3\xBC\xC3\x9F"
                             "e"},
        {L"\u20AC 5", "\xE2\x82\xAC 5"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        // The wstring_view and wstring overloads must give equal JSON strings. Reading as
        // std::string exposes the stored UTF-8 bytes, and reading as std::wstring converts them
        // back.
        const json fromView = std::wstring_view(c.wide);
        const json fromString = c.wide;
        ASSERT_TRUE(fromView.is_string());
        EXPECT_EQ(fromView.get<std::string>(), c.utf8);
        EXPECT_EQ(fromString, fromView);
        EXPECT_EQ(fromView.get<std::wstring>(), c.wide);
        // Through text: the parser's escapes and raw UTF-8 both come back.
        EXPECT_EQ(json::parse(fromView.dump()).get<std::wstring>(), c.wide);
    }
}

// What cannot be converted is skipped, and the neighbouring ASCII letters stay. On writing, the
// lone high surrogate before 'b' and the lone low surrogate at the end vanish. On reading, an
// invalid byte and a multi-byte sequence cut off by the end of the text vanish.
TEST(JsonUtilsWide, DropsUnpairedSurrogatesAndInvalidUtf8) {
    const std::wstring lone = {L'a', static_cast<wchar_t>(0xD800), L'b',
                               static_cast<wchar_t>(0xDC00)};
    EXPECT_EQ(json(std::wstring_view(lone)).get<std::string>(), "ab");
    EXPECT_EQ(json(std::string("a\xFF"
                               "b\xC3"))
                  .get<std::wstring>(),
              L"ab");
    // An overlong encoding of '/' is not read as '/'.
    EXPECT_EQ(json(std::string("x\xC0\xAFy")).get<std::wstring>(), L"xy");
}

// get_to replaces the text rather than appending to it, and an empty JSON string empties the
// target.
TEST(JsonUtilsWide, ReadingReplacesTheTarget) {
    std::wstring target = L"previous text";
    json("new").get_to(target);
    EXPECT_EQ(target, L"new");
    json("").get_to(target);
    EXPECT_EQ(target, L"");
}

// A number, null, array or object is rejected with json::type_error before the target is changed.
// The message uses the library's "type must be string, but is ..." wording, checked here for null.
TEST(JsonUtilsWide, NonStringIsATypeErrorAndLeavesTheTarget) {
    for (const json& j : {json(5), json(nullptr), json::array({"a"}), json{{"k", "v"}}}) {
        std::wstring target = L"kept";
        EXPECT_THROW(j.get_to(target), json::type_error) << j.dump();
        EXPECT_EQ(target, L"kept");
    }
    try {
        (void)json(nullptr).get<std::wstring>();
        ADD_FAILURE();
    } catch (const json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("type must be string, but is null"), std::string::npos)
            << e.what();
    }
}

// A wide string inside an object is dumped as UTF-8 and read back through at() to the same wide
// text.
TEST(JsonUtilsWide, InsideObjects) {
    const json object = {{"name", std::wstring(L"Caf\u00E9")}};
    EXPECT_EQ(object.dump(), "{\"name\":\"Caf\xC3\xA9\"}");
    EXPECT_EQ(json::parse(object.dump()).at("name").get<std::wstring>(), L"Caf\u00E9");
}

// --- Dates ----------------------------------------------------------------------------------

TEST_F(JsonUtilsDates, DateWritesStdOrEmpty) {
    // Valid dates are written as yyyy-mm-dd, and 1582-01-01 and 2199-12-31 are still written.
    // Date::ZERO, an impossible day such as February 31, month 13, and the SMALL and BIG values
    // all become an empty string; none of them throws.
    EXPECT_EQ(json(dt::ymd(2025, 7, 6)), "2025-07-06");
    EXPECT_EQ(json(dt::ymd(1582, 1, 1)), "1582-01-01");
    EXPECT_EQ(json(dt::ymd(2199, 12, 31)), "2199-12-31");
    EXPECT_EQ(json(Date::ZERO), "");
    EXPECT_EQ(json(dt::ymd(2025, 2, 31)), "");
    EXPECT_EQ(json(dt::ymd(2025, 13, 1)), "");
    EXPECT_EQ(json(Date::SMALL), "");
    EXPECT_EQ(json(Date::BIG), "");
}

// Each date round-trips both directly and through dumped text. Date::ZERO returns from its empty
// string, so reading "" gives ZERO rather than failing. 2024-02-29 covers a leap day.
TEST_F(JsonUtilsDates, DateReadsBackWhatItWrites) {
    for (const Date date : {dt::ymd(2025, 7, 6), dt::ymd(2024, 2, 29), dt::ymd(1582, 1, 1),
                            dt::ymd(2199, 12, 31), Date::ZERO}) {
        const json j = date;
        EXPECT_EQ(j.get<Date>(), date) << j.dump();
        EXPECT_EQ(json::parse(j.dump()).get<Date>(), date) << j.dump();
    }
}

// A date may carry a time and a zone (Z, +hh:mm or -hhmm), and only the calendar day is kept, with
// no shift for the offset: 23:59:59-0500 still gives July 6. The preset 2000-01-01 proves that
// get_to overwrote the target.
TEST_F(JsonUtilsDates, DateReadsStampsWithAnOffset) {
    struct Case {
        const char* text;
        Date expected;
    };
    const Case cases[] = {
        {"2025-07-06 14:05:09Z", dt::ymd(2025, 7, 6)},
        {"2025-07-06T00:00:00+02:00", dt::ymd(2025, 7, 6)},
        {"2025-07-06T23:59:59-0500", dt::ymd(2025, 7, 6)},
        {"2025-07-06Z", dt::ymd(2025, 7, 6)},
    };
    for (const auto& c : cases) {
        Date date = dt::ymd(2000, 1, 1);
        json(c.text).get_to(date);
        EXPECT_EQ(date, c.expected) << c.text;
    }
}

// With no layouts configured, the slash form fails. After dt::initParser("m/d/yyyy") it is read
// both with and without a trailing time, and the standard form keeps working alongside the
// configured layout.
TEST_F(JsonUtilsDates, DateUsesTheConfiguredLayouts) {
    EXPECT_EQ(parseFailure(json("7/6/2025"), Date{}),
              "[void dt::from_json(const nlohmann::json &, dt::Date &)] Couldn't convert "
              "7/6/2025 to a date");
    dt::initParser("m/d/yyyy");
    EXPECT_EQ(json("7/6/2025").get<Date>(), dt::ymd(2025, 7, 6));
    EXPECT_EQ(json("7/6/2025 14:05:09").get<Date>(), dt::ymd(2025, 7, 6));
    EXPECT_EQ(json("2025-07-06").get<Date>(), dt::ymd(2025, 7, 6));
}

TEST_F(JsonUtilsDates, DateStdComesBeforeTheConfiguredLayouts) {
    // A layout that reads the STD text differently must not change what to_json wrote.
    dt::initParser("yyyy-dd-mm");
    // The assertion makes sure the layout really was installed, so the next check proves the order
    // and not just an empty list. The standard form is tried first, so 2025-07-06 stays July 6
    // instead of becoming day 7 of month 6.
    ASSERT_FALSE(dt::dateFormats.empty());
    EXPECT_EQ(json(dt::ymd(2025, 7, 6)).get<Date>(), dt::ymd(2025, 7, 6));
}

// The rejected inputs are an impossible month or day, text that is not a date, trailing or leading
// characters, hour 25, and a time with no zone. A zoned time such as 14:05:09Z is accepted above.
TEST_F(JsonUtilsDates, DateFailures) {
    for (const char* text : {"2025-13-01", "2025-02-30", "garbage", "20250706x", " 2025-07-06",
                             "2025-07-06 25:00:00Z", "2025-07-06 14:05:09"}) {
        Date date = dt::ymd(2000, 1, 1);
        EXPECT_EQ(parseFailure(json(text), date),
                  std::string("[void dt::from_json(const nlohmann::json &, dt::Date &)] "
                              "Couldn't convert ") +
                      text + " to a date");
        // The same inputs through get_to throw and leave the preset date in place.
        EXPECT_THROW(json(text).get_to(date), ParseException);
        EXPECT_EQ(date, dt::ymd(2000, 1, 1)) << text;
    }
    Date date = dt::ymd(2000, 1, 1);
    // A JSON number or null is a type error, not a ParseException, so the integer 20250706 is
    // never read as a date.
    EXPECT_THROW(json(20250706).get_to(date), json::type_error);
    EXPECT_THROW(json(nullptr).get_to(date), json::type_error);
    EXPECT_EQ(date, dt::ymd(2000, 1, 1));
}

// --- Stamps ---------------------------------------------------------------------------------

TEST_F(JsonUtilsDates, StampWritesStdOrEmpty) {
    const Date day = dt::ymd(2025, 7, 6);
    // A stamp is written as yyyy-mm-dd hh:mm:ss. Any field out of range gives an empty string,
    // including hour 24, a negative minute or second field, and February 29 of a non-leap year,
    // and so does Stamp::ZERO.
    EXPECT_EQ(json(Stamp(day, Time(14, 5, 9))), "2025-07-06 14:05:09");
    EXPECT_EQ(json(Stamp(day, Time(0, 0, 0))), "2025-07-06 00:00:00");
    EXPECT_EQ(json(Stamp(day, Time(23, 59, 59))), "2025-07-06 23:59:59");
    EXPECT_EQ(json(Stamp(day, Time(24, 0, 0))), "");
    EXPECT_EQ(json(Stamp(day, Time(12, 60, 0))), "");
    EXPECT_EQ(json(Stamp(day, Time(12, 0, 60))), "");
    EXPECT_EQ(json(Stamp(day, Time(-1, 0, 0))), "");
    EXPECT_EQ(json(Stamp(day, Time(12, -1, 0))), "");
    EXPECT_EQ(json(Stamp(dt::ymd(2025, 2, 29), Time(12, 0, 0))), "");
    EXPECT_EQ(json(Stamp::ZERO), "");
}

TEST_F(JsonUtilsDates, StampReadsBackWhatItWrites) {
    // The cases cover a leap-day stamp at the last second of the day, and Stamp::ZERO, which
    // returns through its empty string.
    for (const Stamp stamp :
         {Stamp(dt::ymd(2025, 7, 6), Time(14, 5, 9)), Stamp(dt::ymd(2025, 7, 6), Time(0, 0, 0)),
          Stamp(dt::ymd(2024, 2, 29), Time(23, 59, 59)), Stamp::ZERO}) {
        const json j = stamp;
        EXPECT_EQ(j.get<Stamp>(), stamp) << j.dump();
        EXPECT_EQ(json::parse(j.dump()).get<Stamp>(), stamp) << j.dump();
    }
}

TEST_F(JsonUtilsDates, StampReadsOtherStdForms) {
    // Besides the written form, the reader accepts a T separator, a time without seconds (seconds
    // become 0) and a bare date (midnight).
    EXPECT_EQ(json("2025-07-06T14:05:09").get<Stamp>(), Stamp(dt::ymd(2025, 7, 6), Time(14, 5, 9)));
    EXPECT_EQ(json("2025-07-06 14:05").get<Stamp>(), Stamp(dt::ymd(2025, 7, 6), Time(14, 5, 0)));
    EXPECT_EQ(json("2025-07-06").get<Stamp>(), Stamp(dt::ymd(2025, 7, 6), Time(0, 0, 0)));
}

TEST_F(JsonUtilsDates, StampUsesTheConfiguredLayouts) {
    // Without layouts the slash form throws. After dt::initParser the same text reads, time
    // included.
    EXPECT_THROW((void)json("7/6/2025 14:05:09").get<Stamp>(), ParseException);
    dt::initParser("m/d/yyyy");
    EXPECT_EQ(json("7/6/2025 14:05:09").get<Stamp>(), Stamp(dt::ymd(2025, 7, 6), Time(14, 5, 9)));
}

TEST_F(JsonUtilsDates, StampFailures) {
    // Unlike the date reader, the stamp reader refuses a Z zone, and it also refuses trailing text
    // and impossible fields. Each message names the Stamp overload, and the preset stamp is kept.
    for (const char* text : {"garbage", "2025-13-01 00:00:00", "2025-07-06 25:00:00",
                             "2025-07-06 14:05:09Z", "2025-07-06 14:05:09 x"}) {
        Stamp stamp(dt::ymd(2000, 1, 1), Time(1, 2, 3));
        EXPECT_EQ(parseFailure(json(text), stamp),
                  std::string("[void dt::from_json(const nlohmann::json &, dt::Stamp &)] "
                              "Couldn't convert ") +
                      text + " to a stamp");
        EXPECT_THROW(json(text).get_to(stamp), ParseException);
        EXPECT_EQ(stamp, Stamp(dt::ymd(2000, 1, 1), Time(1, 2, 3))) << text;
    }
    // A JSON number is a type error.
    EXPECT_THROW((void)json(1.5).get<Stamp>(), json::type_error);
}

// --- Times ----------------------------------------------------------------------------------

TEST(JsonUtilsTime, WritesStdOrEmpty) {
    // A time is written as hh:mm:ss with zero padding. Hour 24, a negative field, a seconds value
    // of 60 and Time::INVALID become empty, even though the reader below accepts 24:00:00.
    EXPECT_EQ(json(Time(14, 5, 9)), "14:05:09");
    EXPECT_EQ(json(Time(0, 0, 0)), "00:00:00");
    EXPECT_EQ(json(Time(23, 59, 59)), "23:59:59");
    EXPECT_EQ(json(Time(24, 0, 0)), "");
    EXPECT_EQ(json(Time::INVALID), "");
    EXPECT_EQ(json(Time(-1, 0, 0)), "");
    EXPECT_EQ(json(Time(0, 0, 60)), "");
}

TEST(JsonUtilsTime, ReadsTheTimeForms) {
    struct Case {
        const char* text;
        Time expected;
    };
    // The accepted forms include hh:mm, fractional seconds that are dropped (14:05:09.5 gives 9
    // seconds), compact hhmmss, and 12-hour clocks with AM/PM in either case, with or without a
    // space. In that form 12:00am is midnight. 24:00:00 is accepted too.
    const Case cases[] = {
        {"14:05", Time(14, 5, 0)},    {"14:05:09", Time(14, 5, 9)}, {"14:05:09.5", Time(14, 5, 9)},
        {"140509", Time(14, 5, 9)},   {"2:05 PM", Time(14, 5, 0)},  {"12:00am", Time(0, 0, 0)},
        {"24:00:00", Time(24, 0, 0)}, {"00:00:00", Time(0, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json(c.text).get<Time>(), c.expected) << c.text;
    }
    // Every time that is written non-empty reads back unchanged.
    for (const Time time : {Time(14, 5, 9), Time(0, 0, 0), Time(23, 59, 59)}) {
        EXPECT_EQ(json(time).get<Time>(), time);
    }
}

TEST(JsonUtilsTime, Failures) {
    // An empty string fails for a time, while for Date and Stamp it is the written form of ZERO.
    // Each failure keeps the preset Time(1, 2, 3).
    for (const char* text : {"25:00", "14:60", "", "abc", "14:05:09 x"}) {
        Time time(1, 2, 3);
        EXPECT_EQ(parseFailure(json(text), time),
                  std::string("[void dt::from_json(const nlohmann::json &, dt::Time &)] "
                              "Couldn't convert ") +
                      text + " to a time");
        EXPECT_THROW(json(text).get_to(time), ParseException);
        EXPECT_EQ(time, Time(1, 2, 3)) << text;
    }
    // A JSON number such as 1405 is a type error and is never read as hhmm.
    EXPECT_THROW((void)json(1405).get<Time>(), json::type_error);
}

// --- UUIDs ----------------------------------------------------------------------------------

TEST(JsonUtilsUuid, RoundTrip) {
    // uuid::generate gives a fresh text on each run. The JSON string equals toString(), and it
    // reads back both directly and after a dump.
    const Uuid generated = Uuid::fromStringThrow(uuid::generate());
    const json j = generated;
    ASSERT_TRUE(j.is_string());
    EXPECT_EQ(j.get<std::string>(), generated.toString());
    EXPECT_EQ(j.get<Uuid>(), generated);
    EXPECT_EQ(json::parse(j.dump()).get<Uuid>(), generated);

    // A fixed upper-case input is written in lower case inside braces, and the reader also accepts
    // the same digits without braces.
    const json fixed = Uuid::fromStringThrow("0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(fixed.dump(), "\"{0f8fad5b-d9cb-469f-a165-70867728950e}\"");
    EXPECT_EQ(json("0f8fad5b-d9cb-469f-a165-70867728950e").get<Uuid>(), fixed.get<Uuid>());
}

TEST(JsonUtilsUuid, Failures) {
    const Uuid original = Uuid::fromStringThrow(uuid::generate());
    // Each of these three texts is refused with "Invalid UUID " followed by the input, and the
    // target keeps its generated value.
    for (const char* text : {"", "not a uuid", "{00000000-0000-0000-0000-000000000000}"}) {
        Uuid target = original;
        try {
            json(text).get_to(target);
            ADD_FAILURE() << text;
        } catch (const ParseException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid UUID ") + text);
        }
        EXPECT_EQ(target, original);
    }
    Uuid target = original;
    // Non-string JSON throws json::type_error instead of ParseException, and the target is again
    // unchanged.
    EXPECT_THROW(json(42).get_to(target), json::type_error);
    EXPECT_THROW(json(nullptr).get_to(target), json::type_error);
    EXPECT_EQ(target, original);
}

// --- Optional tenant ids --------------------------------------------------------------------

TEST(JsonUtilsTenantId, Reads) {
    // JSON null resets the optional to empty. Any JSON string, even an empty one, gives a present
    // id with that text, so an absent id and an empty id stay distinct.
    std::optional<TenantId> id = TenantId("old");
    json(nullptr).get_to(id);
    EXPECT_FALSE(id.has_value());

    json("").get_to(id);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->view(), "");

    json("tenant-42").get_to(id);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->view(), "tenant-42");

    // The same rules hold for values taken out of a parsed object.
    const auto object = json::parse(R"({"tenantId": null, "other": "t1"})");
    EXPECT_FALSE(object.at("tenantId").get<std::optional<TenantId>>().has_value());
    EXPECT_EQ(object.at("other").get<std::optional<TenantId>>(), TenantId("t1"));
}

TEST(JsonUtilsTenantId, NonStringIsATypeErrorAndLeavesTheTarget) {
    // Numbers, booleans, arrays and objects throw json::type_error whether or not the optional
    // held a value, and neither target changes.
    for (const json& j : {json(7), json(true), json::array(), json::object()}) {
        std::optional<TenantId> id = TenantId("kept");
        EXPECT_THROW(j.get_to(id), json::type_error) << j.dump();
        EXPECT_EQ(id, TenantId("kept"));
        std::optional<TenantId> empty;
        EXPECT_THROW(j.get_to(empty), json::type_error) << j.dump();
        EXPECT_FALSE(empty.has_value());
    }
}

TEST(JsonUtilsTenantId, RoundTrip) {
    // An absent id writes as null. Both the empty id and an id with non-ASCII UTF-8 bytes come
    // back equal after a dump and parse.
    for (const std::optional<TenantId>& id :
         {std::optional<TenantId>(), std::optional<TenantId>(TenantId("")),
          std::optional<TenantId>(TenantId("t-\xC3\xA9"))}) {
        const json j = id;
        EXPECT_EQ(j.is_null(), !id.has_value());
        EXPECT_EQ(json::parse(j.dump()).get<std::optional<TenantId>>(), id) << j.dump();
    }
}

} // namespace

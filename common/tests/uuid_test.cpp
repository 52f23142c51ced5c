/*
 * Checks the UUID helpers. uuid::isValid must match the braced 8-4-4-4-12 hex pattern against the
 * whole text. uuid::generate must give distinct braced lower-case version 4 texts.
 * Uuid::fromStringThrow accepts braced or bare text in either case and throws ParseException for
 * anything else, including the null UUID. Several tests pass substrings of a longer string, so
 * only the characters inside the view may decide the result. Generated texts are fed back to
 * isValid and to the parser, which ties the three helpers together.
 */
#include "common/parse_exception.h"
#include "common/tests/date_test_support.h"
#include "common/u_Uuid.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The same value in both spellings. isValid accepts only the braced one, while fromStringThrow
// reads both as one Uuid.
constexpr std::string_view braced = "{0f8fad5b-d9cb-469f-a165-70867728950e}";
constexpr std::string_view bare = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::string upper(std::string_view text) {
    std::string out(text);
    // Characters go through unsigned char because std::toupper on a negative char value is
    // undefined, and that matters for non-ASCII bytes.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

TEST(UuidPattern, IsTheBracedGrouping) {
    // Hex digits of either case are allowed in every group, which is why the upper-case and
    // mixed-case rows below are valid.
    EXPECT_EQ(uuid::regexPattern(), "{[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-"
                                    "[a-fA-F0-9]{12}}");
}

TEST(UuidIsValid, Table) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    // Rows with extra characters before or after the UUID are rejected, so isValid matches the
    // whole text rather than searching inside it. The all-zero row shows that it checks shape
    // only, unlike fromStringThrow.
    const Case cases[] = {
        {braced, true},
        {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", true},
        {"{0f8FAD5b-d9CB-469f-A165-70867728950e}", true},
        {"{00000000-0000-0000-0000-000000000000}", true}, // the shape only
        {bare, false},                                    // braces are required here
        {"{0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        {"{0f8fad5-d9cb-469f-a165-70867728950e}", false},   // group of 7
        {"{0f8fad5bb-d9cb-469f-a165-70867728950e}", false}, // group of 9
        {"{0f8fad5b-d9cb-469f-a165-70867728950}", false},   // last group of 11
        {"{0f8fad5b-d9cb-469f-a165-70867728950e0}", false}, // last group of 13
        {"{0f8fad5bd9cb-469f-a165-70867728950e-}", false},  // hyphen moved
        {"{0f8fad5b-d9cb-469g-a165-70867728950e}", false},  // 'g'
        {"{0f8fad5b-d9cb-469f-a165-7086772895 e}", false},
        {"{0f8fad5b-d9cb-469f-a165-70867728950\xC3\xA9}", false}, // é
        {"{0f8fad5b_d9cb_469f_a165_70867728950e}", false},
        {"({0f8fad5b-d9cb-469f-a165-70867728950e})", false}, // a search would find it
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}\n", false},
        {" {0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        {"[0f8fad5b-d9cb-469f-a165-70867728950e]", false},
        {"", false},
        {"{}", false},
    };
    for (const auto& c : cases) {
        const dt_test::ExactBuffer<char> buffer(c.text);
        EXPECT_EQ(uuid::isValid(buffer.view()), c.valid) << c.text;
    }
}

TEST(UuidIsValid, ReadsOnlyTheView) {
    const std::string text = std::string(braced) + "tail";
    // braced.size() is 38, so substr(0, 38) is exactly the braced UUID and the "tail" after it
    // must not count. One character fewer cuts off the closing brace and fails.
    EXPECT_TRUE(uuid::isValid(std::string_view(text).substr(0, braced.size())));
    EXPECT_FALSE(uuid::isValid(std::string_view(text).substr(0, braced.size() - 1)));
}

TEST(UuidGenerate, BracedLowerCaseVersion4) {
    // Repeated because each result is random, and a single round could pass by chance.
    for (int i = 0; i < 100; ++i) {
        const std::string text = uuid::generate();
        // 38 is 32 hex digits, 4 hyphens and 2 braces. ASSERT stops the round, so the index checks
        // below never read past a short string.
        ASSERT_EQ(text.size(), 38u) << text;
        EXPECT_EQ(text.front(), '{');
        EXPECT_EQ(text.back(), '}');
        EXPECT_EQ(text, [&] {
            std::string lower = text;
            std::ranges::transform(lower, lower.begin(),
                                   [](unsigned char c) { return std::tolower(c); });
            return lower;
        }()) << "not lower case";
        EXPECT_TRUE(uuid::isValid(text)) << text;
        EXPECT_TRUE(uuid::isValid(upper(text))) << text;
        // substr(1, 36) is the bare form, which isValid must reject because braces are required.
        EXPECT_FALSE(uuid::isValid(std::string_view(text).substr(1, 36))) << text;
        // {xxxxxxxx-xxxx-Mxxx-Nxxx-xxxxxxxxxxxx}: version 4, variant 10xx.
        EXPECT_EQ(text[15], '4') << text;
        // With '{' at index 0, the version digit checked above sits at 15 (after 8 digits and
        // hyphens at 9 and 14), and the variant digit sits at 20. Variant bits 10xx allow only 8,
        // 9, a or b there.
        EXPECT_NE(std::string_view("89ab").find(text[20]), std::string_view::npos) << text;
        // QUuid::Random is Qt's name for version 4, so the parsed value must agree with the text.
        EXPECT_EQ(Uuid::fromStringThrow(text).value().version(), QUuid::Random);
    }
}

TEST(UuidGenerate, DistinctAcrossCallsAndThreads) {
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::vector<std::string>> results(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread appends only to its own vector, so no locking is needed. The results are
        // merged after every join.
        workers.emplace_back([&out = results[t]] {
            for (int i = 0; i < perThread; ++i) {
                out.push_back(uuid::generate());
                // The expression is built on first use; concurrent first calls must be safe.
                if (!uuid::isValid(out.back())) {
                    // A marker replaces an assertion inside the worker, and the main thread
                    // reports it after joining.
                    out.back() = "invalid";
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    std::set<std::string> all;
    for (const auto& list : results) {
        for (const auto& text : list) {
            EXPECT_NE(text, "invalid");
            all.insert(text);
        }
    }
    // 4 threads times 500 is 2000, and a single duplicate shrinks the set and fails here.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * perThread));
}

TEST(UuidFromString, BracedBareAndUpperCaseReadTheSame) {
    const Uuid expected = Uuid::fromStringThrow(braced);
    // toString gives the braced lower-case form, so a braced lower-case input round-trips
    // unchanged.
    EXPECT_EQ(expected.toString(), braced);
    EXPECT_EQ(Uuid::fromStringThrow(bare), expected);
    EXPECT_EQ(Uuid::fromStringThrow(upper(braced)), expected);
    EXPECT_EQ(Uuid::fromStringThrow(upper(bare)), expected);
    // Compared with Qt's own parse of the same text, to show that the wrapped value matches.
    EXPECT_EQ(expected.value(), QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")));
}

TEST(UuidFromString, RejectsWhatIsNotExactlyAUuid) {
    // Unlike isValid, the parser takes bare text but refuses the null UUID, so both spellings of
    // the null UUID are listed.
    const std::string_view bad[] = {
        "",
        "{00000000-0000-0000-0000-000000000000}", // the null UUID
        "00000000-0000-0000-0000-000000000000",
        "{0f8fad5b-d9cb-469f-a165-70867728950e",        // no closing brace
        "0f8fad5b-d9cb-469f-a165-70867728950e}",        // no opening brace
        "{0f8fad5b-d9cb-469f-a165-70867728950e}x",      // trailing text
        "0f8fad5b-d9cb-469f-a165-70867728950e0",        // one digit too many
        "0f8fad5b-d9cb-469f-a165-70867728950",          // one digit short
        "(0f8fad5b-d9cb-469f-a165-70867728950e)",       // other brackets
        "0f8fad5b-d9cb-469f-a165-70867728950g",         // bad digit
        "0f8fad5b d9cb-469f-a165-70867728950e",         // bad separator
        "{0f8fad5b-d9cb-469f-a165-70867728950\xC3\xA9", // non-ASCII
    };
    for (const auto text : bad) {
        const dt_test::ExactBuffer<char> buffer(text);
        try {
            (void)Uuid::fromStringThrow(buffer.view());
            ADD_FAILURE() << "accepted " << text;
        } catch (const ParseException& e) {
            // The message is the fixed prefix followed by the input exactly as given.
            EXPECT_EQ(std::string(e.what()), "Invalid UUID " + std::string(text));
        }
    }
}

TEST(UuidFromString, ReadsExactlyTheView) {
    // The bare digits inside a longer text: only the view counts, whatever follows it.
    const std::string text = std::string(bare) + "zz";
    // Both readings must give the same Uuid, so the bare 36 characters are read and the trailing
    // "zz" is ignored.
    EXPECT_EQ(Uuid::fromStringThrow(std::string_view(text).substr(0, bare.size())),
              Uuid::fromStringThrow(braced));
    // A braced text cut before its closing brace is not read on from the buffer.
    EXPECT_THROW((void)Uuid::fromStringThrow(braced.substr(0, braced.size() - 1)), ParseException);
}

TEST(UuidValue, DefaultIsNullAndCompares) {
    EXPECT_TRUE(Uuid().value().isNull());
    EXPECT_EQ(Uuid(), Uuid());
    // A fresh random UUID differs from the fixed one, which checks that == can also return false.
    EXPECT_FALSE(Uuid::fromStringThrow(uuid::generate()) == Uuid::fromStringThrow(braced));
}

} // namespace

/*
 * Pins which texts summarisePage summarises directly. It accepts an object with exactly an array
 * data and a string entityType, or exactly {"importFinished":true}. Every other text gives nullopt
 * and is left to the full reading. That includes a false marker, extra or duplicate keys, wrong
 * types, a top-level array or string, trailing content, a trailing comma, invalid UTF-8 and empty
 * input.
 */
#include "peers/plandeck-server/page_summary.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace plandeck {
namespace {

struct Case {
    std::string text;
    std::optional<PageSummary> summary;
};

TEST(PageSummary, ReadsPagesAndTheEndMarkerAndRefusesEverythingElse) {
    // records counts only the top-level elements of data. The nested arrays and objects in the
    // first case add nothing, so it counts 2.
    const std::vector<Case> cases = {
        {R"({"data":[{"a":1,"b":[1,2,{"c":[]}]},{"d":"x"}],"entityType":"Items"})",
         PageSummary{"Items", 2, false}},
        {R"({"entityType":"Boms","data":[]})", PageSummary{"Boms", 0, false}},
        // Records are counted whatever they are.
        {R"( {"data":[[1],"x",3,null,true,{}],"entityType":"OnHands"} )",
         PageSummary{"OnHands", 6, false}},
        {R"({"importFinished":true})", PageSummary{"", 0, true}},
        // Anything else is left to the full reading.
        {R"({"importFinished":false})", std::nullopt},
        {R"({"importFinished":true,"data":[]})", std::nullopt},
        {R"({"data":[],"entityType":"Items","extra":1})", std::nullopt},
        {R"({"data":[]})", std::nullopt},
        {R"({"entityType":"Items"})", std::nullopt},
        {R"({"data":[],"entityType":5})", std::nullopt},
        {R"({"data":{},"entityType":"Items"})", std::nullopt},
        {R"({"data":[],"data":[],"entityType":"Items"})", std::nullopt},
        {R"({"connectionStatus":"QBERR","errorMessage":"x","type":"internal"})", std::nullopt},
        {R"([{"data":[],"entityType":"Items"}])", std::nullopt},
        {R"("text")", std::nullopt},
        {R"({"data":[],"entityType":"Items"}{})", std::nullopt},
        {R"({"data":[1,],"entityType":"Items"})", std::nullopt},
        {"{\"data\":[\"\xff\"],\"entityType\":\"Items\"}", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto summary = summarisePage(c.text);
        // Presence must agree before the fields are compared, so a wrong nullopt fails here rather
        // than at a dereference below.
        ASSERT_EQ(summary.has_value(), c.summary.has_value());
        if (summary) {
            EXPECT_EQ(summary->entityType, c.summary->entityType);
            EXPECT_EQ(summary->records, c.summary->records);
            EXPECT_EQ(summary->endMarker, c.summary->endMarker);
        }
    }
}

} // namespace
} // namespace plandeck

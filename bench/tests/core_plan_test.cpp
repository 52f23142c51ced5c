#include "bench/core_plan.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>

namespace {

TEST(CorePlanTest, CoreListsAsTheSystemWritesThem) {
    struct Case {
        const char* text;
        std::optional<std::vector<int>> cores;
    };
    const Case cases[] = {
        {"6", std::vector{6}},
        {"6,7\n", std::vector{6, 7}},
        {"0-3,6", std::vector{0, 1, 2, 3, 6}},
        {"6,0-1,1", std::vector{0, 1, 6}},
        {"", std::nullopt},
        {"3-1", std::nullopt},
        {"1,", std::nullopt},
        {"1;2", std::nullopt},
        {"-1", std::nullopt},
        {"a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bench::parseCoreList(c.text), c.cores);
    }
}

// The proxy takes the last core allowed; the server the last other one that is a physical core
// of its own, a sibling only when nothing else is allowed, the proxy's core when it is the only
// one.
TEST(CorePlanTest, ProxyAndServerGetCoresOfTheirOwn) {
    struct Case {
        const char* name;
        std::vector<int> allowed;
        std::map<int, std::vector<int>> siblings; // of the cores that have any
        int proxy;
        int server;
    };
    const Case cases[] = {
        {"two cores", {6, 7}, {}, 7, 6},
        {"one core", {5}, {}, 5, 5},
        {"many cores", {0, 1, 2, 3, 4, 5, 6, 7}, {}, 7, 6},
        {"the next one a sibling", {0, 1, 2, 3}, {{3, {2, 3}}}, 3, 1},
        {"siblings numbered apart", {0, 1, 5}, {{5, {1, 5}}}, 5, 0},
        {"only a sibling besides", {1, 3}, {{3, {1, 3}}}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bench::CorePlan plan = bench::chooseCores(c.allowed, [&](int core) {
            const auto found = c.siblings.find(core);
            return found == c.siblings.end() ? std::vector{core} : found->second;
        });
        EXPECT_EQ(plan.proxy, c.proxy);
        EXPECT_EQ(plan.server, c.server);
    }
}

// A thread kept on a core may use that core alone; a core that cannot be is refused.
TEST(CorePlanTest, PinnedThreadStaysOnItsCore) {
    const std::vector<int> allowed = bench::allowedCores();
    ASSERT_FALSE(allowed.empty());
    const std::vector<int> siblings = bench::siblingsOf(allowed.front());
    EXPECT_NE(std::ranges::find(siblings, allowed.front()), siblings.end());
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);

    const int core = allowed.back();
    ASSERT_TRUE(bench::pinThisThread(core).has_value());
    EXPECT_EQ(bench::allowedCores(), std::vector{core});
    EXPECT_EQ(sched_getcpu(), core);
    EXPECT_FALSE(bench::pinThisThread(-1).has_value());
    EXPECT_FALSE(bench::pinThisThread(CPU_SETSIZE).has_value());
    EXPECT_EQ(bench::allowedCores(), std::vector{core});

    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
    EXPECT_EQ(bench::allowedCores(), allowed);
}

} // namespace

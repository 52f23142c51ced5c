/*
 * Rebuilds the test framework's filter matching so that main can find, before any test runs,
 * whether the filter selects any registered test across all shards. emptySelectionComplaint walks
 * every suite and test, skipping disabled ones unless they are asked for. It checks each
 * "Suite.Test" name with filterSelects, which splits the filter at '-' and tries its ':'-separated
 * patterns through globMatches. checkTestSelection prints the complaint and returns false when
 * nothing is selected.
 */
#include "testing/test_selection.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace testing_support {
namespace {

// Glob matching with '*' and '?', iterative with one back-track point: linear in practice and
// never worse than the product of the two lengths.
bool globMatches(std::string_view pattern, std::string_view text) {
    // Only the latest star is kept as a back-track point; on a mismatch it swallows one more
    // character of text and matching resumes just after it.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = t;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest. Example: "Suite.*" against "Suite." ends with p on the
    // star, which this loop steps over.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool anyPatternMatches(std::string_view patterns, std::string_view name) {
    while (true) {
        // With npos as end, substr takes the rest, so the last pattern is tried before the loop
        // returns. An empty pattern matches only an empty name.
        const std::size_t end = patterns.find(':');
        if (globMatches(patterns.substr(0, end), name)) {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        patterns.remove_prefix(end + 1);
    }
}

// The framework's rule: the name, or its part after an instance's prefix ("Instance/DISABLED_X"
// of a suite of parameters), starts with DISABLED_.
bool isDisabled(std::string_view name) {
    return name.starts_with("DISABLED_") || name.find("/DISABLED_") != std::string_view::npos;
}

} // namespace

bool filterSelects(std::string_view filter, std::string_view fullName) {
    // Only the first '-' splits. Example: "*-Suite.Test:Other.*" keeps "*" as positive and rejects
    // both names after the dash.
    const std::size_t dash = filter.find('-');
    std::string_view positive = filter.substr(0, dash);
    const std::string_view negative =
        dash == std::string_view::npos ? std::string_view() : filter.substr(dash + 1);
    if (positive.empty()) {
        positive = "*";
    }
    return anyPatternMatches(positive, fullName) &&
           (negative.empty() || !anyPatternMatches(negative, fullName));
}

std::string emptySelectionComplaint(std::string_view programName) {
    const std::string filter = GTEST_FLAG_GET(filter);
    const bool alsoDisabled = GTEST_FLAG_GET(also_run_disabled_tests);
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            // A disabled suite disables all of its tests.
            const bool disabled = isDisabled(suite.name()) || isDisabled(test.name());
            if ((alsoDisabled || !disabled) &&
                filterSelects(filter, std::string(suite.name()) + "." + test.name())) {
                return {};
            }
        }
    }
    return "The test filter \"" + filter +
           "\" (GTEST_FILTER or --gtest_filter) selects no test of " + std::string(programName) +
           ".";
}

bool checkTestSelection(const char* argv0) {
    // Only the part after the last '/' names the program in the complaint.
    std::string_view program = argv0 == nullptr ? "" : argv0;
    if (const std::size_t slash = program.rfind('/'); slash != std::string_view::npos) {
        program.remove_prefix(slash + 1);
    }
    // Listing is how a person finds the names to select; an empty list says enough there.
    if (GTEST_FLAG_GET(list_tests)) {
        return true;
    }
    const std::string complaint = emptySelectionComplaint(program);
    if (complaint.empty()) {
        return true;
    }
    std::fprintf(stderr, "%s\n", complaint.c_str());
    return false;
}

} // namespace testing_support

#pragma once
// A test filter that names no test is a mistyped selection, not a pass: the check counts the
// tests a filter selects across the whole program, before sharding, so that a shard left without
// tests still passes.

#include <string>
#include <string_view>

namespace testing_support {

// Whether a full test name ("Suite.Test") is selected by a filter in the test framework's form:
// positive patterns, then optionally '-' and negative patterns, each list separated by ':', with
// '*' and '?' as wildcards. An empty positive list selects every name.
bool filterSelects(std::string_view filter, std::string_view fullName);

// The complaint for the program's current filter when it selects none of the tests it would run
// (disabled ones only when those are asked for), or empty when it selects one or more. Reads the
// framework's flags, so call it after testing::InitGoogleTest.
std::string emptySelectionComplaint(std::string_view programName);

// Prints the complaint to standard error and returns false when the filter selects no test.
bool checkTestSelection(const char* argv0);

} // namespace testing_support

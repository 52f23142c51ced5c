#pragma once
// Test hook: the current environment is set once per process, tests set it more often.

namespace frontegg {

// Unsets the current environment. Never called by the programs.
void resetCurrentEnvironmentForTesting();

} // namespace frontegg

#pragma once
// Arguments of a child program given as one command-line text, split the way the Microsoft C
// runtime splits a command line, so that callers quote arguments as they would on Windows.

#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Blanks (space, tab) separate arguments outside double quotes; a double quote toggles quoting
// and is dropped; inside quotes "" stands for one double quote; 2n backslashes before a double
// quote give n backslashes and the quote's usual meaning, 2n+1 give n backslashes and a
// literal double quote; other backslashes are literal. Results are UTF-8.
std::vector<std::string> splitCommandLine(std::wstring_view text);

} // namespace sys

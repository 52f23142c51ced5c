#pragma once
// What the test build of the program's COM support hooks records.

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <atomic>
#include <functional>
#include <vector>

struct IUnknown;

namespace comtest {

struct IssuedError {
    HRESULT hr;
    IUnknown* source;
    IID iid;
};

// Every _com_issue_errorex call, oldest first; the hook itself only records and returns.
std::vector<IssuedError>& issuedErrors();
// How often _com_util::ConvertBSTRToString ran.
std::atomic<int>& narrowConversions();
// When set, called by _com_util::ConvertBSTRToString before it converts, on the caller's thread.
std::function<void()>& narrowConversionStarts();

} // namespace comtest

// The program's COM support hooks as the tests need them: conversions through the ANSI code page
// (as the C runtime's multibyte conversion does on the target system) and a record of the
// errors issued by the generated wrappers.

#include "platform/com/tests/com_support_test_hooks.h"

#include "platform/com/ansi_conversion.h"
#include "platform/com/com_support_hooks.h"

namespace comtest {

std::vector<IssuedError>& issuedErrors() {
    static std::vector<IssuedError> errors;
    return errors;
}

std::atomic<int>& narrowConversions() {
    static std::atomic<int> count = 0;
    return count;
}

std::function<void()>& narrowConversionStarts() {
    static std::function<void()> hook;
    return hook;
}

} // namespace comtest

void _com_issue_errorex(HRESULT hr, IUnknown* source, const IID& iid) {
    comtest::issuedErrors().push_back({hr, source, iid});
}

namespace _com_util {

char* ConvertBSTRToString(BSTR text) {
    ++comtest::narrowConversions();
    if (const auto& starts = comtest::narrowConversionStarts()) {
        starts();
    }
    return com::bstrToAnsi(text);
}

BSTR ConvertStringToBSTR(const char* text) {
    return com::ansiToBstr(text);
}

} // namespace _com_util

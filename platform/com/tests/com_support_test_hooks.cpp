// The program's COM support hooks as the tests need them: conversions through the ANSI code page
// (as the C runtime's multibyte conversion does on the target system) and a record of the
// errors issued by the generated wrappers.

#include "platform/com/tests/com_support_test_hooks.h"

#include "platform/com/com_support_hooks.h"
#include "platform/win/code_page.h"

#include <cstring>
#include <string>
#include <string_view>

namespace comtest {

std::vector<IssuedError>& issuedErrors() {
    static std::vector<IssuedError> errors;
    return errors;
}

int& narrowConversions() {
    static int count = 0;
    return count;
}

} // namespace comtest

void _com_issue_errorex(HRESULT hr, IUnknown* source, const IID& iid) {
    comtest::issuedErrors().push_back({hr, source, iid});
}

namespace _com_util {

char* ConvertBSTRToString(BSTR text) {
    ++comtest::narrowConversions();
    const std::string narrow =
        win::wideToMultiByte(win::ansiCodePage(), std::wstring_view(text, SysStringLen(text)));
    auto* result = new char[narrow.size() + 1];
    std::memcpy(result, narrow.c_str(), narrow.size() + 1);
    return result;
}

BSTR ConvertStringToBSTR(const char* text) {
    const std::wstring wide = win::multiByteToWide(
        win::ansiCodePage(), text ? std::string_view(text) : std::string_view());
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

} // namespace _com_util

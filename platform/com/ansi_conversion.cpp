/*
 * Converts text between BSTR and narrow form through the ANSI code page, and copies each result
 * into storage the caller owns.
 */
#include "platform/com/ansi_conversion.h"

#include "platform/win/code_page.h"

#include <cstring>
#include <string>
#include <string_view>

namespace com {

// The stored length is read instead of searching for a null, so embedded nulls are converted too.
char* bstrToAnsi(BSTR text) {
    const std::string narrow =
        win::wideToMultiByte(win::ansiCodePage(), std::wstring_view(text, SysStringLen(text)));
    auto* result = new char[narrow.size() + 1];
    std::memcpy(result, narrow.c_str(), narrow.size() + 1);
    return result;
}

BSTR ansiToBstr(const char* text) {
    const std::wstring wide = win::multiByteToWide(
        win::ansiCodePage(), text ? std::string_view(text) : std::string_view());
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

} // namespace com

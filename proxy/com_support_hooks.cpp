// The three functions that the COM support classes call and leave to the program: how a failed
// call is reported, and how BSTRs and narrow texts convert. The narrow form is the ANSI code
// page, as the C runtime's multibyte conversion gives it on the target system.

#include "platform/com/com_support_hooks.h"

#include "platform/com/ansi_conversion.h"

#include <iostream>
#include <string>

// A failed call is only reported: the caller goes on with the value the call left, so that one
// QuickBooks hiccup costs a field, not the whole import.
void _com_issue_errorex(HRESULT hr, IUnknown* /*source*/, const IID& /*iid*/) {
    std::cerr << "_com_issue_error() called with parameter HRESULT = " << std::to_string(hr)
              << '\n';
    std::cerr.flush();
}

namespace _com_util {

char* ConvertBSTRToString(BSTR text) {
    return com::bstrToAnsi(text);
}

BSTR ConvertStringToBSTR(const char* text) {
    return com::ansiToBstr(text);
}

} // namespace _com_util

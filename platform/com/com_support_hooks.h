#pragma once
// The three functions that the COM support classes call and that the program supplies; this
// library declares them and never defines them.

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

struct IUnknown;

// Called by the generated wrappers with every failed HRESULT of a raw call (wrappers.h); the
// wrapper then returns whatever the raw call left in its out value. It may return or throw.
void _com_issue_errorex(HRESULT hr, IUnknown* source, const IID& iid);

namespace _com_util {

// A new narrow text (released with delete[]) for the wide text.
char* ConvertBSTRToString(BSTR text);
// A new BSTR (released with SysFreeString) for the narrow text.
BSTR ConvertStringToBSTR(const char* text);

} // namespace _com_util

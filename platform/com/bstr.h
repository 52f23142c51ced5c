#pragma once
// BSTR: a wide text allocated with its length stored in the four bytes before the first
// character (the byte count, as COM stores it) and a terminating null after the last one.
// The length makes embedded nulls possible; a null BSTR is a valid empty text.

#include "platform/com/hresult.h"

using OLECHAR = wchar_t;
using BSTR = OLECHAR*;

// A copy of the null-terminated text; null for a null text or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// length characters copied from text, or zero-filled when text is null; null when memory runs
// out or the length does not fit the 32-bit byte count.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Accepts null.
void SysFreeString(BSTR text);
// Characters, not counting the terminator; 0 for null.
UINT SysStringLen(BSTR text);

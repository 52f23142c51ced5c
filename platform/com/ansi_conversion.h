#pragma once
// The text conversions that the program's _com_util hooks (com_support_hooks.h) make, as the C
// runtime's multibyte conversion makes them on the target system: through the ANSI code page,
// one byte per character, '?' for what the code page lacks.

#include "platform/com/bstr.h"

namespace com {

// A new narrow text (released with delete[]) for the whole wide text, embedded nulls included;
// "" for a null text.
char* bstrToAnsi(BSTR text);
// A new BSTR (released with SysFreeString) for the null-terminated narrow text; an empty one for
// a null text.
BSTR ansiToBstr(const char* text);

} // namespace com

#pragma once
// QuickBooks numbers arrive as text (quantities, amounts, prices, rates).

#include "platform/com/bstr_t.h"

namespace str {

// The number in a QuickBooks number text: blanks around it, a sign or accounting parentheses,
// group separators in the integer part, '.' or the user's decimal separator, an exponent.
// A quiet NaN for anything else, for an empty text and for a missing (null) text.
double parseQbStringToDouble(const _bstr_t& text);

} // namespace str

#pragma once
// Reading QuickBooks texts into wide strings, and the own name of a full name.

#include "platform/com/bstr_t.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace qbtext {

// The text; a text that QuickBooks handed over as no string at all is an error.
inline std::wstring required(const _bstr_t& value) {
    if (!value.GetBSTR()) {
        throw std::logic_error("basic_string: construction from null is not valid");
    }
    return std::wstring(value.GetBSTR(), value.length());
}

// The text, empty for no string at all.
inline std::wstring orEmpty(const _bstr_t& value) {
    return value.GetBSTR() ? std::wstring(value.GetBSTR(), value.length()) : std::wstring();
}

// The last ':'-separated part of a full name, trimmed; empty when there is no non-empty part.
std::wstring ownName(std::wstring_view fullName);

} // namespace qbtext

#pragma once
// How the document readers read QuickBooks values: texts, full names, numbers and flags of
// elements that may be absent, and item codes cut from full names.

#include "platform/qbfc/qbfc16.h"
#include "proxy/qb_number.h"
#include "proxy/qb_text.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

// The item's own name: the text after the last ':' of a full name, or the whole name.
std::wstring parseName(const std::wstring& fullName);

namespace readers {

// The text of a present element. A null text (not an empty one) is an error that ends the
// import: std::logic_error "basic_string: construction from null is not valid".
std::wstring wideText(const _bstr_t& text);

// The FullName element of a reference; null when the reference or its FullName is absent.
IQBStringTypePtr fullNameElement(const IQBBaseRefPtr& ref);
// The FullName of a reference; none when the reference or its FullName is absent.
std::optional<std::wstring> fullNameOf(const IQBBaseRefPtr& ref);
inline std::wstring fullNameOrEmpty(const IQBBaseRefPtr& ref) {
    return fullNameOf(ref).value_or(std::wstring());
}
// The FullName of a reference that nothing requires: empty also for a null text.
std::wstring optionalFullName(const IQBBaseRefPtr& ref);

// The value of a text element; empty when absent.
template <class Text>
std::wstring textOrEmpty(const _com_ptr_t<Text>& value) {
    return value ? wideText(value->GetValue()) : std::wstring();
}
// The value of a text element that nothing requires: empty when absent or a null text.
template <class Text>
std::wstring optionalText(const _com_ptr_t<Text>& value) {
    return value ? qbtext::orEmpty(value->GetValue()) : std::wstring();
}

// A number element read as its text; 0 when absent, NaN when the text is not a number.
template <class Number>
double numberOr0(const _com_ptr_t<Number>& value) {
    return value ? str::parseQbStringToDouble(value->GetAsString()) : 0.0;
}

// A flag element; false when absent.
inline bool flagOrFalse(const IQBBoolTypePtr& value) {
    return value && value->GetValue() != 0;
}

// Addr1 to Addr5 of an address block, each empty when absent or a null text; all empty
// without the block.
std::array<std::wstring, 5> addressLines(const IAddressBlockPtr& block);
// The lines into a record's address1 to address5.
template <class Record>
void setAddressLines(Record& record, std::array<std::wstring, 5> lines) {
    record.address1 = std::move(lines[0]);
    record.address2 = std::move(lines[1]);
    record.address3 = std::move(lines[2]);
    record.address4 = std::move(lines[3]);
    record.address5 = std::move(lines[4]);
}

} // namespace readers

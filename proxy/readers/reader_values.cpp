/*
 * Turns QuickBooks elements that may be absent into wide strings, full names and address lines,
 * with absence giving an empty or missing value.
 */
#include "proxy/readers/reader_values.h"

// "Parts:Hardware:Bolt" gives "Bolt"; a name ending in ':' gives an empty string.
std::wstring parseName(const std::wstring& fullName) {
    const auto colon = fullName.rfind(L':');
    return colon == std::wstring::npos ? fullName : fullName.substr(colon + 1);
}

namespace readers {

std::wstring wideText(const _bstr_t& text) {
    return qbtext::required(text);
}

IQBStringTypePtr fullNameElement(const IQBBaseRefPtr& ref) {
    return ref ? ref->GetFullName() : IQBStringTypePtr();
}

// A present FullName with a null text throws through wideText rather than giving nullopt.
std::optional<std::wstring> fullNameOf(const IQBBaseRefPtr& ref) {
    const IQBStringTypePtr fullName = fullNameElement(ref);
    if (!fullName) {
        return std::nullopt;
    }
    return wideText(fullName->GetValue());
}

std::wstring optionalFullName(const IQBBaseRefPtr& ref) {
    return optionalText(fullNameElement(ref));
}

std::array<std::wstring, 5> addressLines(const IAddressBlockPtr& block) {
    if (!block) {
        return {};
    }
    return {optionalText(block->GetAddr1()), optionalText(block->GetAddr2()),
            optionalText(block->GetAddr3()), optionalText(block->GetAddr4()),
            optionalText(block->GetAddr5())};
}

} // namespace readers

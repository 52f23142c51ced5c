#pragma once
// A custom field of a list object or a document; queries return those of the owner ids they
// ask for ("0" for the public ones).

#include <string>

namespace qbfc {

struct CustomField {
    std::wstring ownerId = L"0";
    std::wstring name;
    std::wstring value;
};

} // namespace qbfc

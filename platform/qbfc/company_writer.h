#pragma once
// Writes a company in the company file format of README.md, which loadCompanyFile reads back
// as the same company: list ids, number texts and absent elements are kept. Every list entry
// and every document stands on a line of its own.

#include "platform/qbfc/company.h"

#include <expected>
#include <ostream>
#include <string>
#include <string_view>

namespace qbfc {

void writeCompany(std::ostream& out, const Company& company);
// What writeCompany writes.
std::string companyText(const Company& company);

// Replaces the file with text: written to a temporary file in the same folder, flushed to disk
// and renamed over it, so that a reader finds the old text or the new one, never a part. A
// Windows-form path works as for loadCompanyFile.
std::expected<void, std::string> replaceCompanyFile(const std::wstring& path,
                                                    std::string_view text);
// Replaces the file with the company's text.
std::expected<void, std::string> saveCompanyFile(const Company& company, const std::wstring& path);

} // namespace qbfc

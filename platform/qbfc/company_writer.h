#pragma once
// Writes a company in the company file format of README.md, which loadCompanyFile reads back
// as the same company: list ids, number texts and absent elements are kept. Every list entry
// and every document stands on a line of its own.

#include "platform/qbfc/company.h"

#include <expected>
#include <ostream>
#include <string>

namespace qbfc {

void writeCompany(std::ostream& out, const Company& company);

// Replaces the file with the company: written to a temporary file in the same folder, flushed
// to disk and renamed over it, so that a reader finds the old company or the new one, never a
// part. A Windows-form path works as for loadCompanyFile.
std::expected<void, std::string> saveCompanyFile(const Company& company, const std::wstring& path);

} // namespace qbfc

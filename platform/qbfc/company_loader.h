#pragma once
// Reads a company file (.qbw): a JSON document in the format of README.md. Every reference is
// checked; a file that does not hold a valid company gives a message naming what is wrong.

#include "platform/qbfc/company.h"

#include <expected>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace qbfc {

inline constexpr const char* companyFileFormat = "qbw-json";
inline constexpr int companyFileVersion = 1;

std::expected<Company, std::string> companyFromJson(const nlohmann::json& json);
// A Windows-form path works: '\' is read as '/'. readCompanyFile and parseCompanyFile are its
// two steps, for a caller that needs the text too.
std::expected<Company, std::string> loadCompanyFile(const std::wstring& path);
std::expected<std::string, std::string> readCompanyFile(const std::wstring& path);
// path names the file in the errors.
std::expected<Company, std::string> parseCompanyFile(const std::string& text,
                                                     const std::wstring& path);
// The file that a path names, read as loadCompanyFile reads it.
std::filesystem::path companyFilePath(const std::wstring& path);

} // namespace qbfc

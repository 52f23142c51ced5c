#pragma once
// Reading the members of a company file. A file that does not hold a valid company raises
// BadCompany with a message naming the place ("items[2].prefVendor: no vendor \"X\"");
// loadCompanyFile turns it into its error.

#include "platform/qbfc/custom_field.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qbfc::reading {

using nlohmann::json;
using OptText = std::optional<std::wstring>;

struct BadCompany : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& where, const std::string& what);

// "list[index]" and "object.key", the places that messages name.
std::string at(const std::string& list, std::size_t index);
std::string where(const std::string& object, std::string_view key);
std::string narrow(const std::wstring& text);

std::wstring requiredText(const json& object, const char* key, const std::string& context);
// Missing or null: no value.
OptText optionalText(const json& object, const char* key, const std::string& context);
// A number is kept as its shortest text; a text is kept as it is, number or not.
OptText numberField(const json& object, const char* key, const std::string& context);
// Missing: the default; null: no value.
std::optional<bool> flag(const json& object, const char* key, const std::string& context,
                         bool fallback);
// Missing or null: an empty array.
const json& arrayOf(const json& object, const char* key);
void requireObject(const json& value, const std::string& context);
std::vector<CustomField> readCustomFields(const json& object, const std::string& context);

// List ids in the program's form, numbered through the file: 80000001-1600000000, ...
class ListIds {
public:
    std::wstring next(const json& object, const std::string& context);

private:
    unsigned long count_ = 0;
};

} // namespace qbfc::reading

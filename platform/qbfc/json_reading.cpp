/*
 * Helpers that each read one company-file JSON member, check its type and convert its UTF-8 text
 * to wide text. Every failed check goes through fail, which throws BadCompany with the member's
 * path. The path is built with at and where, for example "items[2].name". ListIds hands out list
 * ids for objects that do not carry their own.
 */
#include "platform/qbfc/json_reading.h"

#include "common/str_encoding.h"
#include "platform/qbfc/company.h"
#include "platform/qbfc/number_text.h"

namespace qbfc::reading {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw BadCompany(where + ": " + what);
}

std::string at(const std::string& list, std::size_t index) {
    return list + "[" + std::to_string(index) + "]";
}

std::string where(const std::string& object, std::string_view key) {
    return object + "." + std::string(key);
}

std::string narrow(const std::wstring& text) {
    return str::w2u(text);
}

std::wstring requiredText(const json& object, const char* key, const std::string& context) {
    const auto it = object.find(key);
    // Missing, non-text and empty text all fail the same way, so an empty string is not accepted
    // as a value.
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        fail(where(context, key), "a non-empty text is required");
    }
    return str::u2w(it->get_ref<const std::string&>());
}

// Missing or null: no value.
OptText optionalText(const json& object, const char* key, const std::string& context) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        fail(where(context, key), "a text or null is required");
    }
    return str::u2w(it->get_ref<const std::string&>());
}

// A number is kept as its shortest text; a text is kept as it is, number or not.
OptText numberField(const json& object, const char* key, const std::string& context) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    // Integers are tested first because is_number is also true for them, so they reach the long
    // long overload of numberText rather than the double one.
    if (it->is_number_integer()) {
        return numberText(it->get<long long>());
    }
    if (it->is_number()) {
        return numberText(it->get<double>());
    }
    if (it->is_string()) {
        return str::u2w(it->get_ref<const std::string&>());
    }
    // fail never returns, so no return statement follows it.
    fail(where(context, key), "a number, a text or null is required");
}

// Missing: the default; null: no value.
std::optional<bool> flag(const json& object, const char* key, const std::string& context,
                         bool fallback) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    if (it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_boolean()) {
        fail(where(context, key), "true, false or null is required");
    }
    return it->get<bool>();
}

const json& arrayOf(const json& object, const char* key) {
    // Static, so the returned reference stays valid after the call. It is shared by every caller
    // and, being const, is never changed.
    static const json empty = json::array();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return empty;
    }
    if (!it->is_array()) {
        fail(key, "an array is required");
    }
    return *it;
}

void requireObject(const json& value, const std::string& context) {
    if (!value.is_object()) {
        fail(context, "an object is required");
    }
}

std::vector<CustomField> readCustomFields(const json& object, const std::string& context) {
    std::vector<CustomField> fields;
    const json& list = arrayOf(object, "customFields");
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The place named in messages. For example, context "items[1]" gives
        // "items[1].customFields[0]" for the first field.
        const std::string here = at(where(context, "customFields"), i);
        requireObject(list[i], here);
        CustomField field;
        // ownerId is optional; when it is missing or null, the field keeps CustomField's default
        // ownerId.
        if (const auto owner = optionalText(list[i], "ownerId", here)) {
            field.ownerId = *owner;
        }
        field.name = requiredText(list[i], "name", here);
        // value must be present and must be a text. Unlike name, it is not read through
        // requiredText, so an empty text is accepted here.
        if (!list[i].contains("value") || !list[i]["value"].is_string()) {
            fail(where(here, "value"), "a text is required");
        }
        field.value = str::u2w(list[i]["value"].get<std::string>());
        fields.push_back(std::move(field));
    }
    return fields;
}

std::wstring ListIds::next(const json& object, const std::string& context) {
    // count_ grows for every object, with or without a listId, so a generated id follows the
    // object's position. The third object passed to this ListIds gets generatedListId(3) even if
    // the first two gave their own listId.
    ++count_;
    if (object.contains("listId")) {
        return requiredText(object, "listId", context);
    }
    return generatedListId(count_);
}

} // namespace qbfc::reading

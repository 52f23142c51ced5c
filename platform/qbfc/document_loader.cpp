/*
 * Reads each document kind's array from the company file into Document values, then checks the
 * names their references use against the company's lists. DocumentReader validates shape and value
 * types per field spec, rejects unknown keys, and interns every text into the company's text pool,
 * so fields hold slots and TextIds rather than strings. Place tracks where in the file a value
 * sits and is put into words only when a failure is raised. ReferenceChecker runs after all kinds
 * are read, with its own CompanyIndex; it resolves each Ref field and checks that each location
 * belongs to the site that governs it. readDocuments numbers documents from 1 within their kind.
 */
#include "platform/qbfc/document_loader.h"

#include "common/str_encoding.h"
#include "platform/qbfc/document_schema.h"
#include "platform/qbfc/json_reading.h"
#include "platform/qbfc/number_text.h"
#include "platform/qbfc/ole_date.h"

#include <algorithm>

namespace qbfc {

namespace {

using namespace reading;

// The place of a value in the file, put into words only for a message: a company of a hundred
// thousand documents is read without making a text for every value.
struct Place {
    Place(std::string_view member, std::size_t document) : member(member), document(document) {}

    std::string_view member; // "invoices"
    std::size_t document = 0;
    // Empty means the place is the document itself; line is then unused.
    std::string_view list; // "lines", "expenseLines" or empty
    std::size_t line = 0;
    bool inGroup = false;
    std::size_t groupLine = 0;

    // Copies keep member and document, so a line place still names its document; inGroupAt adds a
    // group line under the line already set by at.
    Place at(std::string_view lines, std::size_t index) const {
        Place place = *this;
        place.list = lines;
        place.line = index;
        return place;
    }
    Place inGroupAt(std::size_t index) const {
        Place place = *this;
        place.inGroup = true;
        place.groupLine = index;
        return place;
    }
    // Builds a text such as invoices[3].lines[1].lines[0].item step by step through reading::at
    // and where; a group's inner list is always spelt "lines".
    std::string text(std::string_view key = {}) const {
        std::string out = reading::at(std::string(member), document);
        if (!list.empty()) {
            out = reading::at(where(out, list), line);
        }
        if (inGroup) {
            out = reading::at(where(out, "lines"), groupLine);
        }
        return key.empty() ? out : where(out, key);
    }
};

// Appends key to the place, when key is given, so the message names the exact member.
[[noreturn]] void failAt(const Place& place, std::string_view key, const std::string& what) {
    fail(place.text(key), what);
}

void requireObjectAt(const json& value, const Place& place) {
    if (!value.is_object()) {
        failAt(place, {}, "an object is required");
    }
}

// The value at a key ("billAddress.addr1" is member addr1 of the object billAddress); null
// when it is missing.
const json* valueAt(const json& object, std::string_view key, const Place& place) {
    // A key such as "a.b.c" recurses once per dot. A JSON null counts as missing at any level, but
    // a present value that is not an object where a deeper key is wanted fails.
    const auto dot = key.find('.');
    const auto it = object.find(key.substr(0, dot));
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    if (dot == std::string_view::npos) {
        return &*it;
    }
    if (!it->is_object()) {
        failAt(place, key.substr(0, dot), "an object is required");
    }
    return valueAt(*it, key.substr(dot + 1), place);
}

// With no prefix, a spec matches on its first segment, so "billAddress" is allowed when any spec
// key starts with "billAddress.". With a prefix, the size test, starts_with, the dot test and
// ends_with together require the spec key to be exactly prefix + "." + key.
bool allowedKey(std::span<const FieldSpec> specs, std::string_view prefix, std::string_view key) {
    return std::ranges::any_of(specs, [&](const FieldSpec& spec) {
        if (prefix.empty()) {
            return spec.key.substr(0, spec.key.find('.')) == key;
        }
        return spec.key.size() == prefix.size() + 1 + key.size() && spec.key.starts_with(prefix) &&
               spec.key[prefix.size()] == '.' && spec.key.ends_with(key);
    });
}

// Rejects the members that are no field of the schema, so that a misspelt field is not taken
// for an absent one.
void requireKnownKeys(const json& object, std::span<const FieldSpec> specs,
                      std::initializer_list<std::string_view> extra, const Place& place) {
    // Only one level of nesting is checked: an object member's own members are matched against
    // prefix.key specs, and deeper objects are not looked into. Names in extra skip both checks,
    // so their contents are left to their own readers.
    for (const auto& [key, value] : object.items()) {
        if (std::ranges::find(extra, key) != extra.end()) {
            continue;
        }
        if (!allowedKey(specs, {}, key)) {
            failAt(place, key, "not a field here");
        }
        if (!value.is_object()) {
            continue;
        }
        for (const auto& [inner, ignored] : value.items()) {
            if (!allowedKey(specs, key, inner)) {
                failAt(place, key + "." + inner, "not a field here");
            }
        }
    }
}

class DocumentReader {
public:
    explicit DocumentReader(TextPool& texts) : texts_(texts) {}

    // Keys are checked before any value is read, so a misspelt key fails ahead of a bad value
    // elsewhere in the same document. expenseLines is accepted only for kinds that have them; for
    // others it is reported as not a field.
    Document read(const json& object, const KindSchema& schema, const Place& place) {
        requireObjectAt(object, place);
        requireKnownKeys(
            object, schema.fields,
            schema.expenseLines
                ? std::initializer_list<std::string_view>{"lines", "expenseLines", "customFields"}
                : std::initializer_list<std::string_view>{"lines", "customFields"},
            place);
        Document document;
        document.fields = fields(object, schema.fields, place);
        // A null lines member counts as absent in valueAt and leaves document.lines without a
        // list, whereas an empty array gives an empty list.
        if (const json* lines = valueAt(object, "lines", place)) {
            document.lines = entries(*lines, schema, place);
        }
        if (schema.expenseLines) {
            if (const json* expenses = valueAt(object, "expenseLines", place)) {
                requireArray(*expenses, place, "expenseLines");
                for (std::size_t i = 0; i < expenses->size(); ++i) {
                    const Place here = place.at("expenseLines", i);
                    requireObjectAt((*expenses)[i], here);
                    requireKnownKeys((*expenses)[i], expenseFields(), {}, here);
                    document.expenseLines.push_back(fields((*expenses)[i], expenseFields(), here));
                }
            }
        }
        // customFields is tested with contains, so, unlike lines, a null value here is still
        // handed to readCustomFields.
        if (object.contains("customFields")) {
            document.customFields = readCustomFields(object, place.text());
        }
        return document;
    }

private:
    // The message mentions null because a null member never gets here: valueAt has already
    // returned nullptr for it.
    static void requireArray(const json& value, const Place& place, std::string_view key) {
        if (!value.is_array()) {
            failAt(place, key, "an array or null is required");
        }
    }

    std::vector<LineEntry> entries(const json& list, const KindSchema& schema, const Place& place) {
        requireArray(list, place, "lines");
        std::vector<LineEntry> entries;
        entries.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Place here = place.at("lines", i);
            requireObjectAt(list[i], here);
            LineEntry& entry = entries.emplace_back();
            // An entry is a group when it has a group member or a lines member, even if the other
            // is missing; a plain line therefore must carry neither key.
            entry.isGroup = list[i].contains("group") || list[i].contains("lines");
            if (!entry.isGroup) {
                requireKnownKeys(list[i], schema.lineFields, {}, here);
                entry.fields = fields(list[i], schema.lineFields, here);
                continue;
            }
            // Flat kinds reject a group here, before any of its fields is read.
            if (schema.lineShape != LineShape::Grouped) {
                failAt(here, {}, "the lines of this kind hold no item groups");
            }
            // lines is passed as an extra so that the group's nested list is not taken for an
            // unknown field.
            requireKnownKeys(list[i], groupFields(), {"lines"}, here);
            entry.fields = fields(list[i], groupFields(), here);
            if (const json* lines = valueAt(list[i], "lines", here)) {
                requireArray(*lines, here, "lines");
                // groupLines is engaged only when lines is present and not null, so a group
                // without lines keeps no list, and addLines then writes no group list for it.
                entry.groupLines.emplace();
                for (std::size_t j = 0; j < lines->size(); ++j) {
                    const Place inner = here.inGroupAt(j);
                    requireObjectAt((*lines)[j], inner);
                    requireKnownKeys((*lines)[j], schema.lineFields, {}, inner);
                    entry.groupLines->push_back(fields((*lines)[j], schema.lineFields, inner));
                }
            }
        }
        return entries;
    }

    // Walks the specs, not the object, so fields come out in slot order whatever the order of the
    // JSON members. The slot is narrowed to std::uint8_t, which holds slots 0 to 255.
    Fields fields(const json& object, std::span<const FieldSpec> specs, const Place& place) {
        Fields fields;
        fields.reserve(std::min(specs.size(), object.size()));
        for (std::size_t slot = 0; slot < specs.size(); ++slot) {
            if (const json* value = valueAt(object, specs[slot].key, place)) {
                fields.push_back(
                    {static_cast<std::uint8_t>(slot), this->value(*value, specs[slot], place)});
            }
        }
        return fields;
    }

    // Each case either returns or calls the [[noreturn]] failAt, so no case falls into the next.
    FieldValue value(const json& value, const FieldSpec& spec, const Place& place) {
        switch (spec.type) {
        case ValueType::Flag:
            if (!value.is_boolean()) {
                failAt(place, spec.key, "true, false or null is required");
            }
            return value.get<bool>();
        // A date may be a number of days, taken as it is, or a "YYYY-MM-DD" text turned into days
        // by parseOleDate; a text that it cannot parse falls through to the failure below.
        case ValueType::Date:
            if (value.is_number()) {
                return value.get<double>();
            }
            if (value.is_string()) {
                if (const auto days = parseOleDate(value.get_ref<const std::string&>())) {
                    return *days;
                }
            }
            failAt(place, spec.key, "a date \"YYYY-MM-DD\", a number of days or null is required");
        // Numbers are kept as text: integers and doubles go through numberText before interning,
        // and a string is taken as it stands, without being checked as a number.
        case ValueType::Number:
            if (value.is_number_integer()) {
                return texts_.intern(numberText(value.get<long long>()));
            }
            if (value.is_number()) {
                return texts_.intern(numberText(value.get<double>()));
            }
            if (value.is_string()) {
                return texts_.intern(str::u2w(value.get_ref<const std::string&>()));
            }
            failAt(place, spec.key, "a number, a text or null is required");
        case ValueType::Text:
            if (!value.is_string()) {
                failAt(place, spec.key, "a text or null is required");
            }
            return texts_.intern(str::u2w(value.get_ref<const std::string&>()));
        // An empty string is rejected here, so every stored reference has a non-empty name for
        // ReferenceChecker to look up.
        case ValueType::Ref:
            if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
                failAt(place, spec.key, "a full name or null is required");
            }
            return texts_.intern(str::u2w(value.get_ref<const std::string&>()));
        }
        // Reached only for a ValueType outside the listed cases.
        failAt(place, spec.key, "unknown kind of field");
    }

    TextPool& texts_;
};

// What a reference must name, and how a message says it is missing.
class ReferenceChecker {
public:
    // index_ is built from the company when the checker is made, so the company's lists must be
    // complete by then.
    explicit ReferenceChecker(const Company& company)
        : company_(company), index_(company), texts_(company.documents.texts) {}

    // A kind that needs sites fails as a whole when it has documents and the company has no sites,
    // before any document is looked at. Location rules are worked out once per kind, and line
    // locations may fall back to the document's site fields.
    void check(const KindSchema& schema) {
        const auto& documents = company_.documents.of(schema.kind);
        if (!documents.empty() && schema.needsSites && !company_.sites) {
            fail(std::string(schema.member), "a company without \"sites\" has none");
        }
        const std::vector<LocationSite> documentSites = locationSites(schema.fields, {});
        const std::vector<LocationSite> lineSites = locationSites(schema.lineFields, schema.fields);
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const Document& document = documents[i];
            const Place place(schema.member, i);
            fields(schema.fields, document.fields, place);
            locations(schema.fields, documentSites, document.fields, document.fields, place);
            // Every line, plain or within a group, gets both the reference check and the location
            // check, while a group's own fields get only the reference check against groupFields.
            const auto line = [&](const Fields& lineFields, const Place& where) {
                fields(schema.lineFields, lineFields, where);
                locations(schema.lineFields, lineSites, lineFields, document.fields, where);
            };
            if (document.lines) {
                for (std::size_t j = 0; j < document.lines->size(); ++j) {
                    const LineEntry& entry = (*document.lines)[j];
                    const Place here = place.at("lines", j);
                    if (!entry.isGroup) {
                        line(entry.fields, here);
                        continue;
                    }
                    fields(groupFields(), entry.fields, here);
                    for (std::size_t k = 0; entry.groupLines && k < entry.groupLines->size(); ++k) {
                        line((*entry.groupLines)[k], here.inGroupAt(k));
                    }
                }
            }
            // Expense lines get reference checks only; no location rules are worked out for
            // expenseFields.
            for (std::size_t j = 0; j < document.expenseLines.size(); ++j) {
                fields(expenseFields(), document.expenseLines[j], place.at("expenseLines", j));
            }
        }
    }

private:
    // A location field and the site it must belong to: the site of its own fields ("site" for
    // "location", "fromSite" for "fromLocation"), else the document's.
    struct LocationSite {
        // location and ownSite are slots in the line's own specs; documentSite is a slot in the
        // document's specs.
        std::uint8_t location;
        std::optional<std::uint8_t> ownSite;
        std::optional<std::uint8_t> documentSite;
    };

    // Example: "location" pairs with "site", while "fromLocation" drops the eight letters of
    // "Location" and adds "Site", giving "fromSite". Every Ref field with a Location target is
    // taken. For document fields, documentSpecs is empty, so only ownSite can apply.
    static std::vector<LocationSite> locationSites(std::span<const FieldSpec> specs,
                                                   std::span<const FieldSpec> documentSpecs) {
        std::vector<LocationSite> found;
        constexpr std::string_view suffix = "Location";
        for (std::size_t slot = 0; slot < specs.size(); ++slot) {
            const std::string_view key = specs[slot].key;
            if (specs[slot].target != RefTarget::Location) {
                continue;
            }
            const std::string siteKey =
                key == "location" ? "site"
                                  : std::string(key.substr(0, key.size() - suffix.size())) + "Site";
            found.push_back({static_cast<std::uint8_t>(slot), slotOf(specs, siteKey),
                             slotOf(documentSpecs, siteKey)});
        }
        return found;
    }

    // Every location names one of its site's, as the adds require.
    void locations(std::span<const FieldSpec> specs, const std::vector<LocationSite>& rules,
                   const Fields& fields, const Fields& documentFields, const Place& place) {
        // The line's own site wins over the document's. A location or site that is not set skips
        // this check. fields has already run on both field sets, so both names are known to their
        // lists by the time the check is made.
        for (const LocationSite& rule : rules) {
            const FieldValue* location = findField(fields, rule.location);
            const FieldValue* site = rule.ownSite ? findField(fields, *rule.ownSite) : nullptr;
            if (!site && rule.documentSite) {
                site = findField(documentFields, *rule.documentSite);
            }
            if (!location || !site) {
                continue;
            }
            const std::wstring& siteName = texts_.text(std::get<TextId>(*site));
            const std::wstring& name = texts_.text(std::get<TextId>(*location));
            if (!index_.locationAt(index_.site(siteName), name)) {
                failAt(place, specs[rule.location].key,
                       "no location \"" + narrow(name) + "\" at site \"" + narrow(siteName) + "\"");
            }
        }
    }

    // Only Ref fields with a list target are looked up, and the first unknown name fails the whole
    // load.
    void fields(std::span<const FieldSpec> specs, const Fields& fields, const Place& place) {
        for (const Field& field : fields) {
            const FieldSpec& spec = specs[field.slot];
            if (spec.type == ValueType::Ref && spec.target != RefTarget::None) {
                const std::wstring& name = texts_.text(std::get<TextId>(field.value));
                if (const char* missing = problem(spec.target, name)) {
                    failAt(place, spec.key, std::string(missing) + " \"" + narrow(name) + "\"");
                }
            }
        }
    }

    // Null when the reference names something of its kind.
    const char* problem(RefTarget target, const std::wstring& name) const {
        // Misses of sites and locations say whether the company uses sites at all, so a missing
        // list is not reported as a misspelt name.
        switch (target) {
        case RefTarget::None:
            return nullptr;
        case RefTarget::ItemOrAssembly:
            return index_.item(name) || index_.assembly(name) ? nullptr : "no item or assembly";
        case RefTarget::Assembly:
            return index_.assembly(name) ? nullptr : "no assembly";
        case RefTarget::Customer:
            return index_.customer(name) ? nullptr : "no customer";
        case RefTarget::Vendor:
            return index_.vendor(name) ? nullptr : "no vendor";
        case RefTarget::Entity:
            return index_.customer(name) || index_.vendor(name) ? nullptr : "no customer or vendor";
        case RefTarget::Class:
            return index_.trackingClass(name) ? nullptr : "no class";
        case RefTarget::Currency:
            return index_.currency(name) ? nullptr : "no currency";
        case RefTarget::Site:
            return index_.site(name) ? nullptr
                   : company_.sites  ? "no site"
                                     : "no site (the company does not use sites)";
        case RefTarget::Location:
            return index_.location(name) ? nullptr
                   : company_.sites      ? "no location \"Site:Location\""
                                         : "no location (the company does not use sites)";
        }
        // Reached only for a target outside the listed cases.
        return "an unknown reference";
    }

    const Company& company_;
    // A CompanyIndex of the checker's own, built once in the constructor and used for every kind.
    const CompanyIndex index_;
    const TextPool& texts_;
};

} // namespace

// Place gets schema.member and index only for messages; the document's number is set by the
// caller.
Document readDocument(const json& object, const KindSchema& schema, std::size_t index,
                      TextPool& texts) {
    return DocumentReader(texts).read(object, schema, Place(schema.member, index));
}

// Documents are appended after any already held for the kind. The index given for messages is
// documents.size() before the push, which equals i only when the kind started empty. References
// are checked only after every kind has been read.
void readDocuments(const json& file, Company& company) {
    for (const KindSchema& schema : allSchemas()) {
        const json& list = arrayOf(file, std::string(schema.member).c_str());
        auto& documents = company.documents.of(schema.kind);
        documents.reserve(documents.size() + list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            documents.push_back(
                readDocument(list[i], schema, documents.size(), company.documents.texts));
            // number is the new size, so the first document of a kind is 1 and the third is 3.
            documents.back().number = static_cast<std::uint32_t>(documents.size());
        }
    }
    checkDocumentReferences(company);
}

// One checker serves every kind in allSchemas order, so its index is built once.
void checkDocumentReferences(const Company& company) {
    ReferenceChecker checker(company);
    for (const KindSchema& schema : allSchemas()) {
        checker.check(schema);
    }
}

} // namespace qbfc

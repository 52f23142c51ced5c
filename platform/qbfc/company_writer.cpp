/*
 * Writes a company as company file text and saves text over a file. writeCompany drives Output,
 * which writes the outer object by hand, one top-level member per line and one list entry or
 * document per line, while each value is built as an ordered_json and dumped compact. The helpers
 * choose forms that read back as the same values. Absent optionals are left out, and numbers
 * become JSON numbers and dates become date texts only when reading them back gives the same
 * value. Document fields are resolved from their slots and text ids through the schema and the
 * company's TextPool. replaceCompanyFile writes a temporary file beside the target, syncs it and
 * renames it over the target.
 */
#include "platform/qbfc/company_writer.h"

#include "common/str_encoding.h"
#include "platform/qbfc/company_loader.h"
#include "platform/qbfc/document_schema.h"
#include "platform/qbfc/number_text.h"
#include "platform/qbfc/ole_date.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace qbfc {

namespace {

// Members keep the order they are put in, so that a written company reads as it is meant.
using json = nlohmann::ordered_json;

json text(const std::wstring& value) {
    return str::w2u(value);
}

// Absent values are left out, which reads back as absent.
void putText(json& object, const char* key, const OptText& value) {
    if (value) {
        object[key] = text(*value);
    }
}

// Active is the default; an absent flag is written as null.
void putActive(json& object, const std::optional<bool>& isActive) {
    // Three states: unset is written as null, false as false, and true is left out as the default.
    if (!isActive) {
        object["isActive"] = nullptr;
    } else if (!*isActive) {
        object["isActive"] = false;
    }
}

// A number text that reads back as itself is written as a number, any other text as a text.
json numberJson(const std::wstring& value) {
    // A text that does not parse stays a text. For one that parses, such as L"12", if numberText
    // of the integer 12 gives L"12" back, the integer 12 is written. A text like L"007", whose
    // number formats differently, stays a text so its form survives.
    const auto number = parseNumberText(value);
    if (!number) {
        return text(value);
    }
    // The bound keeps the value below 2^53, where every whole double is exact and fits in long
    // long, so the cast loses nothing.
    if (*number == std::trunc(*number) && std::fabs(*number) < 9e15 &&
        numberText(static_cast<long long>(*number)) == value) {
        return static_cast<long long>(*number);
    }
    // Non-whole or large values are written as doubles only if numberText of the double reproduces
    // the text exactly.
    return numberText(*number) == value ? json(*number) : text(value);
}

void putNumber(json& object, const char* key, const OptText& value) {
    if (value) {
        object[key] = numberJson(*value);
    }
}

json dateJson(double days) {
    // The date is formatted and read back, and the text is written only when it gives the same day
    // count. Otherwise, as when formatting drops part of the value, the raw count is written as a
    // number.
    const std::wstring written = formatOleDate(days);
    const auto reread = parseOleDate(str::w2u(written));
    return reread && *reread == days ? text(written) : json(days);
}

// Puts value at key; "a.b" is member b of the object a.
void put(json& object, std::string_view key, json value) {
    // Splits at the first dot and recurses on the rest, so "a.b.c" sets out["a"]["b"]["c"];
    // operator[] creates the missing objects on the way.
    const auto dot = key.find('.');
    if (dot == std::string_view::npos) {
        object[std::string(key)] = std::move(value);
        return;
    }
    put(object[std::string(key.substr(0, dot))], key.substr(dot + 1), std::move(value));
}

// Turns documents into JSON using a kind's schema. It keeps a reference to the TextPool that text
// fields are resolved through, so it must not outlive that pool.
class DocumentWriter {
public:
    explicit DocumentWriter(const TextPool& texts) : texts_(texts) {}

    json document(const KindSchema& schema, const Document& document) const {
        json out = fields(schema.fields, document.fields);
        // lines is optional: an engaged but empty list still writes "lines": [], while an unset
        // one writes nothing. Expense lines and custom fields are written only when there are
        // some.
        if (document.lines) {
            json lines = json::array();
            for (const LineEntry& entry : *document.lines) {
                lines.push_back(this->entry(schema, entry));
            }
            out["lines"] = std::move(lines);
        }
        if (!document.expenseLines.empty()) {
            json expenses = json::array();
            for (const Fields& line : document.expenseLines) {
                expenses.push_back(fields(expenseFields(), line));
            }
            out["expenseLines"] = std::move(expenses);
        }
        if (!document.customFields.empty()) {
            out["customFields"] = customFields(document.customFields);
        }
        return out;
    }

    // Static and public so that itemJson writes list items' custom fields the same way as
    // documents'.
    static json customFields(const std::vector<CustomField>& list) {
        json out = json::array();
        for (const CustomField& field : list) {
            out.push_back({{"ownerId", text(field.ownerId)},
                           {"name", text(field.name)},
                           {"value", text(field.value)}});
        }
        return out;
    }

private:
    json entry(const KindSchema& schema, const LineEntry& entry) const {
        if (!entry.isGroup) {
            return fields(schema.lineFields, entry.fields);
        }
        // A group entry uses the group field schema for its own fields and the kind's line schema
        // for the lines inside it.
        json out = fields(groupFields(), entry.fields);
        if (!out.contains("group")) {
            out["group"] = nullptr; // marks the entry as a group
        }
        if (entry.groupLines) {
            json lines = json::array();
            for (const Fields& line : *entry.groupLines) {
                lines.push_back(fields(schema.lineFields, line));
            }
            out["lines"] = std::move(lines);
        }
        return out;
    }

    // Each field's slot indexes specs, so every slot must lie within the schema given. Booleans
    // stay booleans, doubles are dates, and anything else is a text id resolved in the pool,
    // passed through numberJson when the spec is a number. Members come out in the order of
    // values.
    json fields(std::span<const FieldSpec> specs, const Fields& values) const {
        json out = json::object();
        for (const Field& field : values) {
            const FieldSpec& spec = specs[field.slot];
            if (const auto* flag = std::get_if<bool>(&field.value)) {
                put(out, spec.key, *flag);
            } else if (const auto* days = std::get_if<double>(&field.value)) {
                put(out, spec.key, dateJson(*days));
            } else {
                const std::wstring& value = texts_.text(std::get<TextId>(field.value));
                put(out, spec.key,
                    spec.type == ValueType::Number ? numberJson(value) : text(value));
            }
        }
        return out;
    }

    const TextPool& texts_;
};

json itemJson(const InventoryItem& item) {
    json out = {{"listId", text(item.listId)}, {"fullName", text(item.fullName)}};
    putActive(out, item.isActive);
    putText(out, "salesDesc", item.salesDesc);
    putNumber(out, "salesPrice", item.salesPrice);
    putNumber(out, "purchaseCost", item.purchaseCost);
    putNumber(out, "averageCost", item.averageCost);
    putNumber(out, "quantityOnHand", item.quantityOnHand);
    putText(out, "prefVendor", item.prefVendor);
    if (!item.customFields.empty()) {
        out["customFields"] = DocumentWriter::customFields(item.customFields);
    }
    return out;
}

json assemblyJson(const Assembly& assembly) {
    // An assembly is written as an item plus its lines, which are written even when empty.
    json out = itemJson(assembly);
    json lines = json::array();
    for (const AssemblyLine& line : assembly.lines) {
        json entry = {{"item", text(line.item)}};
        putNumber(entry, "quantity", line.quantity);
        lines.push_back(std::move(entry));
    }
    out["lines"] = std::move(lines);
    return out;
}

json siteJson(const Site& site) {
    json locations = json::array();
    // Locations are written by name only; their list ids are not written.
    for (const SiteLocation& location : site.locations) {
        locations.push_back(text(location.name));
    }
    json out = {{"listId", text(site.listId)}, {"name", text(site.name)}};
    putText(out, "parent", site.parent);
    putActive(out, site.isActive);
    out["locations"] = std::move(locations);
    return out;
}

class Output {
public:
    // The constructor opens the outer object, so end must be called once after the last member to
    // close it.
    explicit Output(std::ostream& out) : out_(out) { out_ << "{\n"; }

    void member(std::string_view name, const json& value) {
        separate();
        // Dumping the name as JSON quotes and escapes it; the value is dumped on one line.
        out_ << "  " << json(name).dump() << ": " << value.dump();
    }

    // An array member, one entry a line; entry(i) makes the i-th.
    template <class Entry>
    void array(std::string_view name, std::size_t count, Entry entry) {
        // With count 0 this writes "name": [] on one line. With entries, each entry goes on its
        // own line indented by four, and the closing bracket on its own line indented by two.
        separate();
        out_ << "  " << json(name).dump() << ": [";
        for (std::size_t i = 0; i < count; ++i) {
            out_ << (i == 0 ? "\n    " : ",\n    ") << entry(i).dump();
        }
        out_ << (count == 0 ? "]" : "\n  ]");
    }

    void end() { out_ << "\n}\n"; }

private:
    void separate() {
        if (!first_) {
            out_ << ",\n";
        }
        first_ = false;
    }

    std::ostream& out_;
    bool first_ = true;
};

template <class T, class Fn>
void writeList(Output& out, std::string_view name, const std::vector<T>& list, Fn toJson) {
    out.array(name, list.size(), [&](std::size_t i) { return toJson(list[i]); });
}

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
std::string systemError() {
    return std::strerror(errno);
}

// Makes the written file durable before the rename makes it the company file.
bool syncFile(const std::filesystem::path& path) {
    // fsync works on a read-only descriptor, so reopening the written file this way is enough to
    // flush it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

// Members go out in a fixed order. sites is written only when set, so an unset list reads back as
// unset; document lists are written only when non-empty, in allSchemas order; faults come last.
void writeCompany(std::ostream& stream, const Company& company) {
    Output out(stream);
    out.member("format", companyFileFormat);
    out.member("version", companyFileVersion);
    out.member("company", {{"name", text(company.info.name)},
                           {"isSampleCompany", company.info.isSampleCompany}});
    json versions = json::array();
    for (const std::wstring& version : company.host.supportedVersions) {
        versions.push_back(text(version));
    }
    out.member("host", {{"supportedVersions", std::move(versions)}});
    writeList(out, "vendors", company.vendors, [](const Vendor& v) {
        json entry = {{"listId", text(v.listId)}, {"name", text(v.name)}};
        putActive(entry, v.isActive);
        return entry;
    });
    writeList(out, "currencies", company.currencies, [](const Currency& c) {
        json entry = {{"listId", text(c.listId)}, {"name", text(c.name)}};
        putText(entry, "code", c.code);
        putActive(entry, c.isActive);
        return entry;
    });
    writeList(out, "customers", company.customers, [](const Customer& c) {
        json entry = {{"listId", text(c.listId)}, {"fullName", text(c.fullName)}};
        putActive(entry, c.isActive);
        return entry;
    });
    writeList(out, "classes", company.classes, [](const TrackingClass& c) {
        json entry = {{"listId", text(c.listId)}, {"fullName", text(c.fullName)}};
        putActive(entry, c.isActive);
        return entry;
    });
    writeList(out, "items", company.items, itemJson);
    writeList(out, "assemblies", company.assemblies, assemblyJson);
    if (company.sites) {
        writeList(out, "sites", *company.sites, siteJson);
    }
    writeList(out, "itemSites", company.itemSites, [](const ItemSite& s) {
        json entry = {{"listId", text(s.listId)}, {"item", text(s.item)}, {"site", text(s.site)}};
        putText(entry, "location", s.location);
        putNumber(entry, "quantityOnHand", s.quantityOnHand);
        return entry;
    });
    const DocumentWriter documents(company.documents.texts);
    for (const KindSchema& schema : allSchemas()) {
        const auto& list = company.documents.of(schema.kind);
        if (!list.empty()) {
            writeList(out, schema.member, list,
                      [&](const Document& d) { return documents.document(schema, d); });
        }
    }
    writeList(out, "faults", company.faults,
              [](const FaultRule& rule) { return json::parse(faultRuleToJson(rule).dump()); });
    out.end();
}

std::string companyText(const Company& company) {
    std::ostringstream out;
    writeCompany(out, company);
    // Moving out of the stream hands over its buffer rather than copying it.
    return std::move(out).str();
}

std::expected<void, std::string> replaceCompanyFile(const std::wstring& path,
                                                    std::string_view text) {
    const std::filesystem::path file = companyFilePath(path);
    // The temporary sits beside the target, so the rename stays within one file system; the
    // process id keeps two processes from writing the same temporary.
    std::filesystem::path temporary = file;
    temporary += ".saving-" + std::to_string(::getpid());
    {
        // trunc clears any leftover temporary of the same name.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return std::unexpected("cannot write \"" + temporary.string() + "\": " + systemError());
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing before the check makes a write error show in the stream state while the file is
        // still open.
        out.flush();
        if (!out) {
            // The error text is taken before close and remove can change errno.
            const std::string error = systemError();
            out.close();
            std::filesystem::remove(temporary);
            return std::unexpected("cannot write \"" + temporary.string() + "\": " + error);
        }
    }
    std::error_code error;
    if (!syncFile(temporary)) {
        const std::string reason = systemError();
        std::filesystem::remove(temporary, error);
        return std::unexpected("cannot flush \"" + temporary.string() + "\": " + reason);
    }
    // rename replaces an existing target in one step; on failure the temporary is removed.
    std::filesystem::rename(temporary, file, error);
    if (error) {
        // The message is taken first because the remove below reuses error.
        const std::string reason = error.message();
        std::filesystem::remove(temporary, error);
        return std::unexpected("cannot replace \"" + file.string() + "\": " + reason);
    }
    return {};
}

std::expected<void, std::string> saveCompanyFile(const Company& company, const std::wstring& path) {
    return replaceCompanyFile(path, companyText(company));
}

} // namespace qbfc

/*
 * Loads a company from a company file's JSON and rejects any file whose shape or references are
 * wrong. Errors are raised as BadCompany through fail and, like any JSON exception, become the
 * error of a std::expected. readCompany reads in a fixed order: company info, lists, sites, then
 * faults. It passes one ListIds through so entries draw list ids in that order, then
 * checkReferences tests names and references. Documents take one of two paths: companyFromJson
 * reads them from a whole parsed tree, while parseCompanyFile lifts each one out during parsing in
 * parseTakingDocuments, hands the rest of the tree to readCompany and then checks document
 * references.
 */
#include "platform/qbfc/company_loader.h"

#include "common/str_encoding.h"
#include "platform/qbfc/document_loader.h"
#include "platform/qbfc/document_schema.h"
#include "platform/qbfc/json_reading.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace qbfc {

namespace {

using namespace reading;

// The versions a host reports when the file has no host.supportedVersions: eighteen texts in
// rising order.
std::vector<std::wstring> defaultVersions() {
    return {L"1.0", L"1.1", L"2.0",  L"2.1",  L"3.0",  L"4.0",  L"5.0",  L"6.0",  L"7.0",
            L"8.0", L"9.0", L"10.0", L"11.0", L"12.0", L"13.0", L"14.0", L"15.0", L"16.0"};
}

void readCompanyInfo(const json& file, Company& company) {
    // value returns a copy, which the const reference keeps alive. A missing "company" member
    // reads as an empty object, leaving the default name and isSampleCompany false.
    const json& info = file.value("company", json::object());
    requireObject(info, "company");
    if (const auto name = optionalText(info, "name", "company")) {
        company.info.name = *name;
    }
    // flag gives an optional; value_or(false) turns a missing value into false, so the company
    // keeps a plain bool.
    company.info.isSampleCompany = flag(info, "isSampleCompany", "company", false).value_or(false);

    const json& host = file.value("host", json::object());
    requireObject(host, "host");
    // Only a missing key brings in the defaults. An explicit empty array gives an empty list, and
    // each element must be a text, converted to wide by str::u2w.
    if (!host.contains("supportedVersions")) {
        company.host.supportedVersions = defaultVersions();
        return;
    }
    const json& versions = arrayOf(host, "supportedVersions");
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (!versions[i].is_string()) {
            fail(at("host.supportedVersions", i), "a text is required");
        }
        company.host.supportedVersions.push_back(str::u2w(versions[i].get<std::string>()));
    }
}

// Fills the fields that items and assemblies share; an assembly is passed here as its
// InventoryItem part.
void readItemFields(const json& object, const std::string& context, ListIds& ids,
                    InventoryItem& item) {
    requireObject(object, context);
    item.listId = ids.next(object, context);
    item.fullName = requiredText(object, "fullName", context);
    item.isActive = flag(object, "isActive", context, true);
    item.salesDesc = optionalText(object, "salesDesc", context);
    item.salesPrice = numberField(object, "salesPrice", context);
    item.purchaseCost = numberField(object, "purchaseCost", context);
    item.averageCost = numberField(object, "averageCost", context);
    item.quantityOnHand = numberField(object, "quantityOnHand", context);
    item.prefVendor = optionalText(object, "prefVendor", context);
    item.customFields = readCustomFields(object, context);
}

// Reads the plain lists and then the item lists in this order, each entry drawing from ids as it
// is read. Vendors draw before currencies, customers, classes, items and assemblies, and
// reordering these loops changes the order in which entries draw from ids.
void readLists(const json& file, Company& company, ListIds& ids) {
    const json& vendors = arrayOf(file, "vendors");
    for (std::size_t i = 0; i < vendors.size(); ++i) {
        const std::string here = at("vendors", i);
        requireObject(vendors[i], here);
        company.vendors.push_back({ids.next(vendors[i], here),
                                   requiredText(vendors[i], "name", here),
                                   flag(vendors[i], "isActive", here, true)});
    }
    const json& currencies = arrayOf(file, "currencies");
    for (std::size_t i = 0; i < currencies.size(); ++i) {
        const std::string here = at("currencies", i);
        requireObject(currencies[i], here);
        company.currencies.push_back({ids.next(currencies[i], here),
                                      requiredText(currencies[i], "name", here),
                                      optionalText(currencies[i], "code", here),
                                      flag(currencies[i], "isActive", here, true)});
    }
    const json& customers = arrayOf(file, "customers");
    for (std::size_t i = 0; i < customers.size(); ++i) {
        const std::string here = at("customers", i);
        requireObject(customers[i], here);
        company.customers.push_back({ids.next(customers[i], here),
                                     requiredText(customers[i], "fullName", here),
                                     flag(customers[i], "isActive", here, true)});
    }
    const json& classes = arrayOf(file, "classes");
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const std::string here = at("classes", i);
        requireObject(classes[i], here);
        company.classes.push_back({ids.next(classes[i], here),
                                   requiredText(classes[i], "fullName", here),
                                   flag(classes[i], "isActive", here, true)});
    }
    const json& items = arrayOf(file, "items");
    for (std::size_t i = 0; i < items.size(); ++i) {
        // emplace_back appends an empty item and returns it, so the fields are read straight into
        // the list's new element.
        readItemFields(items[i], at("items", i), ids, company.items.emplace_back());
    }
    const json& assemblies = arrayOf(file, "assemblies");
    for (std::size_t i = 0; i < assemblies.size(); ++i) {
        const std::string here = at("assemblies", i);
        Assembly& assembly = company.assemblies.emplace_back();
        readItemFields(assemblies[i], here, ids, assembly);
        // Each line names a component by item and gives a quantity. Whether that name exists is
        // checked later, in checkReferences, once all items and assemblies are read.
        const json& lines = arrayOf(assemblies[i], "lines");
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const std::string line = at(where(here, "lines"), j);
            requireObject(lines[j], line);
            assembly.lines.push_back(
                {requiredText(lines[j], "item", line), numberField(lines[j], "quantity", line)});
        }
    }
}

// sites is optional in Company. A "sites" member that is present and not null makes it engaged
// even when empty, while a missing or null one leaves it unset, which checkReferences and the
// writer both treat as having no sites at all.
void readSites(const json& file, Company& company, ListIds& ids) {
    if (file.contains("sites") && !file["sites"].is_null()) {
        company.sites.emplace();
    }
    // Sites are only added through company.sites, so this loop relies on arrayOf giving no entries
    // whenever sites was left unset above.
    const json& sites = arrayOf(file, "sites");
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const std::string here = at("sites", i);
        requireObject(sites[i], here);
        Site& site = company.sites->emplace_back();
        site.listId = ids.next(sites[i], here);
        site.name = requiredText(sites[i], "name", here);
        site.parent = optionalText(sites[i], "parent", here);
        site.isActive = flag(sites[i], "isActive", here, true);
        const json& locations = arrayOf(sites[i], "locations");
        for (std::size_t j = 0; j < locations.size(); ++j) {
            const std::string location = at(where(here, "locations"), j);
            // A location is a bare non-empty text rather than an object, so it has no member of
            // its own to hand to ids and draws its id with an empty object.
            if (!locations[j].is_string() || locations[j].get_ref<const std::string&>().empty()) {
                fail(location, "a location name is required");
            }
            site.locations.push_back(
                {ids.next(json::object(), location), str::u2w(locations[j].get<std::string>())});
        }
    }
    // Item sites are read whether or not sites exist; without sites they are rejected later in
    // checkReferences, where their item, site and location names are also resolved.
    const json& itemSites = arrayOf(file, "itemSites");
    for (std::size_t i = 0; i < itemSites.size(); ++i) {
        const std::string here = at("itemSites", i);
        requireObject(itemSites[i], here);
        company.itemSites.push_back(
            {ids.next(itemSites[i], here), requiredText(itemSites[i], "item", here),
             requiredText(itemSites[i], "site", here), optionalText(itemSites[i], "location", here),
             numberField(itemSites[i], "quantityOnHand", here)});
    }
}

// parseFaultRule reports failure by value rather than by exception; its error text is raised under
// the position of the failing entry.
void readFaults(const json& file, Company& company) {
    const json& faults = arrayOf(file, "faults");
    for (std::size_t i = 0; i < faults.size(); ++i) {
        auto rule = parseFaultRule(faults[i]);
        if (!rule) {
            fail(at("faults", i), rule.error());
        }
        company.faults.push_back(std::move(*rule));
    }
}

// Adds key(entry) of each entry to seen and fails on the first name already there. seen is shared
// across calls, so lists checked into one set form one namespace, and names match exactly, case
// included.
template <class T, class Key>
void requireUnique(const std::vector<T>& list, const char* name, Key key,
                   std::set<std::wstring>& seen) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!seen.insert(key(list[i])).second) {
            fail(at(name, i), "the name \"" + narrow(key(list[i])) + "\" is used twice");
        }
    }
}

void checkReferences(const Company& company) {
    std::set<std::wstring> itemNames;
    // Items and assemblies share itemNames, so an assembly named like an item fails as used twice
    // at the assembly's index. The set then serves as the lookup for assembly lines and item
    // sites.
    requireUnique(
        company.items, "items", [](const auto& i) { return i.fullName; }, itemNames);
    requireUnique(
        company.assemblies, "assemblies", [](const auto& a) { return a.fullName; }, itemNames);
    std::set<std::wstring> vendorNames;
    requireUnique(
        company.vendors, "vendors", [](const auto& v) { return v.name; }, vendorNames);
    std::set<std::wstring> customerNames;
    requireUnique(
        company.customers, "customers", [](const auto& c) { return c.fullName; }, customerNames);
    std::set<std::wstring> classNames;
    requireUnique(
        company.classes, "classes", [](const auto& c) { return c.fullName; }, classNames);
    std::set<std::wstring> currencyNames;
    requireUnique(
        company.currencies, "currencies", [](const auto& c) { return c.name; }, currencyNames);
    std::set<std::wstring> siteNames;
    if (company.sites) {
        requireUnique(
            *company.sites, "sites", [](const auto& s) { return s.name; }, siteNames);
    }

    // The index is built only after every name is known to be unique, so each lookup by name below
    // has a single answer.
    const CompanyIndex index(company);
    auto checkVendor = [&](const InventoryItem& item, const std::string& context) {
        if (item.prefVendor && !index.vendor(*item.prefVendor)) {
            fail(where(context, "prefVendor"), "no vendor \"" + narrow(*item.prefVendor) + "\"");
        }
    };
    for (std::size_t i = 0; i < company.items.size(); ++i) {
        checkVendor(company.items[i], at("items", i));
    }
    for (std::size_t i = 0; i < company.assemblies.size(); ++i) {
        const Assembly& assembly = company.assemblies[i];
        checkVendor(assembly, at("assemblies", i));
        for (std::size_t j = 0; j < assembly.lines.size(); ++j) {
            const std::wstring& item = assembly.lines[j].item;
            // A line may name any other item or assembly, but not its own assembly.
            if (item == assembly.fullName || !itemNames.contains(item)) {
                fail(at(where(at("assemblies", i), "lines"), j),
                     "no other item or assembly \"" + narrow(item) + "\"");
            }
        }
    }
    // Without sites there is nothing for item sites to point at, so any item site fails and the
    // site checks are skipped.
    if (!company.sites) {
        if (!company.itemSites.empty()) {
            fail("itemSites", "item sites need \"sites\"");
        }
        return;
    }
    for (std::size_t i = 0; i < company.sites->size(); ++i) {
        const Site& site = (*company.sites)[i];
        // A parent must name a different, existing site; only a site naming itself is caught
        // directly.
        if (site.parent && (*site.parent == site.name || !index.site(*site.parent))) {
            fail(where(at("sites", i), "parent"), "no other site \"" + narrow(*site.parent) + "\"");
        }
    }
    for (std::size_t i = 0; i < company.itemSites.size(); ++i) {
        const ItemSite& entry = company.itemSites[i];
        const std::string here = at("itemSites", i);
        if (!itemNames.contains(entry.item)) {
            fail(where(here, "item"), "no item or assembly \"" + narrow(entry.item) + "\"");
        }
        const Site* site = index.site(entry.site);
        if (!site) {
            fail(where(here, "site"), "no site \"" + narrow(entry.site) + "\"");
        }
        // site is not null here because fail above raises. The location is looked up at that site
        // only, so the same location name at another site does not count.
        if (entry.location && !CompanyIndex::location(*site, *entry.location)) {
            fail(where(here, "location"), "no location \"" + narrow(*entry.location) +
                                              "\" at site \"" + narrow(entry.site) + "\"");
        }
    }
}

// Everything but the documents; raises BadCompany.
Company readCompany(const json& file) {
    // Format and version are checked before anything else is read. value gives "" or 0 for a
    // missing member, so a missing format or version fails here, while a member of another JSON
    // type makes value throw a json exception, which the callers also turn into an error.
    requireObject(file, "company file");
    if (file.value("format", std::string()) != companyFileFormat ||
        file.value("version", 0) != companyFileVersion) {
        fail("format", std::string("not a company file (\"format\": \"") + companyFileFormat +
                           "\", \"version\": " + std::to_string(companyFileVersion) + " expected)");
    }
    Company company;
    ListIds ids;
    // All lists and sites are read before checkReferences because a reference may point to an
    // entry later in the file; faults are read but get no reference checks here.
    readCompanyInfo(file, company);
    readLists(file, company, ids);
    readSites(file, company, ids);
    readFaults(file, company);
    checkReferences(company);
    return company;
}

// Finds the schema whose member name matches a top-level key by a linear scan of allSchemas; null
// for every key that is not a document list.
const KindSchema* schemaForMember(std::string_view member) {
    for (const KindSchema& schema : allSchemas()) {
        if (schema.member == member) {
            return &schema;
        }
    }
    return nullptr;
}

// Parses a company file, reading each document as soon as it is parsed and leaving it out of
// the tree: a large company never stands in memory twice.
json parseTakingDocuments(const std::string& text, Documents& documents) {
    // With this parser's depths, keys of the top-level object come at depth 1, and each element of
    // a top-level array member arrives at depth 2.
    const KindSchema* kind = nullptr; // of the top-level member being parsed
    const auto take = [&](int depth, json::parse_event_t event, json& parsed) {
        // Every top-level key resets kind, so a member that is not a document list sets it to null
        // and keeps its contents in the tree.
        if (depth == 1 && event == json::parse_event_t::key) {
            kind = schemaForMember(parsed.get_ref<const std::string&>());
            return true;
        }
        if (depth != 2 || !kind) {
            return true;
        }
        auto& list = documents.of(kind->kind);
        // Returning false at the end of a document object drops it from the tree once readDocument
        // has copied it into the list, so the member itself stays behind as an empty array.
        if (event == json::parse_event_t::object_end) {
            // readDocument gets the zero-based index before the push, and number is set after it
            // to the one-based position: the third document of a kind has index 2 and number 3.
            list.push_back(readDocument(parsed, *kind, list.size(), documents.texts));
            list.back().number = static_cast<std::uint32_t>(list.size());
            return false;
        }
        // A scalar element gives a value event and a nested array an array_end event at depth 2;
        // both mean an element that is not an object.
        if (event == json::parse_event_t::value || event == json::parse_event_t::array_end) {
            fail(at(std::string(kind->member), list.size()), "an object is required");
        }
        return true;
    };
    // With exceptions off, a syntax error returns a discarded value instead of throwing, which
    // parseCompanyFile checks; a BadCompany raised inside the callback still propagates.
    return json::parse(text, take, false);
}

} // namespace

// Works on a tree already parsed, which stays whole in memory while readDocuments reads its
// documents after the lists. Messages here carry no file name.
std::expected<Company, std::string> companyFromJson(const json& file) {
    try {
        Company company = readCompany(file);
        readDocuments(file, company);
        return company;
    } catch (const BadCompany& e) {
        return std::unexpected(e.what());
    } catch (const json::exception& e) {
        return std::unexpected(e.what());
    }
}

// Converts the wide path to UTF-8 and turns each backslash into a slash, so L"C:\\data\\co.qbw"
// becomes "C:/data/co.qbw".
std::filesystem::path companyFilePath(const std::wstring& path) {
    std::string file = str::w2u(path);
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

std::expected<std::string, std::string> readCompanyFile(const std::wstring& path) {
    const std::string file = companyFilePath(path).string();
    std::error_code error;
    // The error_code overload reports a missing or unreadable path through error instead of
    // throwing. Such a path skips the type checks and fails at the open below with "cannot open".
    const auto type = std::filesystem::status(file, error).type();
    if (type == std::filesystem::file_type::directory) {
        return std::unexpected("\"" + file + "\" is a folder, not a company file");
    }
    if (!error && type != std::filesystem::file_type::regular) {
        return std::unexpected("\"" + file + "\" is not a regular file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot open \"" + file + "\"");
    }
    // Read to the end rather than trusting a size: the file may change while it is read.
    std::string text;
    char chunk[1 << 16];
    // read fails on the last, short chunk but gcount still holds its bytes, so the loop appends
    // them and stops only when a read brings nothing.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end sets eof and fail, which are expected; only bad marks a failed read.
    if (in.bad()) {
        return std::unexpected("cannot read \"" + file + "\"");
    }
    return text;
}

// Documents are taken out while parsing, so readCompany sees the lists with empty document arrays.
// The documents are attached afterwards and their references checked against the finished lists,
// and every error is prefixed with the quoted file name.
std::expected<Company, std::string> parseCompanyFile(const std::string& text,
                                                     const std::wstring& path) {
    const std::string file = companyFilePath(path).string();
    const auto bad = [&](const std::string& what) {
        return std::unexpected("\"" + file + "\": " + what);
    };
    try {
        Documents documents;
        const json document = parseTakingDocuments(text, documents);
        if (document.is_discarded()) {
            return std::unexpected("\"" + file + "\" is not a JSON document");
        }
        Company company = readCompany(document);
        company.documents = std::move(documents);
        checkDocumentReferences(company);
        return company;
    } catch (const BadCompany& e) {
        return bad(e.what());
    } catch (const json::exception& e) {
        return bad(e.what());
    }
}

std::expected<Company, std::string> loadCompanyFile(const std::wstring& path) {
    const auto text = readCompanyFile(path);
    if (!text) {
        return std::unexpected(text.error());
    }
    return parseCompanyFile(*text, path);
}

} // namespace qbfc

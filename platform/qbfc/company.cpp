/*
 * Indexes a company's lists by name and derives names and list ids. The index maps each name to a
 * position in the company's vectors, and each location full name to a pointer into them. Both stay
 * valid only while the company is neither changed nor moved. generatedListId and unusedListId
 * share one id form, so that unusedListId can read back the numbers generatedListId wrote.
 */
#include "platform/qbfc/company.h"

#include <algorithm>
#include <cwchar>
#include <string_view>

namespace qbfc {

namespace {

constexpr std::wstring_view generatedSuffix = L"-1600000000";

// Maps each key to its position in list; emplace keeps the first position when two objects share a
// key.
template <class T, class Key>
std::unordered_map<std::wstring, std::size_t> indexBy(const std::vector<T>& list, Key key) {
    std::unordered_map<std::wstring, std::size_t> index;
    for (std::size_t i = 0; i < list.size(); ++i) {
        index.emplace(key(list[i]), i);
    }
    return index;
}

// Returns a pointer into list, or null when the key is not indexed.
template <class T>
const T* lookup(const std::vector<T>& list,
                const std::unordered_map<std::wstring, std::size_t>& index,
                const std::wstring& key) {
    const auto it = index.find(key);
    return it == index.end() ? nullptr : &list[it->second];
}

} // namespace

CompanyIndex::CompanyIndex(const Company& company)
    : company_(company),
      items_(indexBy(company.items, [](const InventoryItem& i) { return i.fullName; })),
      assemblies_(indexBy(company.assemblies, [](const Assembly& a) { return a.fullName; })),
      vendors_(indexBy(company.vendors, [](const Vendor& v) { return v.name; })),
      sites_(company.sites ? indexBy(*company.sites, [](const Site& s) { return s.name; })
                           : std::unordered_map<std::wstring, std::size_t>{}),
      customers_(indexBy(company.customers, [](const Customer& c) { return c.fullName; })),
      classes_(indexBy(company.classes, [](const TrackingClass& c) { return c.fullName; })),
      currencies_(indexBy(company.currencies, [](const Currency& c) { return c.name; })) {
    if (company.sites) {
        for (const Site& site : *company.sites) {
            for (const SiteLocation& location : site.locations) {
                // Keys are "Site:Location", so locations with the same name at different sites do
                // not collide. The pointers refer into company.sites, which must not be
                // reallocated afterwards.
                locations_.emplace(locationFullName(site, location), &location);
            }
        }
    }
}

const InventoryItem* CompanyIndex::item(const std::wstring& fullName) const {
    return lookup(company_.items, items_, fullName);
}

const Assembly* CompanyIndex::assembly(const std::wstring& fullName) const {
    return lookup(company_.assemblies, assemblies_, fullName);
}

const Vendor* CompanyIndex::vendor(const std::wstring& name) const {
    return lookup(company_.vendors, vendors_, name);
}

const Site* CompanyIndex::site(const std::wstring& name) const {
    return company_.sites ? lookup(*company_.sites, sites_, name) : nullptr;
}

// Static linear search by the location's plain name within one site; it does not use the full-name
// index.
const SiteLocation* CompanyIndex::location(const Site& site, const std::wstring& name) {
    for (const SiteLocation& location : site.locations) {
        if (location.name == name) {
            return &location;
        }
    }
    return nullptr;
}

const Customer* CompanyIndex::customer(const std::wstring& fullName) const {
    return lookup(company_.customers, customers_, fullName);
}

const TrackingClass* CompanyIndex::trackingClass(const std::wstring& fullName) const {
    return lookup(company_.classes, classes_, fullName);
}

const Currency* CompanyIndex::currency(const std::wstring& name) const {
    return lookup(company_.currencies, currencies_, name);
}

const SiteLocation* CompanyIndex::location(const std::wstring& fullName) const {
    const auto it = locations_.find(fullName);
    return it == locations_.end() ? nullptr : it->second;
}

// A null site accepts any location found. Otherwise the location must be one of site's, which is
// compared by address. For example, a location under "Main" whose full name is given with site
// "East" returns null.
const SiteLocation* CompanyIndex::locationAt(const Site* site, const std::wstring& fullName) const {
    const SiteLocation* found = location(fullName);
    if (!found || !site) {
        return found;
    }
    const bool atSite = std::ranges::any_of(
        site->locations, [&](const SiteLocation& location) { return &location == found; });
    return atSite ? found : nullptr;
}

std::wstring locationFullName(const Site& site, const SiteLocation& location) {
    return site.name + L':' + location.name;
}

// Everything after the last ':'; "A:B:C" gives "C", and a name without ':' is returned whole.
std::wstring nameOf(const std::wstring& fullName) {
    const auto colon = fullName.rfind(L':');
    return colon == std::wstring::npos ? fullName : fullName.substr(colon + 1);
}

// Writes n plus 0x80000000 as eight uppercase hex digits, lowest digit last, then the suffix. For
// example, n = 26 gives 0x8000001A, so the id is "8000001A" followed by generatedSuffix.
std::wstring generatedListId(unsigned long n) {
    static constexpr wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring id(8, L'0');
    n += 0x80000000UL;
    for (int i = 7; i >= 0; --i, n >>= 4) {
        id[static_cast<std::size_t>(i)] = digits[n & 0xF];
    }
    return id.append(generatedSuffix);
}

std::wstring unusedListId(const Company& company) {
    unsigned long highest = 0;
    const auto see = [&](const std::wstring& id) {
        // Only ids of exactly eight characters plus the suffix are candidates; every other id is
        // ignored.
        if (id.size() != 8 + generatedSuffix.size() || !id.ends_with(generatedSuffix)) {
            return;
        }
        wchar_t* end = nullptr;
        const unsigned long number = std::wcstoul(id.c_str(), &end, 16);
        // The parse must stop exactly at the eighth character, so the prefix is all hex digits,
        // and it must be at least the offset. Together these restrict the scan to ids of the
        // generated form.
        if (end == id.c_str() + 8 && number >= 0x80000000UL) {
            highest = std::max(highest, number - 0x80000000UL);
        }
    };
    const auto seeAll = [&](const auto& list) {
        for (const auto& object : list) {
            see(object.listId);
        }
    };
    seeAll(company.items);
    seeAll(company.assemblies);
    seeAll(company.currencies);
    seeAll(company.vendors);
    seeAll(company.customers);
    seeAll(company.classes);
    seeAll(company.itemSites);
    if (company.sites) {
        seeAll(*company.sites);
        for (const Site& site : *company.sites) {
            seeAll(site.locations);
        }
    }
    // One past the highest generated number seen. With "80000003" and "8000000A" ids the highest
    // is 10, giving "8000000B…"; with none, n is 1 and the id starts "80000001".
    return generatedListId(highest + 1);
}

} // namespace qbfc

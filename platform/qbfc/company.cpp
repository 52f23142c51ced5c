#include "platform/qbfc/company.h"

namespace qbfc {

namespace {

template <class T, class Key>
std::unordered_map<std::wstring, std::size_t> indexBy(const std::vector<T>& list, Key key) {
    std::unordered_map<std::wstring, std::size_t> index;
    for (std::size_t i = 0; i < list.size(); ++i) {
        index.emplace(key(list[i]), i);
    }
    return index;
}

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

std::wstring locationFullName(const Site& site, const SiteLocation& location) {
    return site.name + L':' + location.name;
}

std::wstring nameOf(const std::wstring& fullName) {
    const auto colon = fullName.rfind(L':');
    return colon == std::wstring::npos ? fullName : fullName.substr(colon + 1);
}

} // namespace qbfc

#pragma once
// The simulated company: what a company file holds, as plain values. Lists keep the order of the
// file, which is the order of every answer. An optional field that is empty stands for an
// element the answers leave out; number fields keep the text that the answers report.

#include "platform/qbfc/custom_field.h"
#include "platform/qbfc/documents.h"
#include "platform/qbfc/faults.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qbfc {

using OptText = std::optional<std::wstring>;

struct CompanyInfo {
    std::wstring name;
    bool isSampleCompany = false;
};

struct Host {
    // Texts as the host query reports them, e.g. "13.0".
    std::vector<std::wstring> supportedVersions;
};

// An inventory item; also the common part of an assembly.
struct InventoryItem {
    std::wstring listId;
    // Parents and name, separated by ':' ("Tools:Hand:Hammer"); the name is the last part.
    std::wstring fullName;
    std::optional<bool> isActive = true;
    OptText salesDesc;
    OptText salesPrice;
    OptText purchaseCost;
    OptText averageCost;
    OptText quantityOnHand;
    OptText prefVendor; // a vendor's name
    std::vector<CustomField> customFields;
};

struct AssemblyLine {
    std::wstring item; // full name of an item or assembly
    OptText quantity;
};

struct Assembly : InventoryItem {
    std::vector<AssemblyLine> lines;
};

struct Currency {
    std::wstring listId;
    std::wstring name;
    OptText code;
    std::optional<bool> isActive = true;
};

struct Vendor {
    std::wstring listId;
    std::wstring name;
    std::optional<bool> isActive = true;
};

struct SiteLocation {
    std::wstring listId;
    std::wstring name;
};

struct Site {
    std::wstring listId;
    std::wstring name;
    OptText parent; // a site's name
    std::optional<bool> isActive = true;
    std::vector<SiteLocation> locations;
};

// Customers and their jobs ("Acme:Store 12"), named by sales documents and as ship-to entities.
struct Customer {
    std::wstring listId;
    std::wstring fullName;
    std::optional<bool> isActive = true;
};

// A class that documents are tracked by ("Retail:East").
struct TrackingClass {
    std::wstring listId;
    std::wstring fullName;
    std::optional<bool> isActive = true;
};

// The quantity of one item or assembly at one site (and location).
struct ItemSite {
    std::wstring listId;
    std::wstring item;
    std::wstring site;
    OptText location;
    OptText quantityOnHand;
};

struct Company {
    CompanyInfo info;
    Host host;
    std::vector<InventoryItem> items;
    std::vector<Assembly> assemblies;
    std::vector<Currency> currencies;
    std::vector<Vendor> vendors;
    std::vector<Customer> customers;
    std::vector<TrackingClass> classes;
    // No value: the company does not use inventory sites.
    std::optional<std::vector<Site>> sites;
    std::vector<ItemSite> itemSites;
    Documents documents;
    // Active during a session on this company.
    std::vector<FaultRule> faults;
};

// Lookups by full name over a company that does not change while the index is used.
class CompanyIndex {
public:
    explicit CompanyIndex(const Company& company);

    const InventoryItem* item(const std::wstring& fullName) const;
    const Assembly* assembly(const std::wstring& fullName) const;
    const Vendor* vendor(const std::wstring& name) const;
    const Site* site(const std::wstring& name) const;
    static const SiteLocation* location(const Site& site, const std::wstring& name);
    const Customer* customer(const std::wstring& fullName) const;
    const TrackingClass* trackingClass(const std::wstring& fullName) const;
    const Currency* currency(const std::wstring& name) const;
    // A location by its full name, "Site:Location".
    const SiteLocation* location(const std::wstring& fullName) const;
    // As location(fullName), but only one of site's when a site is given.
    const SiteLocation* locationAt(const Site* site, const std::wstring& fullName) const;

private:
    const Company& company_;
    std::unordered_map<std::wstring, std::size_t> items_;
    std::unordered_map<std::wstring, std::size_t> assemblies_;
    std::unordered_map<std::wstring, std::size_t> vendors_;
    std::unordered_map<std::wstring, std::size_t> sites_;
    std::unordered_map<std::wstring, std::size_t> customers_;
    std::unordered_map<std::wstring, std::size_t> classes_;
    std::unordered_map<std::wstring, std::size_t> currencies_;
    std::unordered_map<std::wstring, const SiteLocation*> locations_;
};

// The full name of a location of a site, as references give it: "Site:Location".
std::wstring locationFullName(const Site& site, const SiteLocation& location);

// The last ':'-separated part of a full name.
std::wstring nameOf(const std::wstring& fullName);

// The list id of the nth object (from 1) that the company file gives none:
// "80000001-1600000000".
std::wstring generatedListId(unsigned long n);
// A list id of that form that no list object of the company has.
std::wstring unusedListId(const Company& company);

} // namespace qbfc

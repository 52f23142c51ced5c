#pragma once
// Quantities on hand as accepted assembly builds move them: company-wide on the item or
// assembly, and at a site on the item-site entries of the item there.

#include "platform/qbfc/company.h"

#include <string>
#include <vector>

namespace qbfc {

// Where a build takes and puts its stock: a site, with one of its locations or none; no site
// counts company-wide only.
struct StockPlace {
    const Site* site = nullptr;
    const SiteLocation* location = nullptr;
};

struct StockChange {
    std::wstring item;   // an item's or assembly's full name
    double quantity = 0; // negative lowers
};

// What a build can take of an item or assembly: company-wide without a site; at a site its
// item-site entries there together, but no more than the company-wide figure, which counts
// every site, so that a build that leaves the site at zero or above leaves the company so too.
// A quantity that is missing or not a number counts as 0.
double onHandAt(const Company& company, const CompanyIndex& index, const std::wstring& item,
                const Site* site);

// Changes the item's quantity company-wide and, at a site, its item-site entries there: taken
// first from the entry at the place's location (or the one without a location), then from the
// site's other entries in file order; what goes up, or is left to take, goes to the place's
// entry, which is made when the item has none.
void changeStock(Company& company, const CompanyIndex& index, const StockPlace& place,
                 const StockChange& change);

// Every quantity on hand, to put back when the adds that moved them are taken back.
struct StockLevels {
    std::vector<OptText> items;
    std::vector<OptText> assemblies;
    std::vector<ItemSite> itemSites;
};

StockLevels stockLevels(const Company& company);
void restoreStockLevels(Company& company, StockLevels levels);

} // namespace qbfc

/*
 * Reads and moves quantities on hand, which are kept as number text: each read parses the text,
 * and each change writes the new figure back through numberText. onHandAt gives what a build may
 * take, and changeStock applies one change company-wide and to the item-site entries at a site.
 * stockLevels and restoreStockLevels copy every quantity and put it back. changeStock reaches the
 * writable item through the CompanyIndex's const pointers by their offset in the company's
 * vectors, so the index must point into those same vectors.
 */
#include "platform/qbfc/stock.h"

#include "platform/qbfc/number_text.h"

#include <algorithm>
#include <optional>

namespace qbfc {

namespace {

// Text that is missing or does not parse counts as 0, so an entry with no figure reads as empty
// stock.
double quantityOf(const OptText& text) {
    const auto number = text ? parseNumberText(*text) : std::nullopt;
    return number.value_or(0);
}

// A missing quantity becomes the change itself: nullopt plus 5 gives numberText(5).
void add(OptText& quantity, double change) {
    quantity = numberText(quantityOf(quantity) + change);
}

// The pointer offset from data() gives the position in the same vector. Items are tried before
// assemblies, and a name that is neither gives null.
InventoryItem* stockedItem(Company& company, const CompanyIndex& index, const std::wstring& name) {
    if (const InventoryItem* item = index.item(name)) {
        return &company.items[static_cast<std::size_t>(item - company.items.data())];
    }
    if (const Assembly* assembly = index.assembly(name)) {
        return &company.assemblies[static_cast<std::size_t>(assembly - company.assemblies.data())];
    }
    return nullptr;
}

// With a location, only entries at that location name match; without one, only entries with no
// location match.
bool atLocation(const ItemSite& entry, const StockPlace& place) {
    return place.location ? entry.location == place.location->name : !entry.location;
}

} // namespace

double onHandAt(const Company& company, const CompanyIndex& index, const std::wstring& item,
                const Site* site) {
    const InventoryItem* found = index.item(item);
    if (!found) {
        found = index.assembly(item);
    }
    // A name that is neither an item nor an assembly counts as 0 company-wide, which also caps any
    // site total at 0.
    const double companyWide = found ? quantityOf(found->quantityOnHand) : 0;
    if (!site) {
        return companyWide;
    }
    double total = 0;
    for (const ItemSite& entry : company.itemSites) {
        if (entry.item == item && entry.site == site->name) {
            total += quantityOf(entry.quantityOnHand);
        }
    }
    // With East's entries at 4 and 6 but a company-wide 3, a build can take min(10, 3) = 3.
    return std::min(total, companyWide);
}

void changeStock(Company& company, const CompanyIndex& index, const StockPlace& place,
                 const StockChange& change) {
    // The company-wide figure moves by the whole change, with or without a site. An unknown name
    // skips only this step.
    if (InventoryItem* item = stockedItem(company, index, change.item)) {
        add(item->quantityOnHand, change.quantity);
    }
    if (!place.site) {
        return;
    }
    // The item's entries at the site, the one at the place first.
    std::vector<std::size_t> entries;
    std::optional<std::size_t> own;
    for (std::size_t i = 0; i < company.itemSites.size(); ++i) {
        const ItemSite& entry = company.itemSites[i];
        if (entry.item != change.item || entry.site != place.site->name) {
            continue;
        }
        // Only the first entry matching the location becomes own. Any later match is treated like
        // the site's other entries.
        if (!own && atLocation(entry, place)) {
            own = i;
            entries.insert(entries.begin(), i);
        } else {
            entries.push_back(i);
        }
    }
    // Only a lowering is taken from entries; a raise leaves the loop at once because left is not
    // negative.
    double left = change.quantity;
    for (const std::size_t i : entries) {
        if (left >= 0) {
            break;
        }
        OptText& quantity = company.itemSites[i].quantityOnHand;
        // Takes no more than the entry holds, and nothing from an entry at or below zero. With
        // left -10, Bin 1's 4 is taken (left -6), then the 6 without a location (left 0).
        const double taken = std::min(-left, std::max(0.0, quantityOf(quantity)));
        if (taken > 0) {
            add(quantity, -taken);
            left += taken;
        }
    }
    if (left == 0) {
        return;
    }
    // What remains is a raise or a shortfall, and it goes onto the place's own entry, which may
    // then drop below zero.
    if (own) {
        add(company.itemSites[*own].quantityOnHand, left);
        return;
    }
    // With no entry at the place, a new one is appended carrying the remaining quantity, which is
    // negative when a lowering was short.
    company.itemSites.push_back({unusedListId(company), change.item, place.site->name,
                                 place.location ? OptText(place.location->name) : std::nullopt,
                                 numberText(left)});
}

StockLevels stockLevels(const Company& company) {
    StockLevels levels;
    for (const InventoryItem& item : company.items) {
        levels.items.push_back(item.quantityOnHand);
    }
    for (const Assembly& assembly : company.assemblies) {
        levels.assemblies.push_back(assembly.quantityOnHand);
    }
    // Item-site entries are copied whole, because changeStock can append new ones.
    levels.itemSites = company.itemSites;
    return levels;
}

void restoreStockLevels(Company& company, StockLevels levels) {
    // Pairs figures by position up to the shorter list. The item-site list is replaced as a whole,
    // so entries appended after the copy are dropped.
    for (std::size_t i = 0; i < company.items.size() && i < levels.items.size(); ++i) {
        company.items[i].quantityOnHand = std::move(levels.items[i]);
    }
    for (std::size_t i = 0; i < company.assemblies.size() && i < levels.assemblies.size(); ++i) {
        company.assemblies[i].quantityOnHand = std::move(levels.assemblies[i]);
    }
    company.itemSites = std::move(levels.itemSites);
}

} // namespace qbfc

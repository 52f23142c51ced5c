/*
 * Builds a simulated company from GeneratorOptions, with a splitmix64 generator seeded from the
 * options choosing every value, so the order of the random calls fixes the output. Generator::run
 * first makes the lists (vendors, the currency, customers with their jobs, classes, items,
 * assemblies, then sites) and keeps their names and prices in side vectors. It then makes the
 * documents of each schema kind in allSchemas order, drawing from those vectors. Document and line
 * fields go through FieldsBuilder, which interns text into the company's shared text pool and
 * sorts fields by slot. A kind is skipped when a list it draws from is empty, or when it needs
 * sites and the options have none.
 */
#include "platform/qbfc/generator/company_generator.h"

#include "platform/qbfc/document_schema.h"
#include "platform/qbfc/fields_builder.h"
#include "platform/qbfc/json_reading.h"
#include "platform/qbfc/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace qbfc::generator {

namespace {

// splitmix64: the same numbers on every platform and library, unlike the standard
// distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // Each call adds a fixed increment to the state and scrambles a copy of it, so the state alone
    // fixes the rest of the sequence and equal seeds give equal sequences.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // From 0 to n - 1; n > 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // From low to high, both included.
    long between(long low, long high) {
        // Needs high >= low; e.g. between(100, 20000) takes below(19901), which is 0 to 19900, and
        // adds 100.
        return low + static_cast<long>(below(static_cast<std::size_t>(high - low + 1)));
    }
    // E.g. chance(60) is true for the 60 results 0 to 59 of below(100).
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    // The list must not be empty, because below(0) divides by zero; callers check this first. The
    // result is a reference into the list, so the list must not grow while it is held.
    template <class T>
    const T& pick(const std::vector<T>& list) {
        return list[below(list.size())];
    }

private:
    std::uint64_t state_;
};

// Name tables indexed by i % size, so names cycle as counts grow past their sizes.
constexpr std::array categories{L"Hardware", L"Tools", L"Fasteners", L"Electrical",
                                L"Plumbing", L"Paint", L"Garden",    L"Safety"};
constexpr std::array nouns{L"Hammer", L"Wrench", L"Bolt",   L"Washer", L"Cable", L"Valve",
                           L"Brush",  L"Roller", L"Hose",   L"Glove",  L"Drill", L"Saw",
                           L"Clamp",  L"Hinge",  L"Switch", L"Pipe"};
constexpr std::array firms{L"Acme",     L"Harbor", L"Summit", L"Pioneer", L"Granite",
                           L"Bluebird", L"Maple",  L"Orion",  L"Cedar",   L"Atlas"};
constexpr std::array siteNames{L"Main", L"North", L"South", L"East"};
constexpr std::array accounts{L"Freight", L"Utilities", L"Office Supplies", L"Repairs"};

// E.g. numbered(L"INV-", 42, 6) gives "INV-000042"; a number wider than width is kept whole, as in
// "INV-1234567".
std::wstring numbered(std::wstring_view prefix, std::size_t n, std::size_t width) {
    std::wstring digits = std::to_wstring(n);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), L'0');
    }
    return std::wstring(prefix) + digits;
}

// Rounds to cents: 19.99 * 0.6 = 11.994 becomes 1199.4, rounds to 1199, and gives 11.99.
std::wstring money(double value) {
    return numberText(std::round(value * 100) / 100);
}

// Both parts are empty when the company has no sites; a location reads "<site>:Bin <n>".
struct Place {
    std::optional<std::wstring> site;
    std::optional<std::wstring> location;
};

// Holds the company being built, plus the name lists that documents pick from; run moves the
// company out, so each instance runs once.
class Generator {
public:
    // The options are held by reference and must outlive the generator, as they do in
    // generateCompany.
    explicit Generator(const GeneratorOptions& options)
        : options_(options), random_(options.seed) {}

    Company run() {
        company_.info.name = L"Generated Company " + std::to_wstring(options_.seed);
        company_.host.supportedVersions = {L"1.0", L"2.0", L"3.0", L"10.0", L"13.0", L"16.0"};
        // Lists come first because every document picks its names, prices and sites from them.
        makeLists();
        for (const KindSchema& schema : allSchemas()) {
            // Kinds that need sites, such as transfers, get no documents without them.
            if (!schema.needsSites || options_.sites) {
                makeDocuments(schema);
            }
        }
        return std::move(company_);
    }

private:
    void makeLists() {
        // ListIDs in the order the loader gives them, so that a written company reads back
        // with the same ids.
        for (std::size_t i = 1; i <= options_.vendors; ++i) {
            // E.g. i = 3 gives firms[3], "Pioneer", and so "Pioneer Supply 3".
            const std::wstring name =
                std::wstring(firms[i % firms.size()]) + L" Supply " + std::to_wstring(i);
            company_.vendors.push_back({nextId(), name, true});
            vendors_.push_back(name);
        }
        // The currency takes the next id after all vendors, in the same place the loader numbers
        // it.
        company_.currencies.push_back({nextId(), L"US Dollar", L"USD", true});
        for (std::size_t i = 1; i <= options_.customers; ++i) {
            const std::wstring parent =
                std::wstring(firms[i % firms.size()]) + L" Stores " + std::to_wstring(i);
            company_.customers.push_back({nextId(), parent, true});
            customers_.push_back(parent);
            if (i % 3 == 0) { // every third customer has a job
                // E.g. i = 3 gives "Pioneer Stores 3:Store 30". The job is pushed right after its
                // parent, so it gets the next id and can be picked as a customer.
                const std::wstring job = parent + L":Store " + std::to_wstring(i * 10);
                company_.customers.push_back({nextId(), job, true});
                customers_.push_back(job);
            }
        }
        for (const wchar_t* name : {L"Retail", L"Wholesale", L"Online"}) {
            company_.classes.push_back({nextId(), name, true});
            classes_.push_back(name);
        }
        for (std::size_t i = 1; i <= options_.items; ++i) {
            InventoryItem item;
            item.listId = nextId();
            // E.g. i = 1 gives "Tools:Wrench 1".
            item.fullName = std::wstring(categories[i % categories.size()]) + L":" +
                            std::wstring(nouns[i % nouns.size()]) + L" " + std::to_wstring(i);
            // A whole number of cents from 1.00 to 200.00.
            const double price = static_cast<double>(random_.between(100, 20000)) / 100;
            // prices_ runs parallel to itemNames_, so line() finds an item's price by the same
            // index.
            prices_.push_back(price);
            item.salesDesc =
                std::wstring(nouns[i % nouns.size()]) + L", grade " + std::to_wstring(1 + i % 5);
            item.salesPrice = money(price);
            // Costs are 60% and 58% of the price; a price of 50 gives 30 and 29.
            item.purchaseCost = money(price * 0.6);
            item.averageCost = money(price * 0.58);
            // Replaced by the item site's count when there are sites.
            item.quantityOnHand = numberText(static_cast<long long>(random_.between(0, 500)));
            // With no vendors, no preferred vendor is set.
            item.prefVendor =
                vendors_.empty() ? std::nullopt : std::optional(random_.pick(vendors_));
            company_.items.push_back(std::move(item));
            // The name is read back from the stored item, because item itself has been moved from.
            itemNames_.push_back(company_.items.back().fullName);
        }
        // Assemblies are skipped with no items, since their components are picked from itemNames_.
        for (std::size_t i = 1; i <= options_.assemblies && !itemNames_.empty(); ++i) {
            Assembly assembly;
            assembly.listId = nextId();
            assembly.fullName = L"Kits:Kit " + std::to_wstring(i);
            assembly.salesPrice = money(static_cast<double>(random_.between(2000, 50000)) / 100);
            assembly.quantityOnHand = numberText(static_cast<long long>(random_.between(0, 40)));
            // Two to four component lines; the same item may come up more than once.
            const long lines = random_.between(2, 4);
            for (long j = 0; j < lines; ++j) {
                assembly.lines.push_back(
                    {random_.pick(itemNames_),
                     numberText(static_cast<long long>(random_.between(1, 6)))});
            }
            company_.assemblies.push_back(std::move(assembly));
            assemblyNames_.push_back(company_.assemblies.back().fullName);
        }
        // Sites come last, so their ids follow all items and assemblies, and makeSites can
        // overwrite the quantities set above.
        if (options_.sites) {
            makeSites();
        }
    }

    // Makes four sites with four bins each, "Bin 1" to "Bin 4"; place() and lines() pick bins 1 to
    // 4 and rely on that count.
    void makeSites() {
        auto& sites = company_.sites.emplace();
        for (const wchar_t* name : siteNames) {
            Site site;
            site.listId = nextId();
            site.name = name;
            for (int bin = 1; bin <= 4; ++bin) {
                site.locations.push_back({nextId(), L"Bin " + std::to_wstring(bin)});
            }
            sites.push_back(std::move(site));
        }
        for (InventoryItem& item : company_.items) {
            // Each item gets exactly one item site, at a random site's first bin.
            const Site& site = sites[random_.below(sites.size())];
            company_.itemSites.push_back(
                {nextId(), item.fullName, site.name, site.locations.front().name,
                 numberText(static_cast<long long>(random_.between(0, 200)))});
            // With sites all stock is at some site: the company-wide figure is their sum.
            item.quantityOnHand = company_.itemSites.back().quantityOnHand;
        }
        // Assemblies have no item sites, so none on hand: a build at a site then keeps the
        // company-wide figure equal to the sites' sum.
        for (Assembly& assembly : company_.assemblies) {
            assembly.quantityOnHand = L"0";
        }
    }

    // Picks a site uniformly; when a location is wanted it adds one 60% of the time, e.g.
    // "North:Bin 3".
    Place place(bool withLocation) {
        if (!options_.sites) {
            return {};
        }
        const Site& site = (*company_.sites)[random_.below(company_.sites->size())];
        Place chosen{site.name, std::nullopt};
        if (withLocation && random_.chance(60)) {
            chosen.location = site.name + L":" + site.locations[random_.below(4)].name;
        }
        return chosen;
    }

    // The item and quantity are drawn first, then one draw for each optional field the line schema
    // has. A field is written only when the schema has a slot for it.
    Fields line(const KindSchema& schema, Place place) {
        const std::size_t index = random_.below(itemNames_.size());
        const long quantity = random_.between(1, 20);
        FieldsBuilder fields(schema.lineFields, company_.documents.texts);
        fields.text("item", itemNames_[index]);
        const auto has = [&](std::string_view key) {
            return slotOf(schema.lineFields, key).has_value();
        };
        // An adjustment counts stock up or down.
        const long counted =
            schema.kind == DocKind::InventoryAdjustment ? random_.between(-5, 5) : quantity;
        fields.text("quantity", numberText(static_cast<long long>(counted)));
        if (has("amount")) {
            // E.g. price 12.50 and quantity 4 give 50.
            fields.text("amount", money(prices_[index] * static_cast<double>(quantity)));
        }
        if (has("rate")) {
            fields.text("rate", money(prices_[index] * 0.6));
        }
        if (has("receivedQuantity")) {
            // Received and invoiced counts run from 0 to the line's quantity.
            fields.text("receivedQuantity",
                        numberText(static_cast<long long>(random_.between(0, quantity))));
        }
        if (has("invoiced")) {
            fields.text("invoiced",
                        numberText(static_cast<long long>(random_.between(0, quantity))));
        }
        if (has("isManuallyClosed")) {
            fields.flag("isManuallyClosed", random_.chance(5));
        }
        if (has("site")) {
            // An empty site or location adds no field.
            fields.text("site", place.site);
        }
        if (has("location")) {
            fields.text("location", place.location);
        }
        return fields.done();
    }

    // The line count lies in [least, most], with most at least 1 and least clamped into [1, most].
    // E.g. minLines 6 and maxLines 4 give 4 lines, and minLines 0 counts as 1.
    std::vector<LineEntry> lines(const KindSchema& schema, const Place& documentPlace) {
        std::vector<LineEntry> entries;
        const std::size_t most = std::max<std::size_t>(1, options_.maxLines);
        const std::size_t least = std::clamp<std::size_t>(options_.minLines, 1, most);
        const long count = random_.between(static_cast<long>(least), static_cast<long>(most));
        for (long i = 0; i < count; ++i) {
            // Lines of kinds whose site is the document's take a location of that site.
            const bool documentSite = !slotOf(schema.lineFields, "site");
            // Kinds whose lines have their own site slot pick a site for each line.
            Place linePlace = documentSite ? Place{documentPlace.site, std::nullopt} : place(true);
            // Callers that pass an empty place give no site, so those lines get no location
            // either.
            if (documentSite && documentPlace.site && random_.chance(50)) {
                linePlace.location =
                    *documentPlace.site + L":Bin " + std::to_wstring(random_.between(1, 4));
            }
            // One entry in ten of a grouped kind becomes a group "Bundle n" with quantity 1 and
            // two lines sharing one place. The group counts as a single entry toward the line
            // count.
            if (schema.lineShape == LineShape::Grouped && random_.chance(10)) {
                LineEntry group{
                    true,
                    FieldsBuilder(groupFields(), company_.documents.texts)
                        .text("group", L"Bundle " + std::to_wstring(random_.between(1, 5)))
                        .text("quantity", L"1")
                        .done(),
                    std::vector<Fields>{}};
                group.groupLines->push_back(line(schema, linePlace));
                group.groupLines->push_back(line(schema, linePlace));
                entries.push_back(std::move(group));
                continue;
            }
            entries.push_back({false, line(schema, linePlace), std::nullopt});
        }
        return entries;
    }

    // Each entry has an even chance of getting a from bin and a to bin at the two sites. These
    // fields are appended after done(), so each such entry is sorted again to keep the slot order
    // that done() gives.
    void transferLines(std::vector<LineEntry>& entries, const std::wstring& from,
                       const std::wstring& to) {
        const auto& specs = schemaOf(DocKind::InventoryTransfer).lineFields;
        const std::uint8_t fromSlot = requireSlot(specs, "fromLocation");
        const std::uint8_t toSlot = requireSlot(specs, "toLocation");
        for (LineEntry& entry : entries) {
            if (random_.chance(50)) {
                entry.fields.push_back(
                    {fromSlot, intern(from + L":Bin " + std::to_wstring(random_.between(1, 4)))});
                entry.fields.push_back(
                    {toSlot, intern(to + L":Bin " + std::to_wstring(random_.between(1, 4)))});
                std::ranges::sort(entry.fields, {}, &Field::slot);
            }
        }
    }

    // One line per component, whose quantity is the per-kit quantity times the kits built: 3 per
    // kit and 5 kits give 15. A missing or unreadable component quantity counts as 0. Lines carry
    // the build's site but no location.
    std::vector<LineEntry> components(const Assembly& assembly, long quantity, const Place& at) {
        const KindSchema& schema = schemaOf(DocKind::AssemblyBuild);
        std::vector<LineEntry> entries;
        for (const AssemblyLine& line : assembly.lines) {
            const double each = line.quantity ? parseNumberText(*line.quantity).value_or(0) : 0;
            entries.push_back(
                {false,
                 FieldsBuilder(schema.lineFields, company_.documents.texts)
                     .text("item", line.item)
                     .text("site", at.site)
                     .text("quantity", numberText(each * static_cast<double>(quantity)))
                     .done(),
                 std::nullopt});
        }
        return entries;
    }

    // Three times in ten there is one expense line, with an account from accounts and an amount
    // from 5.00 to 500.00; otherwise there are none.
    std::vector<Fields> expenses() {
        std::vector<Fields> lines;
        if (random_.chance(30)) {
            lines.push_back(
                FieldsBuilder(expenseFields(), company_.documents.texts)
                    .text("account", std::wstring(accounts[random_.below(accounts.size())]))
                    .text("amount", money(static_cast<double>(random_.between(500, 50000)) / 100))
                    .done());
        }
        return lines;
    }

    // Every kind gets txnDate and refNumber, then fields for its kind. The random draws run in the
    // order of the code below, so reordering them changes every later value.
    Document document(const KindSchema& schema, double day, std::size_t number) {
        FieldsBuilder fields(schema.fields, company_.documents.texts);
        fields.date("txnDate", day);
        fields.text("refNumber", numbered(prefixOf(schema.kind), number, 6));
        Document document;
        switch (schema.kind) {
        case DocKind::Invoice:
        case DocKind::SalesReceipt:
        case DocKind::CreditMemo: {
            const std::wstring& customer = random_.pick(customers_);
            // Matches the one currency made in makeLists.
            fields.text("currency", L"US Dollar").text("customer", customer);
            fields.flag("isPending", random_.chance(5));
            // The first address line repeats the customer's name; the second is a random street.
            fields.text("billAddress.addr1", customer).text("billAddress.addr2", street());
            document.lines = lines(schema, {});
            break;
        }
        case DocKind::Bill:
        case DocKind::ItemReceipt:
        case DocKind::CreditCardCredit:
        case DocKind::CreditCardCharge:
        case DocKind::Check:
            fields.text("currency", L"US Dollar");
            document.lines = lines(schema, {});
            document.expenseLines = expenses();
            break;
        case DocKind::PurchaseOrder: {
            // Only a site; the lines take this document's site, as lines() shows.
            const Place at = place(false);
            fields.text("vendor", random_.pick(vendors_));
            // Seven purchase orders in ten name a class.
            fields.text("class",
                        random_.chance(70) ? std::optional(random_.pick(classes_)) : std::nullopt);
            fields.text("site", at.site);
            // Expected 7 to 45 days after the transaction date.
            fields.date("expectedDate", day + static_cast<double>(random_.between(7, 45)));
            document.lines = lines(schema, at);
            break;
        }
        case DocKind::SalesOrder: {
            const std::wstring& customer = random_.pick(customers_);
            fields.text("customer", customer).text("class", random_.pick(classes_));
            fields.text("billAddress.addr1", customer).text("billAddress.addr2", street());
            // Ships 1 to 30 days after the transaction date.
            fields.date("shipDate", day + static_cast<double>(random_.between(1, 30)));
            document.lines = lines(schema, {});
            break;
        }
        case DocKind::AssemblyBuild: {
            // The component lines follow the chosen assembly's own lines.
            const Assembly& assembly =
                company_.assemblies[random_.below(company_.assemblies.size())];
            const long quantity = random_.between(1, 10);
            const Place at = place(true);
            fields.text("assembly", assembly.fullName)
                .text("site", at.site)
                .text("location", at.location);
            fields.text("quantityToBuild", numberText(static_cast<long long>(quantity)));
            fields.flag("isPending", random_.chance(10));
            document.lines = components(assembly, quantity, at);
            break;
        }
        case DocKind::InventoryAdjustment: {
            const Place at = place(false);
            fields.text("site", at.site);
            document.lines = lines(schema, at);
            break;
        }
        case DocKind::InventoryTransfer: {
            const auto& sites = *company_.sites;
            const std::size_t from = random_.below(sites.size());
            // Adds 1 plus 0 to size - 2 to from, modulo size, so the two sites always differ: with
            // 4 sites, from 3 and a draw of 0 give 0. At least two sites are needed.
            const std::size_t to = (from + 1 + random_.below(sites.size() - 1)) % sites.size();
            fields.text("fromSite", sites[from].name).text("toSite", sites[to].name);
            document.lines = lines(schema, {});
            // Lines are made with an empty place, then given from and to bins.
            transferLines(*document.lines, sites[from].name, sites[to].name);
            break;
        }
        case DocKind::Estimate:
            fields.text("customer", random_.pick(customers_));
            document.lines = lines(schema, {});
            break;
        }
        document.fields = fields.done();
        return document;
    }

    void makeDocuments(const KindSchema& schema) {
        if (itemNames_.empty() ||
            (schema.kind == DocKind::AssemblyBuild && assemblyNames_.empty()) ||
            (schema.kind == DocKind::PurchaseOrder && vendors_.empty()) ||
            ((schema.kind == DocKind::Invoice || schema.kind == DocKind::SalesReceipt ||
              schema.kind == DocKind::CreditMemo || schema.kind == DocKind::SalesOrder ||
              schema.kind == DocKind::Estimate) &&
             customers_.empty())) {
            return;
        }
        // perKind days are drawn in [firstDay, firstDay + days - 1], with days 0 counting as 1.
        // Sorting them makes numbers and reference numbers rise with the date.
        std::vector<double> days(options_.perKind);
        for (double& day : days) {
            day = options_.firstDay +
                  static_cast<double>(random_.below(std::max<std::size_t>(1, options_.days)));
        }
        std::ranges::sort(days);
        auto& documents = company_.documents.of(schema.kind);
        documents.reserve(days.size());
        for (std::size_t i = 0; i < days.size(); ++i) {
            // The same position i + 1 gives both the reference number and the document number.
            documents.push_back(document(schema, days[i], i + 1));
            documents.back().number = static_cast<std::uint32_t>(i + 1);
        }
    }

    // E.g. "42 Maple Road".
    std::wstring street() {
        return std::to_wstring(random_.between(1, 999)) + L" " +
               std::wstring(firms[random_.below(firms.size())]) + L" Road";
    }

    TextId intern(const std::wstring& text) { return company_.documents.texts.intern(text); }

    // ListIDs as the loader numbers the objects of a file that gives none.
    std::wstring nextId() { return ids_.next(nlohmann::json::object(), {}); }

    // Prefixes stand in DocKind order, looked up by indexOf(kind).
    static std::wstring_view prefixOf(DocKind kind) {
        static constexpr std::array<std::wstring_view, docKindCount> prefixes{
            L"INV-", L"SR-", L"B-",  L"IR-",  L"CCC-", L"CCH-", L"CHK-",
            L"CM-",  L"PO-", L"SO-", L"BLD-", L"ADJ-", L"TR-",  L"EST-"};
        return prefixes[indexOf(kind)];
    }

    const GeneratorOptions& options_;
    Random random_;
    reading::ListIds ids_;
    Company company_;
    // Name lists kept beside the company for picking; prices_ lines up with itemNames_.
    std::vector<std::wstring> vendors_;
    std::vector<std::wstring> customers_;
    std::vector<std::wstring> classes_;
    std::vector<std::wstring> itemNames_;
    std::vector<double> prices_;
    std::vector<std::wstring> assemblyNames_;
};

} // namespace

// A fresh generator for each call, so equal options give equal companies.
Company generateCompany(const GeneratorOptions& options) {
    return Generator(options).run();
}

// Counts kinds from the sites option alone: without sites, the kind of transfers is left out.
std::size_t kindsGenerated(const GeneratorOptions& options) {
    return options.sites ? docKindCount : docKindCount - 1;
}

} // namespace qbfc::generator

/*
 * Checks purchase-order and assembly-build add requests against the open company and turns an
 * accepted one into a PreparedAdd whose document is not yet in the company. AddChecker looks up
 * references in the company index and builds the rejection statuses. Each prepare function checks
 * the header references, then checks and builds each line, and builds the header fields last;
 * newDocumentFields starts those fields with today's date and the next RefNumber. A build totals
 * its component needs per item and compares them with stock on hand at its place. Only a build
 * that is not pending carries the stock changes and place for the caller to apply.
 */
#include "platform/qbfc/order_adds.h"

#include "platform/qbfc/document_schema.h"
#include "platform/qbfc/fields_builder.h"
#include "platform/qbfc/number_text.h"
#include "platform/qbfc/request_settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qbfc {

namespace {

// The full name a reference of the request gives, if any.
std::optional<std::wstring> referenceAt(const Node& request, std::string_view path) {
    // A reference counts only when its FullName is present and not empty, so an empty FullName is
    // the same as giving no reference.
    auto name = textSetting(request, std::string(path) + ".FullName");
    return name && !name->empty() ? name : std::nullopt;
}

std::optional<double> numberAt(const Node& request, std::string_view path) {
    // Gives nullopt both when the path is absent and when its value is not a double.
    const Node* node = request.findPath(path);
    const auto* number = node ? std::get_if<double>(&node->value()) : nullptr;
    return number ? std::optional<double>(*number) : std::nullopt;
}

// Holds what one add's checks share; the index reference is taken from the company and must not
// outlive it, and title is copied one char to one wide character.
class AddChecker {
public:
    AddChecker(const OpenCompany& company, std::string_view title)
        : index_(company.index()), sitesInUse_(company.company().sites.has_value()),
          title_(title.begin(), title.end()) {}

    // Returns the unexpected value so prepare functions can return it directly; checkPlace and
    // checkLocation take its error() for their optional Status.
    std::unexpected<Status> invalid(std::wstring_view what, const std::wstring& name) const {
        return std::unexpected(errorStatus(
            statusInvalidReference, L"There is an invalid reference to " + std::wstring(what) +
                                        L" \"" + name + L"\" in the " + title_ + L"."));
    }
    std::unexpected<Status> missing(std::wstring_view what) const {
        return std::unexpected(errorStatus(statusMissingElement, L"The " + title_ + L" needs " +
                                                                     std::wstring(what) + L"."));
    }

    // A site, and a location that must be one of that site's when a site is given.
    std::optional<Status> checkPlace(const std::optional<std::wstring>& site,
                                     const std::optional<std::wstring>& location) const {
        // found stays null when no site is given, so a location is then checked against a null
        // site.
        const Site* found = nullptr;
        if (site) {
            // When the company has no sites list, every named site is rejected, whatever the index
            // holds.
            found = sitesInUse_ ? index_.site(*site) : nullptr;
            if (!found) {
                return invalid(L"Inventory Site", *site).error();
            }
        }
        if (location) {
            if (auto bad = checkLocation(found, *location)) {
                return bad;
            }
        }
        return std::nullopt;
    }

    std::optional<Status> checkLocation(const Site* site, const std::wstring& location) const {
        // Rejected both when sites are not in use and when the index finds no such location for
        // site.
        if (!sitesInUse_ || !index_.locationAt(site, location)) {
            return invalid(L"Inventory Site Location", location).error();
        }
        return std::nullopt;
    }

    const Site* site(const std::optional<std::wstring>& name) const {
        // Null for an absent name, for a company without sites, or for a name the index does not
        // find; callers use it once checkPlace has accepted the name.
        return name && sitesInUse_ ? index_.site(*name) : nullptr;
    }

    const CompanyIndex& index() const { return index_; }

private:
    const CompanyIndex& index_;
    bool sitesInUse_;
    std::wstring title_;
};

// The digits, without leading zeros, of a RefNumber that is a whole number above zero: digits
// only, of any length, or another number text ("12.0", "1e3") below 1e15, where a double is
// still exact. Empty for any other text.
std::wstring refNumberDigits(std::wstring_view text) {
    if (!text.empty() &&
        std::ranges::all_of(text, [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
        // find_first_not_of gives npos for all zeros, and min turns that into size, so "000" gives
        // the empty text while "0042" gives "42".
        return std::wstring(text.substr(std::min(text.find_first_not_of(L'0'), text.size())));
    }
    const auto number = parseNumberText(text);
    // Whole, above zero and below 1e15: "12.0" gives "12" and "1e3" gives "1000", while "0.5",
    // "-3" or "1e20" give the empty text.
    if (number && *number == std::floor(*number) && *number > 0 && *number < 1e15) {
        return numberText(static_cast<long long>(*number));
    }
    return {};
}

// Digit texts without leading zeros compare by length first.
bool fewer(const std::wstring& a, const std::wstring& b) {
    // "99" comes before "100" by length, and "123" before "124" by text; the empty text comes
    // before any digits, so it serves as the starting highest.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// One above the highest numeric RefNumber of the kind, counted on the digit text so that it is
// exact at any length and never one a document of the kind already has.
std::wstring nextRefNumber(const OpenCompany& company, const KindSchema& schema) {
    // The refNumber field must hold a TextId, or std::get throws; a document without that field,
    // or with a RefNumber that gives no digits, leaves highest as it is.
    const std::uint8_t slot = requireSlot(schema.fields, "refNumber");
    const TextPool& texts = company.company().documents.texts;
    std::wstring highest;
    for (const Document& document : company.company().documents.of(schema.kind)) {
        if (const FieldValue* value = findField(document.fields, slot)) {
            std::wstring digits = refNumberDigits(texts.text(std::get<TextId>(*value)));
            if (fewer(highest, digits)) {
                highest = std::move(digits);
            }
        }
    }
    // Adds one to the decimal text from its last digit: "129" becomes "130", "999" becomes "1000"
    // as each trailing 9 turns to 0 and a 1 goes in front, and with no numeric RefNumber the empty
    // text becomes "1".
    auto digit = highest.rbegin();
    for (; digit != highest.rend() && *digit == L'9'; ++digit) {
        *digit = L'0';
    }
    if (digit == highest.rend()) {
        highest.insert(highest.begin(), L'1');
    } else {
        ++*digit;
    }
    return highest;
}

// The fields that every added document starts with: dated today, numbered after the highest
// RefNumber of its kind.
FieldsBuilder newDocumentFields(OpenCompany& company, const KindSchema& schema, double today) {
    // Callers chain their kind's own fields onto the returned builder and finish it with done().
    FieldsBuilder fields(schema.fields, company.texts());
    fields.date("txnDate", today).text("refNumber", nextRefNumber(company, schema));
    return fields;
}

// The changes of each item summed, in the order the items first come.
std::vector<StockChange> totalNeeds(const std::vector<StockChange>& changes) {
    // Searches totals for each change, so it is quadratic in the number of changes;
    // {A,-2},{B,-1},{A,-3} gives {A,-5},{B,-1}.
    std::vector<StockChange> totals;
    for (const StockChange& change : changes) {
        const auto same = std::ranges::find(totals, change.item, &StockChange::item);
        if (same == totals.end()) {
            totals.push_back(change);
        } else {
            same->quantity += change.quantity;
        }
    }
    return totals;
}

LineEntry plainLine(Fields fields) {
    return {false, std::move(fields), std::nullopt};
}

// As the program answers, a document added without lines has no line list.
PreparedAdd preparedAdd(const KindSchema& schema, Fields fields, std::vector<LineEntry> lines) {
    // Without lines, the document keeps its default lines value; stockPlace and stock are left
    // empty, and only the build fills them.
    Document document;
    document.fields = std::move(fields);
    if (!lines.empty()) {
        document.lines = std::move(lines);
    }
    return {schema.kind, std::move(document), {}, {}};
}

} // namespace

// The first failed check gives the status: vendor given, then known; class if given; site and
// ship-to not both; site; ship-to; then each line in order, so one bad line rejects the whole add.
std::expected<PreparedAdd, Status> preparePurchaseOrderAdd(OpenCompany& company,
                                                           const Node& request, double today) {
    const KindSchema& schema = schemaOf(DocKind::PurchaseOrder);
    const AddChecker check(company, schema.title);

    const auto vendor = referenceAt(request, "VendorRef");
    if (!vendor) {
        return check.missing(L"a vendor (VendorRef)");
    }
    if (!check.index().vendor(*vendor)) {
        return check.invalid(L"Vendor", *vendor);
    }
    const auto trackingClass = referenceAt(request, "ClassRef");
    if (trackingClass && !check.index().trackingClass(*trackingClass)) {
        return check.invalid(L"Class", *trackingClass);
    }
    const auto site = referenceAt(request, "ORInventorySiteORShipToEntity.InventorySiteRef");
    const auto shipTo = referenceAt(request, "ORInventorySiteORShipToEntity.ShipToEntityRef");
    // Giving both is a bad value, reported before either is looked up.
    if (site && shipTo) {
        return std::unexpected(errorStatus(
            statusBadValue, L"The Purchase Order takes an inventory site or a ship-to entity, "
                            L"not both."));
    }
    // Only the site is checked here; each line's location is checked against it in the loop below.
    if (auto bad = check.checkPlace(site, std::nullopt)) {
        return std::unexpected(*bad);
    }
    // A ship-to name is accepted when it is either a customer or a vendor.
    if (shipTo && !check.index().customer(*shipTo) && !check.index().vendor(*shipTo)) {
        return check.invalid(L"Ship To Entity", *shipTo);
    }

    std::vector<LineEntry> lines;
    // With no line list, the order is added without lines.
    if (const Node* list = request.find("ORPurchaseOrderLineAddList")) {
        for (const auto& entry : list->children()) {
            const std::string line = "PurchaseOrderLineAdd";
            const auto item = referenceAt(*entry, line + ".ItemRef");
            if (!item) {
                return check.missing(L"an item (ItemRef) on every line");
            }
            // A line may name an assembly as well as a plain item.
            if (!check.index().item(*item) && !check.index().assembly(*item)) {
                return check.invalid(L"Item", *item);
            }
            const auto location = referenceAt(*entry, line + ".InventorySiteLocationRef");
            if (location) {
                // Each line location must belong to the order's site; with a ship-to or no place
                // at all, check.site gives null.
                if (auto bad = check.checkLocation(check.site(site), *location)) {
                    return std::unexpected(*bad);
                }
            }
            // Item and location go in as optionals, and the quantity as numberAt gives it, nullopt
            // for an absent or non-number Quantity.
            lines.push_back(plainLine(FieldsBuilder(schema.lineFields, company.texts())
                                          .text("item", item)
                                          .number("quantity", numberAt(*entry, line + ".Quantity"))
                                          .text("location", location)
                                          .done()));
        }
    }

    // Header fields are built only after every line has passed, and ExpectedDate is taken as the
    // raw OLE date number the request holds.
    return preparedAdd(schema,
                       newDocumentFields(company, schema, today)
                           .text("vendor", vendor)
                           .text("class", trackingClass)
                           .text("site", site)
                           .text("shipTo", shipTo)
                           .date("expectedDate", numberAt(request, "ExpectedDate"))
                           .done(),
                       std::move(lines));
}

// Checks the assembly, its place and the quantity, builds one component line per assembly line
// scaled by the quantity, then compares each component's total need with stock on hand at the
// site.
std::expected<PreparedAdd, Status> prepareBuildAssemblyAdd(OpenCompany& company,
                                                           const Node& request, double today) {
    const KindSchema& schema = schemaOf(DocKind::AssemblyBuild);
    const AddChecker check(company, schema.title);

    const auto name = referenceAt(request, "ItemInventoryAssemblyRef");
    if (!name) {
        return check.missing(L"an assembly (ItemInventoryAssemblyRef)");
    }
    const Assembly* assembly = check.index().assembly(*name);
    if (!assembly) {
        return check.invalid(L"Item Inventory Assembly", *name);
    }
    const auto site = referenceAt(request, "InventorySiteRef");
    const auto location = referenceAt(request, "InventorySiteLocationRef");
    // Unlike the purchase order, where locations are per line, the build's single location is
    // checked against its site here.
    if (auto bad = check.checkPlace(site, location)) {
        return std::unexpected(*bad);
    }
    const auto quantity = numberAt(request, "QuantityToBuild");
    if (!quantity) {
        return check.missing(L"a quantity to build (QuantityToBuild)");
    }
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // quantities.
    if (!(*quantity > 0)) {
        return std::unexpected(errorStatus(
            statusBadValue, L"The quantity to build (QuantityToBuild) of the Build Assembly must "
                            L"be greater than zero, not " +
                                numberText(*quantity) + L"."));
    }

    // The location is looked up under the site found by name; without a location the place has
    // none, and without a site the site is null.
    const StockPlace place{check.site(site),
                           location ? check.index().locationAt(check.site(site), *location)
                                    : nullptr};
    std::vector<LineEntry> components;
    std::vector<StockChange> stock;
    for (const AssemblyLine& line : assembly->lines) {
        // A component line without a quantity, or with one that parseNumberText cannot read, needs
        // 0; a line quantity of "2.5" with QuantityToBuild 4 needs 10.
        const double needed =
            (line.quantity ? parseNumberText(*line.quantity).value_or(0) : 0) * *quantity;
        // Needs are stored as negative changes so that, once the built assembly is appended, one
        // list holds both the takes and the put.
        stock.push_back({line.item, -needed});
        components.push_back(plainLine(FieldsBuilder(schema.lineFields, company.texts())
                                           .text("item", line.item)
                                           .text("site", site)
                                           .text("location", location)
                                           .number("quantity", needed)
                                           .done()));
    }

    // A component short at the build's site (company-wide without one), over all the lines
    // that name it, makes the build pending or rejects it.
    bool pending = false;
    // Compared on totals, so two lines of the same item, each within stock, cannot exceed it
    // together: needs of 3 and 4 with 5 on hand fail on 7 above 5.
    for (const StockChange& need : totalNeeds(stock)) {
        const double needed = -need.quantity;
        const double available = onHandAt(company.company(), check.index(), need.item, place.site);
        if (needed > available) {
            // Without MarkPendingIfRequired, the first short component rejects the add; with it, a
            // short component only marks the build pending and the loop goes on.
            if (!flagSetting(request, "MarkPendingIfRequired")) {
                return std::unexpected(errorStatus(
                    statusComponentsShort,
                    L"There are not enough \"" + need.item + L"\" to build \"" + *name + L"\": " +
                        numberText(needed) + L" needed, " + numberText(available) + L" on hand."));
            }
            pending = true;
        }
    }

    PreparedAdd added = preparedAdd(schema,
                                    newDocumentFields(company, schema, today)
                                        .text("assembly", name)
                                        .text("site", site)
                                        .text("location", location)
                                        .number("quantityToBuild", quantity)
                                        .flag("isPending", pending)
                                        .done(),
                                    std::move(components));
    // A pending build moves no stock; otherwise the assembly's quantity is put last, after every
    // component take, at the same place.
    if (!pending) {
        stock.push_back({*name, *quantity});
        added.stockPlace = place;
        added.stock = std::move(stock);
    }
    return added;
}

double oleToday() {
    using namespace std::chrono;
    // floor rounds down to whole days since the Unix epoch, so the result has no time-of-day
    // fraction; day 19723 gives 25569 + 19723 = 45292.
    const auto days = floor<std::chrono::days>(system_clock::now()).time_since_epoch().count();
    constexpr double unixEpoch = 25569; // 1 January 1970
    return unixEpoch + static_cast<double>(days);
}

} // namespace qbfc

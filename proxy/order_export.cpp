/*
 * Writes the server's orders into the company file: purchase entries become purchase orders and
 * manufacture entries become assembly builds. createOrders reads the items and assemblies, indexes
 * them by code and optionally takes a class from an existing purchase order. It then has createPOs
 * group the purchase entries by site and vendor, and has addPOsQuery and addMOsQuery append the
 * add requests to one message set. Answers are matched to requests by position, so requestIds must
 * be filled in the order the requests are appended. The result holds the server ids of the
 * confirmed requests and at most one error message.
 */
#include "common/u_CommaList.h"
#include "proxy/document_queries.h"
#include "proxy/ole_date.h"
#include "proxy/qb_importer.h"
#include "proxy/qb_text.h"
#include "proxy/qb_version.h"
#include "proxy/qbfc_constants.h"

#include <vector>

namespace {

// The site part of a location text ("Site" or "Site:Location"); true when it names a site
// location too.
bool parseSite(const std::wstring& location, std::wstring& site) {
    // Example: "Main:Shelf A" gives site "Main" and true; "Main" gives "Main" and false; a text
    // that splits into no parts leaves the site empty.
    site.clear();
    std::vector<std::wstring_view> parts;
    parseCommaListV(location, L':', true, parts);
    if (parts.empty()) {
        return false;
    }
    site.assign(parts.front());
    return parts.size() > 1;
}

// The item's QuickBooks full name: its parents, outermost first, then its code.
std::wstring getFullName(const ItemInfo& item) {
    // Example: parents ["Parts", "Bolts"] and code "M8" give "Parts:Bolts:M8", the name QuickBooks
    // refs take.
    std::wstring fullName;
    for (const auto& category : item.categoryHierarchy) {
        fullName += category;
        fullName += L':';
    }
    return fullName + item.itemCode;
}

struct EntrySite {
    std::wstring site;
    std::wstring siteLocation;
};

// With sites in use the entry's own location counts; an entry without a location takes the
// default site.
EntrySite siteOf(const QbEntry& entry, const std::wstring& defaultSite, bool sitesUsed) {
    EntrySite result;
    // When the text has a second segment, the whole text, site included, is kept as the site
    // location's name.
    if (sitesUsed && parseSite(entry.location, result.site)) {
        result.siteLocation = entry.location;
    }
    // This holds whether or not sites are used. Example: with sites unused, location "Main" gives
    // no site, while location "" with default site "Main" gives site "Main".
    if (entry.location.empty() && parseSite(defaultSite, result.site)) {
        result.siteLocation = defaultSite;
    }
    return result;
}

// Selects the entries that createPOs or addMOsQuery would send, vendor aside; it is used only to
// report an ambiguous code.
bool isOrdered(const QbEntry& entry) {
    return (entry.type == im::OrderType::Purchase || entry.type == im::OrderType::Manufacture) &&
           entry.orderQty != 0;
}

// The ref is named by full name, so the text must include the parents.
void setRef(const IQBBaseRefPtr& ref, const std::wstring& fullName) {
    ref->GetFullName()->SetValue(fullName.c_str());
}

QbImporter::ItemIndex indexOf(const std::vector<ItemInfo>& items) {
    QbImporter::ItemIndex index;
    for (const auto& item : items) {
        // A code seen twice is marked ambiguous and keeps the later item; find refuses ambiguous
        // codes, so none of those items is ordered.
        const auto [position, inserted] = index.byCode.try_emplace(item.itemCode, item);
        if (!inserted) {
            index.ambiguous.insert(item.itemCode);
            position->second = item;
        }
    }
    return index;
}

// Names the first request that QuickBooks refused without a status message, and how many more.
std::wstring refusalText(const std::vector<const QbImporter::AddRequest*>& refused) {
    // refused must not be empty. Example: three refusals give "QuickBooks refused <first> and 2
    // more order requests without giving a reason."
    std::wstring text = L"QuickBooks refused " + refused.front()->what;
    if (refused.size() > 1) {
        text += L" and " + std::to_wstring(refused.size() - 1) + L" more order request";
        text += refused.size() > 2 ? L"s" : L"";
    }
    return text + L" without giving a reason.";
}

// Empties what an export reads for itself, however it ends.
struct ExportScope {
    QbImporter& importer;
    // Clearing at construction too means an export never starts from an earlier run's items or
    // class; the destructor also runs when an exception leaves the export.
    explicit ExportScope(QbImporter& owner) : importer(owner) { clear(); }
    ~ExportScope() { clear(); }
    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;
    void clear() noexcept {
        importer.poClass.clear();
        importer.items.clear();
    }
};

} // namespace

const ItemInfo* QbImporter::ItemIndex::find(const std::wstring& code) const {
    // A code held by more than one item finds nothing, just as an unknown code does.
    if (ambiguous.contains(code)) {
        return nullptr;
    }
    const auto position = byCode.find(code);
    return position != byCode.end() ? &position->second : nullptr;
}

im::QbProxyExportResult QbImporter::createOrders(const std::vector<QbEntry>& entries,
                                                 const dt::Date& date, const wchar_t* companyFile,
                                                 bool readClass) {
    const ExportScope scope(*this);
    forceDialog = false;
    const Connection connection(*this, companyFile);
    startDate = date;

    IMsgSetRequestPtr request = GetLatestMsgSetRequest(sessionManager).first;
    request->ClearRequests();
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
    setItemsRequest(request->AppendItemInventoryQueryRq());
    setAssembliesRequest(request->AppendItemInventoryAssemblyQueryRq());
    {
        const IMsgSetResponsePtr answer = sessionManager->DoRequests(request);
        const IResponseListPtr responses = answer->GetResponseList();
        readItemsInfo<IItemInventoryRetListPtr>(responses->GetAt(0));
        readItemsInfo<IItemInventoryAssemblyRetListPtr>(responses->GetAt(1));
    }
    const ItemIndex index = indexOf(items);

    // The class of an existing purchase order, if one is found, goes on every new purchase order.
    if (readClass) {
        processRequest<DocType::PurchaseOrder>(request, &QbImporter::readPOClass, dt::Date::ZERO);
    }
    // Looked up anew because siteOf, and through it createPOs and addMOsQuery, read sitesUsed.
    sitesUsed = locationsAreUsed(request);
    // Asked for even when sites are unused, because entries with no location still take it.
    const std::wstring defaultSite = getFirstActiveLocation();
    const PurchaseOrderPlan plan = createPOs(entries, defaultSite, index);

    request->ClearRequests();
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
    RequestIds requestIds;
    // Purchase orders go first, then builds; requestIds follows the same order.
    addPOsQuery(request, plan, requestIds);
    for (auto& added : addMOsQuery(entries, defaultSite, index, request)) {
        requestIds.push_back(std::move(added));
    }

    const IMsgSetResponsePtr answer = sessionManager->DoRequests(request);
    const FailedResponses failed = getFailedResponsesIds(answer);
    const auto answered = static_cast<std::size_t>(answer->GetResponseList()->GetCount());

    im::QbProxyExportResult result;
    bool unanswered = false;
    std::vector<const AddRequest*> refused;
    // Each request is judged by its position: past the answered count it is unanswered, in
    // failed.ids it is refused, and otherwise all its ids are confirmed.
    for (std::size_t i = 0; i < requestIds.size(); ++i) {
        // Only an OK answer confirms: a request QuickBooks did not answer may have failed.
        if (i >= answered) {
            unanswered = true;
            continue;
        }
        if (failed.ids.contains(i)) {
            refused.push_back(&requestIds[i]);
            continue;
        }
        result.confirmedIds.insert(result.confirmedIds.end(), requestIds[i].ids.begin(),
                                   requestIds[i].ids.end());
    }

    // Only one message is kept, the first found wins: an ambiguous ordered code, then
    // failed.message, then the refusals, then the missing answers. Confirmed ids are returned
    // whatever the message.
    for (const auto& entry : entries) {
        if (isOrdered(entry) && index.ambiguous.contains(entry.itemCode)) {
            result.errorMessage = L"The item code \"" + entry.itemCode +
                                  L"\" names more than one item; it was not ordered.";
            break;
        }
    }
    if (result.errorMessage.empty()) {
        result.errorMessage = failed.message;
    }
    if (result.errorMessage.empty() && !refused.empty()) {
        result.errorMessage = refusalText(refused);
    }
    if (result.errorMessage.empty() && unanswered) {
        result.errorMessage = L"QuickBooks did not answer every order request.";
    }
    return result;
}

QbImporter::PurchaseOrderPlan QbImporter::createPOs(const std::vector<QbEntry>& entries,
                                                    const std::wstring& defaultSite,
                                                    const ItemIndex& index) const {
    PurchaseOrderPlan plan;
    for (const auto& entry : entries) {
        if (entry.type != im::OrderType::Purchase || entry.orderQty == 0) {
            continue;
        }
        // Besides non-purchases and zero quantities, unknown or ambiguous codes and empty vendors
        // are skipped too, and only ambiguous codes get a message.
        const ItemInfo* item = index.find(entry.itemCode);
        if (!item || entry.vendorCode.empty()) {
            continue;
        }
        EntrySite site = siteOf(entry, defaultSite, sitesUsed);
        // One purchase order per site and vendor pair; each line keeps its entry's id, so the
        // order's answer can confirm all of them.
        plan[site.site][entry.vendorCode].push_back({.id = entry.id,
                                                     .itemFullName = getFullName(*item),
                                                     .quantity = entry.orderQty,
                                                     .siteLocation = std::move(site.siteLocation),
                                                     .arrivalDate = entry.arrivalDate});
    }
    return plan;
}

void QbImporter::addPOsQuery(IMsgSetRequestPtr request, const PurchaseOrderPlan& plan,
                             RequestIds& requestIds) const {
    for (const auto& [site, vendors] : plan) {
        for (const auto& [vendor, lines] : vendors) {
            const IPurchaseOrderAddPtr order = request->AppendPurchaseOrderAddRq();
            setRef(order->GetVendorRef(), vendor);
            // An empty class or site is left unset rather than sent as an empty ref.
            if (!poClass.empty()) {
                setRef(order->GetClassRef(), poClass);
            }
            if (!site.empty()) {
                setRef(order->GetORInventorySiteORShipToEntity()->GetInventorySiteRef(), site);
            }
            // what names this order in refusalText.
            AddRequest sent{.ids = {},
                            .what = L"the purchase order for vendor \"" + vendor + L"\""};
            if (!site.empty()) {
                sent.what += L" at site \"" + site + L"\"";
            }
            for (const auto& line : lines) {
                const IPurchaseOrderLineAddPtr added =
                    order->GetORPurchaseOrderLineAddList()->Append()->GetPurchaseOrderLineAdd();
                setRef(added->GetItemRef(), line.itemFullName);
                added->GetQuantity()->SetValue(line.quantity);
                if (!line.siteLocation.empty()) {
                    setRef(added->GetInventorySiteLocationRef(), line.siteLocation);
                }
                // The last line with a date decides; an unreadable date sets none.
                if (line.arrivalDate.isValid()) {
                    order->GetExpectedDate()->SetValue(toOleDate(line.arrivalDate));
                }
                // All the lines' ids share the one request, so one answer confirms or refuses them
                // together.
                sent.ids.push_back(line.id);
            }
            requestIds.push_back(std::move(sent));
        }
    }
}

QbImporter::RequestIds QbImporter::addMOsQuery(const std::vector<QbEntry>& entries,
                                               const std::wstring& defaultSite,
                                               const ItemIndex& index,
                                               IMsgSetRequestPtr request) const {
    RequestIds requestIds;
    for (const auto& entry : entries) {
        // Unlike purchases, a build needs no vendor; each entry becomes a build of its own.
        if (entry.type != im::OrderType::Manufacture || entry.orderQty == 0) {
            continue;
        }
        const ItemInfo* item = index.find(entry.itemCode);
        if (!item) {
            continue;
        }
        const EntrySite site = siteOf(entry, defaultSite, sitesUsed);
        const IBuildAssemblyAddPtr build = request->AppendBuildAssemblyAddRq();
        if (!site.site.empty()) {
            setRef(build->GetInventorySiteRef(), site.site);
        }
        if (!site.siteLocation.empty()) {
            setRef(build->GetInventorySiteLocationRef(), site.siteLocation);
        }
        build->GetQuantityToBuild()->SetValue(entry.orderQty);
        const std::wstring assembly = getFullName(*item);
        setRef(build->GetItemInventoryAssemblyRef(), assembly);
        // Lets QuickBooks mark the build pending when it cannot complete it, as when components
        // are short.
        build->GetMarkPendingIfRequired()->SetValue(VARIANT_TRUE);
        requestIds.push_back(
            {.ids = {entry.id}, .what = L"the build of assembly \"" + assembly + L"\""});
    }
    return requestIds;
}

void QbImporter::readPOClass(const IPurchaseOrderRetListPtr& list) {
    if (!list) {
        return;
    }
    // poClass ends as the class of the first order that has lines, a non-empty vendor name and a
    // non-empty class; earlier orders without a class do not stop the search.
    for (long i = 0; i < list->GetCount(); ++i) {
        const IPurchaseOrderRetPtr order = list->GetAt(i);
        if (!order || !order->GetORPurchaseOrderLineRetList()) {
            continue;
        }
        const IQBBaseRefPtr vendor = order->GetVendorRef();
        const IQBStringTypePtr vendorName = vendor ? vendor->GetFullName() : IQBStringTypePtr();
        if (!vendorName || qbtext::orEmpty(vendorName->GetValue()).empty()) {
            continue;
        }
        if (!poClass.empty()) {
            continue;
        }
        if (const IQBBaseRefPtr classRef = order->GetClassRef()) {
            if (const IQBStringTypePtr className = classRef->GetFullName()) {
                poClass = qbtext::orEmpty(className->GetValue());
            }
        }
    }
}

std::set<std::wstring> QbImporter::readActiveLocations(IResponsePtr response) {
    std::set<std::wstring> sites;
    if (!responseOkNe(response)) {
        return sites;
    }
    const IInventorySiteRetListPtr list = response->GetDetail();
    if (!list) {
        return sites;
    }
    for (long i = 0; i < list->GetCount(); ++i) {
        const IInventorySiteRetPtr site = list->GetAt(i);
        if (!site) {
            continue;
        }
        const IQBBoolTypePtr isActive = site->GetIsActive();
        const IQBStringTypePtr name = site->GetName();
        // Sub-sites are left out: the default site is a top-level one.
        if (isActive && isActive->GetValue() != 0 && name && !site->GetParentSiteRef()) {
            sites.insert(qbtext::orEmpty(name->GetValue()));
        }
    }
    return sites;
}

std::wstring QbImporter::getFirstActiveLocation() {
    const IMsgSetRequestPtr request = GetLatestMsgSetRequest(sessionManager).first;
    request->ClearRequests();
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
    request->AppendInventorySiteQueryRq();
    const IMsgSetResponsePtr answer = sessionManager->DoRequests(request);
    const std::set<std::wstring> sites = readActiveLocations(answer->GetResponseList()->GetAt(0));
    // std::set sorts by character value, so the first name in that order wins: {"Main", "Annex"}
    // gives "Annex"; with no active top-level site the result is "".
    return sites.empty() ? std::wstring() : *sites.begin();
}

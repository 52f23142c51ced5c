/*
 * Answers a sent message set one request at a time. Purchase-order and assembly-build adds are
 * prepared, applied to the open company and answered with their new document. Every other request
 * goes to a document-schema query, then a fixed query table, or else gets a not-supported status.
 * Each answer passes through the fault plan, status first and Detail second. After the loop, one
 * save covers all accepted adds. If that save fails, stock levels go back to what they were before
 * the set's first stock move, the added documents are removed, and their responses become a
 * not-saved error.
 */
#include "platform/qbfc/message_set.h"

#include "common/str_encoding.h"
#include "platform/qbfc/document_elements.h"
#include "platform/qbfc/document_queries.h"
#include "platform/qbfc/list_queries.h"
#include "platform/qbfc/number_text.h"
#include "platform/qbfc/order_adds.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

namespace qbfc {

namespace {

using Answer = ResponseData (*)(const OpenCompany&, const Node&);

// The queries of the host, the company and its lists; those of documents go by their schema.
const std::unordered_map<std::string_view, Answer>& answers() {
    // Built once on first use; the keys are views of string literals, so they stay valid for the
    // whole run.
    static const std::unordered_map<std::string_view, Answer> table = {
        {"HostQueryRq", &answerHostQuery},
        {"CompanyQueryRq", &answerCompanyQuery},
        {"ItemInventoryQueryRq", &answerItemInventoryQuery},
        {"ItemInventoryAssemblyQueryRq", &answerItemInventoryAssemblyQuery},
        {"CurrencyQueryRq", &answerCurrencyQuery},
        {"VendorQueryRq", &answerVendorQuery},
        {"InventorySiteQueryRq", &answerInventorySiteQuery},
        {"ItemSitesQueryRq", &answerItemSitesQuery},
    };
    return table;
}

// Only this onError value lets the set go on past a failed request; every other value, 0 or 2,
// stops it at the first Error.
constexpr long onErrorContinue = 1;

// Leaves out or changes what the fault plan says of an answer's Detail.
void applyDetailFaults(std::string_view type, ResponseData& answer, FaultPlan& faults) {
    // dropDetail is only asked when there is a Detail, and element faults only touch a Detail that
    // was not dropped.
    if (answer.detail && faults.dropDetail(type)) {
        answer.detail = nullptr;
    }
    if (answer.detail) {
        faults.applyElementFaults(type, *answer.detail);
    }
}

// A status fault replaces the answer's own status; a failure drops what was found.
void applyStatusFault(std::string_view type, ResponseData& answer, FaultPlan& faults) {
    // onRequest yields a status only when the plan has one for this request type. A non-zero code
    // also clears Detail and retCount, so a failing status never carries results. A zero-code
    // fault keeps what was found under the new status.
    if (auto status = faults.onRequest(type)) {
        answer.status = std::move(*status);
        if (answer.status.code != 0) {
            answer.detail = nullptr;
            answer.retCount = 0;
        }
    }
}

// The lookup order matters: a name with a document schema goes to the generic document query even
// if the table also lists it. Faults run after the answer is built, status before Detail, so a
// status that clears Detail leaves nothing for the Detail faults.
ResponseData answerQuery(OpenCompany& company, const Node& request, FaultPlan& faults) {
    ResponseData answer;
    if (const KindSchema* schema = schemaForRequest(request.name())) {
        answer = answerDocumentQuery(company, *schema, request);
    } else if (const auto it = answers().find(request.name()); it != answers().end()) {
        answer = it->second(company, request);
    } else {
        answer.status = errorStatus(statusFeatureNotEnabled, L"The request is not supported.");
    }
    applyStatusFault(request.name(), answer, faults);
    applyDetailFaults(request.name(), answer, faults);
    return answer;
}

using Prepare = std::expected<PreparedAdd, Status> (*)(OpenCompany&, const Node&, double);

// These two request types are the only adds; a null return sends the request down the query path
// in answerMessageSet.
Prepare adderOf(std::string_view type) {
    if (type == "PurchaseOrderAddRq") {
        return &preparePurchaseOrderAdd;
    }
    if (type == "BuildAssemblyAddRq") {
        return &prepareBuildAssemblyAdd;
    }
    return nullptr;
}

// An add: checked, then (unless a status fault rejects it) put into the open company, with
// the new document as the Detail. Returns the kind it added to, if it added. The quantities on
// hand from before the set's first stock move go to stockBefore.
std::optional<DocKind> answerAdd(OpenCompany& company, const Node& request, Prepare prepare,
                                 FaultPlan& faults, ResponseData& answer,
                                 std::optional<StockLevels>& stockBefore) {
    // Preparation gets today's date in OLE days. A failed preparation puts its error on the
    // answer, but the status fault still runs afterwards and may replace it.
    auto prepared = prepare(company, request, oleToday());
    if (!prepared) {
        answer.status = std::move(prepared.error());
    }
    applyStatusFault(request.name(), answer, faults);
    // Even a zero-code status fault cannot make a failed preparation add anything. The company is
    // changed only when preparation succeeded and the final status code is 0.
    if (!prepared || answer.status.code != 0) {
        return std::nullopt;
    }
    const KindSchema& schema = schemaOf(prepared->kind);
    // Captured only once, before the first add that moves stock, so a failed save restores the
    // state from before the whole set. Adds without stock lines capture nothing.
    if (!prepared->stock.empty() && !stockBefore) {
        stockBefore = company.stockLevels();
    }
    // Stock is moved before the document is added; answerMessageSet undoes both if saving fails.
    company.moveStock(prepared->stockPlace, prepared->stock);
    const Document& added = company.addDocument(prepared->kind, std::move(prepared->document));
    // The Detail is the document's own element, made under a root that only holds it.
    const NodeRef root = makeTree("AddRs");
    // The root starts empty, so the element written here is its child 0.
    addDocumentElement(*root, schema, added, company, {true, {}});
    // The aliasing reference owns the whole root while pointing at the element, so the Detail
    // outlives the local root.
    answer.detail = refTo(root, root->at(0));
    answer.retCount = 1;
    // Detail faults act on the added document's element only after the add took effect; dropping
    // or changing the Detail does not undo the add.
    applyDetailFaults(request.name(), answer, faults);
    return prepared->kind;
}

// No value and a null text both become JSON null, and wide text becomes UTF-8. Flags, integers and
// doubles (dates included) stay as numbers.
nlohmann::json describeScalar(const Scalar& value) {
    struct Visitor {
        nlohmann::json operator()(std::monostate) const { return nullptr; }
        nlohmann::json operator()(const std::wstring& text) const { return str::w2u(text); }
        nlohmann::json operator()(NullText) const { return nullptr; }
        nlohmann::json operator()(bool flag) const { return flag; }
        nlohmann::json operator()(long number) const { return number; }
        nlohmann::json operator()(double number) const { return number; }
    };
    return std::visit(Visitor{}, value);
}

// The path is carried down as prefix. An element without a value adds no member of its own, but
// its children still do.
void describeSettings(const Node& node, const std::string& prefix, nlohmann::json& out) {
    for (const auto& child : node.children()) {
        const std::string path = prefix.empty() ? child->name() : prefix + "." + child->name();
        // An element whose name ends in List becomes one array and is not walked by path. A leaf
        // entry adds its value. An entry with children adds an object whose keys restart from an
        // empty prefix, and that entry's own value is left out.
        if (child->name().ends_with("List")) {
            // Texts (OwnerIDList), or objects with settings of their own (the lines of an add).
            nlohmann::json entries = nlohmann::json::array();
            for (const auto& entry : child->children()) {
                if (entry->size() == 0) {
                    entries.push_back(describeScalar(entry->value()));
                    continue;
                }
                nlohmann::json object = nlohmann::json::object();
                describeSettings(*entry, "", object);
                entries.push_back(std::move(object));
            }
            out[path] = std::move(entries);
            continue;
        }
        // A node may have both a value and children: the value is recorded under its path, then
        // the children under longer paths.
        if (child->hasValue()) {
            out[path] = describeScalar(child->value());
        }
        describeSettings(*child, path, out);
    }
}

} // namespace

std::vector<ResponseData> answerMessageSet(OpenCompany& company, const MessageSet& set,
                                           FaultPlan& faults) {
    // One response per request, in the same order as set.requests.
    std::vector<ResponseData> responses;
    responses.reserve(set.requests.size());
    // The adds that put a document into the company: response index and kind.
    std::vector<std::pair<std::size_t, DocKind>> added;
    std::optional<StockLevels> stockBefore;
    bool stopped = false;
    for (const NodeRef& request : set.requests) {
        // Once stopped, later requests are not run at all; each one only gets a not-processed
        // status.
        if (stopped) {
            responses.emplace_back().status = notProcessedStatus();
            continue;
        }
        if (const Prepare prepare = adderOf(request->name())) {
            if (auto kind = answerAdd(company, *request, prepare, faults, responses.emplace_back(),
                                      stockBefore)) {
                // Records the index of the response just emplaced, so a failed save overwrites
                // exactly the responses of adds that took effect.
                added.emplace_back(responses.size() - 1, *kind);
            }
        } else {
            responses.push_back(answerQuery(company, *request, faults));
        }
        // Reads the severity text of the response just made, so a faulted Error stops the set like
        // a real one. Any other severity text never stops it.
        stopped = set.onError != onErrorContinue && responses.back().status.severity == L"Error";
    }
    // A set with no accepted adds never saves the company.
    if (added.empty()) {
        return responses;
    }
    // One save for the whole set, after every request. Queries later in the same set have already
    // seen the unsaved adds.
    if (auto saved = company.save(); !saved) {
        if (stockBefore) {
            company.restoreStockLevels(std::move(*stockBefore));
        }
        // Adds are undone in reverse order of adding, one removeLastDocument call per add with its
        // kind. Each such response is reset, losing its Detail and retCount, and then given the
        // save error.
        for (auto it = added.rbegin(); it != added.rend(); ++it) {
            company.removeLastDocument(it->second);
            ResponseData& response = responses[it->first];
            response = {};
            response.status = errorStatus(statusNotSaved, L"The company file could not be saved: " +
                                                              str::u2w(saved.error()));
        }
    }
    return responses;
}

bool hostSupports(const Host& host, short majorVersion, short minorVersion) {
    // 1.0 passes without looking at the host's list.
    if (majorVersion == 1 && minorVersion == 0) {
        return true;
    }
    // Minor counts as tenths, so 13 and 0 give 13.0, and 2 and 1 give 2.1. A minor of 10 or more
    // spills into the major: 1 and 10 give 2.0.
    const double asked = majorVersion + minorVersion / 10.0;
    double highest = 0;
    for (const std::wstring& text : host.supportedVersions) {
        // Unparsable version texts count as 0, and an empty list leaves highest at 0.
        highest = std::max(highest, parseNumberText(text).value_or(0));
    }
    // The tolerance absorbs rounding in minor / 10.0 and in parsing, so 3.1 asked against a
    // supported "3.1" passes.
    return asked <= highest + 1e-9;
}

nlohmann::json describeRequest(const Node& request) {
    nlohmann::json out = {{"type", request.name()}};
    describeSettings(request, "", out);
    return out;
}

nlohmann::json describeMessageSet(const MessageSet& set) {
    nlohmann::json requests = nlohmann::json::array();
    for (const NodeRef& request : set.requests) {
        requests.push_back(describeRequest(*request));
    }
    // version is rebuilt from the two shorts, so 13 and 0 give "13.0"; onError is logged as its
    // number.
    return {{"country", str::w2u(set.country)},
            {"version", std::to_string(set.majorVersion) + "." + std::to_string(set.minorVersion)},
            {"onError", set.onError},
            {"requests", std::move(requests)}};
}

} // namespace qbfc

#include "platform/qbfc/message_set.h"

#include "common/str_encoding.h"
#include "platform/qbfc/list_queries.h"
#include "platform/qbfc/number_text.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

namespace qbfc {

namespace {

using Answer = ResponseData (*)(const OpenCompany&, const Node&);

const std::unordered_map<std::string_view, Answer>& answers() {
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

constexpr long onErrorContinue = 1;

ResponseData answerRequest(const OpenCompany& company, const Node& request, FaultPlan& faults) {
    const auto it = answers().find(request.name());
    ResponseData answer;
    if (it != answers().end()) {
        answer = it->second(company, request);
    } else {
        answer.status = errorStatus(statusFeatureNotEnabled, L"The request is not supported.");
    }
    if (auto status = faults.onRequest(request.name())) {
        answer.status = std::move(*status);
        if (answer.status.code != 0) {
            answer.detail = nullptr;
            answer.retCount = 0;
        }
    }
    if (answer.detail && faults.dropDetail(request.name())) {
        answer.detail = nullptr;
    }
    if (answer.detail) {
        faults.applyElementFaults(request.name(), *answer.detail);
    }
    return answer;
}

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

void describeSettings(const Node& node, const std::string& prefix, nlohmann::json& out) {
    for (const auto& child : node.children()) {
        const std::string path = prefix.empty() ? child->name() : prefix + "." + child->name();
        if (child->name().ends_with("List")) {
            nlohmann::json texts = nlohmann::json::array();
            for (const auto& entry : child->children()) {
                texts.push_back(describeScalar(entry->value()));
            }
            out[path] = std::move(texts);
            continue;
        }
        if (child->hasValue()) {
            out[path] = describeScalar(child->value());
        }
        describeSettings(*child, path, out);
    }
}

} // namespace

std::vector<ResponseData> answerMessageSet(const OpenCompany& company, const MessageSet& set,
                                           FaultPlan& faults) {
    std::vector<ResponseData> responses;
    responses.reserve(set.requests.size());
    bool stopped = false;
    for (const NodeRef& request : set.requests) {
        if (stopped) {
            responses.emplace_back().status = notProcessedStatus();
            continue;
        }
        responses.push_back(answerRequest(company, *request, faults));
        stopped = set.onError != onErrorContinue && responses.back().status.severity == L"Error";
    }
    return responses;
}

bool hostSupports(const Host& host, short majorVersion, short minorVersion) {
    if (majorVersion == 1 && minorVersion == 0) {
        return true;
    }
    const double asked = majorVersion + minorVersion / 10.0;
    double highest = 0;
    for (const std::wstring& text : host.supportedVersions) {
        highest = std::max(highest, parseNumberText(text).value_or(0));
    }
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
    return {{"country", str::w2u(set.country)},
            {"version", std::to_string(set.majorVersion) + "." + std::to_string(set.minorVersion)},
            {"onError", set.onError},
            {"requests", std::move(requests)}};
}

} // namespace qbfc

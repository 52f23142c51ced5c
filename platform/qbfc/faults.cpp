/*
 * Reads fault rules from JSON and writes them back in the same form. It also keeps the active
 * rules in one process-wide plan, which the simulated objects consult on each call, DoRequests,
 * request and answer. A test's rules and the session's rules sit in two lists, and each entry
 * counts the times it has matched. Every hook locks the plan and walks both lists for one kind of
 * rule; most of them count matches and report the first rule that fires. Element faults edit an
 * answer's Detail tree in place.
 */
#include "platform/qbfc/faults.h"

#include "common/str_encoding.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <thread>

namespace qbfc {

namespace {

using nlohmann::json;

// Takes a JSON integer or a "0x" hexadecimal text and gives the HRESULT, or the reason it cannot.
std::expected<HRESULT, std::string> readHResult(const json& value) {
    if (value.is_number_integer()) {
        const auto n = value.get<long long>();
        // Both the signed and the unsigned reading of 32 bits are accepted, so -1 and 4294967295
        // both give the HRESULT 0xFFFFFFFF, by wrapping through uint32_t.
        if (n < -2147483648LL || n > 0xFFFFFFFFLL) {
            return std::unexpected("hresult out of range");
        }
        return static_cast<HRESULT>(static_cast<std::uint32_t>(n));
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        std::uint32_t n = 0;
        // Only hexadecimal text with the prefix is read; decimal text such as "123" falls through
        // to the error.
        if (text.starts_with("0x") || text.starts_with("0X")) {
            const auto* first = text.data() + 2;
            const auto* last = text.data() + text.size();
            const auto result = std::from_chars(first, last, n, 16);
            // The text must have at least one digit, fit 32 bits and end with the digits, so "0x"
            // alone, "0x1G" and "0x123456789" are rejected.
            if (first != last && result.ec == std::errc() && result.ptr == last) {
                return static_cast<HRESULT>(n);
            }
        }
    }
    return std::unexpected("hresult must be a number or a text such as \"0x8004041D\"");
}

// No nth, or an nth that is not an integer, leaves the rule firing every time.
std::optional<int> readNth(const json& rule) {
    const auto it = rule.find("nth");
    if (it == rule.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<int>();
}

// A missing key or a non-text value reads as the empty string, which the callers treat as not
// given.
std::string readString(const json& rule, const char* key) {
    const auto it = rule.find(key);
    return it != rule.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The status a status fault starts from: OK for 0, the no-match status for statusNoMatch,
// otherwise an error with a generic message that statusSeverity and statusMessage may then
// replace.
Status defaultStatus(long code) {
    if (code == 0) {
        return okStatus();
    }
    if (code == statusNoMatch) {
        return noMatchStatus();
    }
    return errorStatus(code, L"The request failed.");
}

// parseFaultRule comes here only when the rule contains statusCode, so the lookup finds it; the
// request type is required.
std::expected<FaultRule, std::string> parseStatusFault(const json& rule) {
    if (!rule["statusCode"].is_number_integer()) {
        return std::unexpected("statusCode must be a number");
    }
    StatusFault fault(readString(rule, "request"), defaultStatus(rule["statusCode"].get<long>()),
                      readNth(rule));
    if (fault.request.empty()) {
        return std::unexpected("a status fault needs the request type");
    }
    if (const auto it = rule.find("statusSeverity"); it != rule.end() && it->is_string()) {
        fault.status.severity = str::u2w(it->get_ref<const std::string&>());
    }
    // A null statusMessage removes the message altogether, a text replaces it, and any other value
    // keeps the default.
    if (const auto it = rule.find("statusMessage"); it != rule.end()) {
        if (it->is_null()) {
            fault.status.message.reset();
        } else if (it->is_string()) {
            fault.status.message = str::u2w(it->get_ref<const std::string&>());
        }
    }
    return fault;
}

// Builds an Absent or NullText rule whose element name is under key; request and match are
// optional, empty meaning every type and every object.
std::expected<FaultRule, std::string>
parseElementFault(const json& rule, ElementFault::Effect effect, const char* key) {
    ElementFault fault(effect, readString(rule, key), readString(rule, "request"),
                       str::u2w(readString(rule, "match")));
    if (fault.element.empty()) {
        return std::unexpected(std::string(key) + " must name an element");
    }
    return fault;
}

// A missing or non-text responseSet reads as empty and is rejected like any unknown text.
std::expected<FaultRule, std::string> parseResponseSetFault(const json& rule) {
    const std::string shape = readString(rule, "responseSet");
    ResponseSetFault fault(ResponseSetFault::Shape::Missing, readNth(rule));
    if (shape == "noList") {
        fault.shape = ResponseSetFault::Shape::NoList;
    } else if (shape == "empty") {
        fault.shape = ResponseSetFault::Shape::Empty;
    } else if (shape != "missing") {
        return std::unexpected("responseSet must be \"missing\", \"noList\" or \"empty\"");
    }
    return fault;
}

// True only when call is exactly "<interface>.<member>": for interface "IResponse" (9) and member
// "Detail" (6), call must be 16 long with a dot at 9.
bool namesCall(const std::string& call, std::string_view interfaceName, std::string_view member) {
    return call.size() == interfaceName.size() + 1 + member.size() &&
           std::string_view(call).starts_with(interfaceName) && call[interfaceName.size()] == '.' &&
           std::string_view(call).ends_with(member);
}

// A rule without nth fires on every match; with nth it fires only when the match count, already
// incremented by the caller, equals it.
bool fires(const std::optional<int>& nth, int seen) {
    return !nth || *nth == seen;
}

// An empty request on a rule matches every request type.
bool appliesTo(const std::string& ruleRequest, std::string_view type) {
    return ruleRequest.empty() || ruleRequest == type;
}

// What a returned object is known by: its full name, else its name; a document by its
// reference number.
const std::wstring* keyOf(const Node& object) {
    // The first of these that holds text wins; an element with another kind of value is passed
    // over for the next.
    for (const char* element : {"FullName", "Name", "RefNumber"}) {
        if (const Node* node = object.find(element)) {
            if (const auto* text = std::get_if<std::wstring>(&node->value())) {
                return text;
            }
        }
    }
    return nullptr;
}

// An element is named alone ("FullName") or with its parent ("ClassRef.FullName").
bool names(const ElementFault& fault, const Node& parent, const Node& child) {
    return fault.element == child.name() || namesCall(fault.element, parent.name(), child.name());
}

void applyEverywhere(const ElementFault& fault, Node& node) {
    // Matching children are removed before the loop, so removed elements are never visited.
    if (fault.effect == ElementFault::Effect::Absent) {
        node.removeChildrenIf([&](const Node& child) { return names(fault, node, child); });
    }
    for (const auto& child : node.children()) {
        if (fault.effect == ElementFault::Effect::NullText && names(fault, node, *child)) {
            child->setValue(NullText{});
        }
        // A nulled child is still descended into, so matching elements below it are changed too.
        applyEverywhere(fault, *child);
    }
}

// With no match, the whole Detail is edited. Otherwise the Detail itself is edited when its own
// key equals match; if not, each direct child whose key equals match is, and deeper objects are
// not searched.
void applyElementFault(const ElementFault& fault, Node& detail) {
    if (fault.match.empty()) {
        applyEverywhere(fault, detail);
        return;
    }
    const std::wstring* own = keyOf(detail);
    if (own && *own == fault.match) {
        applyEverywhere(fault, detail);
        return;
    }
    for (const auto& object : detail.children()) {
        const std::wstring* key = keyOf(*object);
        if (key && *key == fault.match) {
            applyEverywhere(fault, *object);
        }
    }
}

} // namespace

// The first key present decides the kind of rule, in this order: call, statusCode, absent,
// nullText, missingDetail, responseSet.
std::expected<FaultRule, std::string> parseFaultRule(const json& rule) {
    if (!rule.is_object()) {
        return std::unexpected("a fault must be an object");
    }
    if (rule.contains("call")) {
        std::chrono::milliseconds delay{};
        if (const auto it = rule.find("delayMs"); it != rule.end()) {
            // The delay must be an integer from 0 to one hour (3,600,000 ms).
            if (!it->is_number_integer() || it->get<long long>() < 0 ||
                it->get<long long>() > 3'600'000) {
                return std::unexpected("delayMs must be a number of milliseconds");
            }
            delay = std::chrono::milliseconds{it->get<long long>()};
        }
        // A delay alone slows the call without failing it.
        auto hr = delay.count() > 0 && !rule.contains("hresult")
                      ? std::expected<HRESULT, std::string>(S_OK)
                      : readHResult(rule.value("hresult", json()));
        // Without a positive delay the hresult is required; a missing one reaches readHResult as
        // null and is rejected.
        if (!hr) {
            return std::unexpected(hr.error());
        }
        return CallFault{readString(rule, "call"), *hr, readNth(rule), delay};
    }
    if (rule.contains("statusCode")) {
        return parseStatusFault(rule);
    }
    if (rule.contains("absent")) {
        return parseElementFault(rule, ElementFault::Effect::Absent, "absent");
    }
    if (rule.contains("nullText")) {
        return parseElementFault(rule, ElementFault::Effect::NullText, "nullText");
    }
    if (rule.contains("missingDetail")) {
        // A count of 0 or less never strips any Detail, since dropDetail stops once the rule's
        // match count reaches it.
        if (!rule["missingDetail"].is_number_integer()) {
            return std::unexpected("missingDetail must be a number");
        }
        return MissingDetailFault{rule["missingDetail"].get<int>(), readString(rule, "request")};
    }
    if (rule.contains("responseSet")) {
        return parseResponseSetFault(rule);
    }
    return std::unexpected("unknown kind of fault");
}

namespace {

// Writes nth only when set, so a rule that fires every time round-trips without the key.
void putNth(json& out, const std::optional<int>& nth) {
    if (nth) {
        out["nth"] = *nth;
    }
}

// Always eight uppercase digits after "0x", zero-padded: an HRESULT of 1 gives "0x00000001", which
// readHResult reads back.
std::string hexCode(HRESULT hr) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    const auto code = static_cast<std::uint32_t>(hr);
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += digits[(code >> shift) & 0xF];
    }
    return text;
}

struct RuleWriter {
    json operator()(const CallFault& rule) const {
        // hresult is written even for S_OK, so a delay-only rule reads back with "0x00000000" and
        // still gives S_OK.
        json out = {{"call", rule.call}, {"hresult", hexCode(rule.hr)}};
        if (rule.delay.count() > 0) {
            out["delayMs"] = rule.delay.count();
        }
        putNth(out, rule.nth);
        return out;
    }
    json operator()(const StatusFault& rule) const {
        // Severity is always written, so on reading it overrides whatever defaultStatus gives for
        // the code.
        json out = {{"request", rule.request},
                    {"statusCode", rule.status.code},
                    {"statusSeverity", str::w2u(rule.status.severity)}};
        // A missing message is written as null, which parseStatusFault reads back as no message
        // rather than the default one.
        out["statusMessage"] =
            rule.status.message ? json(str::w2u(*rule.status.message)) : json(nullptr);
        putNth(out, rule.nth);
        return out;
    }
    json operator()(const ElementFault& rule) const {
        json out = {
            {rule.effect == ElementFault::Effect::Absent ? "absent" : "nullText", rule.element}};
        if (!rule.request.empty()) {
            out["request"] = rule.request;
        }
        if (!rule.match.empty()) {
            out["match"] = str::w2u(rule.match);
        }
        return out;
    }
    json operator()(const MissingDetailFault& rule) const {
        json out = {{"missingDetail", rule.count}};
        if (!rule.request.empty()) {
            out["request"] = rule.request;
        }
        return out;
    }
    json operator()(const ResponseSetFault& rule) const {
        // Indexed by the enum's value, so the order must match Missing, NoList, Empty.
        static constexpr const char* shapes[] = {"missing", "noList", "empty"};
        json out = {{"responseSet", shapes[static_cast<int>(rule.shape)]}};
        putNth(out, rule.nth);
        return out;
    }
};

} // namespace

json faultRuleToJson(const FaultRule& rule) {
    return std::visit(RuleWriter{}, rule);
}

// Visits every armed rule of type Rule, the test's before the session's, and passes its match
// count by reference so the caller does the counting; every caller holds mutex_ first.
template <class Rule, class Fn>
void FaultPlan::forEach(Fn fn) {
    for (auto* list : {&tests_, &session_}) {
        for (Armed& armed : *list) {
            if (auto* rule = std::get_if<Rule>(&armed.rule)) {
                fn(*rule, armed.seen);
            }
        }
    }
}

void FaultPlan::add(FaultRule rule) {
    const std::lock_guard lock(mutex_);
    tests_.push_back({std::move(rule)});
}

// Replaces the session's rules with fresh counts, so nth counts from this session's start.
void FaultPlan::startSession(const std::vector<FaultRule>& rules) {
    const std::lock_guard lock(mutex_);
    session_.clear();
    for (const FaultRule& rule : rules) {
        session_.push_back({rule});
    }
}

void FaultPlan::endSession() {
    const std::lock_guard lock(mutex_);
    session_.clear();
}

void FaultPlan::clear() {
    const std::lock_guard lock(mutex_);
    tests_.clear();
    session_.clear();
}

// Every matching rule counts the call even after another has fired, so each nth stays true to the
// calls made. The delays of all firing rules add up. The result is the first firing rule's hr that
// is not S_OK, so a delay-only rule does not hide a later failure.
HRESULT FaultPlan::onCall(std::string_view interfaceName, std::string_view member) {
    HRESULT result = S_OK;
    std::chrono::milliseconds delay{};
    {
        const std::lock_guard lock(mutex_);
        forEach<CallFault>([&](const CallFault& rule, int& seen) {
            if (namesCall(rule.call, interfaceName, member) && fires(rule.nth, ++seen)) {
                delay += rule.delay;
                if (result == S_OK) {
                    result = rule.hr;
                }
            }
        });
    }
    // Outside the lock: other threads' calls are not held up.
    if (delay.count() > 0) {
        std::this_thread::sleep_for(delay);
    }
    return result;
}

// Each rule counts every DoRequests call; the first that fires gives the shape, and later rules
// still count.
std::optional<ResponseSetFault::Shape> FaultPlan::onDoRequests() {
    const std::lock_guard lock(mutex_);
    std::optional<ResponseSetFault::Shape> result;
    forEach<ResponseSetFault>([&](const ResponseSetFault& rule, int& seen) {
        if (fires(rule.nth, ++seen) && !result) {
            result = rule.shape;
        }
    });
    return result;
}

// Only rules naming exactly this type count the request; the first that fires supplies the status.
std::optional<Status> FaultPlan::onRequest(std::string_view type) {
    const std::lock_guard lock(mutex_);
    std::optional<Status> result;
    forEach<StatusFault>([&](const StatusFault& rule, int& seen) {
        if (rule.request == type && fires(rule.nth, ++seen) && !result) {
            result = rule.status;
        }
    });
    return result;
}

// Each applicable rule below its count is used up once per answer, even when an earlier rule has
// already dropped the Detail.
bool FaultPlan::dropDetail(std::string_view type) {
    const std::lock_guard lock(mutex_);
    bool drop = false;
    forEach<MissingDetailFault>([&](const MissingDetailFault& rule, int& seen) {
        if (appliesTo(rule.request, type) && seen < rule.count) {
            ++seen;
            drop = true;
        }
    });
    return drop;
}

// Every applicable rule edits the Detail in turn, without counting, so each one applies to every
// matching answer.
void FaultPlan::applyElementFaults(std::string_view type, Node& detail) {
    const std::lock_guard lock(mutex_);
    forEach<ElementFault>([&](const ElementFault& rule, int&) {
        if (appliesTo(rule.request, type)) {
            applyElementFault(rule, detail);
        }
    });
}

// A function-local static, created on first use and shared by every thread of the process.
FaultPlan& faultPlan() {
    static FaultPlan plan;
    return plan;
}

} // namespace qbfc

#pragma once
// Faults: rules that make the stand-in fail the way the accounting program can. A rule comes
// from the company file (active from BeginSession to EndSession) or from a test (active until
// the simulation is reset). Counting ("nth") starts when the rule becomes active.

#include "platform/com/hresult.h"
#include "platform/qbfc/node.h"
#include "platform/qbfc/status.h"

#include <chrono>
#include <expected>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qbfc {

// A call that fails with hr: every call, or only the nth (from 1). The call is named
// "<interface>.<member>" as the SDK names them: "IQBSessionManager.BeginSession",
// "IResponse.Detail", "IItemInventoryRetList.GetAt", "IQBStringType.GetValue", and
// "<interface>.QueryInterface" for an object's QueryInterface. A delay holds the calling thread
// that long first, as a slow accounting program does; with S_OK the call then does its work.
struct CallFault {
    CallFault(std::string call, HRESULT hr, std::optional<int> nth = std::nullopt,
              std::chrono::milliseconds delay = {})
        : call(std::move(call)), hr(hr), nth(nth), delay(delay) {}

    std::string call;
    HRESULT hr;
    std::optional<int> nth;
    std::chrono::milliseconds delay;
};

// The response to a request of the type ("InventorySiteQueryRq") gets this status instead of its
// own: every such request, or only the nth. A status code other than 0 drops the Detail.
struct StatusFault {
    StatusFault(std::string request, Status status, std::optional<int> nth = std::nullopt)
        : request(std::move(request)), status(std::move(status)), nth(nth) {}

    std::string request;
    Status status;
    std::optional<int> nth;
};

// An element of the answers left out, or given a null text: everywhere in the answers to
// requests of the type (every type when empty), or only within the returned object whose full
// name (or name; a document's RefNumber) is match. The element is named alone ("FullName") or
// with its parent ("ClassRef.FullName").
struct ElementFault {
    enum class Effect { Absent, NullText };

    ElementFault(Effect effect, std::string element, std::string request = {},
                 std::wstring match = {})
        : effect(effect), element(std::move(element)), request(std::move(request)),
          match(std::move(match)) {}

    Effect effect;
    std::string element;
    std::string request;
    std::wstring match;
};

// The first count answers to requests of the type (every type when empty) come without Detail.
struct MissingDetailFault {
    explicit MissingDetailFault(int count, std::string request = {})
        : count(count), request(std::move(request)) {}

    int count;
    std::string request;
};

// DoRequests answers without a response set (Missing), with a set that has no response list
// (NoList), or with an empty list (Empty): every time, or only on its nth call.
struct ResponseSetFault {
    enum class Shape { Missing, NoList, Empty };

    explicit ResponseSetFault(Shape shape, std::optional<int> nth = std::nullopt)
        : shape(shape), nth(nth) {}

    Shape shape;
    std::optional<int> nth;
};

using FaultRule =
    std::variant<CallFault, StatusFault, ElementFault, MissingDetailFault, ResponseSetFault>;

// Reads one rule of a company file's "faults" array (format in README.md).
std::expected<FaultRule, std::string> parseFaultRule(const nlohmann::json& json);
// The rule as a company file holds it; parseFaultRule reads it back as the same rule.
nlohmann::json faultRuleToJson(const FaultRule& rule);

class FaultPlan {
public:
    // A test's rule; active until clear().
    void add(FaultRule rule);
    // The company file's rules, active for the session.
    void startSession(const std::vector<FaultRule>& rules);
    void endSession();
    // Every rule, the test's and the session's.
    void clear();

    // S_OK, or the failure of this call.
    HRESULT onCall(std::string_view interfaceName, std::string_view member);
    // The shape of a broken answer to this DoRequests call, if any.
    std::optional<ResponseSetFault::Shape> onDoRequests();
    // The status that replaces the answer's own for this request, if any.
    std::optional<Status> onRequest(std::string_view type);
    // Whether this answer loses its Detail.
    bool dropDetail(std::string_view type);
    // Leaves out or nulls the elements the rules name in an answer's Detail.
    void applyElementFaults(std::string_view type, Node& detail);

private:
    struct Armed {
        FaultRule rule;
        int seen = 0;
    };

    template <class Rule, class Fn>
    void forEach(Fn fn);

    std::mutex mutex_;
    std::vector<Armed> tests_;
    std::vector<Armed> session_;
};

// The process-wide plan that every object of the stand-in consults.
FaultPlan& faultPlan();

} // namespace qbfc

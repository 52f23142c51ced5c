#pragma once
// The status of one response: its code, severity and message as the accounting program gives
// them. A null message (nullopt) is a response whose StatusMessage is a null string.

#include <optional>
#include <string>

namespace qbfc {

struct Status {
    long code = 0;
    std::wstring severity = L"Info";
    std::optional<std::wstring> message = L"Status OK";

    friend bool operator==(const Status&, const Status&) = default;
};

inline constexpr long statusNoMatch = 1;
inline constexpr long statusFeatureNotEnabled = 3250;
inline constexpr long statusNotProcessed = 3231;
// A setting out of its range (MaxReturned below 1).
inline constexpr long statusBadValue = 3020;
// An add without an element it needs (the vendor of a purchase order).
inline constexpr long statusMissingElement = 3120;
// An add that names something the company does not have.
inline constexpr long statusInvalidReference = 3140;
// A Continue whose iteratorID names no iteration, or one that has ended.
inline constexpr long statusUnknownIterator = 3170;
// An accepted add that could not be saved in the company file.
inline constexpr long statusNotSaved = 3180;
// An assembly build whose components are short, without MarkPendingIfRequired.
inline constexpr long statusComponentsShort = 3370;

inline Status okStatus() {
    return {};
}

// A data query that found nothing: code 1, "Info".
inline Status noMatchStatus() {
    return {statusNoMatch, L"Info", L"The query found no matching object."};
}

inline Status errorStatus(long code, std::wstring message) {
    return {code, L"Error", std::move(message)};
}

// Not processed because an earlier request of a stop-on-error set failed.
inline Status notProcessedStatus() {
    return errorStatus(statusNotProcessed, L"The request has not been processed.");
}

} // namespace qbfc

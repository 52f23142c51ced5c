/*
 * Picks the qbXML message-set version to speak. QBFCLatestVersion sends a host query at version
 * 1.0 and keeps the largest leading number among the host's supported version texts.
 * qbXmlVersionFor rounds that number down to a rung of the ladder, and GetLatestMsgSetRequest
 * creates the real request at that rung.
 */
#include "proxy/qb_version.h"

#include "proxy/qb_errors.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace {

// The leading decimal number of a version text, 0 when there is none; read the same in every
// locale.
double leadingNumber(const char* text) {
    if (!text) {
        return 0;
    }
    const char* first = text;
    const char* const last = text + std::strlen(text);
    // std::from_chars skips no blanks and refuses a leading '+', so both are stepped over here;
    // parsing this way also keeps a decimal comma locale from changing "13.0".
    while (first != last && std::strchr(" \t\n\v\f\r", *first)) {
        ++first;
    }
    if (first != last && *first == '+') {
        ++first;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // A text without a number, such as "abc", yields 0, which never raises the maximum.
    return error == std::errc() && end != first ? value : 0;
}

} // namespace

QbXmlVersion qbXmlVersionFor(double hostVersion) noexcept {
    // For example, a host at 13.0 gets {13,0} and a host at 20.0 is capped at {16,0}.
    for (short major = 16; major >= 3; --major) {
        if (hostVersion >= major) {
            return {major, 0};
        }
    }
    // This is an exact comparison: a parsed "2.1" matches, but 2.5 falls through to {2,0}.
    if (hostVersion == 2.1) {
        return {2, 1};
    }
    if (hostVersion >= 2) {
        return {2, 0};
    }
    if (hostVersion == 1.1) {
        return {1, 1};
    }
    return {1, 0};
}

double QBFCLatestVersion(IQBSessionManagerPtr sessionManager) {
    // Every QuickBooks understands 1.0, so the host query itself always goes through.
    IMsgSetRequestPtr request = sessionManager->CreateMsgSetRequest("US", 1, 0);
    request->AppendHostQueryRq();
    IMsgSetResponsePtr answer = sessionManager->DoRequests(request);
    if (!answer) {
        throw EBadConnection();
    }
    // Only one request was appended, so the first response is the host query's answer.
    IResponsePtr response = answer->GetResponseList()->GetAt(0);
    const IHostRetPtr host = response->GetDetail();
    if (!host) {
        return 1.0;
    }
    IBSTRListPtr versions = host->GetSupportedQBXMLVersionList();
    // Starting from 0.0 is what makes an empty version list report 0.0.
    double latest = 0.0;
    const long count = versions->GetCount();
    for (long i = 0; i < count; ++i) {
        const _bstr_t text = versions->GetAt(i);
        latest = std::max(latest, leadingNumber(static_cast<const char*>(text)));
    }
    return latest;
}

std::pair<IMsgSetRequestPtr, float> GetLatestMsgSetRequest(IQBSessionManagerPtr sessionManager) {
    const QbXmlVersion version = qbXmlVersionFor(QBFCLatestVersion(sessionManager));
    IMsgSetRequestPtr request =
        sessionManager->CreateMsgSetRequest("US", version.major, version.minor);
    return {std::move(request), version.value()};
}

#pragma once
// The OAuth service's error policies: its error replies name the fault in a string member
// "error", and its long-polled token endpoint answers "not ready yet" with the long-poll
// statuses, which must reach long polling instead of being retried.

#include "webclient/error_policies.h"

class OAuthErrorHandler : public webNew::ErrorHandler {
public:
    static const OAuthErrorHandler INST;

    // The "error" member of an object body when it is a string, bounded and redacted
    // (shownText); otherwise the base rule.
    std::wstring extract(const webNew::Response& response) const override;
};

class OAuthLongPollingErrorHandler : public OAuthErrorHandler {
public:
    static const OAuthLongPollingErrorHandler INST;

    // Never for the long-poll statuses; otherwise the base rule.
    bool wantRetry(const webNew::Response& response) const override;
    // Nothing, and nothing logged, for the long-poll statuses: long polling asks again and
    // logs them itself. Otherwise the OAuth rule.
    std::wstring extract(const webNew::Response& response) const override;
};

#pragma once
// Obtains a user token from the OAuth service, which brokers a sign-in in the user's browser:
// asks for a sign-in address and a ticket, publishes the address on a background operation
// (and, by policy, opens it in the browser), then long-polls with the ticket until the service
// hands over the token. Subclasses name the endpoints and whether tokens can be refreshed.
// One thread at a time; every request waits in a local event loop of the calling thread.

#include "common/u_DateTime.h"
#include "identity/background_operation.h"
#include "webclient/long_poll.h"
#include "webclient/request.h"
#include "webclient/request_method.h"
#include "webclient/response.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <rapidjson/document.h>
#include <spdlog/logger.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The OAuth token, shared between the client that fills it and its creator.
struct PersistentToken {
    static constexpr std::int32_t statusObtained = 0;
    // Not obtained yet, or the token step delivered none.
    static constexpr std::int32_t statusNotObtained = 2;

    std::string accessToken;
    std::string refreshToken;
    // Filled only by a subclass's parseOptionalData; a refresh keeps it.
    std::string extraData;
    // UTC; dt::Stamp::ZERO means never.
    dt::Stamp expiry = dt::Stamp::ZERO;
    dt::Stamp refreshExpiry = dt::Stamp::ZERO;
    std::int32_t status = statusNotObtained;
};

// Told the sign-in address when the browser could not be started for it, so that the user can
// open it by hand while the poll goes on.
using BrowserNotStartedNotice = std::function<void(const std::string& url)>;

class OAuthClient {
public:
    enum class HandlePolicy : std::int32_t {
        // The client opens the sign-in address in the user's browser.
        OpenInBrowser = 0,
        // The client only publishes the address on the operation, for someone else to show.
        ReportOnly = 1,
    };

    struct ClientData {
        std::string url;
        std::string ticket;
    };

    // ReportOnly.
    OAuthClient(std::shared_ptr<PersistentToken> token,
                std::shared_ptr<BackgroundOperation> operation);
    virtual ~OAuthClient() = default;
    OAuthClient(const OAuthClient&) = delete;
    OAuthClient& operator=(const OAuthClient&) = delete;

    void setHandlePolicy(HandlePolicy policy) { policy_ = policy; }
    // The clock that bounds the long poll and paces its polls; the steady clock and a timer
    // unless a test replaces them.
    void setLongPollClock(webNew::LongPollClock clock) { longPollClock_ = std::move(clock); }
    void setBrowserNotStartedNotice(BrowserNotStartedNotice notice) {
        browserNotStarted_ = std::move(notice);
    }

    // The whole browser sign-in; on return the shared token holds the new token. Throws the
    // request layer's errors (webNew::ServiceUnreachable when the service cannot be reached),
    // std::logic_error "Cannot parse OAuth data.", json::UnreadableReply for a reply that
    // cannot be read or lacks a member of the right kind, and ClientError "Authorization
    // failed.", the service's own error text or "Cannot parse token data.". When the browser is
    // to be opened and cannot be, the notice is told the address and the poll goes on.
    void fetchToken();
    // Refreshes when the subclass allows it and the refresh token is still valid, else fetches.
    void updateToken();
    // Falls back to fetchToken on any failure.
    void refreshToken();
    bool isTokenExpired() const;
    bool isRefreshTokenExpired() const;

    // Performs the request with a current token; after an HTTP 401 renews the token and sends
    // it once more, without the logger.
    webNew::Response run(webNew::Request& request, spdlog::logger& logger,
                         net::RequestMethod method, std::string_view body);
    webNew::Response run(webNew::Request& request, net::RequestMethod method,
                         std::string_view body);

    // A token reply; nothing when it does not parse or its access token is null. Throws
    // json::UnreadableReply for a missing or mistyped "accessToken" or "refreshToken" and for an
    // expiry text without a number.
    std::optional<PersistentToken> parseToken(std::string_view text) const;
    // The token step of fetchToken. A ticket that is empty, "." or ".." raises ClientError
    // before anything is published or sent.
    void fetchTokenInternal(ClientData data);

protected:
    // Appended to the service's "/auth" address.
    virtual std::string authorizeEndpoint() const = 0;
    virtual std::string refreshTokenEndpoint() const = 0;
    // Bearer authentication with the held access token.
    virtual void setAuthenticationData(webNew::Request& request);
    virtual bool isTokenRefreshable() const = 0;
    // Called with the reply's "optionalData" object.
    virtual void parseOptionalData(const rapidjson::Value& optionalData,
                                   PersistentToken& token) const;
    // May throw to refuse the sign-in address.
    virtual void assertAuthUrl(std::string_view url) const;

    const PersistentToken& token() const noexcept { return *token_; }

private:
    std::shared_ptr<PersistentToken> token_;
    std::shared_ptr<BackgroundOperation> operation_;
    HandlePolicy policy_ = HandlePolicy::ReportOnly;
    webNew::LongPollClock longPollClock_;
    BrowserNotStartedNotice browserNotStarted_;
};

#pragma once
// Browser sign-in that ends in credentials the proxy can use without a person: the user signs
// in through the OAuth service in the browser, the user token goes to the identity client, and
// a tenant API token is created for the user's tenant. Runs on the caller's thread and blocks
// it until the user has signed in (at most the five minutes of the long poll).

#include "identity/oauth_client.h"
#include "system/config.h"

#include <stdexcept>
#include <string>
#include <vector>

// The user may not create tenant API tokens.
class BadFronteggPermissionsException : public std::logic_error {
public:
    BadFronteggPermissionsException()
        : std::logic_error("Failed to create tenant API token, bad user permissions") {}
};

class OauthCredentialsRetriever {
public:
    // The notice is told the sign-in address when no browser can be started for it.
    explicit OauthCredentialsRetriever(BrowserNotStartedNotice browserNotStarted = {})
        : browserNotStarted_(std::move(browserNotStarted)) {}

    // The plain client id and secret of a new tenant API token with these role ids and
    // description. Every failure is logged at error level and re-thrown: the request layer's
    // EHttp and network errors (webNew::ServiceUnreachable when the OAuth or the identity
    // service cannot be reached), the long-poll time-out, ClientError and std::logic_error from
    // the sign-in, ClientError for a sign-in address outside the identity and OAuth services,
    // json::UnreadableReply for an unreadable reply or token, std::logic_error "User doesn't
    // have active tenant.", BadFronteggPermissionsException for HTTP 403 on the token creation
    // and EHttp with the status and the reason of any other failed creation.
    // webNew::RequestStopped, when the caller's stop scope ends the sign-in, is logged at info
    // level; the stop ends the token's creation too, which is then logged as a token the
    // service may have made.
    FronteggTokenCredentials retrieve(const std::vector<std::string>& roleIds,
                                      std::string description);

private:
    BrowserNotStartedNotice browserNotStarted_;
};

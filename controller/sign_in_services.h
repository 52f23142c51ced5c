#pragma once
// What the sign-in dialogs and the credentials retriever ask of the outside world: browser
// sign-in, the identity API's check of typed credentials, and the display that shows a refusal.
// The programs take the defaults; tests put fakes in their place.

#include "identity/frontegg_request_error.h"
#include "identity/frontegg_token_type.h"
#include "identity/oauth_client.h"
#include "system/config.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

// Plain client id and secret of a new tenant API token with these role ids and description; the
// notice is told the sign-in address when no browser can be started for it, and the sign-in
// goes on. Ends with webNew::RequestStopped when the caller's stop scope is stopped.
using BrowserSignIn = std::function<FronteggTokenCredentials(
    const std::vector<std::string>&, std::string, const BrowserNotStartedNotice&)>;
// Whether the identity API accepts these plain credentials, and the type of token they are.
using CredentialsCheck =
    std::function<frontegg::Expected<FronteggAccessTokenType>(const FronteggTokenCredentials&)>;
// Tells the user why typed credentials were refused. The tray handler gives its one-at-a-time
// display; without one the reason is only logged.
using CredentialsErrorDisplay = std::function<void(const QString&)>;

struct SignInServices {
    BrowserSignIn browserSignIn;
    CredentialsCheck checkCredentials;
    CredentialsErrorDisplay showCredentialsError;
};

// Through the OAuth service and the user's browser.
BrowserSignIn defaultBrowserSignIn();
// Hands the credentials to the process-wide identity client and logs in with them.
CredentialsCheck defaultCredentialsCheck();
// Logs the reason: boxes are the tray handler's to show, one at a time.
CredentialsErrorDisplay defaultCredentialsErrorDisplay();

/*
 * Builds the default services the sign-in dialogs call. Each function returns a stateless lambda
 * that reaches the real browser sign-in, the process-wide identity client or the log only when it
 * is called.
 */
#include "controller/sign_in_services.h"

#include "identity/frontegg_client.h"
#include "identity/oauth_credentials_retriever.h"

#include <spdlog/spdlog.h>

BrowserSignIn defaultBrowserSignIn() {
    return [](const std::vector<std::string>& roleIds, std::string description,
              const BrowserNotStartedNotice& browserNotStarted) {
        // A fresh retriever for each sign-in holds the notice given with that call.
        return OauthCredentialsRetriever(browserNotStarted)
            .retrieve(roleIds, std::move(description));
    };
}

CredentialsCheck defaultCredentialsCheck() {
    return [](const FronteggTokenCredentials& credentials) {
        frontegg::FronteggClient& client = frontegg::FronteggClient::getInstance();
        client.setCredentials(credentials);
        return client.authenticateUsingAPIToken();
    };
}

CredentialsErrorDisplay defaultCredentialsErrorDisplay() {
    return [](const QString& text) {
        spdlog::error("Typed credentials refused: {}", text.toStdString());
    };
}

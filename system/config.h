#pragma once
// The shared INI file: the server settings, the stored token credentials and the optional
// identity environment name. The controller writes it; the proxy reads it once at start.

#include "system/shared_file.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

struct ProxyParams {
    QString host;
    std::uint64_t port = 9981;
    bool secured = false;
};

// The encrypted, Base64-encoded client id and secret (plain only in the controller's memory);
// the pair counts only when both are non-empty.
struct FronteggTokenCredentials {
    std::string clientId;
    std::string secret;
};

// The credentials store that the sign-in flow holds.
class AbstractCredentialsConfig {
public:
    virtual const FronteggTokenCredentials& getCredentials() const = 0;
    virtual void setCredentials(const FronteggTokenCredentials& credentials) = 0;
    virtual void writeCredentials() const = 0;
    virtual void readCredentials() = 0;
    virtual ~AbstractCredentialsConfig() = default;
};

// Reads and writes never report failure: an unreadable file leaves the values as they were,
// and a key missing from the file leaves its field alone.
class Config : public AbstractCredentialsConfig {
public:
    // Sets the defaults, then reads the server settings and the credentials.
    explicit Config(QString path);

    void readProxyParams();
    const ProxyParams& getProxyParams() const { return proxyParams_; }
    void setProxyParams(const ProxyParams& params) { proxyParams_ = params; }
    // Also writes the environment name when one is held.
    void writeProxyParams() const;

    std::optional<std::string> getFronteggEnvironment() const { return fronteggEnvironment_; }

    const FronteggTokenCredentials& getCredentials() const override { return credentials_; }
    void setCredentials(const FronteggTokenCredentials& credentials) override {
        credentials_ = credentials;
    }
    // Writes the pair only when both are non-empty; otherwise the file keeps what it holds.
    void writeCredentials() const override;
    void readCredentials() override;

private:
    QString path_;
    ProxyParams proxyParams_;
    FronteggTokenCredentials credentials_;
    std::optional<std::string> fronteggEnvironment_; // UTF-8
};

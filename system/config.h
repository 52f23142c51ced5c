#pragma once
// The shared INI file: the server settings, the stored token credentials and the optional
// identity environment name. The controller writes it; the proxy reads it once at start.

#include "system/shared_file.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QSettings;

// Sets values in the INI file through the settings library and gives the file the shared mode
// (see rewriteFileWithoutAdminRights): the file is replaced only when the bytes of the written
// copy, read back, hold every key that the file's own bytes held (unless removed), with its
// value, and every value set. Lines that are neither keys nor groups are left out. Values set
// are text, numbers, booleans, byte arrays or lists of text; a value of another type cannot be
// checked and fails the save, and so does a value, set or kept, that holds a character beyond
// the Basic Multilingual Plane, which the library cannot write. A file saved as UTF-16, which
// the library cannot read, fails the save unchanged; a folder that cannot be made fails it
// naming the folder. Values of keys not set that are not UTF-8 text are saved as the library
// reads them (each byte that is not becomes U+FFFD), and the keys are logged.
SharedFileResult writeSettingsFile(const QString& path, const std::function<void(QSettings&)>& set,
                                   std::chrono::milliseconds lockWait = sharedFileLockWait,
                                   Rewrite rewrite = Rewrite::replace);

// Whether the settings file is saved as UTF-16 (see isUtf16Text), which Config does not read;
// false for a file that is missing or cannot be read. Logs nothing.
bool isSettingsFileSavedAsUtf16(const QString& path);

struct ProxyParams {
    QString host;
    std::uint64_t port = 9981;
    bool secured = false;

    bool operator==(const ProxyParams&) const = default;
};

// The encrypted, Base64-encoded client id and secret (plain only in the controller's memory);
// the pair counts only when both are non-empty.
struct FronteggTokenCredentials {
    std::string clientId;
    std::string secret;

    bool operator==(const FronteggTokenCredentials&) const = default;
};

// The credentials store that the sign-in flow holds.
class AbstractCredentialsConfig {
public:
    virtual const FronteggTokenCredentials& getCredentials() const = 0;
    virtual void setCredentials(const FronteggTokenCredentials& credentials) = 0;
    [[nodiscard]] virtual SharedFileResult writeCredentials() = 0;
    // Whether a pair could be saved now, found by saving one of the size of an encrypted pair
    // into a copy that is then dropped: the file, or its absence, stays as it is (missing
    // folders are made, as a save makes them).
    [[nodiscard]] virtual SharedFileResult checkCredentialsCanBeSaved() = 0;
    virtual void readCredentials() = 0;
    virtual ~AbstractCredentialsConfig() = default;
};

// The server's host, port and TLS flag as the file writes them, empty (for the flag, nothing)
// where it has no such key: a value that reads otherwise than a person may mean is named to the
// person as it was typed.
struct ServerKeyTexts {
    QString host;
    QString port;
    std::optional<QString> secured{};
};

// Whether the text of a flag reads without doubt: "true", "false", "1" or "0", in any case, as
// the programs write it. The settings library reads every other text as true ("no" and "off"
// among them), but for an empty one and a list ("true, false"), which it reads as false.
bool isPlainFlagText(const QString& text);

// The server fields that an edit sets; the others keep what the file holds when it is saved.
struct ProxyParamsEdit {
    std::optional<QString> host{};
    std::optional<std::uint64_t> port{};
    std::optional<bool> secured{};

    bool isEmpty() const { return !host && !port && !secured; }
};

// Reads never report failure and reflect the file as it is: a key missing from the file, or a
// file that is missing or cannot be read, gives the field's default, never a value read
// earlier. A file saved as UTF-16 is not read, and its reading is logged; a save then fails,
// saying so, and leaves it as it is. A host's final dot is dropped when it is read and when it
// is saved. A write that fails leaves the file as it was, is logged and says why; the held
// values are then read again from the file, so that nothing unsaved stays in memory.
class Config : public AbstractCredentialsConfig {
public:
    // Sets the defaults, then reads the server settings and the credentials. A write waits at
    // most lockWait for another writer's lock.
    explicit Config(QString path, std::chrono::milliseconds lockWait = sharedFileLockWait);

    void readProxyParams();
    const ProxyParams& getProxyParams() const { return proxyParams_; }
    // As read with the server settings.
    const ServerKeyTexts& getServerKeyTexts() const { return serverKeyTexts_; }
    void setProxyParams(const ProxyParams& params) { proxyParams_ = params; }
    // Also writes the environment name when one is held.
    [[nodiscard]] SharedFileResult writeProxyParams();
    // Sets only the edited fields, on top of the file as it is at the save; then holds what the
    // file holds.
    [[nodiscard]] SharedFileResult writeProxyParams(const ProxyParamsEdit& edit);

    std::optional<std::string> getFronteggEnvironment() const { return fronteggEnvironment_; }

    const FronteggTokenCredentials& getCredentials() const override { return credentials_; }
    void setCredentials(const FronteggTokenCredentials& credentials) override {
        credentials_ = credentials;
    }
    // Writes the pair only when both are non-empty; otherwise the file keeps what it holds.
    [[nodiscard]] SharedFileResult writeCredentials() override;
    [[nodiscard]] SharedFileResult checkCredentialsCanBeSaved() override;
    void readCredentials() override;

private:
    SharedFileResult write(const std::function<void(QSettings&)>& set,
                           Rewrite rewrite = Rewrite::replace);
    // The defaults, then what the file holds.
    void reread();
    // False, logged unless told otherwise, for a file that is not read (saved as UTF-16).
    bool isReadable(bool logged = true) const;
    void readServer();
    void readStoredCredentials();

    QString path_;
    std::chrono::milliseconds lockWait_;
    ProxyParams proxyParams_;
    ServerKeyTexts serverKeyTexts_;
    FronteggTokenCredentials credentials_;
    std::optional<std::string> fronteggEnvironment_; // UTF-8
};

#pragma once
// What the proxy reads of the shared settings file at its start, read as a proxy started now
// would read it, and what the tray tells of the file (status line and tooltip).

#include "controller/tray_notes.h"
#include "system/config.h"

#include <QString>
#include <vector>

struct ProxySettings {
    ProxyParams server;
    FronteggTokenCredentials credentials;

    bool operator==(const ProxySettings&) const = default;
};

struct SettingsFileState {
    // Not read, as UTF-16 (see isSettingsFileSavedAsUtf16): a proxy reads nothing of it.
    bool savedAsUtf16 = false;
    // The defaults for a file that is missing or saved as UTF-16.
    ProxySettings settings;
    // To name a value that a person typed and the proxy cannot use.
    ServerKeyTexts written;
};

SettingsFileState readSettingsFile(const QString& path);

// A server value written by hand that the tray tells: one that the proxy cannot connect with, or
// a flag whose text reads otherwise than it may seem.
struct ValueToTell {
    QString key;    // as "Group/name"
    QString text;   // as the file writes it
    QString wanted; // what it must be instead, as "a port from 1 to 65535"
    // How the proxy reads it, and starts with it, as "secured (TLS)"; empty for a value that
    // the proxy cannot connect with.
    QString readsAs{};
};

// The host, when there is one, and the port of the file, when the proxy cannot connect with
// them (see hostToConnectTo); then the TLS flag, when its text is none that the programs write.
std::vector<ValueToTell> serverValuesToTell(const SettingsFileState& file);

// What the tray adds about the file: that it cannot be read, that it names no server, or which
// of its server values it tells.
std::vector<TrayNote> settingsFileNotes(const SettingsFileState& file);

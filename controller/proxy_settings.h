#pragma once
// What the proxy reads of the shared settings file at its start, read as a proxy started now
// would read it, and what the tray tells of the file (status line and tooltip).

#include "system/config.h"

#include <QString>
#include <QStringList>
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

// A server key whose value the proxy cannot connect with.
struct UnusableValue {
    QString key;    // as "Group/name"
    QString text;   // as the file writes it
    QString wanted; // what it must be instead, as "a port from 1 to 65535"
};

// The host, when there is one, and the port of the file, when the proxy cannot use them.
std::vector<UnusableValue> unusableServerValues(const SettingsFileState& file);

// What the status line adds about the file: that it cannot be read, that it names no server,
// or which of its server values cannot be used.
QStringList settingsFileNotes(const SettingsFileState& file);

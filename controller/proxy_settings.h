#pragma once
// What the proxy reads of the shared settings file at its start, read as a proxy started now
// would read it, and what the tray tells of the file (status line and tooltip).

#include "controller/tray_notes.h"
#include "system/config.h"
#include "system/server_values.h"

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

// The server values of the file to tell (see serverValuesToTell in system/server_values.h).
std::vector<ValueToTell> serverValuesToTell(const SettingsFileState& file);

// What the tray adds about the file: that it cannot be read, that it names no server, or which
// of its server values it tells.
std::vector<TrayNote> settingsFileNotes(const SettingsFileState& file);

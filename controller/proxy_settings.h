#pragma once
// What the proxy reads of the shared settings file at its start, read as a proxy started now
// would read it, and what the tray tells of the file (status line and tooltip).

#include "system/config.h"

#include <QString>
#include <optional>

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
};

SettingsFileState readSettingsFile(const QString& path);

// What the status line adds about the file, if anything: that it cannot be read, or that it
// names no server.
std::optional<QString> settingsFileNote(const SettingsFileState& file);

#pragma once
// The server values of the shared settings file that a person wrote and that the programs cannot
// connect with, or that read otherwise than they may seem: what the tray tells beside the proxy's
// status and what the proxy says on its standard error, in the same words for the same value.

#include "system/config.h"

#include <QString>
#include <optional>
#include <vector>

struct ValueToTell {
    QString key;    // as "Group/name"
    QString text;   // as the file writes it
    QString wanted; // what it must be instead, as "a port from 1 to 65535"
    // How the proxy reads it, and starts with it, as "secured (TLS)"; empty for a value that
    // the proxy cannot connect with.
    QString readsAs{};

    // The words before the value: "the settings file's Server/host is \"".
    QString before() const;
    // The words after it: "\", not …", then ", and reads as …" for a value read as something.
    QString after() const;
    QString whole() const { return before() + text + after(); }
};

// The host, when the file has one (an empty one is no server) that the proxy connects nowhere
// for (see hostToConnectTo), told with what it must be instead by this machine's interfaces.
std::optional<ValueToTell> refusedHost(const ProxyParams& server, const ServerKeyTexts& written);

// The refused host, then the port when the proxy cannot connect with it, then the TLS flag when
// its text is none that the programs write.
std::vector<ValueToTell> serverValuesToTell(const ProxyParams& server,
                                            const ServerKeyTexts& written);

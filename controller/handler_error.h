#pragma once
// The tray handler's error boxes chosen by code.

#include <QString>
#include <cstdint>

enum class Error : std::uint8_t {
    runFailed = 0,
    stopFailed = 1,
    notStopped = 2,
    stopTimedOut = 3,
    notStarted = 4,
    infoFailed = 5,
    unknown = 6,
    configurationFailed = 7,
    // 8 to 11 have no text of their own.
    unknownLogged = 12,
};

struct ErrorText {
    QString text;
    bool showSeeLogsMessage;
};

// Any value, also one outside the enumerators.
ErrorText errorText(Error error);

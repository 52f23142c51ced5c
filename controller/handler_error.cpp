/*
 * Maps each Error code to the text of its box and whether the box also shows the hint to see the
 * logs. Only a value outside the enumerators goes without that hint.
 */
#include "controller/handler_error.h"

ErrorText errorText(Error error) {
    switch (error) {
    case Error::runFailed:
        return {QStringLiteral("Unable to run QuickBooks Remote Proxy."), true};
    case Error::stopFailed:
        return {QStringLiteral("Unable to stop QuickBooks Remote Proxy."), true};
    case Error::notStopped:
        return {QStringLiteral("QuickBooks Remote Proxy is not stopped."), true};
    case Error::stopTimedOut:
        return {QStringLiteral("QuickBooks Remote Proxy stop timed out."), true};
    case Error::notStarted:
        return {QStringLiteral("QuickBooks Remote Proxy is not started."), true};
    case Error::infoFailed:
        return {QStringLiteral("Unable to get QuickBooks Remote Proxy info."), true};
    case Error::configurationFailed:
        return {QStringLiteral("Unable to get QuickBooks Remote Proxy configuration."), true};
    // Both unknown codes give the same text, and both show the log hint.
    case Error::unknown:
    case Error::unknownLogged:
        return {QStringLiteral("Unknown error."), true};
    }
    // This is reached only for a value that matches no case, e.g. Error(9) (8 to 11 have no text),
    // so the box says "Unknown error." without the log hint.
    return {QStringLiteral("Unknown error."), false};
}

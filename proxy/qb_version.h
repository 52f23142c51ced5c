#pragma once
// Which qbXML message-set version to speak: the newest one the running QuickBooks supports,
// taken down to the ladder of versions the importer's requests are written for.

#include "platform/qbfc/qbfc16.h"

#include <utility>

// A rung of the version ladder.
struct QbXmlVersion {
    short major = 1;
    short minor = 0;

    float value() const noexcept { return static_cast<float>(major) + minor / 10.0F; }
    friend bool operator==(const QbXmlVersion&, const QbXmlVersion&) = default;
};

// The highest rung not above the host's version: 16.0 down to 3.0 by whole versions, then 2.1
// (only for exactly 2.1), 2.0, 1.1 (only for exactly 1.1), and 1.0 for everything else.
QbXmlVersion qbXmlVersionFor(double hostVersion) noexcept;

// The highest qbXML version the host reports (1.0 when it answers without a host description,
// 0.0 for an empty version list). Throws EBadConnection when no answer comes back at all.
double QBFCLatestVersion(IQBSessionManagerPtr sessionManager);

// A new message set for the country "US" at the ladder's version for the host, and that
// version. Sends one host query first. The request is null when QuickBooks could not make one.
std::pair<IMsgSetRequestPtr, float> GetLatestMsgSetRequest(IQBSessionManagerPtr sessionManager);

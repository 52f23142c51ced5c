#pragma once
// One import of a company file: the stand-in Plandeck server in this process, the real
// qbd-remote-proxy executable as a child that reads its settings from a private configuration
// folder. The proxy never exits by itself: its memory and processor time are read once the
// session has ended, then it is killed.

#include "peers/plandeck-server/session_stats.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace bench {

// The start date of the bench's imports, before every document: the whole company is read.
inline constexpr int importFromYear = 2000;

struct ImportSetup {
    std::filesystem::path company;
    std::filesystem::path proxy;
    std::filesystem::path work;
    std::chrono::seconds timeout{3600};
};

struct ImportOutcome {
    plandeck::SessionStats stats;
    bool completed = false;
    QString reason; // why the session failed
    std::optional<std::uint64_t> proxyPeakKb;
    std::optional<std::chrono::milliseconds> proxyProcessorTime;
    std::optional<std::chrono::milliseconds> serverProcessorTime; // during the session
};

// An error when the run could not start, or the proxy ended before the session did.
std::expected<ImportOutcome, std::string> runImport(const ImportSetup& setup);

} // namespace bench

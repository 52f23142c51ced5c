#pragma once
// One import of a company file: the stand-in Plandeck server in this process, the real
// qbd-remote-proxy executable as a child that reads its settings from a private configuration
// folder. The proxy is measured at the session's milestones: its program and resident size before
// "connect", its processor time, faults, context switches, the cores it ran on and its peak
// memory from "start_import" to the end marker. It never exits by itself and is killed once the
// session has ended.

#include "bench/core_plan.h"
#include "bench/proc_status.h"
#include "peers/plandeck-server/session_stats.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace bench {

// The start date of the bench's imports, before every document: the whole company is read.
inline constexpr int importFromYear = 2000;

struct ImportSetup {
    std::filesystem::path company;
    std::filesystem::path proxy;
    std::filesystem::path work;
    std::chrono::seconds timeout{3600};
    // The proxy started on plan.proxy, the server kept on plan.server; no pinning without.
    std::optional<CorePlan> cores;
};

struct ImportOutcome {
    plandeck::SessionStats stats;
    bool completed = false;
    QString reason; // why the session failed
    // The program of the process measured, read when the session starts.
    std::optional<std::filesystem::path> measuredExecutable;
    std::optional<std::uint64_t> proxyStartKb; // VmRSS before "connect"
    // VmHWM at the end marker: from "start_import" on when peakFromStartImport, else since the
    // proxy started (never less).
    std::optional<std::uint64_t> proxyPeakKb;
    bool peakFromStartImport = false;
    // What the proxy used from "start_import" to the end marker.
    std::optional<ProcessCounters> proxyImportCounters;
    std::set<int> proxyCores;  // the cores its threads were seen on meanwhile
    std::set<int> serverCores; // the cores the server was seen on during the session
    std::optional<std::chrono::milliseconds> serverProcessorTime; // during the session
    // When the server saw "start_import" and the end marker.
    std::optional<std::chrono::steady_clock::time_point> importStarted;
    std::optional<std::chrono::steady_clock::time_point> endMarkerReached;
};

// An error when the run could not start, or the proxy ended before the session did.
std::expected<ImportOutcome, std::string> runImport(const ImportSetup& setup);

} // namespace bench

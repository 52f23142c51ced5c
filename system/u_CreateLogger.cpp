/*
 * Builds asynchronous spdlog loggers that share one worker thread pool kept in spdlog's registry.
 * createFileLogger tries a shared rotating file at the given path, then at fallbackLogPath of it,
 * then a logger on the terminal alone, and reports each failure on the default logger of that
 * moment. Every logger made here takes over the registration of any logger of the same name, and
 * its default-logger role too. A process-wide atomic switch adds standard output only to loggers
 * created after it is set; loggers that already exist keep their sinks.
 */
#include "system/u_CreateLogger.h"

#include "common/str_text.h"
#include "system/file_system.h"
#include "system/shared_log_file.h"

#include <atomic>
#include <fmt/xchar.h>
#include <spdlog/async.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <vector>

namespace utils {

namespace {

// Read once per createFileLogger call, so a change affects only loggers made afterwards.
std::atomic<bool> allLoggersWriteToStdout{false};

// Returns the registry's pool, or makes one with spdlog's default queue size and a single worker
// thread. Holding tp_mutex makes the check and the set one step, so two concurrent first callers
// cannot each install a pool.
std::shared_ptr<spdlog::details::thread_pool> sharedThreadPool() {
    auto& registry = spdlog::details::registry::instance();
    std::lock_guard lock(registry.tp_mutex());
    auto pool = registry.get_tp();
    if (!pool) {
        pool = std::make_shared<spdlog::details::thread_pool>(spdlog::details::default_async_q_size,
                                                              1U);
        registry.set_tp(pool);
    }
    return pool;
}

// spdlog refuses a second logger of the same name; a new one replaces the old registration,
// and takes over as default logger when the old one was that.
void registerInPlaceOf(const std::shared_ptr<spdlog::logger>& logger) {
    const auto previousDefault = spdlog::default_logger();
    // Checked before the drop, since dropping the default logger's name also clears spdlog's
    // default logger.
    const bool wasDefault = previousDefault && previousDefault->name() == logger->name();
    spdlog::drop(logger->name());
    // Registers the logger and applies the registry's level, flush level, pattern and error
    // handler to it.
    spdlog::initialize_logger(logger);
    if (wasDefault) {
        spdlog::set_default_logger(logger);
    }
}

std::shared_ptr<spdlog::logger> makeLogger(const std::string& name,
                                           const std::vector<spdlog::sink_ptr>& sinks) {
    // With the block policy, a caller waits while the shared queue is full rather than having
    // messages discarded.
    auto logger = std::make_shared<spdlog::async_logger>(
        name, sinks.begin(), sinks.end(), sharedThreadPool(), spdlog::async_overflow_policy::block);
    registerInPlaceOf(logger);
    return logger;
}

// The file sink opens the file, and throws spdlog_ex when it cannot. The standard-output sink
// joins before the logger is initialised so that it gets the same pattern.
std::shared_ptr<spdlog::logger> makeFileLogger(const std::string& name, const std::string& path,
                                               unsigned long long maxFileSize,
                                               unsigned long long maxFiles, bool withStdout) {
    // The sink is built before makeLogger runs, so when its constructor throws, nothing is dropped
    // or registered and any old logger of this name stays in place.
    std::vector<spdlog::sink_ptr> sinks{
        std::make_shared<SharedRotatingFileSink>(path, maxFileSize, maxFiles)};
    if (withStdout) {
        sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    }
    return makeLogger(name, sinks);
}

// Lines that no file takes still reach the terminal: on standard output when the caller wants
// them there anyway, else on standard error.
std::shared_ptr<spdlog::logger> makeTerminalLogger(const std::string& name, bool withStdout) {
    spdlog::sink_ptr terminal;
    if (withStdout) {
        terminal = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    } else {
        terminal = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    }
    return makeLogger(name, {terminal});
}

// The raw default logger can be null, for example after it was dropped; the message is then lost
// without error.
template <typename... Args>
void logOnDefault(spdlog::level::level_enum level, fmt::format_string<Args...> format,
                  Args&&... args) {
    if (auto* logger = spdlog::default_logger_raw()) {
        logger->log(level, format, std::forward<Args>(args)...);
    }
}

} // namespace

std::shared_ptr<spdlog::logger> createFileLogger(const std::string& name, std::wstring path,
                                                 unsigned long long maxFileSize,
                                                 unsigned long long maxFiles, bool writeToStdout) {
    // Computed once so that both file attempts and the terminal fallback make the same choice.
    const bool withStdout = writeToStdout || shouldAllLoggersWriteToStdout();
    const std::string utf8Path = fsys::NativeName(path).str();

    try {
        return makeFileLogger(name, utf8Path, maxFileSize, maxFiles, withStdout);
    } catch (const spdlog::spdlog_ex& e) {
        logOnDefault(spdlog::level::warn,
                     "Failed to open/create logfile '{}' for logger '{}' with exception: '{}'. "
                     "fallback file will be used instead.",
                     utf8Path, name, e.what());
    }

    // Derived from the original wide path, not from the converted string, and converted the same
    // way.
    const std::string utf8Fallback = fsys::NativeName(fallbackLogPath(path)).str();
    try {
        return makeFileLogger(name, utf8Fallback, maxFileSize, maxFiles, withStdout);
    } catch (const spdlog::spdlog_ex& e) {
        logOnDefault(spdlog::level::err,
                     "Failed to open/create fallback logfile '{}' for logger '{}' with "
                     "exception: '{}'. no log file: its lines go to standard {} only",
                     utf8Fallback, name, e.what(), withStdout ? "output" : "error");
    }
    // Reached only when both file attempts threw, so the function returns a logger on every path.
    return makeTerminalLogger(name, withStdout);
}

// For example, "app.log" splits at its last dot into "app" and "log" and becomes
// "app_fallback.log".
std::wstring fallbackLogPath(const std::wstring& path) {
    std::wstring before;
    std::wstring after;
    str::splitByLast(path, L'.', before, after);
    return fmt::format(L"{}_fallback.{}", before, after);
}

std::shared_ptr<spdlog::logger> getNullLogger() {
    // A function-local static is initialised once even under concurrent first calls, so the
    // registry entry is made only once; the drop comes first because register_logger throws when
    // the name is already taken.
    static const std::shared_ptr<spdlog::logger> logger = [] {
        auto created = std::make_shared<spdlog::logger>(
            "nullLogger", std::make_shared<spdlog::sinks::null_sink_st>());
        spdlog::drop(created->name());
        spdlog::register_logger(created);
        return created;
    }();
    return logger;
}

std::string logFileOf(const spdlog::logger& logger) {
    if (logger.sinks().empty()) {
        return {};
    }
    // Only the first sink is examined: makeFileLogger puts the file sink first and standard output
    // after it, and the terminal logger's only sink is not a file sink, so it yields an empty
    // string.
    const auto file = std::dynamic_pointer_cast<SharedRotatingFileSink>(logger.sinks().front());
    return file ? file->filename() : std::string();
}

bool isNullLogger(const spdlog::logger& logger) {
    return logger.sinks().empty();
}

bool shouldAllLoggersWriteToStdout() {
    return allLoggersWriteToStdout.load();
}

void setAllLoggersWriteToStdout(bool value) {
    allLoggersWriteToStdout.store(value);
}

} // namespace utils

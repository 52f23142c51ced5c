#pragma once
// Error reporting into a logger. Despite the name, nothing is sent anywhere but the logger.
// The message is logged as it is: braces in it are not placeholders.

#include <exception>
#include <spdlog/logger.h>
#include <string_view>

namespace utils {

struct LogAndSentrySettings {
    spdlog::logger* logger = nullptr; // not owned
    spdlog::level::level_enum level = spdlog::level::err;
};

// On spdlog's default logger at error level.
void logAndSentry(std::string_view message);
void logAndSentry(const std::exception& e);
void logAndSentry(std::wstring_view message);

// On the settings' logger at the settings' level.
void logAndSentry(const LogAndSentrySettings& settings, std::string_view message);
void logAndSentry(const LogAndSentrySettings& settings, const std::exception& e);
void logAndSentry(const LogAndSentrySettings& settings, std::wstring_view message);

} // namespace utils

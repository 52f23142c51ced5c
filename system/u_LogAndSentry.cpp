/*
 * Writes error messages to a logger. The overloads without settings target spdlog's default logger
 * at error level. The exception and wide-string forms convert to a narrow string_view and end in
 * the one overload that logs. A null logger, including an unset default, makes every call do
 * nothing.
 */
#include "system/u_LogAndSentry.h"

#include "common/str_encoding.h"

#include <spdlog/spdlog.h>

namespace utils {

namespace {

LogAndSentrySettings onDefaultLogger() {
    // Read at each call, so a replaced default logger is followed.
    return {spdlog::default_logger_raw(), spdlog::level::err};
}

} // namespace

void logAndSentry(std::string_view message) {
    logAndSentry(onDefaultLogger(), message);
}

void logAndSentry(const std::exception& e) {
    logAndSentry(onDefaultLogger(), e);
}

void logAndSentry(std::wstring_view message) {
    logAndSentry(onDefaultLogger(), message);
}

void logAndSentry(const LogAndSentrySettings& settings, std::string_view message) {
    if (settings.logger == nullptr) {
        return;
    }
    // The string_view overload checks the level and the backtrace itself and formats nothing.
    settings.logger->log(settings.level, spdlog::string_view_t(message.data(), message.size()));
}

void logAndSentry(const LogAndSentrySettings& settings, const std::exception& e) {
    logAndSentry(settings, std::string_view(e.what()));
}

void logAndSentry(const LogAndSentrySettings& settings, std::wstring_view message) {
    // The UTF-8 string returned by w2u lives until the end of the full expression, so the view
    // stays valid for the whole logging call.
    logAndSentry(settings, std::string_view(str::w2u(message)));
}

} // namespace utils

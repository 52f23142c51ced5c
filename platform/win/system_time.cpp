// The replaceable system clock and the calendar fields built from it.

#include "platform/win/system_time.h"

#include <ctime>
#include <mutex>
#include <utility>

namespace win {

namespace {

using namespace std::chrono;

// Guards installedClock, which tests may replace while other threads read the time.
std::mutex clockMutex;
SystemClock installedClock;

// Splits a day and a time within it into SYSTEMTIME fields; sinceMidnight must be under one day
// for the hour to stay below 24.
SYSTEMTIME fieldsOf(sys_days day, milliseconds sinceMidnight) {
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{sinceMidnight};
    SYSTEMTIME fields;
    fields.wYear = static_cast<std::uint16_t>(static_cast<int>(date.year()));
    fields.wMonth = static_cast<std::uint16_t>(static_cast<unsigned>(date.month()));
    fields.wDay = static_cast<std::uint16_t>(static_cast<unsigned>(date.day()));
    // The C encoding counts Sunday as 0, matching wDayOfWeek.
    fields.wDayOfWeek = static_cast<std::uint16_t>(weekday{day}.c_encoding());
    fields.wHour = static_cast<std::uint16_t>(time.hours().count());
    fields.wMinute = static_cast<std::uint16_t>(time.minutes().count());
    fields.wSecond = static_cast<std::uint16_t>(time.seconds().count());
    fields.wMilliseconds = static_cast<std::uint16_t>(time.subseconds().count());
    return fields;
}

} // namespace

system_clock::time_point systemClockNow() {
    {
        const std::lock_guard lock(clockMutex);
        // The installed clock is called while the lock is held, so a replacement cannot swap it
        // mid-call.
        if (installedClock) {
            return installedClock();
        }
    }
    // The real clock is read after the lock is released.
    return system_clock::now();
}

void setSystemClock(SystemClock clock) {
    const std::lock_guard lock(clockMutex);
    installedClock = std::move(clock);
}

void resetSystemClock() {
    setSystemClock({});
}

SYSTEMTIME systemTime() {
    const auto now = time_point_cast<milliseconds>(systemClockNow());
    // Flooring to days gives the UTC date, and the remainder is the time since UTC midnight.
    const auto day = floor<days>(now);
    return fieldsOf(day, now - day);
}

SYSTEMTIME localTime() {
    const auto now = time_point_cast<milliseconds>(systemClockNow());
    // to_time_t takes whole seconds, so the milliseconds are added back as now minus wholeSeconds.
    const auto wholeSeconds = floor<seconds>(now);
    const std::time_t t = system_clock::to_time_t(wholeSeconds);
    // localtime_r need not look at TZ again by itself; tests change it.
    ::tzset();
    std::tm local{};
    // If the local conversion fails, the UTC fields are returned instead.
    if (::localtime_r(&t, &local) == nullptr) {
        const auto day = floor<days>(now);
        return fieldsOf(day, now - day);
    }
    const sys_days day = sys_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    const milliseconds sinceMidnight =
        hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec} + (now - wholeSeconds);
    return fieldsOf(day, sinceMidnight);
}

std::optional<SYSTEMTIME> fileTimeToSystemTime(const FILETIME& fileTime) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    // Counts with the top bit set are refused.
    if (ticks > 0x7FFFFFFFFFFFFFFFull) {
        return std::nullopt;
    }
    constexpr std::uint64_t ticksPerMs = 10'000;
    constexpr std::uint64_t msPerDay = 86'400'000;
    // 864,000,000,000 ticks is 86,400,000 ms, one whole day with no remainder, which gives
    // 1601-01-02 at 00:00:00.000.
    const std::uint64_t ms = ticks / ticksPerMs;
    const sys_days epoch{year{1601} / January / 1};
    const auto day = epoch + days{static_cast<long long>(ms / msPerDay)};
    return fieldsOf(day, milliseconds{static_cast<long long>(ms % msPerDay)});
}

} // namespace win

#pragma once
// The Windows calendar-field time structures and the system clock behind them. The clock is
// replaceable so that tests can fix "now".

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace win {

// Field layout of the Windows structure; wDayOfWeek counts 0 = Sunday.
struct SYSTEMTIME {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

// 100-nanosecond intervals since 1 January 1601, split in two 32-bit halves.
struct FILETIME {
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

using SystemClock = std::function<std::chrono::system_clock::time_point()>;

// The current time from the installed clock (the real system clock unless a test set one).
std::chrono::system_clock::time_point systemClockNow();
// An empty function restores the real clock.
void setSystemClock(SystemClock clock);
void resetSystemClock();

// The current time as UTC calendar fields.
SYSTEMTIME systemTime();
// The current time as calendar fields of the computer's zone (the TZ variable, else the system
// setting).
SYSTEMTIME localTime();

// Calendar fields of a FILETIME, without any zone conversion; no value for a count above
// 0x7FFFFFFFFFFFFFFF, which Windows refuses as well.
std::optional<SYSTEMTIME> fileTimeToSystemTime(const FILETIME& fileTime);

} // namespace win

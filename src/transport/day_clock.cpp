/*
 * Turns the local wall clock into LocalStamp values: day numbers from DayNumber and hundredths of
 * a second since midnight plus 1. SystemClock reads the realtime clock on each call. ScaledClock
 * takes one SystemClock reading when it is made, then adds steady-clock time since then,
 * multiplied by its scale.
 */
#include "transport/day_clock.h"

#include <chrono>
#include <ctime>

namespace wirelay {

std::int32_t DayNumber(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // Subtracting sys_days values yields whole days, so this date is day 0 and 1 January 1801 is day
  // 4.
  constexpr sys_days kEpoch = 1800y / December / 28;
  const sys_days date = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
  return static_cast<std::int32_t>((date - kEpoch).count());
}

LocalStamp SystemClock::Now() const {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  // Nanoseconds divided by 10,000,000 give hundredths. At 13:05:02.57 this is 47102 * 100 + 57 =
  // 4710257, and the stamp stores 4710258.
  const std::int32_t hundredths =
      (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100 +
      static_cast<std::int32_t>(now.tv_nsec / 10'000'000);
  return {DayNumber(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)),
          hundredths + 1};
}

ScaledClock::ScaledClock(std::int32_t scale)
    : scale_(scale), start_(SystemClock().Now()), started_(std::chrono::steady_clock::now()) {}

LocalStamp ScaledClock::Now() const {
  constexpr std::int64_t kDay = 8640000;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started_).count();
  // The +1 offset is removed first, and elapsed milliseconds become hundredths before scaling.
  // Division and remainder by kDay, the hundredths in a day, then carry whole days into
  // day_number.
  const std::int64_t hundredths = start_.time_of_day - 1 + elapsed / 10 * scale_;
  return {static_cast<std::int32_t>(start_.day_number + hundredths / kDay),
          static_cast<std::int32_t>(hundredths % kDay + 1)};
}

}  // namespace wirelay

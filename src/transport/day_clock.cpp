#include "transport/day_clock.h"

#include <chrono>
#include <ctime>

namespace wirelay {

std::int32_t DayNumber(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  constexpr sys_days kEpoch = 1800y / December / 28;
  const sys_days date = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
  return static_cast<std::int32_t>((date - kEpoch).count());
}

LocalStamp SystemClock::Now() const {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  const std::int32_t hundredths =
      (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100 +
      static_cast<std::int32_t>(now.tv_nsec / 10'000'000);
  return {DayNumber(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)),
          hundredths + 1};
}

}  // namespace wirelay

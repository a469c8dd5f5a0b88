#pragma once

#include <chrono>
#include <cstdint>

namespace wirelay {

// Dates are day numbers counted from 28 December 1800 (1 January 1801 is 4);
// times of day are hundredths of a second since midnight plus 1.
struct LocalStamp {
  std::int32_t day_number = 0;
  std::int32_t time_of_day = 1;

  [[nodiscard]] std::int32_t SecondsSinceMidnight() const { return (time_of_day - 1) / 100; }
};

inline constexpr std::int32_t kDayNumberOf2000_01_01 = 72687;

std::int32_t DayNumber(int year, unsigned month, unsigned day);

// The wall clock in local time. Tests substitute their own to move time.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual LocalStamp Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] LocalStamp Now() const override;
};

// The wall clock from the moment it is made, running `scale` times faster:
// for tools that compress hours of a network's life into minutes.
class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(std::int32_t scale);
  [[nodiscard]] LocalStamp Now() const override;

 private:
  std::int32_t scale_;
  LocalStamp start_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace wirelay

/*
 * Checks the day numbering, which counts days from 28 December 1800, and the system clock's time
 * of day, which is kept in hundredths of a second plus one.
 */
#include <gtest/gtest.h>

#include "transport/day_clock.h"

namespace wirelay {
namespace {

TEST(DayClock, DayNumbersCountFrom28December1800) {
  struct Case {
    int year;
    unsigned month, day;
    std::int32_t number;
  };
  const Case cases[] = {
      {1800, 12, 28, 0},
      {1801, 1, 1, 4},
      {2000, 1, 1, 72687},
      {2000, 3, 1, 72687 + 31 + 29},  // 2000 was a leap year
      {2026, 12, 16, 72687 + 9846},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month;
  }
}

TEST(DayClock, SystemTimeOfDayIsHundredthsPlusOne) {
  const LocalStamp now = SystemClock().Now();
  EXPECT_GE(now.time_of_day, 1);
  // A day has 24 × 3600 × 100 = 8640000 hundredths, so with the added one the value runs from 1 to
  // 8640000.
  EXPECT_LE(now.time_of_day, 8640000);
  EXPECT_GT(now.day_number, DayNumber(2020, 1, 1));
  // 1001 minus the added one is 1000 hundredths, which is 10 seconds.
  EXPECT_EQ(LocalStamp({1, 1000 + 1}).SecondsSinceMidnight(), 10);
}

}  // namespace
}  // namespace wirelay

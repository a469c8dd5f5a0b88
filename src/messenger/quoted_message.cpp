/*
 * Formats received messages for the text field. A day number and a time become an English stamp, a
 * quote block is built around the sender, stamp and text, and line breaks are turned into CR LF.
 */
#include "messenger/quoted_message.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "transport/text_8bit.h"

namespace messenger {

std::string EnglishStamp(std::int32_t day, std::int32_t time) {
  using namespace std::chrono;
  static constexpr std::array<const char*, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
  static constexpr std::array<const char*, 12> kMonths = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  // Day 4 is 1 January 1801; a day or time from a peer may be anything.
  if (day < 4 || day > 3'000'000 || time < 1 || time > 8'640'001) return "(unknown date)";
  const sys_days date = sys_days(year(1801) / January / 1) + days(day - 4);
  const year_month_day ymd(date);
  const weekday wd(date);
  // Time counts hundredths of a second plus one, 6000 to the minute: time 90001 gives minute 15,
  // shown as 00:15. Day 5 gives 2 January 1801.
  const std::int32_t minutes = (time - 1) / 6000;
  char text[96];
  // c_encoding numbers Sunday as 0, which matches the order of kDays.
  std::snprintf(text, sizeof text, "%s, %u %s %d %02d:%02d", kDays[wd.c_encoding()],
                static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1],
                static_cast<int>(ymd.year()), (minutes / 60) % 24, minutes % 60);
  return text;
}

std::string QuoteMessage(std::string_view from, std::string_view stamp, std::string_view text) {
  std::string quoted = "\r\n--------- Original -----------\r\n";
  if (!wirelay::ClipBlanks(from).empty()) {
    quoted += " Message from: ";
    quoted += wirelay::ClipBlanks(from);
    quoted += "\r\n";
  }
  quoted += " Sent: ";
  quoted += stamp;
  quoted += "\r\n\r\n";
  quoted += wirelay::ClipBlanks(text);
  return quoted;
}

// A CR LF pair stays one break, and a lone CR or LF becomes one, so "a\rb\nc\r\n" comes out as
// "a\r\nb\r\nc\r\n". The reserve allows one extra byte for every sixteen.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace messenger

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace messenger {

// "Wednesday, 16 December 2026 15:04": a message's day number and time of
// day in English long form, for when the desktop gives no form of its own.
std::string EnglishStamp(std::int32_t day, std::int32_t time);

// The form a received message takes in the text field: an empty first line
// for the reply, then the quote header and the text.
std::string QuoteMessage(std::string_view from, std::string_view stamp, std::string_view text);

// Line breaks as carriage return and line feed, whatever they were.
std::string WithCrLf(std::string_view text);

}  // namespace messenger

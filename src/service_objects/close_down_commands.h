#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace service_objects {

// The commands of the close-down service, and how its warning text travels:
// in the 8-bit set, like every text on the wire, at most 400 characters.
inline constexpr std::int32_t kCloseDownWarning = 1;
inline constexpr std::int32_t kCloseDownShutdown = 2;
inline constexpr std::size_t kCloseDownTextLimit = 400;

// A UTF-8 text as a close-down packet carries it: 8-bit, cut to the limit,
// trailing blanks removed.
std::string CloseDownTextForWire(std::string_view utf8);
// The text of a received packet as UTF-8: the first `declared_length` bytes
// of `payload` (no more than it holds, none when negative), cut to the limit.
// One byte is one character, so the cut never splits a character.
std::string CloseDownTextFromWire(std::string_view payload, std::int32_t declared_length);

}  // namespace service_objects

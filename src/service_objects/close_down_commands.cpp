/*
 * Converts close-down warning text between UTF-8 and the 8-bit wire form, keeping both directions
 * within kCloseDownTextLimit bytes.
 */
#include "service_objects/close_down_commands.h"

#include <algorithm>

#include "transport/text_8bit.h"

namespace service_objects {

std::string CloseDownTextForWire(std::string_view utf8) {
  std::string bytes = wirelay::WireFromUtf8(utf8);
  // The cut comes after conversion, so the limit counts wire bytes.
  if (bytes.size() > kCloseDownTextLimit) bytes.resize(kCloseDownTextLimit);
  return std::string(wirelay::ClipBlanks(bytes));
}

std::string CloseDownTextFromWire(std::string_view payload, std::int32_t declared_length) {
  const auto declared = static_cast<std::size_t>(std::max<std::int32_t>(declared_length, 0));
  // Declared 500 with a 450-byte payload gives 400; declared -3 gives 0.
  const std::size_t length = std::min({declared, payload.size(), kCloseDownTextLimit});
  return wirelay::Utf8FromWire(payload.substr(0, length));
}

}  // namespace service_objects

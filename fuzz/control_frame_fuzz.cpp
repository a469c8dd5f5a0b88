// Feeds arbitrary bytes, in arbitrary read sizes, to the reader of control
// requests, as a local client could. The first byte of each piece says how
// long the read is. A frame taken whole must be exactly the encoding of its
// fields: one spelling per request, and nothing read past its end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  control::FrameReader reader(4096);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string fed;
  std::size_t at = 0;
  while (at < size && reader.state() == control::FrameReader::State::kNeedMore) {
    const std::size_t wanted = 1 + static_cast<std::size_t>(data[at++]) % 64;
    const std::string_view piece = bytes.substr(at, std::min(wanted, size - at));
    fed += piece;
    at += piece.size();
    reader.Feed(piece);
  }
  if (reader.state() == control::FrameReader::State::kComplete &&
      control::EncodeFrame(reader.fields()) != fed) {
    __builtin_trap();
  }
  if (reader.state() == control::FrameReader::State::kError && reader.error().empty()) {
    __builtin_trap();
  }
  return 0;
}

/*
 * Holds the 16-byte node identity and copies it to and from byte buffers field by field at fixed
 * offsets. Bytes packs it into a fresh array, which NetOptions hands out as the net-id record.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "transport/byte_order.h"

namespace wirelay {

// The 16-byte node identity: the same layout in memory, in tables and on the wire.
struct NetID {
  static constexpr std::size_t kSize = 16;

  std::int32_t GUID1 = 0;
  std::int32_t GUID2 = 0;
  std::int32_t RUNID = 0;
  std::uint16_t SPORT = 0;
  std::uint16_t DGPORT = 0;

  friend bool operator==(const NetID&, const NetID&) = default;

  // Fields go at offsets 0, 4, 8, 12 and 14 from `at`, so the buffer needs 16 bytes from there;
  // ReadFrom reads the same offsets.
  void WriteTo(std::span<std::uint8_t> out, std::size_t at) const {
    PutI32(out, at, GUID1);
    PutI32(out, at + 4, GUID2);
    PutI32(out, at + 8, RUNID);
    PutU16(out, at + 12, SPORT);
    PutU16(out, at + 14, DGPORT);
  }
  static NetID ReadFrom(std::span<const std::uint8_t> in, std::size_t at) {
    return {GetI32(in, at), GetI32(in, at + 4), GetI32(in, at + 8), GetU16(in, at + 12),
            GetU16(in, at + 14)};
  }
  [[nodiscard]] std::array<std::uint8_t, kSize> Bytes() const {
    std::array<std::uint8_t, kSize> bytes{};
    WriteTo(bytes, 0);
    return bytes;
  }
};

}  // namespace wirelay

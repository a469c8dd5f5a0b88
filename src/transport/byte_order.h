/*
 * Reads and writes 16- and 32-bit integers at a byte offset, lowest byte first, whatever the
 * host's own order. Signed values go through the unsigned ones by cast, so their two's-complement
 * bits travel unchanged.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wirelay {

// Little-endian field access. Callers check bounds first; these only move bytes.
inline void PutU16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutI32(std::span<std::uint8_t> out, std::size_t at, std::int32_t v) {
  PutU32(out, at, static_cast<std::uint32_t>(v));
}
inline void PutI16(std::span<std::uint8_t> out, std::size_t at, std::int16_t v) {
  PutU16(out, at, static_cast<std::uint16_t>(v));
}

inline std::uint16_t GetU16(std::span<const std::uint8_t> in, std::size_t at) {
  // Bytes 0x34 then 0x12 give 0x1234. The promoted ints are combined first, then cast down.
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}
inline std::uint32_t GetU32(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
  return v;
}
inline std::int32_t GetI32(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::int32_t>(GetU32(in, at));
}
inline std::int16_t GetI16(std::span<const std::uint8_t> in, std::size_t at) {
  // PutI16 writes -2 as 0xFE 0xFF; GetU16 reads back 0xFFFE, and the cast turns that into -2
  // again.
  return static_cast<std::int16_t>(GetU16(in, at));
}

}  // namespace wirelay

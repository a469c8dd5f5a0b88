#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace messenger {

// The messenger service's packet commands.
inline constexpr std::int32_t kCommandMessage = 1;
inline constexpr std::int32_t kCommandAcknowledgement = 2;
inline constexpr std::int32_t kCommandContactCard = 5;

inline constexpr std::size_t kHeaderSize = 108;
inline constexpr std::size_t kReservedSize = 76;
inline constexpr std::size_t kMaxTextBytes = 10000;
inline constexpr std::size_t kMaxNameBytes = 80;
inline constexpr std::size_t kContactCardSize = 630;
// Every integer of a header starts as this before it is filled.
inline constexpr std::int32_t kClearedField = INT32_MIN;
// A build field holding four blanks: written by copies that left it unset.
inline constexpr std::int32_t kBlankBuild = 0x20202020;

// The 108 bytes in front of every message and acknowledgement; integers are
// 32-bit little-endian on the wire.
struct MessageHeader {
  std::int32_t GUID1 = kClearedField;
  std::int32_t GUID2 = kClearedField;
  std::int32_t MESSAGEID = kClearedField;
  std::int32_t SENTDATE = kClearedField;
  std::int32_t SENTTIME = kClearedField;
  std::int32_t TEXTLEN = kClearedField;
  std::int32_t FROMLEN = kClearedField;
  std::int32_t VERSION = kClearedField;
  std::array<std::uint8_t, kReservedSize> RESERVED{};

  friend bool operator==(const MessageHeader&, const MessageHeader&) = default;
};

// The header's 108 bytes.
std::string EncodeHeader(const MessageHeader& header);
// Reads the first 108 bytes; the caller has checked there are that many.
MessageHeader DecodeHeader(std::span<const std::uint8_t> bytes);

// A message packet's payload: the header, then the text, then the sender's
// name, both already in the 8-bit set. TEXTLEN and FROMLEN are set from them.
std::string BuildMessagePayload(MessageHeader header, std::string_view text_bytes,
                                std::string_view name_bytes);

// A peer whose header carries a build above ours has a newer program. Zero,
// negative and four-blank builds say nothing.
bool IsNewerBuild(std::int32_t version);

// Texts as the window holds them (UTF-8) and as they travel (8-bit, trailing
// blanks removed, cut to their limits).
std::string TextForWire(std::string_view utf8, std::size_t limit);

}  // namespace messenger

#pragma once

#include <cstddef>
#include <cstdint>

namespace wirelay {

inline constexpr std::int32_t kCompatableVersion = 12;

inline constexpr std::size_t kMaxBinData = 16384;
inline constexpr std::size_t kMaxDataPacketSize = 16735;
inline constexpr std::size_t kMaxICanDoPacketSize = 1254;
inline constexpr std::size_t kMaxAckPacketSize = 9060;
inline constexpr std::size_t kPacketInfoLen = 24;
inline constexpr std::size_t kICanDoHeaderLen = 68;
inline constexpr std::size_t kDataHeaderLen = 108;
inline constexpr std::size_t kAckHeaderLen = 60;
inline constexpr std::size_t kAckDataLen = 9;
inline constexpr std::size_t kMaxAcksInPackets = 1000;
inline constexpr std::size_t kMaxServiceListLen = 1024;
// Texts on the wire and in the tables hold at most this many 8-bit characters.
inline constexpr std::size_t kMaxNameLen = 80;

// Record sizes of the object interface, checked against the declared size.
inline constexpr std::int32_t kPacketRecordSize = 17687;
inline constexpr std::int32_t kPublicServicesRecordSize = 599;
inline constexpr std::int32_t kServiceRecordSize = 1117;
inline constexpr std::int32_t kRemoteRecordSize = 149;

inline constexpr std::uint32_t kNoUnackedPacket = 0xFFFFFFFFu;

enum PacketType : std::int32_t {
  kICanDo = 1,
  kICanDoBack = 2,
  kICanDoNRN = 3,
  kDataPacket = 10,
  kAcknowledge = 20,
};

enum AckType : std::uint8_t {
  kReceivedBase = 1,
  kReceivedRange = 2,
  kRequestRange = 3,
};

inline constexpr char kTransportVersionText[] = "1.0 Beta 15a";

}  // namespace wirelay

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transport/day_clock.h"
#include "transport/log.h"
#include "transport/net_id.h"
#include "transport/packet_record.h"
#include "transport/wire_constants.h"

namespace wirelay {

// The 24-byte prefix of every packet.
struct PacketInfo {
  std::int32_t COMPATABLEVERSION = 0;
  std::int32_t PACKETTYPE = 0;
  std::int32_t PACKETLENGTH = 0;
};
// `packet` must hold at least kPacketInfoLen bytes.
PacketInfo ReadPacketInfo(std::span<const std::uint8_t> packet);

// A parser's verdict on a received packet: the packet, or the transport code
// and the error line that explain why it is dropped.
template <class T>
struct Parsed {
  std::optional<T> packet;
  std::int32_t code = 0;
  std::string error;
};

// ---- Announcements (ICanDo, ICanDoBack, ICanDoNRN) ----

struct Announcement {
  std::int32_t PACKETTYPE = kICanDo;
  NetID FROMNETID;
  std::vector<std::string> services;  // UTF-8, at most 80 characters each
  std::string FROMNETNAME;
  std::string DESCRIPTION;
};

// Builds an announcement into `buffer` (at least kMaxICanDoPacketSize bytes)
// and returns its length. Services that would make the list longer than 1024
// bytes are left out with an error line.
std::size_t MakeRawICanDoPacket(std::span<std::uint8_t> buffer, const Announcement& content,
                                const Log& log);

Parsed<Announcement> ParseAnnouncement(std::span<const std::uint8_t> packet);

// ---- Data packets ----

// What the sending node stamps into a data packet at the moment of building.
struct DataPacketStamp {
  NetID from;
  std::string local_net_name;  // used when PACKET::FROMNETNAME is blank
  std::uint32_t packet_id = 0;
  LocalStamp sent;
  std::uint32_t lowest_unacked = kNoUnackedPacket;
};

// Builds a data packet from `packet` into `out`, sized to the packet, and
// returns its length, or -22 with an error line when BINDATALEN is negative
// (other than -1) or above 16384, or when the packet would be its header
// alone (every name and the data blank).
std::int32_t MakeRawDataPacket(std::vector<std::uint8_t>& out, PACKET& packet,
                               const DataPacketStamp& stamp, const Log& log);

// A received data packet. BINDATA points into the received bytes.
struct DataPacketView {
  NetID FROMNETID;
  std::string TONETNAME;
  std::string SERVICENAME;
  std::span<const std::uint8_t> BINDATA;
  std::int32_t COMMAND = 0;
  std::string FROMNETNAME;
  std::int32_t TOTHREAD = 0;
  std::int32_t FROMTHREAD = 0;
  std::int32_t PACKETNUMBER = 0;
  std::int32_t SETNUMBER = 0;
  std::uint32_t PACKETID = 0;
  std::int32_t SENTDATE = 0;
  std::int32_t SENTTIME = 0;
  std::int32_t OPTIONS = 0;
  std::uint32_t LOWESTUNACKPACKETID = kNoUnackedPacket;
};

Parsed<DataPacketView> ParseDataPacket(std::span<const std::uint8_t> packet);

// ---- Acknowledgements ----

struct AckEntry {
  std::uint8_t ACKTYPE = kReceivedRange;
  std::uint32_t STARTPACKETID = 0;
  std::uint32_t ENDPACKETID = 0;
  friend bool operator==(const AckEntry&, const AckEntry&) = default;
};

struct AckPacket {
  NetID FROMNETID;
  std::uint32_t LOWESTUNACKPACKETID = kNoUnackedPacket;
  std::vector<AckEntry> entries;
};

// Builds an acknowledgement of 1 to 1000 entries into `buffer` (at least
// kMaxAckPacketSize bytes) and returns its length.
std::size_t MakeRawAckPacket(std::span<std::uint8_t> buffer, const AckPacket& content);

Parsed<AckPacket> ParseAckPacket(std::span<const std::uint8_t> packet);

}  // namespace wirelay

// Feeds arbitrary bytes to the parsers of announcements, their replies, data
// packets and acknowledgements, as any host on the network may send them.
// Whatever a parser accepts must lie inside the packet, and must read the
// same once built again and parsed a second time: a field the builder cannot
// carry, or a parser that reads past a part, shows as a difference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "transport/packet_formats.h"
#include "transport/text_8bit.h"

namespace {

using wirelay::kMaxNameLen;

const wirelay::Log& Quiet() {
  static const wirelay::Log log{nullptr};
  return log;
}

// Every text a parser gives holds what an 80-character field of the 8-bit set does.
bool Fits(const std::string& text) { return wirelay::WireFromUtf8(text).size() <= kMaxNameLen; }

bool Inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> packet) {
  return part.empty() || (part.data() >= packet.data() &&
                          part.data() + part.size() <= packet.data() + packet.size());
}

void CheckAnnouncement(std::span<const std::uint8_t> packet) {
  const auto parsed = wirelay::ParseAnnouncement(packet);
  if (!parsed.packet) {
    if (parsed.error.empty()) __builtin_trap();
    return;
  }
  const wirelay::Announcement& first = *parsed.packet;
  if (!Fits(first.FROMNETNAME) || !Fits(first.DESCRIPTION) ||
      !std::all_of(first.services.begin(), first.services.end(), Fits)) {
    __builtin_trap();
  }
  // The builder leaves out the services past its list's limit; only a list
  // that fits must come back whole.
  std::size_t list = 0;
  for (const auto& service : first.services) list += wirelay::WireFromUtf8(service).size() + 1;
  if (list > wirelay::kMaxServiceListLen) return;

  std::vector<std::uint8_t> buffer(wirelay::kMaxICanDoPacketSize);
  buffer.resize(wirelay::MakeRawICanDoPacket(buffer, first, Quiet()));
  const auto again = wirelay::ParseAnnouncement(buffer);
  if (!again.packet) __builtin_trap();
  const wirelay::Announcement& second = *again.packet;
  if (second.PACKETTYPE != first.PACKETTYPE || second.FROMNETID != first.FROMNETID ||
      second.services != first.services || second.FROMNETNAME != first.FROMNETNAME ||
      second.DESCRIPTION != first.DESCRIPTION) {
    __builtin_trap();
  }
}

void CheckDataPacket(std::span<const std::uint8_t> packet) {
  const auto parsed = wirelay::ParseDataPacket(packet);
  if (!parsed.packet) {
    if (parsed.error.empty()) __builtin_trap();
    return;
  }
  const wirelay::DataPacketView& first = *parsed.packet;
  if (!Inside(first.BINDATA, packet) || first.BINDATA.size() > wirelay::kMaxBinData ||
      !Fits(first.TONETNAME) || !Fits(first.SERVICENAME) || !Fits(first.FROMNETNAME)) {
    __builtin_trap();
  }

  wirelay::PACKET record;
  record.TONETNAME = first.TONETNAME;
  record.SERVICENAME = first.SERVICENAME;
  record.FROMNETNAME = first.FROMNETNAME;
  record.BINDATA.assign(first.BINDATA.begin(), first.BINDATA.end());
  record.BINDATALEN = static_cast<std::int32_t>(first.BINDATA.size());
  record.COMMAND = first.COMMAND;
  record.TOTHREAD = first.TOTHREAD;
  record.FROMTHREAD = first.FROMTHREAD;
  record.PACKETNUMBER = first.PACKETNUMBER;
  record.SETNUMBER = first.SETNUMBER;
  record.OPTIONS = first.OPTIONS;
  const wirelay::DataPacketStamp stamp{first.FROMNETID, "", first.PACKETID,
                                       wirelay::LocalStamp{first.SENTDATE, first.SENTTIME},
                                       first.LOWESTUNACKPACKETID};
  std::vector<std::uint8_t> bytes;
  if (wirelay::MakeRawDataPacket(bytes, record, stamp, Quiet()) < 0) {
    // Refused only when it would be the header alone, which no receiver takes.
    if (!record.TONETNAME.empty() || !record.SERVICENAME.empty() || !record.BINDATA.empty() ||
        !record.FROMNETNAME.empty()) {
      __builtin_trap();
    }
    return;
  }
  const auto again = wirelay::ParseDataPacket(bytes);
  if (!again.packet) __builtin_trap();
  const wirelay::DataPacketView& second = *again.packet;
  if (second.FROMNETID != first.FROMNETID || second.TONETNAME != first.TONETNAME ||
      second.SERVICENAME != first.SERVICENAME || second.FROMNETNAME != first.FROMNETNAME ||
      !std::equal(second.BINDATA.begin(), second.BINDATA.end(), first.BINDATA.begin(),
                  first.BINDATA.end()) ||
      second.COMMAND != first.COMMAND || second.TOTHREAD != first.TOTHREAD ||
      second.FROMTHREAD != first.FROMTHREAD || second.PACKETNUMBER != first.PACKETNUMBER ||
      second.SETNUMBER != first.SETNUMBER || second.PACKETID != first.PACKETID ||
      second.SENTDATE != first.SENTDATE || second.SENTTIME != first.SENTTIME ||
      second.OPTIONS != first.OPTIONS || second.LOWESTUNACKPACKETID != first.LOWESTUNACKPACKETID) {
    __builtin_trap();
  }
}

void CheckAckPacket(std::span<const std::uint8_t> packet) {
  const auto parsed = wirelay::ParseAckPacket(packet);
  if (!parsed.packet) {
    if (parsed.error.empty()) __builtin_trap();
    return;
  }
  const wirelay::AckPacket& first = *parsed.packet;
  if (first.entries.empty() || first.entries.size() > wirelay::kMaxAcksInPackets) return;
  std::vector<std::uint8_t> buffer(wirelay::kMaxAckPacketSize);
  buffer.resize(wirelay::MakeRawAckPacket(buffer, first));
  const auto again = wirelay::ParseAckPacket(buffer);
  if (!again.packet || again.packet->FROMNETID != first.FROMNETID ||
      again.packet->LOWESTUNACKPACKETID != first.LOWESTUNACKPACKETID ||
      again.packet->entries != first.entries) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The receiver drops anything no longer than the packet info unparsed.
  if (size <= wirelay::kPacketInfoLen) return 0;
  const std::span<const std::uint8_t> packet(data, size);
  CheckAnnouncement(packet);
  CheckDataPacket(packet);
  CheckAckPacket(packet);
  return 0;
}

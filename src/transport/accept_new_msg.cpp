/*
 * Dispatches one received packet, from a datagram or a stream, by the type in its common header. A
 * packet that is too short or of the wrong version is logged and refused before its type is looked
 * at. Each known type goes to its own parser; on failure, the parser's code and message are logged
 * under that receiver's routine name and the code is returned. A parsed announcement is handled
 * under the transport lock, while data and acknowledgement packets go to their receivers without
 * it. Negative values are this function's error codes; the receivers' own returns pass straight
 * through.
 */
#include "transport/transport.h"

namespace wirelay {

std::int32_t Transport::n_acceptNewMsg(std::string_view label, std::span<const std::uint8_t> data,
                                       platform::Ipv4 from) {
  constexpr std::string_view kRoutine = "n_acceptNewMsg";
  // A packet of exactly kPacketInfoLen bytes is refused too: it has a header and no body.
  if (data.size() <= kPacketInfoLen) {
    log_.Error(kRoutine, "New Msg. The Data is too short. Recieved = " +
                             std::to_string(data.size()) +
                             " Min size should be = " + std::to_string(kPacketInfoLen));
    return -7;
  }
  // Only the version and the type are read from the header here; the full parse comes in each case
  // below.
  const PacketInfo info = ReadPacketInfo(data);
  if (info.COMPATABLEVERSION != kCompatableVersion) {
    log_.Error(kRoutine, "Incompatable packet version received from IP = " +
                             platform::DottedIpv4(from) + " PacketType = " +
                             std::to_string(info.PACKETTYPE) + " CompatableVersion received = " +
                             std::to_string(info.COMPATABLEVERSION) + " should be " +
                             std::to_string(kCompatableVersion) +
                             " This is a packet sent to this machine from another version of "
                             "Wirelay or another process talking on the same port");
    return -25;
  }

  // Each receiver checks the packet against its own header before anything else.
  const auto reject = [&](std::string_view routine, std::int32_t code, const std::string& error) {
    log_.Error(routine, error);
    return code;
  };
  switch (info.PACKETTYPE) {
    case kICanDo:
    case kICanDoBack:
    case kICanDoNRN: {
      auto parsed = ParseAnnouncement(data);
      if (!parsed.packet) return reject("n_acceptCanDoTypePacket", parsed.code, parsed.error);
      Locked lock(*this);
      // The packet's size as received is passed on alongside the parsed packet.
      return n_acceptCanDoTypePacketLocked(*parsed.packet, data.size(), from);
    }
    case kDataPacket: {
      // The message is handed over as a lambda, so building it is left to Detail.
      log_.Detail(kRoutine, [&] {
        return "PacketType = DataPacket. Packet Size = " + std::to_string(data.size()) +
               " From IP = " + platform::DottedIpv4(from) +
               " on local socket = " + std::string(label);
      });
      auto parsed = ParseDataPacket(data);
      if (!parsed.packet) return reject("n_AcceptDataPacket", parsed.code, parsed.error);
      return n_AcceptDataPacket(*parsed.packet, from);
    }
    case kAcknowledge: {
      log_.Detail(kRoutine, [&] {
        return "PacketType = Acknowledge. Packet Size = " + std::to_string(data.size()) +
               " From IP = " + platform::DottedIpv4(from) +
               " on local socket = " + std::string(label);
      });
      auto parsed = ParseAckPacket(data);
      if (!parsed.packet) return reject("n_acceptAckPacket", parsed.code, parsed.error);
      return n_acceptAckPacket(*parsed.packet, from);
    }
    default:
      log_.Error(kRoutine, "Unknown PacketType. PacketType = " + std::to_string(info.PACKETTYPE) +
                               " From IP = " + platform::DottedIpv4(from) +
                               " on local socket = " + std::string(label));
      return -9;
  }
}

}  // namespace wirelay

/*
 * Builds and parses the three packet kinds: announcements, data packets and acknowledgements. Each
 * one starts with version, type and total length as 32-bit integers at bytes 0, 4 and 8, blanks at
 * 12 to 23 and the sender's NetID at 24. Next come fixed fields in which pairs of 16-bit, 1-based
 * first and last positions locate variable parts appended after the header. Builders append the
 * parts first and write the length once it is known. Parsers check the stated length against the
 * bytes received, then every position pair, and return a code: -11 for a length mismatch, -7 for a
 * malformed layout, 0 with the fields.
 */
#include "transport/packet_formats.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "transport/byte_order.h"
#include "transport/text_8bit.h"

namespace wirelay {
namespace {

constexpr std::uint8_t kBlank = 0x20;

// Announcement header offsets.
constexpr std::size_t kAnnFromNetName1 = 40;
constexpr std::size_t kAnnServiceName1 = 44;
constexpr std::size_t kAnnDescription1 = 48;
constexpr std::size_t kAnnLowestUnack = 52;

// Data header offsets.
constexpr std::size_t kDataToNetName1 = 40;
constexpr std::size_t kDataServiceName1 = 44;
constexpr std::size_t kDataBinData1 = 48;
constexpr std::size_t kDataCommand = 52;
constexpr std::size_t kDataFromNetName1 = 56;
constexpr std::size_t kDataToThread = 60;
constexpr std::size_t kDataFromThread = 64;
constexpr std::size_t kDataPacketNumber = 68;
constexpr std::size_t kDataSetNumber = 72;
constexpr std::size_t kDataPacketId = 76;
constexpr std::size_t kDataSentDate = 80;
constexpr std::size_t kDataSentTime = 84;
constexpr std::size_t kDataOptions = 88;
constexpr std::size_t kDataLowestUnack = 92;

// Acknowledgement header offsets.
constexpr std::size_t kAckBinData1 = 40;
constexpr std::size_t kAckLowestUnack = 44;

void WritePacketInfo(std::span<std::uint8_t> out, std::int32_t type, std::size_t length) {
  PutI32(out, 0, kCompatableVersion);
  PutI32(out, 4, type);
  PutI32(out, 8, static_cast<std::int32_t>(length));
}

// Appends the bytes of one variable part at `end` (the count of bytes written
// so far) and records its 1-based position pair at `pair_offset`.
void AppendPart(std::span<std::uint8_t> out, std::size_t& end, std::size_t pair_offset,
                std::string_view bytes) {
  // Example: with end = 100 and a 3-byte part, the bytes go to 100 to 102, the pair gets 101 and
  // 103, and end becomes 103. An empty part gets 101 and 100, which ReadPart reads back as empty.
  // The caller must give room for every part, and positions must fit in 16 bits.
  std::memcpy(out.data() + end, bytes.data(), bytes.size());
  PutI16(out, pair_offset, static_cast<std::int16_t>(end + 1));
  PutI16(out, pair_offset + 2, static_cast<std::int16_t>(end + bytes.size()));
  end += bytes.size();
}

// The name is converted to wire text, cut to kMaxNameLen bytes, and only then clipped, so the
// result may be shorter than the limit but never longer.
std::string WireName(std::string_view utf8) {
  const std::string wire = WireFromUtf8(utf8);
  return std::string(ClipBlanks(std::string_view(wire).substr(0, kMaxNameLen)));
}

// Locates the part whose position pair starts at `pair_offset`; nullopt when
// the pair points outside the packet.
std::optional<std::span<const std::uint8_t>> ReadPart(std::span<const std::uint8_t> packet,
                                                      std::size_t pair_offset) {
  // Positions are inclusive, and last = first - 1 stands for an empty part. Example in a 100-byte
  // packet: (57, 60) gives bytes 56 to 59 and (57, 56) gives an empty span, while (0, 5), (60, 50)
  // or (90, 101) give nullopt.
  const long first = GetI16(packet, pair_offset);
  const long last = GetI16(packet, pair_offset + 2);
  if (first < 1 || last < first - 1 || last > static_cast<long>(packet.size())) {
    return std::nullopt;
  }
  return packet.subspan(static_cast<std::size_t>(first - 1),
                        static_cast<std::size_t>(last - first + 1));
}

// Unlike WireName, this cuts to kMaxNameLen before clipping blanks and then converts to UTF-8.
std::string TextOf(std::span<const std::uint8_t> part) {
  const std::string_view raw(reinterpret_cast<const char*>(part.data()),
                             std::min(part.size(), kMaxNameLen));
  return Utf8FromWire(ClipBlanks(raw));
}

template <class T>
Parsed<T> Reject(std::int32_t code, std::string error) {
  return {std::nullopt, code, std::move(error)};
}

std::string PairError(std::string_view field, std::span<const std::uint8_t> packet,
                      std::size_t pair_offset) {
  return "Position pair outside the packet. " + std::string(field) +
         "1 = " + std::to_string(GetI16(packet, pair_offset)) + " " + std::string(field) +
         "2 = " + std::to_string(GetI16(packet, pair_offset + 2)) +
         " Packet length = " + std::to_string(packet.size());
}

std::string LengthMismatch(std::int32_t sent, std::size_t received) {
  return "Sent bytes and received bytes are different. Sent = " + std::to_string(sent) +
         " Received = " + std::to_string(received);
}

std::string TooShort(std::size_t received, std::size_t minimum) {
  return "The Data is too short. Recieved = " + std::to_string(received) +
         " Min = " + std::to_string(minimum);
}

}  // namespace

PacketInfo ReadPacketInfo(std::span<const std::uint8_t> packet) {
  return {GetI32(packet, 0), GetI32(packet, 4), GetI32(packet, 8)};
}

// The buffer must hold the header and all three parts. The header is zeroed first, so the
// lowest-unacknowledged field stays 0. Services are joined as name plus comma, and the first name
// that would push the list past kMaxServiceListLen ends the loop; the names before it are still
// sent. The parts follow in the order services, network name, description, and the length is
// written last, once it is known.
std::size_t MakeRawICanDoPacket(std::span<std::uint8_t> buffer, const Announcement& content,
                                const Log& log) {
  std::fill_n(buffer.begin(), kICanDoHeaderLen, std::uint8_t{0});
  std::fill_n(buffer.begin() + kAnnLowestUnack + 4, 12, kBlank);

  std::string list;
  for (const std::string& service : content.services) {
    const std::string name = WireName(service);
    // Example: a list of 20 bytes and a 6-byte name need 27 bytes, counting the comma; the name
    // and every later one are left out if 27 exceeds the maximum.
    if (list.size() + name.size() + 1 > kMaxServiceListLen) {
      log.Error("MakeRawICanDoPacket",
                "ERROR - The string of services exceeds the maximum length of " +
                    std::to_string(kMaxServiceListLen) + ". Some services will not be sent.");
      break;
    }
    list += name;
    list += ',';
  }
  // wire_name serves only the log, whose lenA and lenB give the name's length before and after
  // cutting and clipping.
  const std::string wire_name = WireFromUtf8(content.FROMNETNAME);
  const std::string net_name = WireName(content.FROMNETNAME);
  if (log.LogOn()) {
    log.Info(
        "MakeRawICanDoPacket",
        "(" + std::to_string(content.PACKETTYPE) +
            ") Non-private (ie public) Wirelay Services on this instance = " + Utf8FromWire(list) +
            " NetName = " + content.FROMNETNAME + " lenA = " + std::to_string(wire_name.size()) +
            " lenB = " + std::to_string(net_name.size()));
  }

  std::size_t end = kICanDoHeaderLen;
  AppendPart(buffer, end, kAnnServiceName1, list);
  AppendPart(buffer, end, kAnnFromNetName1, net_name);
  AppendPart(buffer, end, kAnnDescription1, WireName(content.DESCRIPTION));
  WritePacketInfo(buffer, content.PACKETTYPE, end);
  // Bytes 12 to 23 are blanked after the zero fill; the sender's NetID follows at 24.
  std::fill_n(buffer.begin() + 12, 12, kBlank);
  content.FROMNETID.WriteTo(buffer, 24);
  return end;
}

Parsed<Announcement> ParseAnnouncement(std::span<const std::uint8_t> packet) {
  const PacketInfo info = ReadPacketInfo(packet);
  // The stated length must equal the bytes received exactly. It is checked before the header size,
  // so a truncated packet reports -11.
  if (static_cast<std::size_t>(info.PACKETLENGTH) != packet.size() || info.PACKETLENGTH < 0) {
    return Reject<Announcement>(
        -11, "Sent and received bytes are different. Sent = " + std::to_string(info.PACKETLENGTH) +
                 " Received = " + std::to_string(packet.size()));
  }
  if (packet.size() < kICanDoHeaderLen) {
    return Reject<Announcement>(-7, TooShort(packet.size(), kICanDoHeaderLen));
  }
  const auto services = ReadPart(packet, kAnnServiceName1);
  if (!services)
    return Reject<Announcement>(-7, PairError("SERVICENAME", packet, kAnnServiceName1));
  const auto net_name = ReadPart(packet, kAnnFromNetName1);
  if (!net_name)
    return Reject<Announcement>(-7, PairError("FROMNETNAME", packet, kAnnFromNetName1));
  const auto description = ReadPart(packet, kAnnDescription1);
  if (!description) {
    return Reject<Announcement>(-7, PairError("DESCRIPTION", packet, kAnnDescription1));
  }

  Announcement a;
  a.PACKETTYPE = info.PACKETTYPE;
  a.FROMNETID = NetID::ReadFrom(packet, 24);
  a.FROMNETNAME = TextOf(*net_name);
  a.DESCRIPTION = TextOf(*description);
  // Every name ends with a comma, an empty one too; bytes after the last comma
  // are no name. A receiver keeps at most 80 characters of each.
  const std::string_view list(reinterpret_cast<const char*>(services->data()), services->size());
  // Example: "a,b," yields "a" and "b"; "a,,b" yields "a" and an empty name; an empty list yields
  // none.
  for (std::size_t start = 0, comma = list.find(','); comma != std::string_view::npos;
       start = comma + 1, comma = list.find(',', start)) {
    a.services.push_back(TextOf(services->subspan(start, comma - start)));
  }
  return {std::move(a), 0, {}};
}

// Returns the packet length, or -22 after logging an error. A BINDATALEN of -1 takes BINDATA up to
// its blank clipping, at most kMaxBinData bytes, and writes that length back into packet. Any
// other value must lie in 0 to kMaxBinData.
std::int32_t MakeRawDataPacket(std::vector<std::uint8_t>& out, PACKET& packet,
                               const DataPacketStamp& stamp, const Log& log) {
  std::string_view payload(packet.BINDATA);
  // BINDATA is a fixed field of 16384 bytes, blank-filled: a length past the
  // bytes the caller set carries blanks for the rest.
  std::string padded;
  if (packet.BINDATALEN == -1) {
    payload = ClipBlanks(payload).substr(0, kMaxBinData);
    packet.BINDATALEN = static_cast<std::int32_t>(payload.size());
  } else if (packet.BINDATALEN < 0 || static_cast<std::size_t>(packet.BINDATALEN) > kMaxBinData) {
    log.Error("MakeRawDataPacket", "Bad BinDataLen = " + std::to_string(packet.BINDATALEN) +
                                       " BinData holds = " + std::to_string(payload.size()) +
                                       " Max = " + std::to_string(kMaxBinData));
    return -22;
  } else if (static_cast<std::size_t>(packet.BINDATALEN) > payload.size()) {
    padded.assign(payload);
    padded.resize(static_cast<std::size_t>(packet.BINDATALEN), ' ');
    payload = padded;
  } else {
    payload = payload.substr(0, static_cast<std::size_t>(packet.BINDATALEN));
  }

  const std::string to_name = WireName(packet.TONETNAME);
  const std::string service = WireName(packet.SERVICENAME);
  std::string from_name = WireName(packet.FROMNETNAME);
  // An empty sender name falls back to the local network name carried by the stamp.
  if (from_name.empty()) from_name = WireName(stamp.local_net_name);
  // Every receiver drops a data packet that is header alone, so sent
  // reliably it would be resent for ever.
  if (to_name.empty() && service.empty() && payload.empty() && from_name.empty()) {
    log.Error("MakeRawDataPacket",
              "Nothing to send: the receiver, the service, the data and the sender are all blank");
    return -22;
  }
  // The header is blank-filled, then the parts are appended: no byte is
  // written twice.
  out.clear();
  // Reserving the full size up front keeps the inserts below from reallocating.
  out.reserve(kDataHeaderLen + to_name.size() + service.size() + payload.size() + from_name.size());
  out.assign(kDataHeaderLen, kBlank);
  // The parts go in the order receiver, service, payload, sender. Example: after a header of H
  // bytes, a 3-byte receiver name gets the pair H+1 and H+3, and the service starts at H+4.
  for (const auto& [pair, part] :
       {std::pair<std::size_t, std::string_view>{kDataToNetName1, to_name},
        {kDataServiceName1, service},
        {kDataBinData1, payload},
        {kDataFromNetName1, from_name}}) {
    const std::size_t first = out.size() + 1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(part.data());
    out.insert(out.end(), bytes, bytes + part.size());  // one block copy
    PutI16(out, pair, static_cast<std::int16_t>(first));
    PutI16(out, pair + 2, static_cast<std::int16_t>(out.size()));
  }
  // The span is taken only after the last insert, since an insert may move the vector's storage.
  const std::span<std::uint8_t> buffer(out);
  const std::size_t end = out.size();

  WritePacketInfo(buffer, kDataPacket, end);
  stamp.from.WriteTo(buffer, 24);
  PutI32(buffer, kDataCommand, packet.COMMAND);
  PutI32(buffer, kDataToThread, packet.TOTHREAD);
  PutI32(buffer, kDataFromThread, packet.FROMTHREAD);
  PutI32(buffer, kDataPacketNumber, packet.PACKETNUMBER);
  PutI32(buffer, kDataSetNumber, packet.SETNUMBER);
  PutU32(buffer, kDataPacketId, stamp.packet_id);
  PutI32(buffer, kDataSentDate, stamp.sent.day_number);
  PutI32(buffer, kDataSentTime, stamp.sent.time_of_day);
  PutI32(buffer, kDataOptions, packet.OPTIONS);
  PutU32(buffer, kDataLowestUnack, stamp.lowest_unacked);
  log.Detail("MakeRawDataPacket", [&] {
    return "PacketID = " + std::to_string(stamp.packet_id) +
           " LowestUnAckPacketID = " + std::to_string(stamp.lowest_unacked);
  });
  return static_cast<std::int32_t>(end);
}

// Accepts only a packet longer than the header whose stated length matches the bytes received.
// Each of the four parts must lie inside the packet, and the payload must fit in kMaxBinData
// bytes. The name parts are cut and converted by TextOf.
Parsed<DataPacketView> ParseDataPacket(std::span<const std::uint8_t> packet) {
  if (packet.size() <= kDataHeaderLen) {
    return Reject<DataPacketView>(-7, TooShort(packet.size(), kDataHeaderLen));
  }
  const PacketInfo info = ReadPacketInfo(packet);
  if (info.PACKETLENGTH < 0 || static_cast<std::size_t>(info.PACKETLENGTH) != packet.size()) {
    return Reject<DataPacketView>(-11, LengthMismatch(info.PACKETLENGTH, packet.size()));
  }
  const auto to_name = ReadPart(packet, kDataToNetName1);
  if (!to_name) return Reject<DataPacketView>(-7, PairError("TONETNAME", packet, kDataToNetName1));
  const auto service = ReadPart(packet, kDataServiceName1);
  if (!service) {
    return Reject<DataPacketView>(-7, PairError("SERVICENAME", packet, kDataServiceName1));
  }
  const auto bin_data = ReadPart(packet, kDataBinData1);
  if (!bin_data) return Reject<DataPacketView>(-7, PairError("BINDATA", packet, kDataBinData1));
  // The payload lands in a record of Net:MaxBinData bytes.
  if (bin_data->size() > kMaxBinData) {
    return Reject<DataPacketView>(
        -7, "Payload too long. BinData = " + std::to_string(bin_data->size()) +
                " Max = " + std::to_string(kMaxBinData));
  }
  const auto from_name = ReadPart(packet, kDataFromNetName1);
  if (!from_name) {
    return Reject<DataPacketView>(-7, PairError("FROMNETNAME", packet, kDataFromNetName1));
  }

  DataPacketView d;
  d.FROMNETID = NetID::ReadFrom(packet, 24);
  d.TONETNAME = TextOf(*to_name);
  d.SERVICENAME = TextOf(*service);
  d.BINDATA = *bin_data;
  d.COMMAND = GetI32(packet, kDataCommand);
  d.FROMNETNAME = TextOf(*from_name);
  d.TOTHREAD = GetI32(packet, kDataToThread);
  d.FROMTHREAD = GetI32(packet, kDataFromThread);
  d.PACKETNUMBER = GetI32(packet, kDataPacketNumber);
  d.SETNUMBER = GetI32(packet, kDataSetNumber);
  // PACKETID and LOWESTUNACKPACKETID are read unsigned and the other numbers signed, as
  // MakeRawDataPacket writes them.
  d.PACKETID = GetU32(packet, kDataPacketId);
  d.SENTDATE = GetI32(packet, kDataSentDate);
  d.SENTTIME = GetI32(packet, kDataSentTime);
  d.OPTIONS = GetI32(packet, kDataOptions);
  d.LOWESTUNACKPACKETID = GetU32(packet, kDataLowestUnack);
  return {std::move(d), 0, {}};
}

// Entries past kMaxAcksInPackets are not sent, and nothing is logged. The BINDATA pair spans
// exactly the entries, from just after the header to the end. Each entry is a type byte followed
// by start and end ids at +1 and +5. Example: 2 entries give the length kAckHeaderLen + 2 *
// kAckDataLen, which is returned.
std::size_t MakeRawAckPacket(std::span<std::uint8_t> buffer, const AckPacket& content) {
  const std::size_t count = std::min(content.entries.size(), kMaxAcksInPackets);
  const std::size_t length = kAckHeaderLen + kAckDataLen * count;
  WritePacketInfo(buffer, kAcknowledge, length);
  std::fill_n(buffer.begin() + 12, 12, kBlank);
  content.FROMNETID.WriteTo(buffer, 24);
  PutI16(buffer, kAckBinData1, static_cast<std::int16_t>(kAckHeaderLen + 1));
  PutI16(buffer, kAckBinData1 + 2, static_cast<std::int16_t>(length));
  PutU32(buffer, kAckLowestUnack, content.LOWESTUNACKPACKETID);
  std::fill_n(buffer.begin() + kAckLowestUnack + 4, 12, kBlank);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kAckHeaderLen + kAckDataLen * i;
    buffer[at] = content.entries[i].ACKTYPE;
    PutU32(buffer, at + 1, content.entries[i].STARTPACKETID);
    PutU32(buffer, at + 5, content.entries[i].ENDPACKETID);
  }
  return length;
}

Parsed<AckPacket> ParseAckPacket(std::span<const std::uint8_t> packet) {
  if (packet.size() <= kAckHeaderLen) {
    return Reject<AckPacket>(-7, TooShort(packet.size(), kAckHeaderLen));
  }
  const PacketInfo info = ReadPacketInfo(packet);
  if (info.PACKETLENGTH < 0 || static_cast<std::size_t>(info.PACKETLENGTH) != packet.size()) {
    return Reject<AckPacket>(-11, LengthMismatch(info.PACKETLENGTH, packet.size()));
  }
  // A header-only acknowledgement was rejected above, and the body must consist of whole entries.
  const std::size_t body = packet.size() - kAckHeaderLen;
  if (body % kAckDataLen != 0) {
    return Reject<AckPacket>(-11,
                             "Error: (p_size - NET:ACKHeaderLen) mod NET:AckDataLen <> 0 "
                             "(p_size - NET:ACKHeaderLen) = " +
                                 std::to_string(body));
  }
  const std::size_t count = body / kAckDataLen;
  // Entries are read from BINDATA1 on; all of them must lie inside the packet.
  const long first = GetI16(packet, kAckBinData1);
  if (first < 1 || static_cast<std::size_t>(first - 1) + kAckDataLen * count > packet.size()) {
    return Reject<AckPacket>(-7, "Position pair outside the packet. BINDATA1 = " +
                                     std::to_string(first) + " Entries = " + std::to_string(count) +
                                     " Packet length = " + std::to_string(packet.size()));
  }

  AckPacket a;
  a.FROMNETID = NetID::ReadFrom(packet, 24);
  a.LOWESTUNACKPACKETID = GetU32(packet, kAckLowestUnack);
  a.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(first - 1) + kAckDataLen * i;
    a.entries.push_back({packet[at], GetU32(packet, at + 1), GetU32(packet, at + 5)});
  }
  return {std::move(a), 0, {}};
}

}  // namespace wirelay

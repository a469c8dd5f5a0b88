// Data and acknowledgement packets from other nodes: each data packet is
// delivered once, however often it arrives, and acknowledged in ranges.
#include <array>

#include "transport/transport.h"

namespace wirelay {
namespace {

// Marks a repeat in addToReceivePacketsListLocked's result; 0 marks a new id.
constexpr std::int32_t kRepeat = 900;
constexpr std::uint32_t kAcknowledgeEvery = 50;

}  // namespace

std::int32_t Transport::n_AcceptDataPacket(const DataPacketView& packet, platform::Ipv4 from) {
  constexpr std::string_view kRoutine = "n_AcceptDataPacket";
  Locked lock(*this);
  // Counted before the sender is checked, so ignored and repeated packets count too;
  // acknowledgements go out when this count reaches a multiple of kAcknowledgeEvery and the packet
  // is new, e.g. at the 50th or 100th.
  const std::uint32_t received = ++counters_.DATAPACKETSRECEIVED;
  const NetID& node = packet.FROMNETID;
  // Packets from an older run of the node are dropped here, before any queue changes.
  if (!HearFromNodeLocked(node, packet.FROMNETNAME, from, kRoutine)) return 0;
  log_.Detail(kRoutine, [&] {
    return "Received packetID = " + std::to_string(packet.PACKETID) +
           " Sender LowestUnAckPacketID = " + std::to_string(packet.LOWESTUNACKPACKETID);
  });
  // Truncating first means the base already reflects this packet's LOWESTUNACKPACKETID when its
  // own id is checked.
  TruncateReceivedQueuesLocked(node, packet.LOWESTUNACKPACKETID);
  // A repeat is not delivered again; it is only recorded so that it is acknowledged again.
  if (addToReceivePacketsListLocked(node, packet.PACKETID) == kRepeat) {
    log_.Info(kRoutine, "Packet has already been received. IP = " + platform::DottedIpv4(from) +
                            " SPort = " + std::to_string(node.SPORT) +
                            " PacketID = " + std::to_string(packet.PACKETID) +
                            " ServiceName = " + packet.SERVICENAME);
    ++counters_.DATAPACKETSDUPLICATESRECEIVED;
    return 0;
  }
  const std::int32_t result = DeliverLocallyLocked(packet);
  if (received % kAcknowledgeEvery == 0) SendAcknowledgesLocked();
  return result;
}

// What any data or acknowledgement packet tells of its sender: it is alive,
// and where it is. False when the packet comes from an older run of a node
// and must be ignored.
bool Transport::HearFromNodeLocked(const NetID& node, const std::string& name, platform::Ipv4 from,
                                   std::string_view routine) {
  // The count check skips the restore when no service is inactive.
  if (inactive_services_count_ > 0) TryRestoreInactiveSevicesLocked(node);
  bool older = false;
  // A failure to record the node is logged, but the packet is still processed.
  if (ProcessQNetIDLocked(node, name, from, older, true) != 0) {
    log_.Error(routine, "Error. Could not create qNetID entry.");
  }
  if (older) {
    log_.Info(routine, "Received a packet for an older NetID. Ignoring it");
    return false;
  }
  CheckIfServiceIsActiveLocked(node);
  return true;
}

std::int32_t Transport::addToReceivePacketsListLocked(const NetID& node, std::uint32_t id) {
  // Only a log line; Add itself decides whether the id is a repeat.
  if (received_.BelowBase(node, id)) {
    log_.Detail("addToReceivePacketsList", [] {
      return std::string(
          "$$$ Already in the BaseList, but we will this packet to the normal list so it gets "
          "acknowledged");
    });
  }
  if (received_.Add(node, id) == ReceivedPackets::Added::New) return 0;
  // A repeat means our acknowledgement was lost: acknowledge at the next tick.
  countdowns_.acknowledge = 0;
  return kRepeat;
}

void Transport::TruncateReceivedQueuesLocked(const NetID& node, std::uint32_t lowest) {
  constexpr std::string_view kRoutine = "TruncateReceivedQueues";
  // kNoUnackedPacket is the sender saying it has nothing unacknowledged, so the queues are left as
  // they are.
  if (lowest == kNoUnackedPacket) return;
  std::size_t forgotten = 0;
  switch (received_.Truncate(node, lowest, forgotten)) {
    case ReceivedPackets::Truncated::Unchanged:
      log_.Detail(kRoutine, [] { return std::string("Nothings changed"); });
      return;
    case ReceivedPackets::Truncated::BaseAdded:
      log_.Detail(kRoutine, [] {
        return std::string("NetID not found in BASE list. Adding it to the list.");
      });
      break;
    case ReceivedPackets::Truncated::BaseRaised:
      log_.Detail(kRoutine, [&] {
        return "Need to do some work New LowestUnAckPacketID (received) = " +
               std::to_string(lowest);
      });
      break;
  }
  log_.Detail(kRoutine, [&] {
    return "Deleted " + std::to_string(forgotten) + " entries from qReceivedPacketsList";
  });
}

// Walks the waiting ids node by node in rising order and merges consecutive ids into ranges: ids
// 3, 4, 5, 8 for one node become (3, 5) and (8, 8). A packet goes out when the node changes, when
// it holds kMaxAcksInPackets entries, and at the end. Returns 0, or -20 when a node's address is
// unknown.
std::int32_t Transport::SendAcknowledgesLocked() {
  constexpr std::string_view kRoutine = "SendAcknowledges";
  std::int32_t result = 0;
  bool sent_any = false;
  bool stopped = false;
  AckPacket ack;
  ack.FROMNETID = LocalNetIdLocked();
  std::optional<NetID> current;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool range_open = false;

  const auto send = [&] {
    // stopped makes every later send a no-op once an address is missing.
    if (stopped || !current || ack.entries.empty()) return;
    const platform::Ipv4 ip = getNetIDIPLocked(*current);
    if (ip == 0) {
      log_.Error(kRoutine, "IP Address Not Found: Could not find IP Address in qNetID");
      result = -20;
      stopped = true;
      return;
    }
    // Our own lowest unacknowledged id rides along, so the peer can trim its received queues.
    ack.LOWESTUNACKPACKETID = outgoing_.LowestUnacked(*current);
    // The packet is built in a buffer of the largest size, then copied into a vector of the exact
    // length MakeRawAckPacket returns.
    std::array<std::uint8_t, kMaxAckPacketSize> scratch;
    std::vector<std::uint8_t> bytes(
        scratch.begin(),
        scratch.begin() + static_cast<std::ptrdiff_t>(MakeRawAckPacket(scratch, ack)));
    log_.Detail(kRoutine, [&] {
      return "Sending Ack Packet to NetName = " + NodeNameLocked(*current) +
             " GUID = " + std::to_string(current->GUID1) + " " + std::to_string(current->GUID2) +
             " IP = " + platform::DottedIpv4(ip) + " Port = " + std::to_string(current->SPORT) +
             " loc:AckCount = " + std::to_string(ack.entries.size()) +
             " Packet Size = " + std::to_string(bytes.size()) +
             " LowestUnAckPacketID = " + std::to_string(ack.LOWESTUNACKPACKETID);
    });
    // Entries are cleared whether or not the send succeeded; their ids were already taken from the
    // waiting set.
    if (const std::int32_t r = SASendMsgLocked(*current, std::move(bytes), 0); r != 0) {
      HandleSendErrorLocked(r, *current);
    }
    sent_any = true;
    ack.entries.clear();
  };
  const auto close_range = [&] {
    if (!range_open) return;
    range_open = false;
    ack.entries.push_back({kReceivedRange, start, end});
    log_.Detail(kRoutine, [&] {
      return "Added to Ack RawData  for NetName = " + NodeNameLocked(*current) +
             " StartPacketID = " + std::to_string(start) + " EndPacketID = " + std::to_string(end);
    });
    // A full packet is sent at once, and a range begun after it goes into a fresh packet.
    if (ack.entries.size() == kMaxAcksInPackets) {
      log_.Detail(kRoutine, [] { return std::string("Max ACKs in Packet - Calling SendAck"); });
      send();
    }
  };

  // A cycle that ends with -20 leaves the ids it did not reach for the next.
  received_.TakeUnacknowledged([&](const NetID& node, std::uint32_t id) {
    // A new node closes and sends the previous node's ranges before its own ids start.
    if (!current || *current != node) {
      close_range();
      send();
      current = node;
    }
    // A gap ends the range; the id starts a new one below.
    if (range_open && id != end + 1) close_range();
    // Returning false leaves this id and those after it waiting for the next cycle.
    if (stopped) return false;
    if (!range_open) {
      range_open = true;
      start = id;
    }
    end = id;
    return true;
  });
  // The last range is closed and sent after the walk ends.
  close_range();
  send();

  if (sent_any) {
    log_.Detail(kRoutine, [&] {
      return "Statistics: DataPacketsSent = " + std::to_string(counters_.DATAPACKETSSENT) +
             " DataPacketsReceived = " + std::to_string(counters_.DATAPACKETSRECEIVED) +
             " DataPacketsDuplicatesReceived = " +
             std::to_string(counters_.DATAPACKETSDUPLICATESRECEIVED) +
             " ResentOutGoingPackets = " + std::to_string(counters_.RESENTOUTGOINGPACKETS) +
             " DataPacketsAcked = " + std::to_string(counters_.DATAPACKETSACKED) +
             " AckPacketsSent = " + std::to_string(counters_.ACKPACKETSSENT) +
             " AckPacketsReceived = " + std::to_string(counters_.ACKPACKETSRECEIVED);
    });
  }
  return result;
}

std::int32_t Transport::n_acceptAckPacket(const AckPacket& packet, platform::Ipv4 from) {
  constexpr std::string_view kRoutine = "n_acceptAckPacket";
  Locked lock(*this);
  ++counters_.ACKPACKETSRECEIVED;
  const NetID& node = packet.FROMNETID;
  // Acknowledgements carry no name, so the empty string is passed.
  if (!HearFromNodeLocked(node, "", from, kRoutine)) return 0;
  log_.Detail(kRoutine, [&] {
    return "Calling TruncateReceivedQueues from ACK!! LowestUnAckPacketID received in acc = " +
           std::to_string(packet.LOWESTUNACKPACKETID) +
           " Unique Name of FromNetID = " + NodeNameLocked(node);
  });
  // The peer's lowest unacknowledged id trims our received queues, as it does for data packets.
  TruncateReceivedQueuesLocked(node, packet.LOWESTUNACKPACKETID);
  for (const AckEntry& e : packet.entries) {
    // Made only for a line that is written.
    const auto range = [&e] {
      return " StartPacketID = " + std::to_string(e.STARTPACKETID) +
             " EndPacketID = " + std::to_string(e.ENDPACKETID);
    };
    switch (e.ACKTYPE) {
      case kReceivedRange:
        // A range whose start is above its end is ignored.
        if (e.STARTPACKETID <= e.ENDPACKETID) {
          // Counted per id named, without visiting ids that were never queued.
          const std::uint64_t named =
              static_cast<std::uint64_t>(e.ENDPACKETID) - e.STARTPACKETID + 1;
          counters_.DATAPACKETSACKED += static_cast<std::uint32_t>(named);
          outgoing_.Acknowledge(node, e.STARTPACKETID, e.ENDPACKETID);
        }
        break;
      case kReceivedBase:
        log_.Detail(kRoutine, [&] { return " ACKType = ReceivedBase " + range(); });
        break;
      case kRequestRange:
        log_.Detail(kRoutine, [&] { return " ACKType = RequestRange " + range(); });
        break;
      // Unknown types are logged and skipped; the other entries are still handled.
      default:
        log_.Info(kRoutine, "Received Ack IP = " + platform::DottedIpv4(from) + " SPort = " +
                                std::to_string(node.SPORT) + " ACKType = UNKNOWN " + range());
        break;
    }
  }
  return 0;
}

}  // namespace wirelay

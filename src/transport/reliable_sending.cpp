// Data and acknowledgement packets on their way to other nodes: queued per
// node, written over one outgoing connection per node, and written again
// until the node acknowledges them.
#include <utility>

#include "transport/callback_loop.h"
#include "transport/text_8bit.h"
#include "transport/transport.h"

namespace wirelay {
namespace {

// Sending sockets are numbered from here. CreateSendingSocketLocked gives each new connection the
// lowest number in 2300..2364 that no open one holds, so kMaxSendingSockets also caps how many
// connections exist at once.
constexpr std::uint32_t kFirstSendingMessage = 2300;
constexpr std::size_t kMaxSendingSockets = 65;
constexpr std::size_t kWriteBatch = CallbackLoop::kMaxWritePieces;
// Connections are kept for reuse, but not forever: a copy that writes to
// many peers would otherwise run out of them.
constexpr std::uint64_t kIdleSendingTicks = 120;

}  // namespace

std::string Transport::NodeNameLocked(const NetID& node) const {
  const NetIdRecord* r = FindNodeLocked(node);
  return r != nullptr ? r->UNIQUENETNAME : std::string();
}

// Returns 0 once the packet is queued, or a negative code: -4 for a wrong size, -1 when inactive,
// -18 for a bad response address, -12 for a receiver without services, or what building or
// queueing reported. next_packet_id_ advances only on success.
std::int32_t Transport::NetASend(std::int32_t declared_size, PACKET& packet) {
  constexpr std::string_view kRoutine = "NetASend";
  // Checked before taking the lock, so a mismatched record size is rejected without touching
  // shared state.
  if (declared_size != kPacketRecordSize) {
    log_.Error(kRoutine, "Invalid Structure size. Size of packet passed to DLL = " +
                             std::to_string(declared_size) +
                             " Should be = " + std::to_string(kPacketRecordSize));
    return -4;
  }
  Locked lock(*this);
  if (!settings_.active) {
    log_.Error(kRoutine, "DLL not active. Use NetSetService before calling this function.");
    return -1;
  }

  NetID destination;
  PACKET response;
  PACKET* to_build = &packet;
  // A response skips the service lookup and goes straight to DIRECTRESPONSE. It is built from a
  // copy with names and threads swapped, so the caller's packet changes only in OPTIONS and,
  // afterwards, BINDATALEN.
  if ((packet.OPTIONS & kNetResponse) != 0) {
    log_.Detail(kRoutine, [] { return std::string("Using Net:Response in send"); });
    if (packet.DIRECTRESPONSE.GUID1 == 0 || packet.DIRECTRESPONSE.SPORT == 0) {
      log_.Error("NetSend",
                 "Bad response address: GUID = " + std::to_string(packet.DIRECTRESPONSE.GUID1) +
                     " SPort = " + std::to_string(packet.DIRECTRESPONSE.SPORT));
      return -18;
    }
    // Cleared on the caller's packet before copying, so neither the packet nor the built copy
    // carries the response flag on.
    packet.OPTIONS &= ~kNetResponse;
    response = packet;
    std::swap(response.TONETNAME, response.FROMNETNAME);
    std::swap(response.TOTHREAD, response.FROMTHREAD);
    destination = packet.DIRECTRESPONSE;
    to_build = &response;
  } else {
    // The receiver must be a known node and also own at least one service record, so a known node
    // without services still gets -12. FitText makes the name compare like stored ones.
    const std::string name = FitText(packet.TONETNAME, kMaxNameLen);
    const auto node = std::find_if(q_net_id_.begin(), q_net_id_.end(),
                                   [&](const NetIdRecord& r) { return r.UNIQUENETNAME == name; });
    const bool offers =
        node != q_net_id_.end() &&
        std::any_of(q_net_services_.begin(), q_net_services_.end(),
                    [&](const NetServiceRecord& s) { return s.NETID == node->NETID; });
    if (!offers) {
      if (log_.LogOn() || log_.ErrorsOnly()) {
        log_.Error(kRoutine, "Error (-12). Receiver not found in qNetServices.  ToNetName = " +
                                 name + " FromNetName = " + packet.FROMNETNAME +
                                 " Command = " + std::to_string(packet.COMMAND) +
                                 " Options = " + std::to_string(packet.OPTIONS) +
                                 " SetNumber = " + std::to_string(packet.SETNUMBER) +
                                 " PacketNumber = " + std::to_string(packet.PACKETNUMBER) +
                                 " PacketID = " + std::to_string(next_packet_id_) +
                                 " ToThread = " + std::to_string(packet.TOTHREAD) +
                                 " FromThread = " + std::to_string(packet.FROMTHREAD) +
                                 " DataLength = " + std::to_string(packet.BINDATALEN));
      }
      return -12;
    }
    destination = node->NETID;
  }

  std::vector<std::uint8_t> bytes = outgoing_.TakeBuffer();
  const DataPacketStamp stamp{LocalNetIdLocked(), settings_.net_name, next_packet_id_,
                              environment_.clock->Now(), outgoing_.LowestUnacked(destination)};
  const std::int32_t length = MakeRawDataPacket(bytes, *to_build, stamp, log_);
  if (length < 0) return length;
  // Building may change the data length on the response copy; only that value goes back to the
  // caller.
  if (to_build == &response) packet.BINDATALEN = response.BINDATALEN;

  const std::int32_t result = SASendMsgLocked(destination, std::move(bytes), next_packet_id_);
  if (result != 0) {
    HandleSendErrorLocked(result, destination);
    return result;
  }
  ++next_packet_id_;
  return 0;
}

// Queues a built packet and makes sure a connection will write it. Without an address it returns
// -20; an empty buffer is dropped with 0; if no connection can be opened, nothing is queued and
// that error is returned.
std::int32_t Transport::SASendMsgLocked(const NetID& node, std::vector<std::uint8_t> bytes,
                                        std::uint32_t packet_id) {
  const platform::Ipv4 ip = getNetIDIPLocked(node);
  if (ip == 0) {
    log_.Error("SASendMsg", "IP Address Not Found: Could not find IP Address in qNetID");
    return -20;
  }
  if (bytes.empty()) return 0;
  const auto socket = sending_.find(node.Bytes());
  if (socket == sending_.end() || socket->second.ip != ip) {
    if (socket != sending_.end()) CloseSendingSocketLocked(node);  // the node moved
    if (const std::int32_t result = CreateSendingSocketLocked(node); result != 0) return result;
  } else if (socket->second.ready_to_send) {
    // An idle connection is woken once; the write step then takes every
    // packet queued until it runs, and a busy one finds the packet by itself.
    loop_->WantWrite(socket->second.connection);
    socket->second.ready_to_send = false;
  }
  // A freshly opened connection starts with ready_to_send false, so its first writable callback
  // finds this packet already queued.
  outgoing_.Add(node, packet_id, std::move(bytes), environment_.clock->Now().time_of_day);
  return 0;
}

// Takes the lowest free message number. Example: with all 65 numbers taken, the loop stops at
// 2365, and an idle connection is closed to free one; -29 results only when none is idle.
std::int32_t Transport::CreateSendingSocketLocked(const NetID& node) {
  constexpr std::string_view kRoutine = "CreateSendingSocket";
  const platform::Ipv4 ip = getNetIDIPLocked(node);
  if (ip == 0) {
    log_.Error(kRoutine, "IP Address Not Found: Could not find IP Address in qNetID");
    return -20;
  }
  // Connections live on the callback thread; without it there are none.
  if (!loop_->Running()) {
    log_.Error(kRoutine, "DLL not active. No connection can be opened.");
    return -1;
  }
  std::uint32_t message = kFirstSendingMessage;
  for (; message < kFirstSendingMessage + kMaxSendingSockets; ++message) {
    const bool used = std::any_of(sending_.begin(), sending_.end(), [&](const auto& entry) {
      return entry.second.message == message;
    });
    if (!used) break;
  }
  if (message == kFirstSendingMessage + kMaxSendingSockets) {
    // Every place is taken: the least recently used idle connection gives
    // up its place; only when all have packets in flight is there none.
    const auto lru =
        std::min_element(sending_.begin(), sending_.end(), [&](const auto& a, const auto& b) {
          const bool a_idle = IdleLocked(a.second);
          const bool b_idle = IdleLocked(b.second);
          if (a_idle != b_idle) return a_idle;
          return a.second.last_used < b.second.last_used;
        });
    if (lru == sending_.end() || !IdleLocked(lru->second)) {
      log_.Error(kRoutine, "ERROR: Exceeded Maximum Sending Sockets.");
      return -29;
    }
    // The freed number is reused. The node is copied because closing erases the entry lru points
    // to.
    message = lru->second.message;
    const NetID idle = lru->second.node;
    log_.Detail(kRoutine, [&] {
      return "Closing the least recently used idle socket to " + NodeNameLocked(idle) +
             " Message = " + std::to_string(message);
    });
    CloseSendingSocketLocked(idle);
  }
  // Connection ids only grow, so a callback for a closed connection finds no entry in
  // sending_by_connection_ and is ignored.
  const std::uint64_t connection = ++next_connection_;
  // A new entry is not ready_to_send and carries the current tick, so it counts as busy and cannot
  // be picked as idle until a write step drains its queue.
  sending_[node.Bytes()] = {node, message, connection, ip, node.SPORT, false, ticks_};
  sending_by_connection_[connection] = node.Bytes();
  loop_->OpenOutgoing(connection, ip, node.SPORT);
  return 0;
}

// Closes the loop's connection, erases both maps, then lets LoseConnectionLocked schedule what is
// still unsent; an unknown node is a no-op.
void Transport::CloseSendingSocketLocked(const NetID& node) {
  const auto it = sending_.find(node.Bytes());
  if (it == sending_.end()) return;
  loop_->CloseOutgoing(it->second.connection);
  sending_by_connection_.erase(it->second.connection);
  sending_.erase(it);
  LoseConnectionLocked(node);
}

// Idle means the last write step drained the queue and no unsent packet has been added since.
bool Transport::IdleLocked(const SendingSocket& socket) const {
  return socket.ready_to_send && !outgoing_.HasUnsent(socket.node);
}

// Nodes are collected first because closing erases from sending_. Example: at ticks_ 200, an idle
// connection last used at 80 is closed and one used at 81 is kept.
void Transport::CloseIdleSendingSocketsLocked() {
  std::vector<NetID> idle;
  for (const auto& [key, socket] : sending_) {
    if (IdleLocked(socket) && ticks_ - socket.last_used >= kIdleSendingTicks) {
      idle.push_back(socket.node);
    }
  }
  for (const NetID& node : idle) {
    log_.Detail("CloseIdleSendingSockets",
                [&] { return "Closing an idle socket to " + NodeNameLocked(node); });
    CloseSendingSocketLocked(node);
  }
}

void Transport::OnOutgoingWritable(std::uint64_t connection) {
  Locked lock(*this);
  const auto key = sending_by_connection_.find(connection);
  if (key == sending_by_connection_.end()) return;  // closed meanwhile
  WriteStepLocked(sending_.at(key->second));
}

// The send error handler runs only for an error while packets are still queued. Entries are erased
// directly rather than through CloseSendingSocketLocked, so CloseOutgoing is not called again.
void Transport::OnOutgoingClosed(std::uint64_t connection, std::int32_t error) {
  constexpr std::string_view kRoutine = "SS_AsyncWrite";
  Locked lock(*this);
  const auto key = sending_by_connection_.find(connection);
  if (key == sending_by_connection_.end()) return;
  const NetID node = sending_.at(key->second).node;
  if (error != 0) {
    log_.Error(kRoutine, "Received an error = " + std::to_string(error) + " " + NetErrorStr(error) +
                             " WSAGetSelecEvent = 32 Message = " +
                             std::to_string(sending_.at(key->second).message) +
                             " Socket = " + std::to_string(connection));
    if (outgoing_.HasAny(node)) HandleSendErrorLocked(error, node);
  }
  sending_.erase(key->second);
  sending_by_connection_.erase(key);
  LoseConnectionLocked(node);
}

void Transport::LoseConnectionLocked(const NetID& node) {
  outgoing_.ConnectionLost(node);
  // What was left to write goes on a new connection at the next tick: soon,
  // but not in a loop against a peer that closes at once.
  if (outgoing_.HasUnsent(node)) reconnect_.push_back(node);
}

// reconnect_ is emptied before the loop, so a node queued while these run waits for the next call;
// nodes no longer known are dropped.
void Transport::ReconnectLocked() {
  for (const NetID& node : std::exchange(reconnect_, {})) {
    if (FindNodeLocked(node) != nullptr) CheckForOutGoingPacketsLocked(node);
  }
}

// Writes as many queued packets to the connection's node as it takes now:
// acknowledgements first, then data packets by lowest id.
std::int32_t Transport::WriteStepLocked(SendingSocket& socket) {
  constexpr std::string_view kRoutine = "SS_AsyncWrite";
  // A copy, because CloseSendingSocketLocked on a write error destroys the entry that socket
  // refers to.
  const NetID node = socket.node;
  const std::int32_t now = environment_.clock->Now().time_of_day;
  if (FindNodeLocked(node) == nullptr) {
    log_.Error(kRoutine, "Error. IP and Socket not found in qNetID.");
  } else {
    // Several packets go in one write: small packets cost one system call
    // per batch, not one each, and a batch costs no allocation.
    std::array<OutgoingQueue::Packet*, kWriteBatch> room;
    std::array<std::span<const std::uint8_t>, kWriteBatch> pieces;
    for (;;) {
      // NextToWrite fills room with up to kWriteBatch packets; an empty batch means the queue is
      // drained.
      const std::span<OutgoingQueue::Packet*> batch = outgoing_.NextToWrite(node, room);
      if (batch.empty()) break;
      for (std::size_t i = 0; i < batch.size(); ++i) {
        // Each piece starts after the bytes earlier writes already took, so a partly written
        // packet continues where it stopped.
        pieces[i] = std::span(batch[i]->bytes).subspan(batch[i]->bytes_sent);
      }
      const CallbackLoop::Written written =
          loop_->WriteOutgoing(socket.connection, std::span(pieces).first(batch.size()));
      // Cleared while writing, so SASendMsgLocked asks for no extra wake-up while this step runs
      // or after it stops early.
      socket.ready_to_send = false;
      socket.last_used = ticks_;
      if (written.error != 0) {
        log_.Error(kRoutine, "Error Sending Asyc Packet (connection was okay though) on socket = " +
                                 std::to_string(socket.connection) +
                                 " Error = " + NetErrorStr(written.error));
        // The connection is broken: the packets wait for the next one.
        const std::int32_t error = written.error;
        // Closing first lets LoseConnectionLocked schedule a reconnect for what is unsent. From
        // here on only node and the copied error are used, since socket no longer exists.
        CloseSendingSocketLocked(node);
        HandleSendErrorLocked(error, node);
        return error;
      }
      // Written bytes are spread over the batch in order. Example: packets with 100 and 50 bytes
      // left and 120 written: the first gets 100 and is done; the second gets 20, is marked partly
      // written, and -10 ends the step until the next writable callback.
      std::size_t left = written.bytes;
      for (OutgoingQueue::Packet* p : batch) {
        const std::size_t take = std::min(left, p->bytes.size() - p->bytes_sent);
        p->bytes_sent += take;
        left -= take;
        if (p->bytes_sent < p->bytes.size()) {
          outgoing_.PartlyWritten(node, *p);
          log_.Detail(kRoutine, [&] {
            return "Not all data sent now (more will be sent later). PacketID = " +
                   std::to_string(p->id) +
                   " Wanted to send bytes = " + std::to_string(p->bytes.size()) +
                   " Actually sent (ret) = " + std::to_string(take) +
                   " Sent so far (qOutgoingPacket) = " + std::to_string(p->bytes_sent);
          });
          return -10;
        }
        if (p->id == 0) {
          ++counters_.ACKPACKETSSENT;
        } else {
          ++counters_.DATAPACKETSSENT;
        }
        outgoing_.Written(node, *p, now);
      }
    }
  }
  log_.Detail(kRoutine,
              [] { return std::string("(In loop) - No more packets to send on this socket."); });
  // ready_to_send is set only here, after the queue drained; the next SASendMsgLocked then wakes
  // the connection once with WantWrite.
  if (!socket.ready_to_send) {
    socket.ready_to_send = true;
    log_.Detail(kRoutine, [&] {
      return "Marking socket as Ready To Send - so we can send data next time. Socket = " +
             std::to_string(socket.connection);
    });
  }
  return 0;
}

// Opens a connection only when the node has unsent packets and none exists; an existing one is
// left to its own writable callbacks.
std::int32_t Transport::CheckForOutGoingPacketsLocked(const NetID& node) {
  if (getNetIDIPLocked(node) == 0) {
    log_.Error("CheckForOutGoingPackets",
               "IP Address Not Found: Could not find IP Address in qNetID");
    return -20;
  }
  if (!outgoing_.HasUnsent(node) || sending_.contains(node.Bytes())) return 0;
  log_.Detail("CheckForOutGoingPackets", [&] {
    return "Need to create a socket to send unsent packet(s). IP = " +
           platform::DottedIpv4(getNetIDIPLocked(node)) + " SPort = " + std::to_string(node.SPORT);
  });
  return CreateSendingSocketLocked(node);
}

// Fully written due packets are queued to be written again, and partly written ones are only
// logged. Each node with a due packet is acted on once per pass: a connection is opened, an idle
// one is woken, or a busy one is left alone.
void Transport::CheckForResendsLocked() {
  constexpr std::string_view kRoutine = "CheckForResends";
  const std::int32_t now = environment_.clock->Now().time_of_day;
  std::vector<OutgoingQueue::NodeKey> processed;
  bool resent_any = false;
  for (const OutgoingQueue::Due& due : outgoing_.DuePackets(now)) {
    const OutgoingQueue::Packet* p = outgoing_.Find(due);
    if (p == nullptr) continue;
    if (p->all_sent) {
      log_.Detail(kRoutine, [&] {
        return "Okay need to resend PacketID = " + std::to_string(due.id) +
               " Unique NetName = " + NodeNameLocked(due.node) +
               " Last Sent Time = " + std::to_string(p->last_send_time) +
               " Current Time = " + std::to_string(now);
      });
      outgoing_.Resend(due, now);
      ++counters_.RESENTOUTGOINGPACKETS;
      resent_any = true;
    } else {
      log_.Detail(kRoutine, [&] {
        return "This packet is still waiting PacketID = " + std::to_string(due.id);
      });
    }
    const OutgoingQueue::NodeKey key = due.node.Bytes();
    // processed keeps it to one action per node even when several of its packets are due.
    if (std::find(processed.begin(), processed.end(), key) != processed.end()) continue;
    processed.push_back(key);
    const auto socket = sending_.find(key);
    if (socket == sending_.end()) {
      log_.Detail(kRoutine, [&] {
        return "Need to create a socket to send the packet again. SPort = " +
               std::to_string(due.node.SPORT);
      });
      CreateSendingSocketLocked(due.node);
    } else if (socket->second.ready_to_send) {
      log_.Detail(kRoutine, [&] {
        return "Need to refresh messaging for socket. Socket = " +
               std::to_string(socket->second.connection);
      });
      loop_->WantWrite(socket->second.connection);
    } else {
      log_.Detail(kRoutine, [&] {
        return "Relax mode. The Socket is being setup or used. Socket = " +
               std::to_string(socket->second.connection);
      });
    }
  }
  // Only changes are logged. Example: passes that resend, resend, then do not, log "Some packets…"
  // on the first pass and "No more…" on the third.
  if (resends_last_pass_ && !resent_any) log_.Error(kRoutine, "No more packets to resend");
  if (!resends_last_pass_ && resent_any) log_.Error(kRoutine, "Some packets need to be resent.");
  resends_last_pass_ = resent_any;
}

}  // namespace wirelay

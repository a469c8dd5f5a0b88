// Announcements and the peer tables built from them: who offers which
// service, where each node is, and which nodes have gone quiet.
#include <cstdio>
#include <limits>
#include <set>

#include "transport/text_8bit.h"
#include "transport/transport.h"

namespace wirelay {
namespace {

// SendBroadcastLocked compares this with LASTTIMEOFCANDORECEIVED plus the limit against the
// current time of day; in cycle mode a node silent longer than this has every service marked
// inactive and is sent a plain ICanDo.
constexpr std::int32_t kInactivityLimit = 354000;  // 59 minutes, in hundredths
// Upper bound for retry_interval_, which SendICanDoToInactiveServicesLocked raises by a fifth on
// each call; for example 300000 * 120 / 100 = 360000 reaches it, and later calls stay there.
constexpr std::int32_t kRetryCeiling = 360000;     // 1 hour
// Hundredths of a second in a day (24 * 3600 * 100). It turns day numbers into a running count and
// shifts stored times of day back across midnight.
constexpr std::int32_t kOneDay = 8640000;
// Packets of one announcement burst that reach us over several networks
// arrive within this time of each other (hundredths of a second).
constexpr std::int64_t kPathWindow = 1000;
// A node's usual address counts as dead when silent this long: more than one
// announcement cycle.
constexpr std::int64_t kPathDead = 150000;
// Cap on the alternate addresses kept per node. Past it, a new path inside the window is still
// treated as another path but is not remembered. A later packet from it, once the window has
// passed, is then treated as a move.
constexpr std::size_t kMaxOtherPaths = 8;
// Also the first target of every broadcast round, and the address whose nodes the per-node loop
// skips.
constexpr char kLoopbackText[] = "127.0.0.1";

std::string Dotted(platform::Ipv4 ip) { return platform::DottedIpv4(ip); }

// Parsed through the same routine as other addresses, so the result compares equal to a `from`
// parsed from the same text.
platform::Ipv4 Loopback() {
  platform::Ipv4 ip = 0;
  platform::ParseDottedIpv4(kLoopbackText, ip);
  return ip;
}

// Renders a time of day in hundredths as HH:MM:SS. For example, 360000 gives 359999 / 100 = 3599
// seconds, so 00:59:59. A time made negative by the midnight shift clamps to 00:00:00.
std::string ClockText(std::int32_t time_of_day) {
  const std::int32_t seconds = std::max(time_of_day - 1, 0) / 100;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", (seconds / 3600) % 100, (seconds / 60) % 60,
                seconds % 60);
  return text;
}

// The two GUID halves in decimal, separated by a space, for log lines.
std::string GuidText(const NetID& id) {
  return std::to_string(id.GUID1) + " " + std::to_string(id.GUID2);
}

}  // namespace

// Null when the node is not in qNetID.
NetIdRecord* Transport::FindNodeLocked(const NetID& node) { return q_net_id_.Find(node); }

const NetIdRecord* Transport::FindNodeLocked(const NetID& node) const {
  return q_net_id_.Find(node);
}

// Unlike time_of_day alone, this keeps growing across midnight; for example, day 3 at 100 gives 3
// * 8640000 + 100 = 25920100. Path timing and qNetID's heard order rely on it.
std::int64_t Transport::NowHundredthsLocked() const {
  const LocalStamp now = environment_.clock->Now();
  return static_cast<std::int64_t>(now.day_number) * kOneDay + now.time_of_day;
}

// Rebuilt on every call, so it lists the current services. Any service with kServicePrivate set is
// left out. The buffer starts at the largest size and is cut to the length MakeRawICanDoPacket
// reports.
std::vector<std::uint8_t> Transport::BuildAnnouncementLocked(std::int32_t type) const {
  Announcement content;
  content.PACKETTYPE = type;
  content.FROMNETID = LocalNetIdLocked();
  for (const LocalServiceRecord& r : q_local_services_) {
    if ((r.OPTIONS & kServicePrivate) == 0) content.services.push_back(r.SERVICENAME);
  }
  content.FROMNETNAME = settings_.net_name;
  content.DESCRIPTION = settings_.description;
  std::vector<std::uint8_t> packet(kMaxICanDoPacketSize);
  packet.resize(MakeRawICanDoPacket(packet, content, log_));
  return packet;
}

// Entry point that takes the lock; code already holding it calls SendBroadcastLocked.
std::int32_t Transport::NetSendBroadCast(std::int32_t type, std::int32_t mode) {
  Locked lock(*this);
  return SendBroadcastLocked(type, mode);
}

std::int32_t Transport::SendBroadcastLocked(std::int32_t type, std::int32_t mode) {
  constexpr std::string_view kRoutine = "NetSendBroadCast";
  log_.Info(kRoutine,
            "Sending ICanDo packets to Remote machines, machines in qNetID and also a LAN "
            "Broadcast");
  // Peers on this machine are told first, on every instance port.
  SendRemoteLocked(kLoopbackText, type);

  const std::vector<std::uint8_t> packet = BuildAnnouncementLocked(type);
  // Only the LAN broadcast's result is returned; the sends to single nodes below do not change it.
  const std::int32_t result = BroadcastLocked(packet);

  for (NetIdRecord& node : q_net_id_) {
    const std::string address = Dotted(node.IP);
    if (address == kLoopbackText) continue;
    std::int32_t t = type;
    // kBroadcastAllInactive marks every node inactive and asks it to reply with ICanDo, whatever
    // type was requested. In cycle mode only silent nodes get this: last heard at 100000 with now
    // at 460000 gives 454000 < 460000, so the node is marked.
    if (mode == kBroadcastAllInactive) {
      t = kICanDo;
      MarkNodeInactiveLocked(node.NETID);
    } else if (mode == kBroadcastCycle && node.LASTTIMEOFCANDORECEIVED + kInactivityLimit <
                                              environment_.clock->Now().time_of_day) {
      log_.Detail(kRoutine, [&] {
        return "We haven't heard from " + address + " since " +
               ClockText(node.LASTTIMEOFCANDORECEIVED);
      });
      t = kICanDo;
      MarkNodeInactiveLocked(node.NETID);
    }
    log_.Detail(kRoutine, [&] { return "Sending ICanDo (to machines in qNetID) to " + address; });
    SendRemoteLocked(address, t);
  }
  // Hosts and networks that broadcasts do not reach are told like known nodes.
  for (const std::string& address : extra_addresses_) SendRemoteLocked(address, type);
  log_.Info(kRoutine, "End");
  return result;
}

// Skips services that are already inactive, so inactive_services_count_ counts each service once.
// Each newly inactive service restarts the retry interval and sends a notification.
void Transport::MarkNodeInactiveLocked(const NetID& node) {
  const auto [first, last] = q_net_services_.OfNode(node);
  for (auto it = first; it != last; ++it) {
    NetServiceRecord& r = *it;
    if (!r.ACTIVE) continue;
    log_.Detail("NetSendBroadCast", [&] {
      return "Marking Inactive. NetName Description = " + r.DESCRIPTION +
             " ServiceName = " + r.SERVICENAME;
    });
    r.ACTIVE = false;
    ++inactive_services_count_;
    ResetRetryIntervalLocked();
    SendNotifyLocked(r.SERVICENAME, false);
  }
}

void Transport::SendRemoteLocked(const std::string& address, std::int32_t type) {
  platform::Ipv4 ip = 0;
  // An address that fails to parse, or parses to all ones, is logged and nothing is sent.
  if (!platform::ParseDottedIpv4(address, ip) || ip == 0xFFFFFFFFu) {
    log_.Error("SendRemote",
               "Remote send error. Could not process IP Address. IPcstr = " + address);
    return;
  }
  const std::vector<std::uint8_t> packet = BuildAnnouncementLocked(type);
  // One datagram per instance port, base_dg_port upward, so every instance on that host hears it;
  // for example, base 5000 with 3 instances gives 5000, 5001 and 5002.
  for (std::int32_t i = 0; i < settings_.max_instances; ++i) {
    DGSendUDPMsgLocked(ip, static_cast<std::uint16_t>(settings_.base_dg_port + i), packet);
  }
}

// A single ICanDo to one datagram port; returns the send result.
std::int32_t Transport::AnnounceToLocked(platform::Ipv4 to, std::uint16_t dg_port) {
  return DGSendUDPMsgLocked(to, dg_port, BuildAnnouncementLocked(kICanDo));
}

std::int32_t Transport::n_acceptCanDoTypePacketLocked(const Announcement& packet,
                                                      std::size_t length, platform::Ipv4 from) {
  constexpr std::string_view kRoutine = "n_acceptCanDoTypePacket";
  const NetID& id = packet.FROMNETID;
  const std::string ports = std::to_string(id.SPORT) + "/" + std::to_string(id.DGPORT);

  // An announcement counts as our own when it carries our net name, comes from one of our
  // addresses or loopback, and carries our datagram or stream port. It is then ignored with 0;
  // with no local address, -26 is returned.
  if (packet.FROMNETNAME == settings_.net_name) {
    if (local_ips_.empty()) {
      log_.Error(kRoutine,
                 "This machine has no IP number. This ICanDo packet can't be processed. "
                 "Returning ERROR:MachineHasNoIP.");
      return -26;
    }
    for (platform::Ipv4 local : local_ips_) {
      if (from != local && from != Loopback()) continue;
      if (id.DGPORT == settings_.dg_port) {
        log_.Detail(kRoutine, [] {
          return std::string(
              "Ignoring list of available Services sent to ourselves. Matching NetName, IP "
              "number and DGPort.");
        });
        return 0;
      }
      if (id.SPORT == settings_.s_port) {
        log_.Detail(kRoutine, [] {
          return std::string(
              "Ignoring list of available Services sent to ourselves. Matching NetName, IP "
              "number and SPort.");
        });
        return 0;
      }
    }
  }

  std::string list;
  for (const std::string& s : packet.services) list += s + ",";
  log_.Detail(kRoutine, [&] {
    const char* kind = packet.PACKETTYPE == kICanDo       ? "Packet = ICanDo."
                       : packet.PACKETTYPE == kICanDoBack ? "Packet = ICanDoBack."
                                                          : "Packet = ICanDoNRN (No reply needed).";
    return std::string(kind) + " Public services on (non-unique) NetName = " + packet.FROMNETNAME +
           " Description = " + packet.DESCRIPTION + " are = " + list +
           " Packet Size = " + std::to_string(length) + " From IP = " + Dotted(from) +
           " From S/DGPort = " + ports;
  });
  // Only logged: a name of zero or one byte is still processed.
  if (packet.FROMNETNAME.size() <= 1) {
    log_.Detail(kRoutine, [&] {
      return "Warning. NetName less than 1 character long! NetName = " + packet.FROMNETNAME +
             " Description = " + packet.DESCRIPTION + " From IP = " + Dotted(from) +
             " From S/DGPort = " + ports;
    });
  }

  bool older = false;
  // Passes send_if_new as false because the reply at the end already answers the sender. A
  // non-zero result, such as -30 for full tables, is passed on.
  if (const std::int32_t result = ProcessQNetIDLocked(id, packet.FROMNETNAME, from, older, false);
      result != 0) {
    log_.Error(kRoutine, "Error. Could not create qNetID entry.");
    return result;
  }
  // The packet comes from a run older than one already known, so it is dropped before touching any
  // table.
  if (older) {
    log_.Info(kRoutine, "Received a packet for an older NetID. Ignoring it");
    return 0;
  }
  // Records the arrival for the inactivity check. Any inactive services of this node are restored,
  // since it has just spoken.
  StoreLastAccessLocked(id);
  if (inactive_services_count_ > 0) TryRestoreInactiveSevicesLocked(id);

  // Did this node's list of services change?
  bool changed = false;
  // The list counts as changed when a stored name is missing from the packet or the counts differ.
  // Stored {A,B} against a packet with {A,B,C} finds every name, but 2 != 3 marks it changed.
  std::size_t count = 0;
  const auto [first, last] = q_net_services_.OfNode(id);
  for (auto it = first; it != last; ++it) {
    const NetServiceRecord& r = *it;
    ++count;
    if (!changed && std::find(packet.services.begin(), packet.services.end(), r.SERVICENAME) ==
                        packet.services.end()) {
      log_.Detail(kRoutine, [] {
        return std::string("New Service Name for this NetID. Will redo qNetServices.");
      });
      changed = true;
    }
  }
  if (count != packet.services.size()) {
    log_.Detail(kRoutine, [] { return std::string("New service count. Will redo qNetServices."); });
    changed = true;
  }
  // The node's old records are notified from the last backwards, with the inactive count kept at
  // zero or above. They are then erased and replaced with the packet's list, all active.
  if (changed) {
    for (auto it = last; it != first;) {
      --it;
      SendNotifyLocked(it->SERVICENAME, false);
      if (!it->ACTIVE && --inactive_services_count_ < 0) {
        inactive_services_count_ = 0;
        log_.Error(kRoutine, "Error. InActiveServicesCount < 0. Corrected!");
      }
    }
    q_net_services_.EraseNode(id);
    // Counts distinct names, so repeats in the packet do not ask MakeRoomLocked for more room.
    const std::size_t wanted = std::set(packet.services.begin(), packet.services.end()).size();
    // The announcing node is never forgotten to make room. If room cannot be found, the loop below
    // stops at the table limit and the rest of the names are left out.
    if (q_net_services_.size() + wanted > kMaxPeerServices) MakeRoomLocked(id, 0, wanted);
    for (const std::string& name : packet.services) {
      if (q_net_services_.size() >= kMaxPeerServices) break;
      if (q_net_services_.Insert({id, packet.DESCRIPTION, name, true})) {
        SendNotifyLocked(name, false);
      }
    }
  }

  log_.Detail(kRoutine, [&] {
    std::string text;
    const std::size_t n = q_net_services_.size();
    auto it = q_net_services_.end();
    // Walks from the table's end backwards and stops once the text reaches kMaxServiceListLen. The
    // substr then trims the last entry to that length.
    for (std::size_t i = n; i > 0 && text.size() < kMaxServiceListLen; --i) {
      const NetServiceRecord& r = *--it;
      const NetIdRecord* node = FindNodeLocked(r.NETID);
      text += "qNetServices[" + std::to_string(i) + "] of " + std::to_string(n) +
              ". ServiceName = " + r.SERVICENAME +
              " NetName = " + (node ? node->UNIQUENETNAME : "") +
              " Description = " + r.DESCRIPTION + " IP = " + Dotted(node ? node->IP : 0) + " |X| ";
    }
    return "List of public services on other (external) wirelay instances: " +
           text.substr(0, kMaxServiceListLen);
  });

  // ICanDo is always answered, and ICanDoNRN only when it changed our table. ICanDoBack is never
  // answered, which ends an exchange after one round.
  if (packet.PACKETTYPE == kICanDo || (packet.PACKETTYPE == kICanDoNRN && changed)) {
    SendBackICanDoLocked(from, id.SPORT, id.DGPORT);
  } else {
    log_.Detail(kRoutine, [] { return std::string("No need to send I Can Do Back packet."); });
  }
  // A node that offers services may now receive whatever is queued for it.
  if (!packet.services.empty()) CheckForOutGoingPacketsLocked(id);
  return 0;
}

void Transport::SendBackICanDoLocked(platform::Ipv4 to, std::uint16_t s_port,
                                     std::uint16_t dg_port) {
  const std::vector<std::uint8_t> packet = BuildAnnouncementLocked(kICanDoBack);
  // back_protocol 0 answers by datagram to the sender's datagram port; any other value answers
  // over the stream port.
  if (settings_.back_protocol == 0) {
    log_.Detail("SendBackICanDo", [] { return std::string("DGSendMsg"); });
    DGSendUDPMsgLocked(to, dg_port, packet);
  } else {
    SSendMsg(to, s_port, packet, -100);
  }
}

// A node seen at a second address while its usual one is alive is reachable
// over several networks; that is no move. True when `from` is such a path.
bool Transport::IsOtherPathLocked(NetIdRecord& record, platform::Ipv4 from) {
  // For a known alternate path: its time is refreshed, and it counts as a path only while the
  // usual address was heard within kPathDead; otherwise the caller moves the node. For a new
  // address: it is taken as a path only inside kPathWindow of the usual one. Usual heard at 1000
  // and now 1500 gives 500 <= 1000, so it is a path.
  const std::int64_t now = NowHundredthsLocked();
  const bool current_alive = now - record.ip_heard <= kPathDead;
  for (NetIdRecord::Path& path : record.other_paths) {
    if (path.ip != from) continue;
    path.heard = now;
    return current_alive;
  }
  if (now - record.ip_heard > kPathWindow) return false;
  if (record.other_paths.size() < kMaxOtherPaths) record.other_paths.push_back({from, now});
  return true;
}

std::int32_t Transport::ProcessQNetIDLocked(const NetID& node, const std::string& name,
                                            platform::Ipv4 from, bool& older, bool send_if_new) {
  constexpr std::string_view kRoutine = "ProcessQNetID";
  older = false;
  log_.Detail(kRoutine, [&] {
    return "Processing NetID. IP = " + Dotted(from) + " NetName (non-unique) = " + name +
           " GUID = " + GuidText(node) + " RunID = " + std::to_string(node.RUNID) +
           " SPort = " + std::to_string(node.SPORT) + " DGPort = " + std::to_string(node.DGPORT);
  });

  // For a known node: the same address only refreshes it, and loopback or another path leaves the
  // address as it is. Anything else moves the node to the new address, drops that address from its
  // paths, notifies with an empty name and announces to the new address.
  if (NetIdRecord* found = FindNodeLocked(node)) {
    q_net_id_.Heard(node, NowHundredthsLocked());
    if (found->IP == from) {
      found->ip_heard = NowHundredthsLocked();
      return 0;
    }
    if (from == Loopback()) {
      log_.Detail(kRoutine, [&] {
        return "Ignoring change to IP as this IP is on the local machine IP = " + Dotted(from) +
               " NetName (Unique) = " + found->UNIQUENETNAME + " GUID = " + GuidText(node);
      });
      return 0;
    }
    if (IsOtherPathLocked(*found, from)) {
      log_.Detail(kRoutine, [&] {
        return "Also reachable at IP = " + Dotted(from) +
               " NetName (Unique) = " + found->UNIQUENETNAME + " keeping IP = " + Dotted(found->IP);
      });
      return 0;
    }
    if (log_.LogAll()) {
      log_.Error(kRoutine, "Information: Updating qNetID with a new IP. IP = " + Dotted(from) +
                               " NetName (Unique) = " + found->UNIQUENETNAME +
                               " GUID = " + GuidText(node));
    }
    found->IP = from;
    found->ip_heard = NowHundredthsLocked();
    std::erase_if(found->other_paths, [&](const NetIdRecord::Path& p) { return p.ip == from; });
    SendNotifyLocked("", true);
    log_.Detail(kRoutine, [&] {
      return "DGSendMsg - Sending DG Packet to the NetID that just changed it's IP. IP = " +
             Dotted(from);
    });
    if (AnnounceToLocked(from, node.DGPORT) != 0)
      log_.Error(kRoutine, "Error. Could not send ICanDo");
    return 0;
  }

  // The same account and instance under another run?
  bool removed_old_run = false;
  // Runs of the same instance: if any stored run is newer, the packet is marked older and dropped.
  // Older runs are removed along with all their records.
  if (const std::vector<NetID> runs = q_net_id_.SameInstance(node); !runs.empty()) {
    if (log_.LogAll()) {
      log_.Error(kRoutine,
                 "Information: Found a different RunID in the NetID. Will loop through qNetID and "
                 "make corrections.");
    }
    // Read before the loop, because RemoveNodeRunLocked erases the records holding it.
    const platform::Ipv4 old_ip = q_net_id_.Find(runs.front())->IP;
    const std::uint16_t old_dg_port = runs.front().DGPORT;
    for (const NetID& run : runs) {
      if (run.RUNID == node.RUNID) {
        log_.Error(kRoutine, "Error. Should not get this state!!");
      } else if (run.RUNID >= node.RUNID) {
        log_.Detail(kRoutine, [&] {
          return "Found an newer RUNID = " + std::to_string(run.RUNID) +
                 " already in qNetID, will ignore current packet RunID = " +
                 std::to_string(node.RUNID);
        });
        older = true;
        return 0;
      } else {
        log_.Detail(kRoutine, [&] {
          return "Found an old RUNID = " + std::to_string(run.RUNID) + " will clear.";
        });
        RemoveNodeRunLocked(run);
        removed_old_run = true;
      }
    }
    // The old address is told about us, even though its run has just been removed.
    AnnounceToLocked(old_ip, old_dg_port);
  }

  // Needs room for one more node; fails with -30 when every other node must be kept.
  if (q_net_id_.size() >= kMaxPeerNodes && !MakeRoomLocked(node, 1, 0)) {
    log_.Error(kRoutine,
               "Error. Could not write to Queue. Error = -30 qNetID is full of nodes "
               "with traffic in hand");
    return -30;
  }
  const std::int64_t now = NowHundredthsLocked();
  NetIdRecord added;
  added.NETID = node;
  added.IP = from;
  added.ip_heard = now;
  // The name is clipped with FitText before storing. The stored record's UNIQUENETNAME, not
  // `name`, is what the log shows.
  const NetIdRecord& stored = q_net_id_.Add(std::move(added), FitText(name, kMaxNameLen), now);
  log_.Detail(kRoutine, [&] {
    return "Adding NetID. IP = " + Dotted(from) + " NetName (unique) = " + stored.UNIQUENETNAME +
           " GUID = " + GuidText(node) + " RunID = " + std::to_string(node.RUNID);
  });
  // One notification with an empty name once a newer run has replaced removed ones.
  if (removed_old_run) SendNotifyLocked("", true);
  if (send_if_new) {
    log_.Detail(kRoutine, [] { return std::string("This is a new NetID, sending ICanDo!"); });
    AnnounceToLocked(from, node.DGPORT);
  }
  return 0;
}

std::string Transport::TableSizesLocked() const {
  return "Records (qNetID) = " + std::to_string(q_net_id_.size()) +
         " Records (qNetServices) = " + std::to_string(q_net_services_.size()) +
         " Records (qOrderInfo) = " + std::to_string(q_order_info_.size()) +
         " Records (qInMsg) = " + std::to_string(q_in_msg_.size()) +
         " Records (qSendingSockets) = " + std::to_string(sending_.size()) +
         " Records (qOutGoingPacketsData) = " + std::to_string(outgoing_.Size()) +
         " Records (qOutGoingPacketsList) = " + std::to_string(outgoing_.Size()) +
         " Records (qReceivedPacketsList) = " + std::to_string(received_.ListSize()) +
         " Records (qReceivedPacketsBase) = " + std::to_string(received_.BaseSize());
}

// Removes everything tied to the node across the tables, with its qNetID record last. It sends no
// service notifications itself; ForgetNodeLocked sends them first.
void Transport::RemoveNodeRunLocked(const NetID& gone) {
  constexpr std::string_view kRoutine = "ProcessQNetID";
  log_.Detail(kRoutine,
              [&] { return "Deleting records for NetID Runid = " + std::to_string(gone.RUNID); });
  log_.Detail(kRoutine, [&] { return TableSizesLocked(); });
  q_net_services_.EraseNode(gone);
  std::erase_if(q_order_info_, [&](const OrderInfoRecord& r) { return r.FROMNETID == gone; });
  std::erase_if(q_in_msg_,
                [&](const auto& entry) { return entry.second.packet.DIRECTRESPONSE == gone; });
  CloseSendingSocketLocked(gone);
  outgoing_.Forget(gone);
  received_.Forget(gone);
  q_net_id_.Erase(gone);
  log_.Detail(kRoutine, [&] { return TableSizesLocked(); });
}

bool Transport::MakeRoomLocked(const NetID& keep, std::size_t nodes, std::size_t services) {
  // The table-full error is logged only the first time; nothing in this code clears the flag.
  if (!tables_full_reported_) {
    tables_full_reported_ = true;
    log_.Error("ProcessQNetID", "Error. The peer tables are full (" +
                                    std::to_string(kMaxPeerNodes) + " nodes, " +
                                    std::to_string(kMaxPeerServices) +
                                    " services). Forgetting the nodes heard from least.");
  }
  const auto kept = [&](const NetID& node) { return node == keep || !MayForgetLocked(node); };
  // Forgets nodes in FirstToForget order until both tables have room for the extra nodes and
  // services. It gives up once only kept nodes remain; `keep` and nodes with traffic are never
  // picked.
  while (q_net_id_.size() + nodes > kMaxPeerNodes ||
         q_net_services_.size() + services > kMaxPeerServices) {
    const std::optional<NetID> gone = q_net_id_.FirstToForget(kept);
    if (!gone) return false;
    ForgetNodeLocked(*gone);
  }
  return true;
}

// A node with packets queued to it, packets from it not yet collected, or
// packets from it still remembered against repeats is never forgotten.
bool Transport::MayForgetLocked(const NetID& node) const {
  if (outgoing_.HasAny(node) || received_.Knows(node)) return false;
  // lower_bound with the smallest values for the other key fields lands on this node's first
  // waiting message, if any. A different key there means none is waiting.
  const auto key = node.Bytes();
  const auto waiting = q_in_msg_.lower_bound(
      InMsgKey{key, std::numeric_limits<std::int32_t>::min(), std::string(),
               std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()});
  return waiting == q_in_msg_.end() || std::get<0>(waiting->first) != key;
}

// Forgets a node as if it had announced no services, then removes its run.
void Transport::ForgetNodeLocked(const NetID& node) {
  const auto [first, last] = q_net_services_.OfNode(node);
  for (auto it = last; it != first;) {
    --it;
    SendNotifyLocked(it->SERVICENAME, false);
    // The inactive count is only lowered while positive.
    if (!it->ACTIVE && inactive_services_count_ > 0) --inactive_services_count_;
  }
  RemoveNodeRunLocked(node);
}

void Transport::StoreLastAccessLocked(const NetID& node) {
  NetIdRecord* r = FindNodeLocked(node);
  if (r == nullptr) return;
  // Stores a time of day, not a running count, so ReSendCanDoPacketsLocked must correct it after
  // midnight.
  r->LASTTIMEOFCANDORECEIVED = environment_.clock->Now().time_of_day;
  log_.Detail("StoreLastAccess", [&] {
    return "Storing Last Time of CanDo Received = " + std::to_string(r->LASTTIMEOFCANDORECEIVED);
  });
}

std::int32_t Transport::ReSendCanDoPacketsLocked() {
  const std::int32_t now = environment_.clock->Now().time_of_day;
  bool adjusted = false;
  for (NetIdRecord& r : q_net_id_) {
    // A stored time later than now means the day rolled over, so it is moved back a day. For
    // example, 8600000 with now at 50000 becomes -40000, and -40000 + 354000 = 314000 is not below
    // 50000, so the node stays active.
    if (now < r.LASTTIMEOFCANDORECEIVED) {
      r.LASTTIMEOFCANDORECEIVED -= kOneDay;
      adjusted = true;
    }
  }
  if (adjusted) {
    log_.Detail("ReSendCanDoPackets",
                [] { return std::string("Attention. Adjusted qNetID times over midnight"); });
  }
  return SendBroadcastLocked(kICanDoNRN, kBroadcastCycle);
}

// Only the broadcast is tried again, so peers on this machine, told at the
// start, are not asked at every tick; hosts beyond the broadcast's reach are
// told once it gets through.
void Transport::AnnounceWhenNetworkComesLocked() {
  BroadcastLocked(BuildAnnouncementLocked(kICanDo));
  // The extra addresses are tried only while no_network_ is clear.
  if (no_network_) return;
  for (const std::string& address : extra_addresses_) SendRemoteLocked(address, kICanDo);
}

void Transport::SendICanDoToInactiveServicesLocked() {
  constexpr std::string_view kRoutine = "SendICanDoToInactiveServices";
  std::vector<NetID> nodes;
  // Collects each node having any inactive service once, then sends each the same ICanDo on its
  // datagram port.
  for (const NetServiceRecord& r : q_net_services_) {
    // The table is sorted by node: a node's records are together.
    if (!r.ACTIVE && (nodes.empty() || nodes.back() != r.NETID)) {
      nodes.push_back(r.NETID);
    }
  }
  // With nothing inactive the interval is left unchanged.
  if (nodes.empty()) return;
  const std::vector<std::uint8_t> packet = BuildAnnouncementLocked(kICanDo);
  for (const NetID& node : nodes) {
    const platform::Ipv4 ip = getNetIDIPLocked(node);
    if (ip == 0) {
      log_.Error(kRoutine, "Error. Can not find IP in qNetID");
      continue;
    }
    log_.Detail(kRoutine, [&] {
      return "Sending ICanDo to Inactive Service:  IP = " + Dotted(ip) +
             " DGPort = " + std::to_string(node.DGPORT);
    });
    DGSendUDPMsgLocked(ip, node.DGPORT, packet);
  }
  // Grows by 20 percent in 64 bits to avoid overflow, then is capped; for example, 1000, then
  // 1200, then 1440.
  retry_interval_ = std::min<std::int32_t>(
      static_cast<std::int32_t>(static_cast<std::int64_t>(retry_interval_) * 120 / 100),
      kRetryCeiling);
  log_.Detail(kRoutine, [&] {
    return "Inc Timer NetMem:InactiveServicesTimerCurr = " + std::to_string(retry_interval_);
  });
}

void Transport::HandleSendError(std::int32_t code, const NetID& node) {
  Locked lock(*this);
  HandleSendErrorLocked(code, node);
}

// Marks every active service of the node inactive, notifying each from the last backwards. It
// restarts the retry interval only when something changed, then announces to the node.
void Transport::HandleSendErrorLocked(std::int32_t code, const NetID& node) {
  constexpr std::string_view kRoutine = "HandleSendError";
  log_.Error(kRoutine, "Error Handling: Error = " + std::to_string(code));
  bool changed = false;
  const auto [first, last] = q_net_services_.OfNode(node);
  for (auto it = std::make_reverse_iterator(last); it != std::make_reverse_iterator(first); ++it) {
    if (!it->ACTIVE) continue;
    SendNotifyLocked(it->SERVICENAME, false);
    it->ACTIVE = false;
    ++inactive_services_count_;
    changed = true;
  }
  if (changed) ResetRetryIntervalLocked();
  AskNodeAgainLocked(changed, node, kRoutine,
                     " Marking services from IP = ", " as inactive. Will send ICanDo to it now.");
}

void Transport::TryRestoreInactiveSevicesLocked(const NetID& node) {
  constexpr std::string_view kRoutine = "TryRestoreInactiveSevices";
  // Nothing to restore while no service anywhere is inactive.
  if (inactive_services_count_ <= 0) return;
  bool changed = false;
  const auto [first, last] = q_net_services_.OfNode(node);
  for (auto it = first; it != last; ++it) {
    NetServiceRecord& r = *it;
    if (r.ACTIVE) continue;
    SendNotifyLocked(r.SERVICENAME, false);
    r.ACTIVE = true;
    --inactive_services_count_;
    changed = true;
  }
  AskNodeAgainLocked(changed, node, kRoutine, "We received packets from IP = ",
                     " Marking their Services as Active again. Will send ICanDo to it now.");
}

// After a node's services changed state, announce to it so that it answers.
void Transport::AskNodeAgainLocked(bool changed, const NetID& node, std::string_view routine,
                                   std::string_view before, std::string_view after) {
  if (!changed) {
    log_.Detail(routine, [] { return std::string("Nothing to do."); });
    return;
  }
  // An address of 0 means the node was not found, so it is only logged.
  const platform::Ipv4 ip = getNetIDIPLocked(node);
  log_.Detail(routine, [&] {
    return std::string(before) + Dotted(ip) + " and SPort = " + std::to_string(node.SPORT) +
           std::string(after);
  });
  if (ip != 0) AnnounceToLocked(ip, node.DGPORT);
}

void Transport::CheckIfServiceIsActive(const NetID& node) {
  Locked lock(*this);
  CheckIfServiceIsActiveLocked(node);
}

// Changes no ACTIVE flag itself; the restore and mark paths above do that.
void Transport::CheckIfServiceIsActiveLocked(const NetID& node) {
  const auto [first, last] = q_net_services_.OfNode(node);
  const bool inactive =
      std::any_of(first, last, [](const NetServiceRecord& r) { return !r.ACTIVE; });
  if (!inactive) return;
  log_.Detail("CheckIfServiceIsActive", [&] {
    const NetIdRecord* r = FindNodeLocked(node);
    return "Received a packet for an Inactive Service (Will try and activate again). NetName = " +
           std::string(r ? r->UNIQUENETNAME : "") + " IP = " + Dotted(r ? r->IP : 0) +
           " SPort = " + std::to_string(node.SPORT);
  });
  // Retries then run at every tick until the interval is reset.
  retry_interval_ = 0;
}

}  // namespace wirelay

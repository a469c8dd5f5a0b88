// Announcements and the peer tables built from them: who offers which
// service, where each node is, and which nodes have gone quiet.
#include <cstdio>

#include "transport/text_8bit.h"
#include "transport/transport.h"

namespace wirelay {
namespace {

constexpr std::int32_t kInactivityLimit = 354000;  // 59 minutes, in hundredths
constexpr std::int32_t kRetryCeiling = 360000;     // 1 hour
constexpr std::int32_t kOneDay = 8640000;
// Packets of one announcement burst that reach us over several networks
// arrive within this time of each other (hundredths of a second).
constexpr std::int64_t kPathWindow = 1000;
// A node's usual address counts as dead when silent this long: more than one
// announcement cycle.
constexpr std::int64_t kPathDead = 150000;
constexpr std::size_t kMaxOtherPaths = 8;
constexpr char kLoopbackText[] = "127.0.0.1";

std::string Dotted(platform::Ipv4 ip) { return platform::DottedIpv4(ip); }

platform::Ipv4 Loopback() {
  platform::Ipv4 ip = 0;
  platform::ParseDottedIpv4(kLoopbackText, ip);
  return ip;
}

std::string ClockText(std::int32_t time_of_day) {
  const std::int32_t seconds = std::max(time_of_day - 1, 0) / 100;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", (seconds / 3600) % 100, (seconds / 60) % 60,
                seconds % 60);
  return text;
}

std::string GuidText(const NetID& id) {
  return std::to_string(id.GUID1) + " " + std::to_string(id.GUID2);
}

bool SameInstance(const NetID& a, const NetID& b) {
  return a.GUID1 == b.GUID1 && a.GUID2 == b.GUID2 && a.SPORT == b.SPORT && a.DGPORT == b.DGPORT;
}

// The n-th try at making `name` unique: A to Z, then ZA to ZZ, then ZZA and
// so on, the end of the name giving way so that it stays within 80
// characters. Past 80 letters the tries go on as three or more letters
// counting from AAA.
std::string NameWithSuffix(const std::string& name, std::uint32_t n) {
  std::string suffix;
  if (n / 26 + 1 <= kMaxNameLen) {
    suffix.assign(n / 26, 'Z');
    suffix += static_cast<char>('A' + n % 26);
  } else {
    for (std::uint32_t rest = n; rest > 0 || suffix.size() < 3; rest /= 26) {
      suffix.insert(suffix.begin(), static_cast<char>('A' + rest % 26));
    }
  }
  return FitText(name, kMaxNameLen - std::min(suffix.size(), kMaxNameLen)) + suffix;
}

}  // namespace

NetIdRecord* Transport::FindNodeLocked(const NetID& node) {
  const auto it = std::find_if(q_net_id_.begin(), q_net_id_.end(),
                               [&](const NetIdRecord& r) { return r.NETID == node; });
  return it == q_net_id_.end() ? nullptr : &*it;
}

const NetIdRecord* Transport::FindNodeLocked(const NetID& node) const {
  return const_cast<Transport*>(this)->FindNodeLocked(node);
}

std::int64_t Transport::NowHundredthsLocked() const {
  const LocalStamp now = environment_.clock->Now();
  return static_cast<std::int64_t>(now.day_number) * kOneDay + now.time_of_day;
}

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

std::int32_t Transport::NetSendBroadCast(std::int32_t type, std::int32_t mode) {
  std::lock_guard lock(lock_);
  return SendBroadcastLocked(type, mode);
}

std::int32_t Transport::SendBroadcastLocked(std::int32_t type, std::int32_t mode) {
  constexpr std::string_view kRoutine = "NetSendBroadCast";
  log_.Info(kRoutine,
            "Sending ICanDo packets to Remote machines, machines in qNetID and also a LAN "
            "Broadcast");
  SendRemoteLocked(kLoopbackText, type);

  const std::vector<std::uint8_t> packet = BuildAnnouncementLocked(type);
  const std::int32_t result = BroadcastLocked(packet);

  for (NetIdRecord& node : q_net_id_) {
    const std::string address = Dotted(node.IP);
    if (address == kLoopbackText) continue;
    std::int32_t t = type;
    if (mode == kBroadcastAllInactive) {
      t = kICanDo;
      MarkNodeInactiveLocked(node.NETID);
    } else if (mode == kBroadcastCycle &&
               node.LASTTIMEOFCANDORECEIVED + kInactivityLimit < environment_.clock->Now().time_of_day) {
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

void Transport::MarkNodeInactiveLocked(const NetID& node) {
  for (NetServiceRecord& r : q_net_services_) {
    if (r.NETID != node || !r.ACTIVE) continue;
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
  if (!platform::ParseDottedIpv4(address, ip) || ip == 0xFFFFFFFFu) {
    log_.Error("SendRemote",
               "Remote send error. Could not process IP Address. IPcstr = " + address);
    return;
  }
  const std::vector<std::uint8_t> packet = BuildAnnouncementLocked(type);
  for (std::int32_t i = 0; i < settings_.max_instances; ++i) {
    DGSendUDPMsgLocked(ip, static_cast<std::uint16_t>(settings_.base_dg_port + i), packet);
  }
}

std::int32_t Transport::AnnounceToLocked(platform::Ipv4 to, std::uint16_t dg_port) {
  return DGSendUDPMsgLocked(to, dg_port, BuildAnnouncementLocked(kICanDo));
}

std::int32_t Transport::n_acceptCanDoTypePacketLocked(const Announcement& packet,
                                                      std::size_t length,
                                                      platform::Ipv4 from) {
  constexpr std::string_view kRoutine = "n_acceptCanDoTypePacket";
  const NetID& id = packet.FROMNETID;
  const std::string ports = std::to_string(id.SPORT) + "/" + std::to_string(id.DGPORT);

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
  if (packet.FROMNETNAME.size() <= 1) {
    log_.Detail(kRoutine, [&] {
      return "Warning. NetName less than 1 character long! NetName = " + packet.FROMNETNAME +
             " Description = " + packet.DESCRIPTION + " From IP = " + Dotted(from) +
             " From S/DGPort = " + ports;
    });
  }

  bool older = false;
  if (ProcessQNetIDLocked(id, packet.FROMNETNAME, from, older, false) != 0) {
    log_.Error(kRoutine, "Error. Could not create qNetID entry.");
  }
  if (older) {
    log_.Info(kRoutine, "Received a packet for an older NetID. Ignoring it");
    return 0;
  }
  StoreLastAccessLocked(id);
  if (inactive_services_count_ > 0) TryRestoreInactiveSevicesLocked(id);

  // Did this node's list of services change?
  bool changed = false;
  std::size_t count = 0;
  for (const NetServiceRecord& r : q_net_services_) {
    if (r.NETID != id) continue;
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
  if (changed) {
    for (auto it = q_net_services_.end(); it != q_net_services_.begin();) {
      --it;
      if (it->NETID != id) continue;
      SendNotifyLocked(it->SERVICENAME, false);
      if (!it->ACTIVE && --inactive_services_count_ < 0) {
        inactive_services_count_ = 0;
        log_.Error(kRoutine, "Error. InActiveServicesCount < 0. Corrected!");
      }
      it = q_net_services_.erase(it);
    }
    for (const std::string& name : packet.services) {
      const NetServiceRecord added{id, packet.DESCRIPTION, name, true};
      const auto at = std::lower_bound(
          q_net_services_.begin(), q_net_services_.end(), added,
          [](const NetServiceRecord& a, const NetServiceRecord& b) {
            if (a.NETID != b.NETID) return NetIdLess(a.NETID, b.NETID);
            return a.SERVICENAME < b.SERVICENAME;
          });
      if (at != q_net_services_.end() && at->NETID == id && at->SERVICENAME == name) continue;
      q_net_services_.insert(at, added);
      SendNotifyLocked(name, false);
    }
  }

  log_.Detail(kRoutine, [&] {
    std::string text;
    const std::size_t n = q_net_services_.size();
    for (std::size_t i = n; i > 0 && text.size() < kMaxServiceListLen; --i) {
      const NetServiceRecord& r = q_net_services_[i - 1];
      const NetIdRecord* node = FindNodeLocked(r.NETID);
      text += "qNetServices[" + std::to_string(i) + "] of " + std::to_string(n) +
              ". ServiceName = " + r.SERVICENAME +
              " NetName = " + (node ? node->UNIQUENETNAME : "") + " Description = " +
              r.DESCRIPTION + " IP = " + Dotted(node ? node->IP : 0) + " |X| ";
    }
    return "List of public services on other (external) wirelay instances: " +
           text.substr(0, kMaxServiceListLen);
  });

  if (packet.PACKETTYPE == kICanDo || (packet.PACKETTYPE == kICanDoNRN && changed)) {
    SendBackICanDoLocked(from, id.SPORT, id.DGPORT);
  } else {
    log_.Detail(kRoutine, [] { return std::string("No need to send I Can Do Back packet."); });
  }
  if (!packet.services.empty()) CheckForOutGoingPacketsLocked(id);
  return 0;
}

void Transport::SendBackICanDoLocked(platform::Ipv4 to, std::uint16_t s_port,
                                     std::uint16_t dg_port) {
  const std::vector<std::uint8_t> packet = BuildAnnouncementLocked(kICanDoBack);
  if (settings_.back_protocol == 0) {
    log_.Detail("SendBackICanDo", [] { return std::string("DGSendMsg"); });
    DGSendUDPMsgLocked(to, dg_port, packet);
  } else {
    SSendMsg(to, s_port, packet, -100);
  }
}

std::int32_t Transport::ProcessQNetID(const NetID& node, const std::string& name,
                                      platform::Ipv4 from, bool& older, bool send_if_new) {
  std::lock_guard lock(lock_);
  return ProcessQNetIDLocked(node, name, from, older, send_if_new);
}

// A node seen at a second address while its usual one is alive is reachable
// over several networks; that is no move. True when `from` is such a path.
bool Transport::IsOtherPathLocked(NetIdRecord& record, platform::Ipv4 from) {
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

  if (NetIdRecord* found = FindNodeLocked(node)) {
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
        return "Also reachable at IP = " + Dotted(from) + " NetName (Unique) = " +
               found->UNIQUENETNAME + " keeping IP = " + Dotted(found->IP);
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
    if (AnnounceToLocked(from, node.DGPORT) != 0) log_.Error(kRoutine, "Error. Could not send ICanDo");
    return 0;
  }

  // The same account and instance under another run?
  bool removed_old_run = false;
  const auto earlier = std::find_if(q_net_id_.begin(), q_net_id_.end(),
                                    [&](const NetIdRecord& r) { return SameInstance(r.NETID, node); });
  if (earlier != q_net_id_.end()) {
    if (log_.LogAll()) {
      log_.Error(kRoutine,
                 "Information: Found a different RunID in the NetID. Will loop through qNetID and "
                 "make corrections.");
    }
    const platform::Ipv4 old_ip = earlier->IP;
    const std::uint16_t old_dg_port = earlier->NETID.DGPORT;
    for (std::size_t i = 0; i < q_net_id_.size();) {
      const NetIdRecord& r = q_net_id_[i];
      if (!SameInstance(r.NETID, node)) {
        ++i;
        continue;
      }
      if (r.NETID.RUNID == node.RUNID) {
        log_.Error(kRoutine, "Error. Should not get this state!!");
        ++i;
      } else if (r.NETID.RUNID >= node.RUNID) {
        log_.Detail(kRoutine, [&] {
          return "Found an newer RUNID = " + std::to_string(r.NETID.RUNID) +
                 " already in qNetID, will ignore current packet RunID = " +
                 std::to_string(node.RUNID);
        });
        older = true;
        return 0;
      } else {
        log_.Detail(kRoutine, [&] {
          return "Found an old RUNID = " + std::to_string(r.NETID.RUNID) + " will clear.";
        });
        RemoveNodeRunLocked(i);
        removed_old_run = true;
      }
    }
    AnnounceToLocked(old_ip, old_dg_port);
  }

  NetIdRecord added;
  added.NETID = node;
  added.IP = from;
  added.UNIQUENETNAME = UniqueNameLocked(FitText(name, kMaxNameLen));
  added.ip_heard = NowHundredthsLocked();
  q_net_id_.push_back(added);
  log_.Detail(kRoutine, [&] {
    return "Adding NetID. IP = " + Dotted(from) + " NetName (unique) = " + added.UNIQUENETNAME +
           " GUID = " + GuidText(node) + " RunID = " + std::to_string(node.RUNID);
  });
  if (removed_old_run) SendNotifyLocked("", true);
  if (send_if_new) {
    log_.Detail(kRoutine, [] { return std::string("This is a new NetID, sending ICanDo!"); });
    AnnounceToLocked(from, node.DGPORT);
  }
  return 0;
}

std::string Transport::UniqueNameLocked(const std::string& name) const {
  std::string unique = name;
  const auto taken = [&](const std::string& candidate) {
    return std::any_of(q_net_id_.begin(), q_net_id_.end(),
                       [&](const NetIdRecord& r) { return r.UNIQUENETNAME == candidate; });
  };
  for (std::uint32_t n = 0; taken(unique); ++n) unique = NameWithSuffix(name, n);
  return unique;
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

void Transport::RemoveNodeRunLocked(std::size_t index) {
  constexpr std::string_view kRoutine = "ProcessQNetID";
  const NetID gone = q_net_id_[index].NETID;
  log_.Detail(kRoutine, [&] {
    return "Deleting records for NetID Runid = " + std::to_string(gone.RUNID);
  });
  log_.Detail(kRoutine, [&] { return TableSizesLocked(); });
  std::erase_if(q_net_services_, [&](const NetServiceRecord& r) { return r.NETID == gone; });
  std::erase_if(q_order_info_, [&](const OrderInfoRecord& r) { return r.FROMNETID == gone; });
  std::erase_if(q_in_msg_, [&](const auto& entry) {
    return entry.second.packet.DIRECTRESPONSE == gone;
  });
  CloseSendingSocketLocked(gone);
  outgoing_.Forget(gone);
  received_.Forget(gone);
  q_net_id_.erase(q_net_id_.begin() + static_cast<std::ptrdiff_t>(index));
  log_.Detail(kRoutine, [&] { return TableSizesLocked(); });
}

void Transport::StoreLastAccessLocked(const NetID& node) {
  NetIdRecord* r = FindNodeLocked(node);
  if (r == nullptr) return;
  r->LASTTIMEOFCANDORECEIVED = environment_.clock->Now().time_of_day;
  log_.Detail("StoreLastAccess", [&] {
    return "Storing Last Time of CanDo Received = " + std::to_string(r->LASTTIMEOFCANDORECEIVED);
  });
}

std::int32_t Transport::ReSendCanDoPacketsLocked() {
  const std::int32_t now = environment_.clock->Now().time_of_day;
  bool adjusted = false;
  for (NetIdRecord& r : q_net_id_) {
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

void Transport::SendICanDoToInactiveServicesLocked() {
  constexpr std::string_view kRoutine = "SendICanDoToInactiveServices";
  std::vector<NetID> nodes;
  for (const NetServiceRecord& r : q_net_services_) {
    if (!r.ACTIVE && std::find(nodes.begin(), nodes.end(), r.NETID) == nodes.end()) {
      nodes.push_back(r.NETID);
    }
  }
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
  retry_interval_ = std::min<std::int32_t>(
      static_cast<std::int32_t>(static_cast<std::int64_t>(retry_interval_) * 120 / 100),
      kRetryCeiling);
  log_.Detail(kRoutine, [&] {
    return "Inc Timer NetMem:InactiveServicesTimerCurr = " + std::to_string(retry_interval_);
  });
}

void Transport::HandleSendError(std::int32_t code, const NetID& node) {
  std::lock_guard lock(lock_);
  HandleSendErrorLocked(code, node);
}

void Transport::HandleSendErrorLocked(std::int32_t code, const NetID& node) {
  constexpr std::string_view kRoutine = "HandleSendError";
  log_.Error(kRoutine, "Error Handling: Error = " + std::to_string(code));
  bool changed = false;
  for (auto it = q_net_services_.rbegin(); it != q_net_services_.rend(); ++it) {
    if (it->NETID != node || !it->ACTIVE) continue;
    SendNotifyLocked(it->SERVICENAME, false);
    it->ACTIVE = false;
    ++inactive_services_count_;
    changed = true;
  }
  if (changed) ResetRetryIntervalLocked();
  AskNodeAgainLocked(changed, node, kRoutine, " Marking services from IP = ",
                     " as inactive. Will send ICanDo to it now.");
}

void Transport::TryRestoreInactiveSevices(const NetID& node) {
  std::lock_guard lock(lock_);
  TryRestoreInactiveSevicesLocked(node);
}

void Transport::TryRestoreInactiveSevicesLocked(const NetID& node) {
  constexpr std::string_view kRoutine = "TryRestoreInactiveSevices";
  if (inactive_services_count_ <= 0) return;
  bool changed = false;
  for (NetServiceRecord& r : q_net_services_) {
    if (r.NETID != node || r.ACTIVE) continue;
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
  const platform::Ipv4 ip = getNetIDIPLocked(node);
  log_.Detail(routine, [&] {
    return std::string(before) + Dotted(ip) + " and SPort = " + std::to_string(node.SPORT) +
           std::string(after);
  });
  if (ip != 0) AnnounceToLocked(ip, node.DGPORT);
}

void Transport::CheckIfServiceIsActive(const NetID& node) {
  std::lock_guard lock(lock_);
  CheckIfServiceIsActiveLocked(node);
}

void Transport::CheckIfServiceIsActiveLocked(const NetID& node) {
  const bool inactive = std::any_of(q_net_services_.begin(), q_net_services_.end(),
                                    [&](const NetServiceRecord& r) {
                                      return r.NETID == node && !r.ACTIVE;
                                    });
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

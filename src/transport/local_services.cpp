// The transport's face towards the objects of this program: services they
// offer, subscriptions to the peers' services, and the packets waiting for
// them.
#include "transport/text_8bit.h"
#include "transport/transport.h"

namespace wirelay {
namespace {

// Both numbers go into the log text: the size the caller declared and the record size the routine
// requires.
std::string SizeError(std::int32_t declared, std::int32_t expected) {
  return "Invalid Structure size. Internal size = " + std::to_string(declared) +
         " Sent size = " + std::to_string(expected);
}

// Every service and peer name taken from a caller is cut to kMaxNameLen before it is compared or
// stored.
std::string Clip(const std::string& text) { return FitText(text, kMaxNameLen); }

// Payload buffers kept for packets still to come: none of a size only large
// packets need.
constexpr std::size_t kSparePayloads = 128;
// Capacity above which a returned payload buffer is freed rather than kept. Together with
// kSparePayloads it caps the pool at 128 buffers of at most 2048 bytes each.
constexpr std::size_t kSparePayloadCapacity = 2048;

// One-line description of a queued packet for error logs. It starts with the service name, so it
// reads on directly from the caller's text.
std::string PacketIdentification(const InMsgRecord& record) {
  const PACKET& r = record.packet;
  return r.SERVICENAME + " FromNetName = " + r.FROMNETNAME +
         " FromThread = " + std::to_string(r.FROMTHREAD) + " ToNetName = " + r.TONETNAME +
         " Command = " + std::to_string(r.COMMAND) +
         " BinDataLen = " + std::to_string(r.BINDATALEN) +
         " SetNumber = " + std::to_string(r.SETNUMBER) +
         " PacketNumber = " + std::to_string(r.PACKETNUMBER) +
         " PacketID = " + std::to_string(record.PACKETID);
}

}  // namespace

std::int32_t Transport::NetSetService(std::int32_t declared_size, const SERVICE& service) {
  constexpr std::string_view kRoutine = "NetSetService";
  // Set by EstablishIdentity when the RUNID could not be stored; from then on every call fails
  // here with -31.
  if (load_failed_) {
    log_.Error(kRoutine, "Something went wrong and the DLL must not be loaded.");
    return -31;
  }
  // The declared size must equal kServiceRecordSize exactly. NetGetServer, by contrast, accepts
  // smaller sizes.
  if (declared_size != kServiceRecordSize) {
    log_.Error(kRoutine, SizeError(declared_size, kServiceRecordSize));
    return -4;
  }
  const std::string names = Clip(service.SERVICENAME);
  // A request is a stop only when the stop bit is set and the start bit is not; both bits together
  // count as a start.
  const bool stop = (service.OPTIONS & kServiceStop) != 0 && (service.OPTIONS & kServiceStart) == 0;
  // Keeps the low 16 bits and clears the bit of value 2 before the options are stored or compared.
  // For example, 0x10007 becomes 5.
  const auto options = static_cast<std::uint32_t>(service.OPTIONS) & 0xFFFFu & ~2u;

  // start_mutex_ is held for the whole call, including window and socket loading. The transport
  // lock is taken only around the state it guards, and is released before the loaders run.
  std::lock_guard start(start_mutex_);
  {
    Locked lock(*this);
    // A zero packet-ID counter is moved to 1 before any service is registered.
    if (next_packet_id_ == 0) {
      next_packet_id_ = 1;
      log_.Detail(kRoutine, [] { return std::string("Setting NetMem:StartingPacketID to 1"); });
    }
    // A start with a name clears shut_down. A stop or an empty name leaves the flag set, and while
    // it is set the call returns 0 without changing anything.
    if (!stop && !names.empty()) settings_.shut_down = false;
    if (settings_.shut_down) {
      log_.Info(kRoutine, "DLL already shutdown. Ignoring StopService for ServiceName = " + names);
      return 0;
    }
  }
  // Both loaders run outside the transport lock, and a nonzero result from either is returned to
  // the caller unchanged.
  if (const std::int32_t result = WindowLoaderSrc(); result != 0) {
    log_.Error(kRoutine, "LoadCallBackWindow returned " + std::to_string(result));
    return result;
  }
  if (const std::int32_t result = LoadWirelaySockets(); result != 0) {
    log_.Error(kRoutine, "LoadWirelaySockets returned " + std::to_string(result));
    return result;
  }

  Locked lock(*this);
  bool announce = false;
  // An empty name list removes every local service, whatever the thread or the stop bit, and leads
  // to an announcement.
  if (names.empty()) {
    log_.Info(kRoutine, "Freeing all entries in the qLocalServices Queue");
    q_local_services_.clear();
    announce = true;
  } else {
    // The clipped name may list several services separated by commas. Each is handled on its own,
    // with the caller's thread, event and options.
    for (const std::string_view piece : SplitCommas(names)) {
      const std::string name(piece);
      // A service is identified by name and thread together; the same name on another thread is a
      // separate entry.
      auto it = std::find_if(q_local_services_.begin(), q_local_services_.end(),
                             [&](const LocalServiceRecord& r) {
                               return r.SERVICENAME == name && r.THREAD == service.THREAD;
                             });
      const std::string which =
          " ServiceName = " + name + " Thread = " + std::to_string(service.THREAD);
      if (stop) {
        if (it != q_local_services_.end()) {
          q_local_services_.erase(it);
          log_.Info(kRoutine, "Deleting Service in the qlocalSerices Queue." + which);
          announce = true;
        } else {
          log_.Info(kRoutine,
                    "Trying to Deleting Service in the qlocalSerices Queue, but the service was "
                    "not there." +
                        which);
        }
      } else if (it == q_local_services_.end()) {
        // Keeps q_local_services_ sorted by name. upper_bound places the new entry after existing
        // ones of the same name, so equal names stay in insertion order, which is the order
        // FindReceivingServiceLocked scans.
        const auto at = std::upper_bound(
            q_local_services_.begin(), q_local_services_.end(), name,
            [](const std::string& n, const LocalServiceRecord& r) { return n < r.SERVICENAME; });
        q_local_services_.insert(at, {name, service.THREAD, service.EVENT, options});
        log_.Info(kRoutine,
                  "Added Service in the qlocalServices Queue." + which +
                      " Options = " + std::to_string(options) +
                      " records(qLocalServices) = " + std::to_string(q_local_services_.size()));
        announce = true;
      } else {
        log_.Error(
            kRoutine,
            "Warning!*!*!*! Service already exists in the qlocalServices Queue. You can only "
            "have one service with the same name on the same thread. You are on you own "
            "from here on." +
                which);
        // Registering the same name and thread again replaces event and options. Only a change in
        // the kServicePrivate bit causes a new broadcast.
        if (((it->OPTIONS ^ options) & kServicePrivate) != 0) announce = true;
        it->EVENT = service.EVENT;
        it->OPTIONS = options;
      }
    }
  }
  // announced starts out false, so the first pass that gets here always broadcasts, even when
  // nothing changed.
  if (announce || !settings_.announced) {
    const std::int32_t result = SendBroadcastLocked(kICanDo, kBroadcastPlain);
    settings_.announced = true;
    // A machine without a network yet still starts its services: the tick
    // announces them as soon as the network comes.
    return no_network_ ? 0 : result;
  }
  return 0;
}

std::int32_t Transport::NetNotify(std::int32_t declared_size, const SERVICE& service) {
  constexpr std::string_view kRoutine = "NetNotify";
  // Unlike NetSetService there is no load_failed_ check. The transport must already be active,
  // otherwise the call returns -1.
  if (declared_size != kServiceRecordSize) {
    log_.Error(kRoutine, SizeError(declared_size, kServiceRecordSize));
    return -4;
  }
  Locked lock(*this);
  if (!settings_.active) return -1;
  const std::string name = Clip(service.SERVICENAME);
  // Start and stop are read from the unmasked options.
  const bool start = (service.OPTIONS & kServiceStart) != 0;
  const bool stop = (service.OPTIONS & kServiceStop) != 0;
  if (start && stop) {
    log_.Error(kRoutine, "You can't start and stop a service in one go!");
    return -22;
  }
  if (start) {
    // STATUS 1 marks a subscription to one named service and 0 a subscription to every service.
    // Repeated starts add duplicate entries.
    q_notify_.push_back({service.THREAD, service.EVENT, name, name.empty() ? 0 : 1});
  } else if (stop) {
    // A stop removes all of the thread's subscriptions, or only those with the given name when one
    // is given; duplicates go together.
    std::erase_if(q_notify_, [&](const NotifyRecord& r) {
      return r.THREAD == service.THREAD && (name.empty() || r.SERVICENAME == name);
    });
  }
  return 0;
}

std::int32_t Transport::SendNotifyLocked(const std::string& service, bool everybody) {
  // Returns -1 only when there are no subscriptions at all; otherwise it returns 0, even if none
  // matched.
  if (q_notify_.empty()) return -1;
  for (const NotifyRecord& r : q_notify_) {
    // With everybody set, an empty service reaches every subscription and a named one reaches only
    // subscriptions with that name. Otherwise catch-all subscriptions always match, plus those
    // naming the service.
    const bool wanted = everybody ? (service.empty() || r.SERVICENAME == service)
                                  : ((r.STATUS & 1) == 0 || r.SERVICENAME == service);
    if (!wanted) continue;
    log_.Detail("SendNotify", [&] {
      return "Posting Notification Event " + std::to_string(r.MSG) +
             " to the local Object notifying it about ServiceName = " + service +
             " ToThread = " + std::to_string(r.THREAD);
    });
    PostEvent(r.THREAD, r.MSG);
  }
  return 0;
}

void Transport::PostEvent(std::int32_t thread, std::int32_t event) const {
  // Nothing is delivered during the call: the pair is appended to pending_.events in the order the
  // posts are made.
  pending_.events.emplace_back(thread, event);
}

platform::Ipv4 Transport::getNetIDIPLocked(const NetID& node) const {
  // When the node is unknown, its identity is logged and 0 is returned as the address.
  if (const NetIdRecord* r = FindNodeLocked(node)) return r->IP;
  log_.Error("getNetIDIP",
             "IP Address Not Found: Could not find IP Address in qNetID. Error = 30 Entry not "
             "found GUID = " +
                 std::to_string(node.GUID1) + " " + std::to_string(node.GUID2) +
                 " RUNID = " + std::to_string(node.RUNID));
  return 0;
}

std::int32_t Transport::NetGetServer(std::int32_t declared_size, const SERVICE& service,
                                     std::vector<ServerRecord>& servers) {
  constexpr std::string_view kRoutine = "NetGetServer";
  const std::string name = Clip(service.SERVICENAME);
  log_.Info(kRoutine, "ServiceName = " + name);
  // Only a size larger than kServiceRecordSize is rejected; smaller sizes pass.
  if (declared_size > kServiceRecordSize) {
    log_.Error(kRoutine, SizeError(declared_size, kServiceRecordSize));
    return -4;
  }
  Locked lock(*this);
  if (!settings_.active) {
    // During shutdown an inactive transport is not an error: the call returns 0 and servers is
    // left untouched.
    if (settings_.shut_down) {
      log_.Info(kRoutine,
                "Shutdown in process. Call to function ignored (this is quite acceptable "
                "behaviour).");
      return 0;
    }
    log_.Error(kRoutine, "DLL not active. Use NetSetService first before calling this function");
    return -1;
  }
  // Mark and sweep over the caller's list. Every entry is first blanked; entries still offered by
  // an active peer service get 'A'; new ones are appended with 'A'; entries still blank are
  // removed at the end. Entries that survive keep their relative order.
  for (ServerRecord& r : servers) r.MARK = ' ';
  for (const NetServiceRecord& s : q_net_services_) {
    // An empty name matches every active service.
    if (!s.ACTIVE || (!name.empty() && s.SERVICENAME != name)) continue;
    auto it = std::find_if(servers.begin(), servers.end(), [&](const ServerRecord& r) {
      return r.SERVICENAME == s.SERVICENAME && r.NETID == s.NETID;
    });
    if (it != servers.end()) {
      it->MARK = 'A';
      continue;
    }
    ServerRecord added;
    added.DESCRIPTION = s.DESCRIPTION;
    const NetIdRecord* node = FindNodeLocked(s.NETID);
    // For an unknown node the net name is empty and the address shown is the dotted form of 0.
    added.NETNAME = node != nullptr ? node->UNIQUENETNAME : "";
    added.IPSTR = platform::DottedIpv4(node != nullptr ? node->IP : 0);
    added.SERVICENAME = s.SERVICENAME;
    added.NETID = s.NETID;
    added.MARK = 'A';
    servers.push_back(std::move(added));
  }
  std::erase_if(servers, [](const ServerRecord& r) { return r.MARK == ' '; });
  // Returns -16 when nothing matched, with servers left empty.
  if (servers.empty()) {
    log_.Error(kRoutine, "Records(p_qExternalPublicServices) = 0. Returning ServerNotFound");
    return -16;
  }
  return 0;
}

// Always fails with -38, after logging.
std::int32_t Transport::NetSend() {
  log_.Error("NetSend", "This function is no longer supported");
  return -38;
}

// A to_thread of 0 means any thread: the first non-private entry with that name wins. Otherwise
// the entry must be on that exact thread, private or not.
const LocalServiceRecord* Transport::FindReceivingServiceLocked(const std::string& service,
                                                                std::int32_t to_thread) const {
  for (const LocalServiceRecord& r : q_local_services_) {
    if (r.SERVICENAME != service) continue;
    if (to_thread == 0 ? (r.OPTIONS & kServicePrivate) == 0 : r.THREAD == to_thread) return &r;
  }
  return nullptr;
}

// The set's record in qOrderInfo. The table is sorted by service, so the
// walk ends at the first record of another service after this one's.
std::vector<OrderInfoRecord>::iterator Transport::FindOrderSetLocked(const NetID& from,
                                                                     std::int32_t from_thread,
                                                                     const std::string& service,
                                                                     std::int32_t set,
                                                                     bool match_thread) {
  // Relies on q_order_info_ being sorted by service name, which the upper_bound insertion in
  // DeliverLocallyLocked maintains. Records of other services before the first match are skipped.
  bool seen_service = false;
  for (auto it = q_order_info_.begin(); it != q_order_info_.end(); ++it) {
    if (it->SERVICENAME != service) {
      if (seen_service) break;
      continue;
    }
    seen_service = true;
    // match_thread is false when a packet arrives and true when it is collected.
    if (it->FROMNETID == from && it->SETNUMBER == set &&
        (!match_thread || it->FROMTHREAD == from_thread)) {
      return it;
    }
  }
  return q_order_info_.end();
}

std::int32_t Transport::DeliverLocally(const DataPacketView& packet) {
  Locked lock(*this);
  return DeliverLocallyLocked(packet);
}

std::int32_t Transport::DeliverLocallyLocked(const DataPacketView& packet) {
  InMsgRecord record;
  record.PACKETID = packet.PACKETID;
  PACKET& r = record.packet;
  r.COMMAND = packet.COMMAND;
  // Reuses a buffer recycled by NetReceive when one is available, so assign can copy into capacity
  // that already exists.
  if (!spare_payloads_.empty()) {
    r.BINDATA = std::move(spare_payloads_.back());
    spare_payloads_.pop_back();
  }
  r.BINDATA.assign(reinterpret_cast<const char*>(packet.BINDATA.data()), packet.BINDATA.size());
  r.BINDATALEN = static_cast<std::int32_t>(packet.BINDATA.size());
  r.TONETNAME = packet.TONETNAME;
  r.FROMNETNAME = packet.FROMNETNAME;
  r.SERVICENAME = packet.SERVICENAME;
  r.PACKETNUMBER = packet.PACKETNUMBER;
  r.SETNUMBER = packet.SETNUMBER;
  r.OPTIONS = packet.OPTIONS;
  r.SENTDATE = packet.SENTDATE;
  r.SENTTIME = packet.SENTTIME;
  r.TOTHREAD = packet.TOTHREAD;
  r.FROMTHREAD = packet.FROMTHREAD;
  // DIRECTRESPONSE holds the sender's NetID. Ordering and the sender's IP lookup at collection
  // both key on it.
  r.DIRECTRESPONSE = packet.FROMNETID;

  const LocalServiceRecord* service = FindReceivingServiceLocked(r.SERVICENAME, r.TOTHREAD);
  // With no receiving service the record is discarded, together with any recycled buffer it took,
  // and -17 is returned.
  if (service == nullptr) {
    log_.Error("n_AcceptDataPacket",
               "Received a packet for a local service that does not exist. Local ServiceName = " +
                   PacketIdentification(record));
    return -17;
  }
  const std::int32_t thread = service->THREAD;
  const std::int32_t event = service->EVENT;
  const InMsgKey key{r.DIRECTRESPONSE.Bytes(), r.FROMTHREAD, r.SERVICENAME, r.SETNUMBER,
                     r.PACKETNUMBER};
  // Packets mostly arrive in key order: the end is tried first, and a packet
  // that goes elsewhere still lands after those of an equal key.
  InMsgRecord& stored = q_in_msg_.emplace_hint(q_in_msg_.end(), key, std::move(record))->second;
  const PACKET& p = stored.packet;
  // A service without a thread or event still stores the packet, but it is never marked ready, so
  // NetReceive never hands it out.
  if (thread == 0 || event == 0) return 0;

  bool ready = true;
  if ((p.OPTIONS & kOrderedSet) != 0) {
    // Packet 0 opens a set with a record expecting packet 1. Later packets are ready only if they
    // carry exactly the expected number, which then advances. If packet 2 comes before 1, it
    // waits; packet 1 then becomes ready and moves the expectation to 2, but packet 2 stays
    // waiting until a collection releases it.
    if (p.PACKETNUMBER == 0) {
      OrderInfoRecord set{p.DIRECTRESPONSE, p.FROMTHREAD, p.SERVICENAME, p.SETNUMBER, 1};
      const auto at = std::upper_bound(
          q_order_info_.begin(), q_order_info_.end(), set.SERVICENAME,
          [](const std::string& n, const OrderInfoRecord& o) { return n < o.SERVICENAME; });
      q_order_info_.insert(at, std::move(set));
    } else {
      const auto set =
          FindOrderSetLocked(p.DIRECTRESPONSE, p.FROMTHREAD, p.SERVICENAME, p.SETNUMBER, false);
      // Without a set record, because packet 0 was not seen, the packet stays unready.
      ready = set != q_order_info_.end() && set->EXPECTEDPACKETNUMBER == p.PACKETNUMBER;
      if (ready) ++set->EXPECTEDPACKETNUMBER;
    }
  }
  if (ready) {
    stored.READYFORCOLLECT = true;
    PostEvent(thread, event);
  }
  return 0;
}

std::int32_t Transport::NetReceive(std::int32_t declared_size, PACKET& packet) {
  constexpr std::string_view kRoutine = "NetReceive";
  // Sizes above kPacketRecordSize are refused; smaller ones pass.
  if (declared_size > kPacketRecordSize) {
    log_.Error(kRoutine,
               "Invalid Structure size. Internal size = " + std::to_string(declared_size) +
                   " Sent size: " + std::to_string(kPacketRecordSize));
    return -4;
  }
  Locked lock(*this);
  if (!settings_.active) {
    log_.Error(kRoutine, "DLL not active. Use NetSetService before calling function");
    return -1;
  }
  // Returns -13 when nothing is queued at all, and -14 below when packets exist but no ready one
  // matches the filter.
  if (q_in_msg_.empty()) return -13;

  // The caller's packet doubles as the filter: an empty service or sender name matches any.
  const std::string want_service = Clip(packet.SERVICENAME);
  const std::string want_from = Clip(packet.FROMNETNAME);
  // Takes the first ready match in the map's order.
  auto it = std::find_if(q_in_msg_.begin(), q_in_msg_.end(), [&](const auto& entry) {
    const PACKET& r = entry.second.packet;
    return entry.second.READYFORCOLLECT &&
           (want_service.empty() || r.SERVICENAME == want_service) &&
           (want_from.empty() || r.FROMNETNAME == want_from);
  });
  if (it == q_in_msg_.end()) {
    log_.Detail(kRoutine,
                [] { return std::string("Could not find a packet in qInMsg to deliver"); });
    return -14;
  }
  const PACKET& r = it->second.packet;

  // Collecting an ordered packet updates its set. The last packet of the set deletes the record.
  // Any other packet moves the expectation past itself and may release one waiting successor: with
  // packets 1 to 3 held, collecting 1 makes 2 ready, while 3 waits for 2 to be collected.
  if ((r.OPTIONS & kOrderedSet) != 0) {
    const auto set =
        FindOrderSetLocked(r.DIRECTRESPONSE, r.FROMTHREAD, r.SERVICENAME, r.SETNUMBER, true);
    if (set == q_order_info_.end()) {
      log_.Detail(kRoutine, [] { return std::string("Problem here loc:found2 = false!!"); });
    } else if ((r.OPTIONS & kLastOfSet) != 0) {
      q_order_info_.erase(set);
      log_.Detail(kRoutine, [] {
        return std::string("This is a LastOfSet: deleting it from the qOrderInfo Queue");
      });
    } else {
      // The expectation advances only when the collected packet is the expected one; promotion on
      // arrival may already have moved it.
      if (r.PACKETNUMBER == set->EXPECTEDPACKETNUMBER)
        set->EXPECTEDPACKETNUMBER = r.PACKETNUMBER + 1;
      // At most one successor of the set becomes ready per collection.
      for (auto next = std::next(it); next != q_in_msg_.end(); ++next) {
        const PACKET& n = next->second.packet;
        // The walk stops at the first packet of another set, service or sender. It relies on a
        // set's packets lying next to each other in q_in_msg_.
        if (n.SETNUMBER != r.SETNUMBER || n.SERVICENAME != r.SERVICENAME ||
            n.DIRECTRESPONSE != r.DIRECTRESPONSE) {
          break;
        }
        // Packets that are already ready or carry the wrong number are skipped; the walk goes on
        // past them.
        if (n.PACKETNUMBER != set->EXPECTEDPACKETNUMBER || next->second.READYFORCOLLECT) continue;
        next->second.READYFORCOLLECT = true;
        const LocalServiceRecord* service = FindReceivingServiceLocked(n.SERVICENAME, n.TOTHREAD);
        if (service == nullptr) {
          log_.Error(kRoutine,
                     "There's a packet in qInMsg that no longer has a local service. Local "
                     "ServiceName = " +
                         PacketIdentification(next->second));
        } else {
          log_.Detail(kRoutine, [&] {
            return "Posting a Message to Local ServiceName = " + n.SERVICENAME +
                   " Thread = " + std::to_string(service->THREAD) +
                   " Event = " + std::to_string(service->EVENT) +
                   " for SetNumber = " + std::to_string(n.SETNUMBER) +
                   " PacketNumber = " + std::to_string(n.PACKETNUMBER) + " ReadyForCollect = 1";
          });
          PostEvent(service->THREAD, service->EVENT);
        }
        break;
      }
    }
  }

  // The record goes below: its packet is handed out as it stands. The
  // caller's old payload buffer is kept for a packet still to come, so
  // payload memory goes round between the two threads instead of through the
  // general allocator.
  std::string old_payload = std::move(packet.BINDATA);
  packet = std::move(it->second.packet);
  // The pool is capped in both count and buffer size. A buffer that fails either test is freed
  // when old_payload goes out of scope.
  if (spare_payloads_.size() < kSparePayloads && old_payload.capacity() <= kSparePayloadCapacity) {
    old_payload.clear();
    spare_payloads_.push_back(std::move(old_payload));
  }
  // FROMIP is filled at collection from the current node table, and left empty when the node is
  // gone. The packet is still handed out and the call returns 0.
  if (const NetIdRecord* node = FindNodeLocked(packet.DIRECTRESPONSE)) {
    packet.FROMIP = platform::DottedIpv4(node->IP);
  } else {
    packet.FROMIP.clear();
    log_.Error(kRoutine, "Error accessing qNetID Error = 30 Entry not found");
  }
  // it still points at the delivered record, since only other entries were changed above, so
  // exactly that record is removed.
  q_in_msg_.erase(it);
  return 0;
}

}  // namespace wirelay

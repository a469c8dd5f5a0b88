/*
 * Builds and tears down one transport node. The constructor fills in defaults for any environment
 * hooks left empty, reads the log switches, logs a banner, sets up the node identity, reads the
 * machine's addresses and then creates the callback loop, with the transport itself receiving the
 * loop's events. The destructor stops that loop and empties every table. Every table and setting
 * is read or written under the transport lock; while the lock is held, log lines and events are
 * held back and go out only after it is released. Host-name lookups, address lists and locked copy
 * accessors complete the file.
 */
#include "transport/transport.h"

#include <sys/resource.h>

#include <algorithm>
#include <random>

#include "platform/event_queue.h"
#include "transport/callback_loop.h"
#include "transport/text_8bit.h"
#include "transport/wire_constants.h"

namespace wirelay {
namespace {

// Routine name that the start-up and module-start log lines carry.
constexpr std::string_view kStartRoutine = "DLLStartUp";

// The parser is given every flag switch, the transport's own first and then the rest of the
// program's, so it can tell a flag from a switch that takes the next argument as its value.
CommandLineSwitches ReadSwitches(const TransportEnvironment& environment) {
  std::vector<std::string_view> flags = kTransportSwitches;
  flags.insert(flags.end(), environment.other_switches.begin(), environment.other_switches.end());
  return CommandLineSwitches(environment.arguments, flags);
}

// A function-local static is built on first use and shared by every transport that was given no
// clock.
SystemClock& DefaultClock() {
  static SystemClock clock;
  return clock;
}

// `ips` followed by those of `more` it does not have yet.
std::vector<platform::Ipv4> WithAddresses(std::vector<platform::Ipv4> ips,
                                          const std::vector<platform::Ipv4>& more) {
  // Keeps `ips` as it is, including its order, and appends only new addresses: {A,B} with {B,C}
  // gives {A,B,C}.
  for (platform::Ipv4 ip : more) {
    if (std::find(ips.begin(), ips.end(), ip) == ips.end()) ips.push_back(ip);
  }
  return ips;
}

}  // namespace

// log_ and switches_ read the member environment_, not the moved-from parameter; this works only
// because environment_ is declared before them.
Transport::Transport(TransportEnvironment environment)
    : environment_(std::move(environment)),
      log_(environment_.log_sink),
      switches_(ReadSwitches(environment_)) {
  // Defaults are filled in before any start step, so EstablishIdentity and the loop always find
  // these hooks set.
  if (environment_.clock == nullptr) environment_.clock = &DefaultClock();
  if (!environment_.post_event) {
    environment_.post_event = [](std::int32_t thread, std::int32_t event) {
      return platform::PostThreadEvent(thread, event);
    };
  }
  if (!environment_.send_broadcast) environment_.send_broadcast = SendDatagramFrom;
  if (!environment_.random) {
    environment_.random = [] {
      std::random_device device;
      return static_cast<std::uint32_t>(device());
    };
  }
  // Log switches come first so the banner and identity lines follow them. The identity is set
  // before the GUID line that prints it, and the loop is created last.
  ReadLogSwitches();
  LogStartBanner();
  EstablishIdentity();
  if (log_.LogOn()) {
    log_.Raw("[NetDLL] NetDLL Info: GUID = " + std::to_string(guid1_) + " " +
             std::to_string(guid2_) + " RunID = " + std::to_string(run_id_) +
             " Description = " + settings_.description);
  }
  StartSocketLibrary();
  CallbackLoop::Events& events = *this;
  loop_ = std::make_unique<CallbackLoop>(
      log_, counters_, events, [this](std::int32_t code) { return NetErrorStr(code); },
      environment_.tick_period);
}

// ShutDown dereferences loop_, which the constructor always creates.
Transport::~Transport() { ShutDown(); }

// Appended switches are seen by the later Present checks. For example, /netall appends
// /netdlllogall, so the check at the end turns LogAll on. Errors-only comes after /netdlllog and
// switches LogOn off again.
void Transport::ReadLogSwitches() {
  // The service objects read "/netall" and "/neterrors" for their own log.
  if (switches_.Present("netall")) switches_.Append("/netdebugtrace /netdlllogall");
  if (switches_.Present("neterrors")) switches_.Append("/netdebugtrace /netdlllogerrors");
  if (switches_.Present("netdlllog")) log_.SetLogOn(true);
  if (switches_.Present("netdlllogerrors")) {
    log_.SetErrorsOnly(true);
    log_.SetLogAll(false);
    log_.SetLogOn(false);
    // Written as an error so that the line still appears in errors-only mode.
    log_.Error(kStartRoutine,
               "======== DLL Logging : Errors only (/netdlllogerrors) option on ========");
  }
  if (switches_.Present("netdlllogall")) {
    log_.SetLogAll(true);
    log_.Error(kStartRoutine, "Log All (/netdlllogall) option on");
  }
}

// The banner and the size line appear only when full logging is on.
void Transport::LogStartBanner() {
  if (!log_.LogOn()) return;
  log_.Raw("[NetDLL] ===== [WIRELAY] " + std::string(79, '='));
  log_.Raw("[NetDLL] Using Wirelay DLL version = " + std::string(kTransportVersionText) +
           " in application " + LowerCase(environment_.program_path) +
           " : Wirelay DLL Logging turned On ");
  log_.Raw("[NetDLL] NetDLL Info: NetDLL:CompatableVersion = " +
           std::to_string(kCompatableVersion) + " Net:MaxBinData = " + std::to_string(kMaxBinData) +
           " MaxDataPacketSize = " + std::to_string(kMaxDataPacketSize) +
           " MaxICanDoPacketSize =  " + std::to_string(kMaxICanDoPacketSize) +
           " MaxAckPacketSize = " + std::to_string(kMaxAckPacketSize) +
           " PacketInfoLen = " + std::to_string(kPacketInfoLen) + " ICanDoHeaderLen = " +
           std::to_string(kICanDoHeaderLen) + " DataHeaderLen = " + std::to_string(kDataHeaderLen) +
           " AckHeaderLen = " + std::to_string(kAckHeaderLen) +
           " AckDataLen = " + std::to_string(kAckDataLen) +
           " MaxAcksInPackets = " + std::to_string(kMaxAcksInPackets) +
           " Size(Net:PacketType) = " + std::to_string(kPacketRecordSize) +
           " Size(Net:PublicServicesQType) = " + std::to_string(kPublicServicesRecordSize) +
           " Size(Net:ServiceType) = " + std::to_string(kServiceRecordSize) +
           " Size(Net:RemoteType) = " + std::to_string(kRemoteRecordSize));
}

// Sockets need no library start here; the flag and its log line stay so the
// rest of the transport behaves as on every other node.
void Transport::StartSocketLibrary() {
  log_.Detail(kStartRoutine, [] { return std::string("About to call WSAStartUp"); });
  // Value-initialised, so the line reports a limit of 0 if getrlimit fails. The current open-file
  // limit is logged as the socket count.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // The low byte is printed first and then the high byte: 0x0101 gives "1.1", and 0x0102 gives
  // "2.1".
  const auto version = [](std::uint16_t v) {
    return std::to_string(v & 0xff) + "." + std::to_string(v >> 8);
  };
  std::uint16_t asked = 0;
  {
    // settings_ is guarded by the transport lock, so only this one read takes it.
    Locked lock(*this);
    asked = settings_.socket_version;
  }
  socket_library_started_ = true;
  log_.Info(kStartRoutine, "WSA Startup Okay :  WinSock Asked Version = " + version(asked) +
                               " WinSock Version = " + version(asked) +
                               " HighVersion = 2.2 Description = POSIX sockets"
                               " SystemStatus = Running Max Sockets Data Size = " +
                               std::to_string(files.rlim_cur) + " Max DG Data Size = 65507");
  // GetIPList takes the lock itself, so it must be called while the lock is not held.
  GetIPList();
  if (LocalIPs().empty()) {
    log_.Error(kStartRoutine,
               "Error. This machine has no IP number. Wirelay wont work without an IP address.");
  }
}

void Transport::ShutDown() {
  const bool trace = switches_.Present("netdebugtrace");
  if (trace) log_.Raw("[NetDLL] DLLShutDown(). About to try and unload NetDLL.");
  // A program that did not close the callback thread itself still says
  // goodbye to its peers.
  if (loop_->Running()) {
    // The close-down request is posted and then the thread is joined before any table is emptied,
    // so no callback runs during NetCloseAll.
    loop_->PostCloseDown();
    loop_->Join();
  }
  loop_->Join();
  // With the loop stopped, close_all runs on this thread if RunOnLoop does not take it.
  NetCloseAll();
  socket_library_started_ = false;
  if (trace) log_.Raw("[NetDLL] Unloaded Wirelay DLL.");
}

void Transport::Locked::lock() {
  transport_.lock_.lock();
  // owned_ is set only after the mutex is taken. From here until unlock, log lines collect in
  // pending_.lines.
  owned_ = true;
  transport_.log_.BeginDeferring(transport_.pending_.lines);
}

void Transport::Locked::unlock() {
  // Deferring ends before the swap, so no line can land in the buffer being handed out.
  transport_.log_.EndDeferring();
  Pending out;
  std::swap(out, transport_.pending_);
  // owned_ is cleared before the release, so the destructor does not unlock a second time after an
  // explicit unlock().
  owned_ = false;
  transport_.lock_.unlock();
  // Lines and events are delivered only after the mutex is released, so a log sink or event
  // handler that calls back into the transport can take the lock without deadlocking.
  transport_.log_.Deliver(out.lines);
  for (const auto& [thread, event] : out.events) transport_.environment_.post_event(thread, event);
}

std::int32_t Transport::NetCloseAll() {
  // close_all takes the lock itself, so it can run on either thread. The result is always 0.
  const auto close_all = [this] {
    Locked lock(*this);
    NetCloseAllLocked();
  };
  // The sockets belong to the callback thread: they are closed there.
  if (!loop_->RunOnLoop(close_all)) close_all();
  return 0;
}

std::int32_t Transport::NetCloseAllLocked() {
  constexpr std::string_view kRoutine = "NetCloseAll";
  log_.Error(kRoutine, "Information: Closing All");
  // Subscribers learn that every service they knew of is gone.
  while (!q_net_services_.empty()) {
    // Each record is copied and removed before its subscribers are notified. Only services still
    // marked ACTIVE produce a notice, sent to that service's subscribers only.
    const NetServiceRecord gone = q_net_services_.front();
    q_net_services_.erase(q_net_services_.begin());
    if (gone.ACTIVE) SendNotifyLocked(gone.SERVICENAME, false);
  }
  log_.Error(kRoutine, "Information: Closing Sockets");
  // Sockets are closed through the loop before the maps that index them are cleared.
  loop_->CloseSockets();
  sending_.clear();
  sending_by_connection_.clear();
  settings_.sockets_loaded = false;
  outgoing_.Clear();
  received_.Clear();
  q_net_id_.clear();
  q_notify_.clear();
  q_local_services_.clear();
  q_in_msg_.clear();
  spare_payloads_.clear();
  q_order_info_.clear();
  local_ips_.clear();
  // Clearing these stops the tick's retry announcements and resets the announced flag and the
  // inactive count.
  no_network_ = false;
  inactive_services_count_ = 0;
  settings_.announced = false;
  log_.Detail(kRoutine, [] { return std::string("End of function - That's all folks"); });
  return 0;
}

bool Transport::GetIPList() {
  constexpr std::string_view kRoutine = "GetIPList";
  platform::LocalHost& host = *environment_.local_host;
  // The host name is cut to kMaxNameLen before lookup, and that cut name is what gets stored.
  const std::string host_name = FitText(host.HostName(), kMaxNameLen);
  const platform::LocalHost::Resolution resolved = host.Resolve(host_name);
  if (resolved.addresses.empty()) {
    log_.Error(kRoutine, "Could not GetHostByName(). Error = " + NetErrorStr(resolved.error));
  }
  // The host name often resolves only to a loopback alias; the addresses of
  // every interface are needed to recognise this node's own announcements.
  const std::vector<platform::Ipv4> ips =
      WithAddresses(resolved.addresses, host.InterfaceAddresses());
  {
    Locked lock(*this);
    settings_.host_name = host_name;
    // The net name falls back to the host name only when no name was set.
    if (settings_.net_name.empty()) settings_.net_name = host_name;
    resolved_ips_ = resolved.addresses;
    // resolved_ips_ keeps the host name's own addresses, so RefreshLocalIPsLocked can rebuild the
    // list in the same order.
    local_ips_ = ips;
  }
  std::string list;
  // The address list is built only under LogAll; otherwise the info line ends with an empty list.
  if (log_.LogAll()) {
    for (platform::Ipv4 ip : ips) list += " " + platform::DottedIpv4(ip);
  }
  log_.Info(kRoutine, "Using Host Name = " + host_name + " and Host IP List = " + list);
  // True only when the host name resolved, even if interface addresses were found.
  return !resolved.addresses.empty();
}

// Interfaces gain and lose addresses while the node runs (a network that
// comes after log-in, a laptop taken to another office): its announcements
// come back from the new ones, and must be known as its own.
void Transport::RefreshLocalIPsLocked() {
  std::vector<platform::Ipv4> ips =
      WithAddresses(resolved_ips_, environment_.local_host->InterfaceAddresses());
  // The comparison depends on order, so a reordered interface list also counts as a change and is
  // logged.
  if (ips == local_ips_) return;
  local_ips_ = std::move(ips);
  std::string list;
  for (platform::Ipv4 ip : local_ips_) list += " " + platform::DottedIpv4(ip);
  log_.Info("GetIPList", "Host IP List changed to" + list);
}

std::string Transport::DNSblocking(const std::string& host) {
  const std::string name = FitText(host, kMaxNameLen);
  std::string result;
  platform::Ipv4 address = 0;
  if (platform::ParseDottedIpv4(name, address)) {
    result = environment_.local_host->ReverseLookup(address);
  } else {
    const auto resolved = environment_.local_host->Resolve(name);
    if (!resolved.addresses.empty()) result = platform::DottedIpv4(resolved.addresses.front());
  }
  log_.Info("DNSblocking", "Trying a DNS lookup of Host = " + name + " Result = " + result);
  return result;
}

NetID Transport::LocalNetIdLocked() const {
  // Field order: both GUID parts, the run id, the stream port and then the datagram port.
  return {guid1_, guid2_, run_id_, settings_.s_port, settings_.dg_port};
}

NetID Transport::LocalNetID() const {
  // Each accessor returns a copy taken under the lock, so the caller may keep it after the lock is
  // released.
  Locked lock(*this);
  return LocalNetIdLocked();
}

std::string Transport::NetName() const {
  Locked lock(*this);
  return settings_.net_name;
}

std::string Transport::Description() const {
  Locked lock(*this);
  return settings_.description;
}

std::vector<platform::Ipv4> Transport::LocalIPs() const {
  Locked lock(*this);
  return local_ips_;
}

std::vector<NetIdRecord> Transport::PeerNodes() const {
  Locked lock(*this);
  return q_net_id_;
}

std::vector<NetServiceRecord> Transport::PeerServices() const {
  Locked lock(*this);
  return q_net_services_;
}

std::int32_t Transport::InactiveServicesCount() const {
  Locked lock(*this);
  return inactive_services_count_;
}

std::int32_t Transport::RetryInterval() const {
  Locked lock(*this);
  return retry_interval_;
}

bool Transport::Active() const {
  Locked lock(*this);
  return settings_.active;
}

void Transport::MarkActive(bool active) {
  Locked lock(*this);
  settings_.active = active;
}

void Transport::SetExtraAnnounceAddresses(const std::vector<std::string>& addresses) {
  std::vector<std::string> dotted;
  for (const std::string& address : addresses) {
    platform::Ipv4 ip = 0;
    if (platform::ParseDottedIpv4(address, ip)) {
      dotted.push_back(address);
      continue;
    }
    const auto resolved = environment_.local_host->Resolve(address);
    if (resolved.addresses.empty()) {
      log_.Error("SetExtraAnnounceAddresses", "Could not find the address of " + address +
                                                  ". Error = " + NetErrorStr(resolved.error));
      continue;
    }
    dotted.push_back(platform::DottedIpv4(resolved.addresses.front()));
  }
  Locked lock(*this);
  extra_addresses_ = std::move(dotted);
}

TableCounts Transport::CountTablesLocked() const {
  TableCounts counts;
  counts.qNetID = static_cast<std::uint32_t>(q_net_id_.size());
  counts.qNotify = static_cast<std::uint32_t>(q_notify_.size());
  counts.qLocalServices = static_cast<std::uint32_t>(q_local_services_.size());
  counts.qNetServices = static_cast<std::uint32_t>(q_net_services_.size());
  counts.qInMsg = static_cast<std::uint32_t>(q_in_msg_.size());
  counts.qOrderInfo = static_cast<std::uint32_t>(q_order_info_.size());
  // The listening count comes from the connections the loop has accepted, not from a table of its
  // own.
  counts.qListeningSockets = static_cast<std::uint32_t>(loop_->AcceptedConnections());
  counts.qSendingSockets = static_cast<std::uint32_t>(sending_.size());
  counts.qOutGoingPacketsList = static_cast<std::uint32_t>(outgoing_.Size());
  // The list and data counts both report outgoing_.Size(), so they are always equal.
  counts.qOutGoingPacketsData = static_cast<std::uint32_t>(outgoing_.Size());
  counts.qReceivedPacketsList = static_cast<std::uint32_t>(received_.ListSize());
  counts.qReceivedPacketsBase = static_cast<std::uint32_t>(received_.BaseSize());
  counts.outgoing_not_sent = static_cast<std::uint32_t>(outgoing_.NotAllSent());
  counts.qLocalIPs = static_cast<std::uint32_t>(local_ips_.size());
  return counts;
}

}  // namespace wirelay

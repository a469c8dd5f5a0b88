#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/key_value_store.h"
#include "platform/local_host.h"
#include "platform/message_box.h"
#include "transport/command_line_switches.h"
#include "transport/day_clock.h"
#include "transport/log.h"
#include "transport/loop_events.h"
#include "transport/net_id.h"
#include "transport/net_stats.h"
#include "transport/outgoing_queue.h"
#include "transport/packet_formats.h"
#include "transport/peer_node_table.h"
#include "transport/peer_service_table.h"
#include "transport/peer_tables.h"
#include "transport/received_packets.h"
#include "transport/service_record.h"
#include "transport/transport_port.h"

namespace wirelay {

inline constexpr std::uint16_t kDefaultDgPort = 2326;
inline constexpr std::uint16_t kDefaultSPort = 2376;

// What one datagram send gave: the bytes the system took, or a socket error
// number (10051 network unreachable, ...).
struct DatagramSent {
  std::size_t bytes = 0;
  std::int32_t error = 0;
};
using DatagramSender = std::function<DatagramSent(int socket, platform::Ipv4 to, std::uint16_t port,
                                                  std::span<const std::uint8_t> bytes)>;
// The system's send of one datagram from an open UDP socket.
DatagramSent SendDatagramFrom(int socket, platform::Ipv4 to, std::uint16_t port,
                              std::span<const std::uint8_t> bytes);

// Everything the transport takes from the machine and the user, so tests can
// run several transports side by side, each with its own identity store.
struct TransportEnvironment {
  std::vector<std::string> arguments;  // the command line without the program's path
  // The flag switches of the rest of the program, so arguments after them parse right.
  std::vector<std::string_view> other_switches;
  std::string program_path;
  platform::KeyValueStore* identity_store = nullptr;
  platform::LocalHost* local_host = nullptr;
  const Clock* clock = nullptr;
  Log::Sink log_sink = WriteToStandardError;
  platform::MessageBoxHook message_box;   // shown when the node identity cannot be kept
  std::function<std::uint32_t()> random;  // GUID2 source; a random device when empty
  std::string owner_name;                 // for a composed Description
  std::string organization;
  // Posts an event number to an object's thread; false when it has gone.
  std::function<bool(std::int32_t thread, std::int32_t event)> post_event;
  // The period of the transport's tick; tools made for tests shorten it.
  // Zero: no tick of its own, only RunTicks (tests that drive the clock).
  std::chrono::milliseconds tick_period{1000};
  // Sends each datagram of a broadcast; tests stand in to make an address
  // unreachable. SendDatagramFrom when empty.
  DatagramSender send_broadcast;
};

// NetSendBroadCast modes.
enum BroadcastMode : std::int32_t {
  kBroadcastPlain = 0,
  kBroadcastCycle = 1,  // nodes silent for 59 minutes are marked inactive
  kBroadcastAllInactive = 2,
};

// NetOptions codes.
enum NetOption : std::int32_t {
  kNetSetNetName = 10,
  kNetGetNetName = 11,
  kNetGetHostName = 12,
  kNetGetHostIpList = 13,
  kNetSetDgPort = 14,
  kNetGetDgPort = 15,
  kNetGetSPort = 16,
  kNetSetSPort = 17,
  kNetGetMaxInstances = 18,
  kNetSetMaxInstances = 19,
  kNetSetLogOff = 20,
  kNetSetLogAll = 21,
  kNetGetBackProtocol = 22,
  kNetSetBackProtocol = 23,
  kNetSetSockVersion = 24,
  kNetGetSInstance = 25,
  kNetGetDgInstance = 26,
  kNetSetLogErrors = 27,
  kNetGetInactiveServiceTimer = 28,
  kNetSetInactiveServiceTimer = 29,
  kNetGetStats = 30,
  kNetGetVersion = 31,
  kNetGetNetId = 32,
  kNetGetDescription = 33,
  kNetSetDescription = 34,
  kNetSetTempDescription = 35,
  kNetRawClientCount = 36,
  kNetRawServerCount = 37,
  kNetDnsLookup = 80,
};

// One peer transport node: its identity, settings and statistics, its
// callback thread and sockets, the peer tables kept from announcements, and
// the local services with the packets waiting for them. Construction is the
// module start and destruction the module end, so the program makes one
// before anything else and drops it last.
//
// One lock (the transport lock) guards every table and setting. Public
// operations take it; members named ...Locked expect it held.
class CallbackLoop;

class Transport : public TransportPort, private LoopEvents {
 public:
  explicit Transport(TransportEnvironment environment);
  ~Transport() override;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // ---- Settings and identity ----

  // Reads or sets one setting through a caller-owned text buffer. Numbers go
  // in and out as decimal text; results are cut or blank-padded to the buffer.
  // 0 done, -1 refused while not active, -2 refused while active, -22 for data
  // that is no valid value.
  std::int32_t NetOptions(std::int32_t code, std::span<char> data);

  // Closes every socket and empties every table. Always 0. From another
  // thread it is done on the callback thread while that runs, and waited for.
  std::int32_t NetCloseAll();

  // Refreshes the host name and the machine's own addresses; true when the
  // host name resolved.
  bool GetIPList();
  std::string DNSblocking(const std::string& host);

  // The text of a transport code or socket error, logged as the log flags say.
  std::string NetErrorStr(std::int32_t code) const override;

  // ---- Local services ----

  std::int32_t NetSetService(std::int32_t declared_size, const SERVICE& service) override;
  std::int32_t NetNotify(std::int32_t declared_size, const SERVICE& service) override;
  std::int32_t NetGetServer(std::int32_t declared_size, const SERVICE& service,
                            std::vector<ServerRecord>& servers) override;
  std::int32_t NetReceive(std::int32_t declared_size, PACKET& packet) override;
  std::int32_t NetSend() override;

  // Queues a packet for the node named by TONETNAME, or, for a response, the
  // node in DIRECTRESPONSE. 0 once queued; it is written, and written again,
  // until that node acknowledges it.
  std::int32_t NetASend(std::int32_t declared_size, PACKET& packet) override;

  // ---- Callback thread ----

  // Asks the callback thread to close down: 0, or -48 when it is not running.
  std::int32_t NetCloseCallBackWindow();
  // Waits until a callback thread that was asked to close has ended.
  void WaitForCallbackThread();

  // ---- Packets and peers ----

  std::int32_t NetSendBroadCast(std::int32_t type, std::int32_t mode) override;

  // Addresses announced to like known nodes: a host on another network (by
  // name or address), or that network's broadcast address.
  void SetExtraAnnounceAddresses(const std::vector<std::string>& addresses);

  // ---- What tests, tools and the statistics see ----

  [[nodiscard]] NetID LocalNetID() const override;
  [[nodiscard]] std::string NetName() const override;
  [[nodiscard]] std::string Description() const;
  [[nodiscard]] std::vector<platform::Ipv4> LocalIPs() const;
  [[nodiscard]] std::vector<NetIdRecord> PeerNodes() const;
  [[nodiscard]] std::vector<NetServiceRecord> PeerServices() const;
  [[nodiscard]] bool LoadFailed() const { return load_failed_; }
  [[nodiscard]] bool Active() const;

  [[nodiscard]] const Log& log() const { return log_; }
  [[nodiscard]] const Clock& clock() const { return *environment_.clock; }
  NetCounters& counters() { return counters_; }

 private:
  // Tests drive the protocol steps below directly; nothing else calls them
  // from outside.
  friend class TransportTestAccess;

  // The first check and dispatch of a received packet. `label` names where it
  // came from ("DataGram", or the socket) for log lines.
  std::int32_t n_acceptNewMsg(std::string_view label, std::span<const std::uint8_t> data,
                              platform::Ipv4 from);
  // Hands a received data packet to the local service it is addressed to.
  // 0, or -17 when no such service exists.
  std::int32_t DeliverLocally(const DataPacketView& packet);
  // Marks a node's services inactive after a failed send and asks it again.
  void HandleSendError(std::int32_t code, const NetID& node);
  void CheckIfServiceIsActive(const NetID& node);
  // Runs `count` ticks now on the callback thread and waits for them.
  void RunTicks(int count);
  // Waits until the callback thread has run what was queued for it, and what
  // that queued in turn (a connection refused at once reports on the next
  // round).
  void RunQueuedWork();
  [[nodiscard]] std::int32_t InactiveServicesCount() const;
  [[nodiscard]] std::int32_t RetryInterval() const;
  // Sets the active flag as the callback thread does.
  void MarkActive(bool active);

  struct Settings {
    std::string net_name;
    std::string host_name;
    std::string description;
    std::uint16_t dg_port = kDefaultDgPort;
    std::uint16_t s_port = kDefaultSPort;
    std::uint16_t base_dg_port = kDefaultDgPort;
    std::int32_t max_instances = 5;
    std::int32_t dg_instance = 0;
    std::int32_t s_instance = 0;
    std::uint16_t socket_version = 0x0101;
    std::uint8_t back_protocol = 0;
    std::int32_t inactive_service_timer = 800;
    bool active = false;
    bool sockets_loaded = false;
    bool announced = false;
    bool shut_down = false;
  };

  // The timed work's countdowns, in ticks.
  struct Countdowns {
    std::int32_t retry = 0;
    std::int32_t acknowledge = 0;
    std::int32_t cycle = 0;
  };

  // qInMsg order: sender, its thread, service, set, packet number; records
  // with equal keys stay in arrival order.
  using InMsgKey = std::tuple<std::array<std::uint8_t, NetID::kSize>, std::int32_t, std::string,
                              std::int32_t, std::int32_t>;
  using InMsgTable = std::pmr::multimap<InMsgKey, InMsgRecord>;

  // Module start steps.
  void ReadLogSwitches();
  void LogStartBanner();
  void EstablishIdentity();
  void StartSocketLibrary();
  void ShutDown();

  // Identity store access with its log lines.
  template <class Read>
  auto ReadValue(std::string_view name, Read read)
      -> std::optional<decltype(read(std::string_view()).value)>;
  std::optional<std::vector<std::uint8_t>> ReadBinaryValue(std::string_view name);
  std::optional<std::string> ReadStringValue(std::string_view name);
  bool WriteBinaryValue(std::string_view name, const std::vector<std::uint8_t>& value);
  bool WriteStringValue(std::string_view name, std::string_view value);
  std::string ComposeDescription() const;

  // LoopEvents, on the callback thread.
  void OnLoopStarted() override;
  void OnPacket(std::string_view label, std::span<const std::uint8_t> packet,
                platform::Ipv4 from) override;
  void OnTick() override;
  void OnOutgoingWritable(std::uint64_t connection) override;
  void OnOutgoingClosed(std::uint64_t connection, std::int32_t error) override;
  void OnCloseDown() override;
  void OnLoopEnded() override;

  // Starting the transport.
  std::int32_t WindowLoaderSrc();
  std::int32_t LoadWirelaySockets();

  // Local services.
  // Posts to the subscribers of `service` (everybody: to those of every
  // service when `service` is blank). -1 when nobody subscribed.
  std::int32_t SendNotifyLocked(const std::string& service, bool everybody);
  platform::Ipv4 getNetIDIPLocked(const NetID& node) const;
  const LocalServiceRecord* FindReceivingServiceLocked(const std::string& service,
                                                       std::int32_t to_thread) const;
  std::vector<OrderInfoRecord>::iterator FindOrderSetLocked(const NetID& from,
                                                            std::int32_t from_thread,
                                                            const std::string& service,
                                                            std::int32_t set, bool match_thread);
  // Queues an event for `thread`; it is posted once the lock is released.
  void PostEvent(std::int32_t thread, std::int32_t event) const;
  std::int32_t DeliverLocallyLocked(const DataPacketView& packet);

  // Announcements and peer tables.
  std::vector<std::uint8_t> BuildAnnouncementLocked(std::int32_t type) const;
  std::int32_t SendBroadcastLocked(std::int32_t type, std::int32_t mode);
  // Sends `packet` to every announcement port at 255.255.255.255 and at the
  // broadcast address of every interface, from a socket of its own: 0 when
  // any of these addresses was reached, else the first failure. Sets
  // no_network_.
  std::int32_t BroadcastLocked(std::span<const std::uint8_t> packet);
  // The sends of one broadcast address: 0, -10 or a socket error number.
  std::int32_t BroadcastToLocked(int socket, platform::Ipv4 target,
                                 std::span<const std::uint8_t> packet);
  // The tick's announcement while the machine has no network.
  void AnnounceWhenNetworkComesLocked();
  // Takes in the addresses the machine's interfaces have now.
  void RefreshLocalIPsLocked();
  void SendRemoteLocked(const std::string& address, std::int32_t type);
  std::int32_t DGSendUDPMsgLocked(platform::Ipv4 to, std::uint16_t port,
                                  std::span<const std::uint8_t> bytes);
  // Sends one packet over a connection of its own, without waiting for it;
  // failures are logged when they happen.
  void SSendMsg(platform::Ipv4 to, std::uint16_t port, std::span<const std::uint8_t> bytes,
                std::int32_t identification);
  std::int32_t AnnounceToLocked(platform::Ipv4 to, std::uint16_t dg_port);
  std::int32_t n_acceptCanDoTypePacketLocked(const Announcement& packet, std::size_t length,
                                             platform::Ipv4 from);
  // Absolute time in hundredths of a second, for the multi-path rule.
  std::int64_t NowHundredthsLocked() const;
  std::int32_t ProcessQNetIDLocked(const NetID& node, const std::string& name, platform::Ipv4 from,
                                   bool& older, bool send_if_new);
  void StoreLastAccessLocked(const NetID& node);
  void SendBackICanDoLocked(platform::Ipv4 to, std::uint16_t s_port, std::uint16_t dg_port);
  std::int32_t ReSendCanDoPacketsLocked();
  void SendICanDoToInactiveServicesLocked();
  void HandleSendErrorLocked(std::int32_t code, const NetID& node);
  void TryRestoreInactiveSevicesLocked(const NetID& node);
  void CheckIfServiceIsActiveLocked(const NetID& node);
  void MarkNodeInactiveLocked(const NetID& node);
  void AskNodeAgainLocked(bool changed, const NetID& node, std::string_view routine,
                          std::string_view before, std::string_view after);
  void ResetRetryIntervalLocked();
  void RemoveNodeRunLocked(const NetID& node);
  // Forgets nodes until `nodes` more nodes and `services` more services fit
  // under the caps, never `keep` nor a node with traffic in hand; false when
  // they do not fit.
  bool MakeRoomLocked(const NetID& keep, std::size_t nodes, std::size_t services);
  bool MayForgetLocked(const NetID& node) const;
  void ForgetNodeLocked(const NetID& node);
  bool IsOtherPathLocked(NetIdRecord& record, platform::Ipv4 from);
  std::string TableSizesLocked() const;
  NetIdRecord* FindNodeLocked(const NetID& node);
  const NetIdRecord* FindNodeLocked(const NetID& node) const;

  // Sending.
  struct SendingSocket {
    NetID node;
    std::uint32_t message = 0;  // 2300 and up: at most 65 at a time
    std::uint64_t connection = 0;
    platform::Ipv4 ip = 0;
    std::uint16_t port = 0;
    bool ready_to_send = false;
    std::uint64_t last_used = 0;  // the tick it last took bytes, or opened
  };
  std::int32_t SASendMsgLocked(const NetID& node, std::vector<std::uint8_t> bytes,
                               std::uint32_t packet_id);
  std::int32_t CreateSendingSocketLocked(const NetID& node);
  void CloseSendingSocketLocked(const NetID& node);
  // The node's connection is gone; packets it left unwritten are retried.
  void LoseConnectionLocked(const NetID& node);
  void ReconnectLocked();
  // A connection with nothing left to write, which can be closed and opened
  // again when there is.
  bool IdleLocked(const SendingSocket& socket) const;
  void CloseIdleSendingSocketsLocked();
  std::int32_t WriteStepLocked(SendingSocket& socket);
  std::int32_t CheckForOutGoingPacketsLocked(const NetID& node);
  void CheckForResendsLocked();
  std::string NodeNameLocked(const NetID& node) const;

  // Receiving.
  std::int32_t n_AcceptDataPacket(const DataPacketView& packet, platform::Ipv4 from);
  std::int32_t n_acceptAckPacket(const AckPacket& packet, platform::Ipv4 from);
  bool HearFromNodeLocked(const NetID& node, const std::string& name, platform::Ipv4 from,
                          std::string_view routine);
  std::int32_t addToReceivePacketsListLocked(const NetID& node, std::uint32_t id);
  void TruncateReceivedQueuesLocked(const NetID& node, std::uint32_t lowest);
  std::int32_t SendAcknowledgesLocked();

  NetID LocalNetIdLocked() const;
  std::int32_t NetCloseAllLocked();
  TableCounts CountTablesLocked() const;

  TransportEnvironment environment_;
  Log log_;
  CommandLineSwitches switches_;
  NetCounters counters_;

  // The transport lock. Lines logged and events posted while it is held go
  // out once it is released: the log sink and the event queues may call back
  // into the transport.
  class Locked {
   public:
    explicit Locked(const Transport& transport) : transport_(transport) { lock(); }
    ~Locked() {
      if (owned_) unlock();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    void lock();
    void unlock();

   private:
    const Transport& transport_;
    bool owned_ = false;
  };
  struct Pending {
    std::vector<std::string> lines;
    std::vector<std::pair<std::int32_t, std::int32_t>> events;  // thread, event
  };

  mutable std::mutex lock_;  // the transport lock, taken through Locked
  mutable Pending pending_;  // guarded by lock_
  std::mutex start_mutex_;   // one start of the callback thread at a time
  Settings settings_;
  std::int32_t guid1_ = 0;
  std::int32_t guid2_ = 0;
  std::int32_t run_id_ = 0;
  std::uint32_t next_packet_id_ = 0;
  std::vector<platform::Ipv4> local_ips_;
  std::vector<platform::Ipv4> resolved_ips_;  // the host name's, at the last GetIPList
  std::vector<std::string> extra_addresses_;  // dotted
  // Broadcast addresses whose last send failed, with the failure: each is
  // logged when it begins, not at every announcement.
  std::map<platform::Ipv4, std::int32_t> failed_broadcasts_;
  // The last broadcast reached no address because the machine has no network
  // yet (a laptop at log-in, before its Wi-Fi connects): the tick announces
  // again until one is reached.
  bool no_network_ = false;

  PeerNodeTable q_net_id_;
  PeerServiceTable q_net_services_;
  bool tables_full_reported_ = false;
  std::vector<LocalServiceRecord> q_local_services_;
  std::vector<NotifyRecord> q_notify_;
  // A record is stored by the callback thread and collected by the object's
  // thread: from a pool of their own its nodes cost neither a trip through
  // the general allocator.
  std::pmr::unsynchronized_pool_resource in_msg_pool_;
  InMsgTable q_in_msg_{&in_msg_pool_};
  std::vector<std::string> spare_payloads_;  // emptied, for DeliverLocallyLocked
  std::vector<OrderInfoRecord> q_order_info_;
  OutgoingQueue outgoing_;
  std::map<OutgoingQueue::NodeKey, SendingSocket> sending_;
  std::map<std::uint64_t, OutgoingQueue::NodeKey> sending_by_connection_;
  std::uint64_t next_connection_ = 0;
  std::uint64_t ticks_ = 0;
  std::vector<NetID> reconnect_;  // nodes whose connection went with packets unwritten
  bool resends_last_pass_ = false;
  ReceivedPackets received_;
  std::int32_t inactive_services_count_ = 0;
  std::int32_t retry_interval_ = 800;
  Countdowns countdowns_;

  bool load_failed_ = false;
  bool socket_library_started_ = false;

  // Last: it stops its thread before the tables above go.
  std::unique_ptr<CallbackLoop> loop_;
};

}  // namespace wirelay

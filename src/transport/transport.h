#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_value_store.h"
#include "platform/local_host.h"
#include "transport/command_line_switches.h"
#include "transport/day_clock.h"
#include "transport/log.h"
#include "transport/net_id.h"
#include "transport/net_stats.h"
#include "transport/packet_formats.h"

namespace wirelay {

inline constexpr std::uint16_t kDefaultDgPort = 2326;
inline constexpr std::uint16_t kDefaultSPort = 2376;

// The message box shown when the node identity cannot be kept.
using MessageBoxHook = std::function<void(std::string_view title, std::string_view text)>;

// Everything the transport takes from the machine and the user, so tests can
// run several transports side by side, each with its own identity store.
struct TransportEnvironment {
  std::vector<std::string> arguments;  // the command line without the program's path
  std::string program_path;
  platform::KeyValueStore* identity_store = nullptr;
  platform::LocalHost* local_host = nullptr;
  const Clock* clock = nullptr;
  Log::Sink log_sink = WriteToStandardError;
  MessageBoxHook message_box;
  std::function<std::uint32_t()> random;  // GUID2 source; a random device when empty
  std::string owner_name;                 // for a composed Description
  std::string organization;
};

// The receivers of checked packets. `n_acceptNewMsg` hands each packet that
// passes its checks to one of these; results pass back unchanged.
class PacketReceivers {
 public:
  virtual ~PacketReceivers() = default;
  virtual std::int32_t AcceptAnnouncement(const Announcement& packet, platform::Ipv4 from) = 0;
  virtual std::int32_t AcceptData(const DataPacketView& packet, platform::Ipv4 from,
                                  std::string_view label) = 0;
  virtual std::int32_t AcceptAck(const AckPacket& packet, platform::Ipv4 from) = 0;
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

// One peer transport node: its identity, settings, statistics and the first
// check of every received packet. Construction is the module start and
// destruction the module end, so the program makes one before anything else
// and drops it last.
class Transport {
 public:
  explicit Transport(TransportEnvironment environment);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Reads or sets one setting through a caller-owned text buffer. Numbers go
  // in and out as decimal text; results are cut or blank-padded to the buffer.
  // 0 done, -1 refused while not active, -2 refused while active, -22 for data
  // that is no valid value.
  std::int32_t NetOptions(std::int32_t code, std::span<char> data);

  // Closes every socket and empties every table. Always 0.
  std::int32_t NetCloseAll();

  // Refreshes the host name and the machine's own addresses; true when the
  // host name resolved.
  bool GetIPList();
  std::string DNSblocking(const std::string& host);

  // The text of a transport code or socket error, logged as the log flags say.
  std::string NetErrorStr(std::int32_t code) const;

  // The first check and dispatch of a received packet. `label` names where it
  // came from ("DataGram", or the socket) for log lines.
  std::int32_t n_acceptNewMsg(std::string_view label, std::span<const std::uint8_t> data,
                              platform::Ipv4 from);

  void SetReceivers(PacketReceivers* receivers) { receivers_ = receivers; }

  // Set by the callback thread while it runs; settings that bind sockets are
  // locked meanwhile.
  void MarkActive(bool active);

  [[nodiscard]] NetID LocalNetID() const;
  [[nodiscard]] std::string NetName() const;
  [[nodiscard]] std::string Description() const;
  [[nodiscard]] std::vector<platform::Ipv4> LocalIPs() const;
  [[nodiscard]] bool LoadFailed() const { return load_failed_; }
  [[nodiscard]] bool SocketLibraryStarted() const { return socket_library_started_; }
  [[nodiscard]] bool Active() const;

  [[nodiscard]] const Log& log() const { return log_; }
  [[nodiscard]] const Clock& clock() const { return *environment_.clock; }
  [[nodiscard]] const CommandLineSwitches& switches() const { return switches_; }
  NetCounters& counters() { return counters_; }

 private:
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
  };

  // Module start steps.
  void ReadLogSwitches();
  void LogStartBanner();
  void EstablishIdentity();
  void StartSocketLibrary();
  void ShutDown();

  // Identity store access with its log lines.
  std::optional<std::vector<std::uint8_t>> ReadBinaryValue(std::string_view name);
  std::optional<std::string> ReadStringValue(std::string_view name);
  bool WriteBinaryValue(std::string_view name, const std::vector<std::uint8_t>& value);
  bool WriteStringValue(std::string_view name, std::string_view value);
  std::string ComposeDescription() const;

  TableCounts CountTables() const;

  TransportEnvironment environment_;
  Log log_;
  CommandLineSwitches switches_;
  NetCounters counters_;
  PacketReceivers* receivers_ = nullptr;

  mutable std::mutex mutex_;  // guards settings_, identity_ and local_ips_
  Settings settings_;
  std::int32_t guid1_ = 0;
  std::int32_t guid2_ = 0;
  std::int32_t run_id_ = 0;
  std::vector<platform::Ipv4> local_ips_;

  bool load_failed_ = false;
  bool socket_library_started_ = false;
};

}  // namespace wirelay

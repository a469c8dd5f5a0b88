#pragma once

#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/local_host.h"
#include "transport/log.h"
#include "transport/loop_events.h"
#include "transport/net_stats.h"
#include "transport/packet_stream.h"

namespace wirelay {

// The transport's own thread: it owns the listening sockets, reads every
// datagram and every accepted TCP stream, cuts streams into packets and
// drives the one-second tick. Everything it finds goes to its Events.
// Asio lives here: only the transport's own sources include this header.
class CallbackLoop {
 public:
  using Events = LoopEvents;

  // Where the listening sockets ended up.
  struct Binding {
    std::uint16_t dg_port = 0;
    std::uint16_t s_port = 0;
    std::int32_t dg_instance = 0;
    std::int32_t s_instance = 0;
  };

  static constexpr std::size_t kMaxAccepted = 65;
  // An accepted connection that brings no whole packet within this many
  // ticks is closed: it holds a place a peer may need.
  static constexpr std::uint64_t kFirstPacketTicks = 10;
  static constexpr std::uint32_t kFirstAcceptedMessage = 1327;
  static constexpr std::size_t kMaxDatagram = 1254;
  // Asked of the UDP socket; the system may grant less (net.core.rmem_max).
  static constexpr int kReceiveBuffer = 4 * 1024 * 1024;

  using ErrorText = std::function<std::string(std::int32_t code)>;

  CallbackLoop(const Log& log, NetCounters& counters, Events& events, ErrorText error_text,
               std::chrono::milliseconds tick_period);
  ~CallbackLoop();
  CallbackLoop(const CallbackLoop&) = delete;
  CallbackLoop& operator=(const CallbackLoop&) = delete;

  // Starts the thread and blocks until it runs: 0, or -49 when no thread
  // could be made. A loop that ended can be started again.
  std::int32_t Start();
  [[nodiscard]] bool Running() const { return running_; }
  // Asks the loop to close down; returns at once.
  void PostCloseDown();
  // Waits for the thread of a loop that was asked to close down.
  void Join();

  // Binds the UDP socket from `dg_port` (at most `max_instances` ports) and
  // the TCP socket from `s_port` upwards. 0, -3, or a socket error number.
  // Nothing is read from them before Listen.
  std::int32_t LoadSockets(std::uint16_t dg_port, std::uint16_t s_port, std::int32_t max_instances,
                           Binding& binding);
  // Starts reading datagrams and accepting connections: once the node's
  // identity carries the ports bound, so that no answer names others.
  void Listen();
  // Closes the listening sockets and every accepted connection.
  void CloseSockets();

  // One datagram from the UDP listening socket: 0, -10, or a socket error.
  std::int32_t SendDatagram(platform::Ipv4 to, std::uint16_t port,
                            std::span<const std::uint8_t> bytes) const;

  [[nodiscard]] std::size_t AcceptedConnections() const { return accepted_count_; }

  // A one-shot send: `bytes` over a connection of its own, closed after.
  // It returns at once; connecting (at most 3 seconds) and writing happen on
  // the loop, and a failure is reported there through `failed`.
  enum class OneShotStage { Create, Connect, Write };
  struct OneShotFailure {
    OneShotStage stage = OneShotStage::Create;
    std::int32_t code = 0;  // a socket error number, or -10 for a short write
    int socket = -1;
    std::size_t sent = 0;
  };
  using OneShotFailed = std::function<void(const OneShotFailure&)>;
  void SendOnce(platform::Ipv4 to, std::uint16_t port, std::vector<std::uint8_t> bytes,
                OneShotFailed failed);

  // Outgoing connections, named by the caller. These may be called from any
  // thread; the work is done on the loop's thread, in call order.
  void OpenOutgoing(std::uint64_t connection, platform::Ipv4 to, std::uint16_t port);
  // Asks for OnOutgoingWritable: soon, or once a connection that was full
  // can take bytes again.
  void WantWrite(std::uint64_t connection);
  void CloseOutgoing(std::uint64_t connection);

  struct Written {
    std::size_t bytes = 0;
    std::int32_t error = 0;  // a socket error number
  };
  static constexpr std::size_t kMaxWritePieces = 64;
  // On the loop's thread: writes what the connection takes now of `pieces`
  // (at most kMaxWritePieces), in order, in one call. When it takes less than everything,
  // OnOutgoingWritable follows once it can take more.
  Written WriteOutgoing(std::uint64_t connection,
                        std::span<const std::span<const std::uint8_t>> pieces);

  // Runs `count` ticks on the loop's thread now and waits for them, so tests
  // and tools can move through timed work without waiting for it.
  void RunTicks(int count);
  // Runs `work` on the loop's thread and waits for it (here, when this is
  // that thread or no loop runs). False when the loop ended before it ran.
  bool RunOnLoop(const std::function<void()>& work);

 private:
  struct Connection {
    asio::ip::tcp::socket socket;
    platform::Ipv4 from = 0;
    PacketStream stream;
    std::uint64_t accepted_tick = 0;
    std::uint64_t last_active = 0;  // a stamp from activity_, not a time
    bool whole_packet_seen = false;
  };

  void Run(const std::shared_ptr<std::promise<void>>& started);
  void ArmTick();
  void ArmDatagramRead();
  void ArmAccept();
  void ArmConnectionRead(std::uint32_t message);
  void ReadDatagrams();
  // One datagram; false when none was waiting.
  bool ReadDatagram();
  void Accept();
  // One waiting connection; false when none was waiting.
  bool AcceptOne();
  void ReadConnection(std::uint32_t message);
  // Passes every whole packet at the front of the buffer on; false when the
  // stream was found broken and the connection closed.
  bool CutPackets(std::uint32_t message, Connection& c);
  void CloseConnection(std::uint32_t message);
  // The tick's own work, then the transport's.
  void Tick();
  // Makes room for a new connection when every place is taken: the one idle
  // longest goes.
  void CloseIdlestConnection();
  void CloseSilentConnections();
  void ArmOutgoingWrite(std::uint64_t connection);
  void ArmOutgoingRead(std::uint64_t connection);
  void DropOutgoing(std::uint64_t connection, std::int32_t error);
  void DoCloseDown();

  const Log& log_;
  NetCounters& counters_;
  Events& events_;
  const ErrorText error_text_;
  const std::chrono::milliseconds tick_period_;

  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> closing_{false};

  std::optional<asio::steady_timer> tick_;
  std::optional<asio::ip::udp::socket> dg_;
  std::optional<asio::ip::tcp::acceptor> ss_;
  std::atomic<int> dg_fd_{-1};
  std::map<std::uint32_t, Connection> accepted_;  // by notification number
  std::uint64_t ticks_ = 0;
  std::uint64_t activity_ = 0;

  struct Outgoing {
    asio::ip::tcp::socket socket;
    bool connected = false;
    bool write_armed = false;
  };
  std::map<std::uint64_t, Outgoing> outgoing_;
  std::atomic<std::size_t> accepted_count_{0};
};

}  // namespace wirelay

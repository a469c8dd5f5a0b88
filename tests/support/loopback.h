#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/event_queue.h"
#include "support/port_block.h"
#include "support/test_environment.h"
#include "transport/byte_order.h"

namespace testing_support {

// The first port of this test process's block: its nodes announce on the
// ports from here and listen for streams from here + 20. The block is held
// until the process ends; ctest runs every test in a process of its own.
inline std::uint16_t PortBase() {
  static const PortBlock block;
  return block.base();
}

// How long a test waits for what real packets on loopback set off.
inline constexpr std::chrono::milliseconds kLoopbackDeadline{3000};

// Polls `done` until it holds or `limit` passes: for real packets on loopback.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = kLoopbackDeadline) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// One transport on loopback with the ports of this process, its log kept,
// and an event queue standing in for the thread of its objects. It ticks
// only when the test runs ticks, unless given a `tick_period`.
struct LoopbackNode {
  explicit LoopbackNode(std::int32_t max_instances = 4, std::vector<std::string> arguments = {},
                        std::chrono::milliseconds tick_period = {},
                        const std::function<void(NodeFixture&)>& prepare = {}) {
    fixture.host.interfaces = {Ip("127.0.0.1")};
    fixture.tick_period = tick_period;
    if (prepare) prepare(fixture);
    transport = fixture.Start(std::move(arguments));
    Option(wirelay::kNetSetDgPort, std::to_string(PortBase()));
    Option(wirelay::kNetSetSPort, std::to_string(PortBase() + 20));
    Option(wirelay::kNetSetMaxInstances, std::to_string(max_instances));
  }
  ~LoopbackNode() {
    if (transport) {
      transport->NetCloseCallBackWindow();
      transport->WaitForCallbackThread();
    }
  }

  std::int32_t Option(std::int32_t code, const std::string& value) {
    std::string buffer = value + std::string(100 - value.size(), ' ');
    return transport->NetOptions(code, std::span<char>(buffer.data(), buffer.size()));
  }

  std::int32_t Offer(const std::string& names, std::int32_t options = wirelay::kServiceStart) {
    wirelay::SERVICE s{names, events.thread_number(), kServiceEvent, options};
    return transport->NetSetService(wirelay::kServiceRecordSize, s);
  }

  std::int32_t Subscribe(const std::string& name = "") {
    wirelay::SERVICE s{name, events.thread_number(), kNotifyEvent, wirelay::kServiceStart};
    return transport->NetNotify(wirelay::kServiceRecordSize, s);
  }

  // The announcement port the node bound.
  std::uint16_t DgPort() {
    std::string buffer(16, ' ');
    transport->NetOptions(wirelay::kNetGetDgPort, std::span<char>(buffer.data(), buffer.size()));
    return static_cast<std::uint16_t>(std::stoi(buffer));
  }

  std::vector<wirelay::ServerRecord> Servers(const std::string& name) {
    std::vector<wirelay::ServerRecord> servers;
    transport->NetGetServer(wirelay::kServiceRecordSize, {name, 0, 0, 0}, servers);
    return servers;
  }

  // Events posted so far, in order, without waiting.
  std::vector<std::int32_t> DrainEvents() {
    std::vector<std::int32_t> seen;
    while (auto e = events.Take(std::chrono::milliseconds(0))) seen.push_back(*e);
    return seen;
  }

  // Waits for an event, then takes the rest. The transport posts after
  // releasing its lock, so a test may see a change before its event.
  bool EventPosted() {
    if (!events.Take(kLoopbackDeadline)) return false;
    DrainEvents();
    return true;
  }

  static constexpr std::int32_t kServiceEvent = 0x500;
  static constexpr std::int32_t kNotifyEvent = 0x501;

  NodeFixture fixture;
  platform::EventQueue events;
  std::unique_ptr<wirelay::Transport> transport;
};

// A hand-driven peer: a UDP socket on a loopback address that sends packets
// it builds itself, and records what it is sent.
class RawPeer {
 public:
  explicit RawPeer(const char* address = "127.0.0.1", std::uint16_t port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Ip(address);
    a.sin_port = htons(port);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  ~RawPeer() { ::close(fd_); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

  void SendTo(std::uint16_t port, std::span<const std::uint8_t> bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Ip("127.0.0.1");
    to.sin_port = htons(port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  // The next datagram within `limit`, if any.
  std::optional<std::vector<std::uint8_t>> Receive(
      std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    std::vector<std::uint8_t> buffer(2048);
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
  }

  // The types of every announcement that arrives within `limit`.
  std::vector<std::int32_t> ReceivedTypes(
      std::chrono::milliseconds limit = std::chrono::milliseconds(300)) const {
    std::vector<std::int32_t> types;
    while (auto packet = Receive(limit)) {
      if (packet->size() >= 8) types.push_back(wirelay::GetI32(*packet, 4));
    }
    return types;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// An announcement as another node would send it.
inline std::vector<std::uint8_t> AnnouncementFrom(const wirelay::NetID& from,
                                                  std::vector<std::string> services,
                                                  const std::string& name,
                                                  std::int32_t type = wirelay::kICanDo) {
  wirelay::Log quiet{nullptr};
  std::vector<std::uint8_t> packet(wirelay::kMaxICanDoPacketSize);
  packet.resize(wirelay::MakeRawICanDoPacket(
      packet, {type, from, std::move(services), name, name + " desk"}, quiet));
  return packet;
}

// A TCP listener on loopback that plays a node's stream port: it accepts every
// connection and, while reading, cuts what arrives into packets.
class StreamListener {
 public:
  explicit StreamListener(bool reading = true) : reading_(reading) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Ip("127.0.0.1");
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 128);
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~StreamListener() {
    stop_ = true;
    thread_.join();
    for (int c : connections_) ::close(c);
    ::close(fd_);
  }

  [[nodiscard]] std::uint16_t port() const { return port_; }
  void StartReading() { reading_ = true; }
  [[nodiscard]] std::size_t Accepted() {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }
  // The packets cut from every connection so far.
  [[nodiscard]] std::vector<std::vector<std::uint8_t>> Packets() {
    std::lock_guard lock(mutex_);
    return packets_;
  }

 private:
  void Run() {
    std::vector<std::vector<std::uint8_t>> buffers;  // by connection
    std::vector<bool> done;                          // closed by the node, or out of step
    while (!stop_) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      std::vector<std::size_t> polled;  // the connection of each entry after the first
      {
        std::lock_guard lock(mutex_);
        if (reading_) {
          for (std::size_t i = 0; i < connections_.size(); ++i) {
            if (done[i]) continue;
            fds.push_back({connections_[i], POLLIN, 0});
            polled.push_back(i);
          }
        }
      }
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = ::accept(fd_, nullptr, nullptr);
        std::lock_guard lock(mutex_);
        if (c >= 0) connections_.push_back(c);
        buffers.resize(connections_.size());
        done.resize(connections_.size());
      }
      for (std::size_t k = 1; k < fds.size(); ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const std::size_t i = polled[k - 1];
        std::uint8_t chunk[65536];
        const ssize_t n = ::recv(fds[k].fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
          done[i] = true;
          continue;
        }
        buffers[i].insert(buffers[i].end(), chunk, chunk + n);
        if (!CutPackets(buffers[i])) {
          // A length below a header: the stream is out of step, and no
          // later byte can be trusted. Close it as a node would.
          ::shutdown(fds[k].fd, SHUT_RDWR);
          done[i] = true;
        }
      }
    }
  }

  // Moves every whole packet at the front of `buffer` to the packets; false
  // when a length field cannot be a packet's.
  bool CutPackets(std::vector<std::uint8_t>& buffer) {
    constexpr std::int32_t kHeader = 24;
    while (buffer.size() >= std::size_t{kHeader}) {
      const std::int32_t field = wirelay::GetI32(buffer, 8);
      if (field < kHeader) return false;
      const auto length = static_cast<std::size_t>(field);
      if (buffer.size() < length) break;
      std::lock_guard lock(mutex_);
      packets_.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
    }
    return true;
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> reading_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::vector<std::uint8_t>> packets_;
};

// A listener whose queue of unaccepted connections is full: a connect to it
// gets no answer until it gives up.
class FullListener {
 public:
  FullListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Ip("127.0.0.1");
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 0);
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(c);
    }
  }
  ~FullListener() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> fillers_;
};

// A TCP connection to a node's stream port.
class StreamClient {
 public:
  explicit StreamClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Ip("127.0.0.1");
    a.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~StreamClient() { ::close(fd_); }
  StreamClient(const StreamClient&) = delete;
  StreamClient& operator=(const StreamClient&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }
  // True when every byte went out.
  [[nodiscard]] bool Write(std::span<const std::uint8_t> bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // True when the node closed the connection.
  [[nodiscard]] bool ClosedByPeer() const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return false;
    std::uint8_t byte = 0;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A packet for the chat service of the node named `to`.
inline wirelay::PACKET ChatPacket(const std::string& to, const std::string& payload,
                                  std::int32_t command = 1) {
  wirelay::PACKET p;
  p.TONETNAME = to;
  p.SERVICENAME = "Chat";
  p.BINDATA = payload;
  p.BINDATALEN = static_cast<std::int32_t>(payload.size());
  p.COMMAND = command;
  return p;
}

}  // namespace testing_support

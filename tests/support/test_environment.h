#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/key_value_store.h"
#include "platform/local_host.h"
#include "transport/day_clock.h"
#include "transport/transport.h"

namespace testing_support {

// An identity store in memory; `fail_writes` makes every write fail, as a
// read-only store would.
class MemoryKeyValueStore final : public platform::KeyValueStore {
 public:
  std::string Location() const override { return "memory"; }
  StringRead ReadString(std::string_view name) override {
    if (!exists_) return {ReadStatus::KeyMissing, {}, 0};
    auto it = strings_.find(std::string(name));
    if (it == strings_.end() || it->second.empty()) return {ReadStatus::ValueMissing, {}, 0};
    return {ReadStatus::Found, it->second, 0};
  }
  BinaryRead ReadBinary(std::string_view name) override {
    if (!exists_) return {ReadStatus::KeyMissing, {}, 0};
    auto it = binaries_.find(std::string(name));
    if (it == binaries_.end()) return {ReadStatus::ValueMissing, {}, 0};
    return {ReadStatus::Found, it->second, 0};
  }
  int WriteString(std::string_view name, std::string_view value) override {
    if (fail_writes) return 13;
    exists_ = true;
    strings_[std::string(name)] = std::string(value);
    return 0;
  }
  int WriteBinary(std::string_view name, const std::vector<std::uint8_t>& value) override {
    if (fail_writes) return 13;
    exists_ = true;
    binaries_[std::string(name)] = value;
    return 0;
  }

  bool fail_writes = false;

 private:
  bool exists_ = false;
  std::map<std::string, std::string> strings_;
  std::map<std::string, std::vector<std::uint8_t>> binaries_;
};

inline platform::Ipv4 Ip(const char* dotted) {
  platform::Ipv4 ip = 0;
  platform::ParseDottedIpv4(dotted, ip);
  return ip;
}

// A machine named "pc1" whose name resolves only to a loopback alias.
class FakeLocalHost final : public platform::LocalHost {
 public:
  std::string HostName() override { return host_name; }
  Resolution Resolve(const std::string& name) override {
    if (name == host_name) return {resolved, resolved.empty() ? 11001 : 0};
    if (name == "peer.example") return {{Ip("10.1.2.3")}, 0};
    return {{}, 11001};
  }
  std::vector<platform::Ipv4> InterfaceAddresses() override { return interfaces; }
  // Tests never broadcast beyond this machine.
  std::vector<platform::Ipv4> BroadcastAddresses() override { return broadcasts; }
  std::string ReverseLookup(platform::Ipv4 address) override {
    return address == Ip("10.1.2.3") ? "peer.example" : "";
  }

  std::string host_name = "pc1";
  std::vector<platform::Ipv4> resolved = {Ip("127.0.1.1")};
  std::vector<platform::Ipv4> interfaces = {Ip("127.0.0.1"), Ip("192.168.7.20")};
  std::vector<platform::Ipv4> broadcasts;
};

// A clock the test sets; the callback thread reads it meanwhile.
class ManualClock final : public wirelay::Clock {
 public:
  wirelay::LocalStamp Now() const override { return {day_number, time_of_day}; }
  std::atomic<std::int32_t> day_number{wirelay::kDayNumberOf2000_01_01};
  std::atomic<std::int32_t> time_of_day{1000 + 1};  // 00:00:10
};

// The tick period of a node that keeps its own time, as benchmarks want.
inline constexpr std::chrono::milliseconds kLiveTick{1000};

// Everything one transport needs, with its log lines captured.
struct NodeFixture {
  MemoryKeyValueStore store;
  FakeLocalHost host;
  ManualClock clock;
  std::vector<std::string> lines;
  std::vector<std::string> message_boxes;
  std::string owner = "Ada Lovelace";
  std::string organization;
  std::uint32_t random = 0x12345678u;
  // Changes a test makes to the environment, such as a sink of its own.
  std::function<void(wirelay::TransportEnvironment&)> adjust_environment;
  // Tests move the timed work on by RunTicks alone, so a tick of the node's
  // own never adds to what they count.
  std::chrono::milliseconds tick_period{0};

  // Broadcast addresses without a route, as 255.255.255.255 on a network
  // without a gateway: sends to them fail with `error` (by default 10051,
  // network unreachable).
  void SetUnreachable(std::vector<platform::Ipv4> addresses, std::int32_t error = 10051) {
    std::lock_guard lock(unreachable_mutex);
    unreachable = std::move(addresses);
    unreachable_error = error;
  }

  wirelay::TransportEnvironment Environment(std::vector<std::string> arguments = {}) {
    wirelay::TransportEnvironment env;
    env.arguments = std::move(arguments);
    env.program_path = "/usr/bin/Bureau-Telegraph";
    env.identity_store = &store;
    env.local_host = &host;
    env.clock = &clock;
    env.log_sink = [this](std::string_view line) {
      std::lock_guard lock(lines_mutex);
      lines.emplace_back(line);
    };
    env.message_box = [this](std::string_view title, std::string_view text) {
      message_boxes.push_back(std::string(title) + "|" + std::string(text));
    };
    env.random = [this] { return random; };
    env.tick_period = tick_period;
    env.send_broadcast = [this](int socket, platform::Ipv4 to, std::uint16_t port,
                                std::span<const std::uint8_t> bytes) -> wirelay::DatagramSent {
      {
        std::lock_guard lock(unreachable_mutex);
        if (std::find(unreachable.begin(), unreachable.end(), to) != unreachable.end()) {
          return {0, unreachable_error};
        }
      }
      return wirelay::SendDatagramFrom(socket, to, port, bytes);
    };
    env.owner_name = owner;
    env.organization = organization;
    if (adjust_environment) adjust_environment(env);
    return env;
  }

  std::unique_ptr<wirelay::Transport> Start(std::vector<std::string> arguments = {}) {
    return std::make_unique<wirelay::Transport>(Environment(std::move(arguments)));
  }

  // The log is written by the callback thread too: read it through these.
  bool Logged(std::string_view text) const {
    std::lock_guard lock(lines_mutex);
    for (const auto& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void ClearLog() {
    std::lock_guard lock(lines_mutex);
    lines.clear();
  }
  std::size_t CountLogged(std::string_view text) const {
    std::lock_guard lock(lines_mutex);
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const auto& line) { return line.find(text) != std::string::npos; }));
  }

  mutable std::mutex lines_mutex;
  std::mutex unreachable_mutex;
  std::vector<platform::Ipv4> unreachable;  // guarded by unreachable_mutex
  std::int32_t unreachable_error = 10051;   // guarded by unreachable_mutex
};

}  // namespace testing_support

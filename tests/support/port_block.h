#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// A block of ports that no other test process on this machine uses while
// this one holds it. Nodes of one test find each other by announcing to the
// ports above a shared base, so a block must hold no node but this test's.
//
// Test processes claim a block by binding an abstract socket named after
// it: the claim is exclusive and goes with the process, however it ends.
// A block is only taken when every one of its ports is free, and blocks lie
// below the ephemeral range, where connections and port-0 binds never land.
class PortBlock {
 public:
  // Announcement ports from the base, stream ports from the base + 20.
  static constexpr std::uint16_t kSize = 40;
  static constexpr std::uint16_t kLowest = 10000;

  // `count` blocks in a row, for tests of many nodes.
  explicit PortBlock(int count = 1) {
    const int blocks = (EphemeralLow() - kLowest) / kSize - (count - 1);
    if (blocks <= 0) throw std::runtime_error("no ports below the ephemeral range");
    const int first = static_cast<int>(std::random_device{}() % static_cast<unsigned>(blocks));
    for (int i = 0; i < blocks; ++i) {
      const auto base = static_cast<std::uint16_t>(kLowest + ((first + i) % blocks) * kSize);
      bool claimed = true;
      for (int b = 0; b < count && claimed; ++b) {
        claimed = Claim(static_cast<std::uint16_t>(base + b * kSize));
      }
      if (claimed && AllFree(base, count * kSize)) {
        base_ = base;
        return;
      }
      Release();
    }
    throw std::runtime_error("no free block of test ports");
  }
  ~PortBlock() { Release(); }
  PortBlock(const PortBlock&) = delete;
  PortBlock& operator=(const PortBlock&) = delete;

  [[nodiscard]] std::uint16_t base() const { return base_; }

 private:
  static int EphemeralLow() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768;
    range >> low;
    return low;
  }

  bool Claim(std::uint16_t base) {
    const int claim = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (claim < 0) return false;
    claims_.push_back(claim);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract namespace: no file to leave behind.
    const int length = std::snprintf(name.sun_path + 1, sizeof name.sun_path - 1,
                                     "bureau-telegraph-test-ports-%u", unsigned{base});
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return ::bind(claim, reinterpret_cast<sockaddr*>(&name), size) == 0;
  }

  void Release() {
    for (const int claim : claims_) ::close(claim);
    claims_.clear();
  }

  // Binds every port of the block once, UDP and TCP, as a node would.
  static bool AllFree(std::uint16_t base, int size) {
    for (int port = base; port < base + size; ++port) {
      const auto p = static_cast<std::uint16_t>(port);
      if (!Bindable(SOCK_DGRAM, p) || !Bindable(SOCK_STREAM, p)) return false;
    }
    return true;
  }

  static bool Bindable(int type, std::uint16_t port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // As the node's stream socket does: a port whose old connections linger
    // is still free to listen on.
    const int on = 1;
    if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return bound;
  }

  std::vector<int> claims_;
  std::uint16_t base_ = 0;
};

}  // namespace testing_support

#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/event_queue.h"
#include "support/test_environment.h"
#include "support/transport_access.h"

// Fuzzed packets make the node write to whatever addresses and ports they
// name. In a network of its own, with only loopback up, none of that leaves
// the process's sight or reaches a test running beside it.
inline void EnterOwnNetwork() {
  if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    std::perror("fuzz: the node needs a network namespace of its own (unshare)");
    std::exit(1);
  }
  bool up = false;
  if (const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); fd >= 0) {
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &loopback) == 0) {
      loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
      up = ::ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
    }
    ::close(fd);
  }
  if (!up) {
    std::perror("fuzz: loopback could not be brought up in the node's network");
    std::exit(1);
  }
}

// One running node for a fuzz target, as a hostile peer finds it: it offers
// the service the seed data packets are for, and has packets queued for the
// seeds' sender, so data packets reach delivery and acknowledgements reach
// the outgoing queue. Every log line is composed (log-all) and then dropped,
// so composing them is fuzzed too.
class FuzzNode {
 public:
  // The seeds' sender and the address every fuzzed packet comes from: no
  // route leads there, so what the node writes back fails at once.
  static constexpr wirelay::NetID kPeer{100010, 7, 1, 2376, 2326};
  static constexpr char kPeerAddress[] = "10.0.0.9";
  static constexpr char kService[] = "Tarnwick_BureauTelegraph1";

  FuzzNode() { Start(); }

  void Accept(std::string_view label, std::span<const std::uint8_t> packet) {
    wirelay::TransportTestAccess::n_acceptNewMsg(*transport_, label, packet,
                                                 testing_support::Ip(kPeerAddress));
  }

  // After each input: let the node's own thread finish what the input set
  // off, so an input's effects are its own and it reproduces alone, and the
  // fuzzer's leak check never looks while that thread is half-way through a
  // handler. Then collect what was delivered, so the packets waiting stay
  // few. Now and then start afresh, so a long run measures the code, not the
  // tables of every identity the fuzzer made up, and the peer's queue, lost
  // as soon as an input names another run of it, is there again.
  void Tidy() {
    wirelay::TransportTestAccess::RunQueuedWork(*transport_);
    wirelay::PACKET packet;
    while (transport_->NetReceive(wirelay::kPacketRecordSize, packet) == 0) packet = {};
    while (events_.Take(std::chrono::milliseconds(0))) {
    }
    if (++runs_ % 1000 == 0) {
      transport_.reset();
      Start();
    }
  }

 private:
  void Start() {
    fixture_.host.interfaces = {testing_support::Ip("127.0.0.1")};
    auto environment = fixture_.Environment({"/netdlllogall"});
    environment.log_sink = [](std::string_view) {};
    transport_ = std::make_unique<wirelay::Transport>(std::move(environment));
    const wirelay::SERVICE service{kService, events_.thread_number(), 0x500,
                                   wirelay::kServiceStart};
    if (transport_->NetSetService(wirelay::kServiceRecordSize, service) != 0) {
      std::fprintf(stderr, "fuzz: the node could not offer its service\n");
      std::exit(1);
    }
    wirelay::Log quiet{nullptr};
    std::vector<std::uint8_t> announcement(wirelay::kMaxICanDoPacketSize);
    announcement.resize(wirelay::MakeRawICanDoPacket(
        announcement, {wirelay::kICanDo, kPeer, {kService}, "PC2", "Bob"}, quiet));
    Accept("DataGram", announcement);
    for (int i = 0; i < 4; ++i) {
      wirelay::PACKET packet;
      packet.TONETNAME = "PC2";
      packet.SERVICENAME = kService;
      packet.BINDATA = "queued";
      packet.BINDATALEN = 6;
      if (transport_->NetASend(wirelay::kPacketRecordSize, packet) != 0) {
        std::fprintf(stderr, "fuzz: the node could not queue packets for its peer\n");
        std::exit(1);
      }
    }
  }

  testing_support::NodeFixture fixture_;
  platform::EventQueue events_;
  std::unique_ptr<wirelay::Transport> transport_;
  std::size_t runs_ = 0;
};

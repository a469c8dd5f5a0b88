// Feeds arbitrary bytes to the first check of received packets, as a hostile
// peer on the network could. Every field of an accepted packet is read, so a
// parser that hands out parts outside the input is caught by the sanitizers.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/test_environment.h"

namespace {

class ReadingReceivers final : public wirelay::PacketReceivers {
 public:
  std::int32_t AcceptData(const wirelay::DataPacketView& d, platform::Ipv4,
                          std::string_view) override {
    std::uint32_t sum = d.PACKETID;
    for (std::uint8_t b : d.BINDATA) sum += b;
    sum += static_cast<std::uint32_t>(d.TONETNAME.size() + d.SERVICENAME.size() +
                                      d.FROMNETNAME.size());
    return static_cast<std::int32_t>(sum & 1);
  }
  std::int32_t AcceptAck(const wirelay::AckPacket& a, platform::Ipv4) override {
    std::uint32_t sum = 0;
    for (const auto& e : a.entries) sum += e.ACKTYPE + e.STARTPACKETID + e.ENDPACKETID;
    return static_cast<std::int32_t>(sum & 1);
  }
};

struct Node {
  testing_support::NodeFixture fixture;
  ReadingReceivers receivers;
  std::unique_ptr<wirelay::Transport> transport;

  Node() {
    // Every log line is composed (log-all) and then dropped.
    auto environment = fixture.Environment({"/netdlllogall"});
    environment.log_sink = [](std::string_view) {};
    transport = std::make_unique<wirelay::Transport>(std::move(environment));
    transport->SetReceivers(&receivers);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Node node;
  node.transport->n_acceptNewMsg("DataGram", std::span(data, size), testing_support::Ip("10.0.0.9"));
  return 0;
}

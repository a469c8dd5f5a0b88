// Feeds arbitrary bytes to the first check of received packets, as a hostile
// peer on the network could: announcements change the peer tables, data and
// acknowledgement packets go through duplicate suppression, delivery and the
// outgoing queue.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/test_environment.h"

namespace {

struct Node {
  testing_support::NodeFixture fixture;
  std::unique_ptr<wirelay::Transport> transport;

  Node() {
    // Every log line is composed (log-all) and then dropped.
    auto environment = fixture.Environment({"/netdlllogall"});
    environment.log_sink = [](std::string_view) {};
    transport = std::make_unique<wirelay::Transport>(std::move(environment));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Node node;
  static std::size_t runs = 0;
  node.transport->n_acceptNewMsg("DataGram", std::span(data, size), testing_support::Ip("10.0.0.9"));
  // Every new identity a hostile peer makes up is a new table row; start
  // afresh now and then so the run measures the code, not the tables.
  if (++runs % 10000 == 0) node.transport->NetCloseAll();
  return 0;
}

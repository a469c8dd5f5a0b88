// Many copies on one machine started at the same moment, as an office does
// at nine: every one must come to list every other.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/loopback.h"
#include "support/port_block.h"

namespace wirelay {
namespace {

using testing_support::Eventually;

struct OfficeNode {
  OfficeNode(std::uint16_t dg_base, std::uint16_t s_base, int instances) {
    fixture.host.interfaces = {testing_support::Ip("127.0.0.1")};
    auto environment = fixture.Environment();
    environment.log_sink = nullptr;
    transport = std::make_unique<Transport>(std::move(environment));
    Set(kNetSetDgPort, dg_base);
    Set(kNetSetSPort, s_base);
    Set(kNetSetMaxInstances, instances);
  }
  ~OfficeNode() {
    transport->NetCloseCallBackWindow();
    transport->WaitForCallbackThread();
  }
  void Set(std::int32_t code, int value) {
    std::string text = std::to_string(value) + std::string(20, ' ');
    transport->NetOptions(code, std::span<char>(text.data(), text.size()));
  }
  std::size_t Listed() {
    std::vector<ServerRecord> servers;
    transport->NetGetServer(kServiceRecordSize, {"Chat", 0, 0, 0}, servers);
    return servers.size();
  }

  testing_support::NodeFixture fixture;
  std::unique_ptr<Transport> transport;
};

TEST(LargeOffice, SixtyNodesStartedTogetherAllListEachOther) {
  constexpr int kNodes = 60;
  constexpr int kStarters = 6;
  // Announcements from the base, streams from the base + 60.
  const testing_support::PortBlock ports(3);
  std::vector<std::unique_ptr<OfficeNode>> nodes;
  for (int i = 0; i < kNodes; ++i) {
    nodes.push_back(std::make_unique<OfficeNode>(ports.base(), ports.base() + kNodes, kNodes));
  }
  // Several threads at once, as separate copies start: each node binds the
  // next free ports while others are binding and announcing.
  std::atomic<int> waiting{kStarters};
  std::atomic<int> failed{0};
  std::vector<std::thread> starters;
  for (int t = 0; t < kStarters; ++t) {
    starters.emplace_back([&, t] {
      --waiting;
      while (waiting > 0) std::this_thread::yield();
      for (int i = t; i < kNodes; i += kStarters) {
        if (nodes[i]->transport->NetSetService(kServiceRecordSize, {"Chat", 0, 0, kServiceStart}) !=
            0) {
          ++failed;
        }
      }
    });
  }
  for (std::thread& t : starters) t.join();
  ASSERT_EQ(failed, 0);

  const auto missing = [&] {
    std::size_t count = 0;
    for (auto& n : nodes) count += kNodes - 1 - n->Listed();
    return count;
  };
  // A listing missed at start would only be mended at the next announcement
  // cycle, twenty minutes on.
  EXPECT_TRUE(Eventually([&] { return missing() == 0; }, std::chrono::seconds(10)))
      << missing() << " listings missing";
}

}  // namespace
}  // namespace wirelay

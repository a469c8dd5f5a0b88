// What a flood of announcements from made-up nodes costs one node: the time
// per announcement as the peer tables fill, and how large they grow.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "support/loopback.h"
#include "support/transport_access.h"

namespace {

using Clock = std::chrono::steady_clock;

void AnnouncementFlood(benchmark::State& state) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  const bool one_name = state.range(1) != 0;  // every made-up node has the same NetName
  for (auto _ : state) {
    state.PauseTiming();
    testing_support::NodeFixture fixture;
    fixture.host.interfaces = {testing_support::Ip("127.0.0.1")};
    auto environment = fixture.Environment();
    environment.log_sink = nullptr;
    wirelay::Transport node(std::move(environment));
    // Made-up nodes that need no answer, so the figures are the tables' own.
    std::vector<std::vector<std::uint8_t>> flood;
    flood.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      flood.push_back(testing_support::AnnouncementFrom(
          {0x7000 + i, i * 7919, 1, 4000, 4001}, {"Chat", "Files"},
          one_name ? "FLOOD" : "FLOOD" + std::to_string(i), wirelay::kICanDoBack));
    }
    const platform::Ipv4 from = testing_support::Ip("10.9.8.7");
    state.ResumeTiming();

    const auto start = Clock::now();
    auto tenth_start = start;
    for (std::int32_t i = 0; i < count; ++i) {
      if (i == count - count / 10) tenth_start = Clock::now();
      wirelay::TransportTestAccess::n_acceptNewMsg(node, "DataGram",
                                                   flood[static_cast<std::size_t>(i)], from);
    }
    const auto end = Clock::now();
    const std::chrono::duration<double, std::micro> all = end - start;
    const std::chrono::duration<double, std::micro> last = end - tenth_start;
    state.counters["us_per_announcement"] = all.count() / count;
    state.counters["us_per_announcement_last_tenth"] = last.count() / (count / 10);
    state.counters["qNetID"] = static_cast<double>(node.PeerNodes().size());
    state.counters["qNetServices"] = static_cast<double>(node.PeerServices().size());
  }
}

BENCHMARK(AnnouncementFlood)
    ->ArgNames({"announcements", "one_name"})
    ->Args({1000, 0})
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({3000, 1})
    ->Args({20000, 1})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

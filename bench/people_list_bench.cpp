// What one refresh of the To list's people costs a copy with N peers: the
// steady refresh (everyone known, online flags only) and the first one
// (everyone new, so the list is sorted).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "messenger/people_list.h"

namespace {

std::vector<wirelay::ServerRecord> Servers(int count) {
  std::vector<wirelay::ServerRecord> servers;
  for (int i = 0; i < count; ++i) {
    wirelay::ServerRecord s;
    s.NETID = {1000 + i * 7, -2000 - i, 1, static_cast<std::uint16_t>(2240 + i), 2230};
    // Names out of order, so that sorting has work to do.
    s.DESCRIPTION = "Person " + std::to_string((i * 7919) % count);
    s.NETNAME = "PC" + std::to_string(i);
    servers.push_back(s);
  }
  return servers;
}

void PeopleRefresh(benchmark::State& state) {
  const auto servers = Servers(static_cast<int>(state.range(0)));
  messenger::PeopleList list;
  list.Merge(servers);
  for (auto _ : state) benchmark::DoNotOptimize(list.Merge(servers));
}

void PeopleFirstRefresh(benchmark::State& state) {
  const auto servers = Servers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    messenger::PeopleList list;
    benchmark::DoNotOptimize(list.Merge(servers));
  }
}

BENCHMARK(PeopleRefresh)->Arg(50)->Arg(250)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeopleFirstRefresh)->Arg(50)->Arg(250)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
